#pragma once

#include "PrecacheInstance.h"
#include "math/ZelVector3.h"
#include "memory/CXAutoReference.h"
#include "junction/TrackDimensions.h"
#include "specs/SplineBaseSpec.h"
#include "specs/SeasonSelector.h"
#include "specs/SplineSpec29TrackPartMixin.h"
#include "table/MeshTableSpecMixin.h"

#include <memory>
#include <vector>

class HolvarMeshCollisionData;
class ProceduralTrackMeshNode;
class TrackMeshWorld;
class TrackMeshNode;
class TrackStretch;
struct JunctionBuildContext;

// The spec of "track" assets of build 2.90 and later: their geometry repeats
// the meshes of their mesh table along each stretch's spline, with optional
// end caps, levels of detail and visual attached splines.
//
// Initialised once on the spec manager's thread; read-only afterwards, so
// the world thread places its meshes without a lock. The meshes hold counted
// references to the spec and to their track part.
//
// Precache: the collision shapes of the table's meshes and the visibility
// radius they give are kept in the asset's cached data (".splinespecmesh":
// "radius", "collision-data"). Init reads them back; without them (or when the
// block does not restore) it asks for a precache, which measures the meshes on
// the precache world's thread and stores the result for later runs, unless a
// mesh could not be measured (the next load then measures again). Only that
// thread rewrites the radius and the collision data.
class SplineSpec29 : public SplineBaseSpec, public MeshTableSpecMixin
{
public:
    SplineSpec29(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~SplineSpec29() override;

    void Init() override;
    bool LinkSpecs() override;
    float GetTunnelRoofHeight() const override { return m_tunnelRoofHeight; }
    bool AreMeshesReady() override { return AreAllMeshesReady(); }
    void LoadMeshesNow() override;

    // The meshes of the stretch between the fractions t0 and t1, under a new
    // node that owns them.
    virtual std::unique_ptr<TrackMeshNode> CreateStretchMeshes(TrackStretch& stretch, float t0, float t1);

    const CXAutoReference<SplineSpec29TrackPartMixin>& GetTrackPart() const { return m_trackPart; }
    const CXAutoReference<SplineSpec29TrackPartMixin>& GetEndCapBefore() const { return m_endCapBefore; }
    const CXAutoReference<SplineSpec29TrackPartMixin>& GetEndCapAfter() const { return m_endCapAfter; }
    const std::vector<std::unique_ptr<AttachedSpline>>& GetVisualOnlySplines() const { return m_visualOnly; }
    const Zel::PString& GetTrackType() const { return m_trackType; }
    bool ArePfxCollisionsEnabled() const { return m_pfxCollisions; }
    bool NeedsPrecache() const { return m_precache.IsPrecacheRequested(); }
    // Runs a requested precache now (on the precache world's thread; the
    // caller waits), under an asset log of the spec.
    void PrecacheNow() override;
    // The precache's work on the calling thread: every mesh of the table adds
    // its collision shape (or that of the mesh its entry names), the radius
    // follows from them ("visibility-radius" overrides it), and the results
    // go to the cached data. A mesh without a definition, or whose collision
    // is disabled, is logged and keeps the cache from being stored.
    void PrecacheMeshes();
    // The table's collision shapes (null before Init).
    HolvarMeshCollisionData* GetCollisionData() const { return m_collision.Get(); }
    // The season variant the spec's selector gives at a place of the world
    // (its season and snow line); 0 without a selector or a world.
    uint8_t EvaluateSeason(const TrackMeshWorld* world, const Zel::Vector3& place) const;
    const SeasonSelector& GetSeasonSelector() const { return m_seasonSelector; }

private:
    SeasonSelector m_seasonSelector;
    CXAutoReference<SplineSpec29TrackPartMixin> m_trackPart;
    CXAutoReference<SplineSpec29TrackPartMixin> m_endCapBefore;
    CXAutoReference<SplineSpec29TrackPartMixin> m_endCapAfter;
    std::vector<std::unique_ptr<AttachedSpline>> m_visualOnly;
    float m_tunnelRoofHeight = 0.0f;
    Zel::PString m_trackType;
    bool m_pfxCollisions = true;
    CXAutoReference<HolvarMeshCollisionData> m_collision;

    // The precache manager's handle on the spec.
    class Precacher final : public PrecacheInstance
    {
    public:
        explicit Precacher(SplineSpec29& spec) : m_spec(spec) {}
        void Precache(W2WorldState* world) override;
        KUID GetKUID() const override { return m_spec.GetKUID(); }

    private:
        SplineSpec29& m_spec;
    };
    Precacher m_precache{*this};
};

// The spec of "procedural-track" assets (build 3.90 and later): rails,
// chairs, sleepers and ballast made from the attached splines' parts.
class SplineSpec29ProceduralTrack : public SplineSpec29
{
public:
    // A part's measured mesh: its length (and width where it has one), the
    // asset holding it, its handle, and whether it was found (2) or missing (3).
    struct PartMesh
    {
        int32_t state = 0;
        float length = 0.0f;
        float width = 0.0f;
        float extra = 0.0f; // body length of junction rails, the blade's smallest width
        float taper = 0.0f;
        int32_t meshIndex = -1;
        int32_t frameCount = 0; // of the entry's animation
        KUID asset = KUID::Null();
        ResourceHandle handle;
    };
    enum Part
    {
        kSleeper,
        kChairLeft,
        kChairRight,
        kSlideChairLeft,
        kSlideChairRight,
        kWingRailLeft,
        kWingRailRight,
        kCheckRailLeft,
        kCheckRailRight,
        kBladeLeft,
        kBladeRight,
        kStretcher,
        kParts
    };

    SplineSpec29ProceduralTrack(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    // The base links, then a "ballast" track measures its parts once.
    bool LinkSpecs() override;
    // A "ballast" track lays its ballast and parts along the stretch and,
    // where the stretch leads to a switch, the switch's wing and check rails
    // and the cuts of its rails; any other track type is only a part of
    // another and draws nothing by itself.
    std::unique_ptr<TrackMeshNode> CreateStretchMeshes(TrackStretch& stretch, float t0, float t1) override;
    void MeasureParts();
    const TrackDimensions& GetDimensions() const { return m_dims; }
    const PartMesh& GetPart(Part part) const { return m_parts[part]; }

private:
    void MakeJunctionRails(TrackStretch& stretch, const JunctionBuildContext& context,
                           ProceduralTrackMeshNode& node) const;
    void MakeCustomSleepers(SplineSpec29ProceduralTrack& sleepers, TrackStretch& stretch,
                            const JunctionBuildContext& context, ProceduralTrackMeshNode& node) const;
    void MakeBladeSets(TrackStretch& stretch, JunctionBuildContext& context, ProceduralTrackMeshNode& node) const;
    void MakeJunctionChairs(uint32_t side, TrackStretch& stretch, const JunctionBuildContext& context,
                            ProceduralTrackMeshNode& node) const;

    PartMesh m_parts[kParts];
    TrackDimensions m_dims;
};

TrackPartKind TrackPartKindFromTrackType(const Zel::PString& trackType);
