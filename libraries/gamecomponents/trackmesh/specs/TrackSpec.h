#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "math/ZelVector3.h"
#include "resource/MeshResource.h"
#include "specs/SplineBaseSpec.h"
#include "text/CXString.h"

#include <memory>
#include <vector>

class ReducingTrackObject;
class TrackMeshNode;
class TrackMeshObject;
class TrackStretch;
struct SplineMeshParams;

// The spec of a "track" asset older than build 2.90: the mesh repeated along
// a stretch, the pieces closing its ends and dividing its groups, whether
// the segments bend, their length and how many one object draws. The meshes
// load on demand; track objects hold handles on them.
class TrackSpec : public SplineBaseSpec
{
public:
    TrackSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~TrackSpec() override;

    void Init() override;
    bool LinkSpecs() override;
    bool AreMeshesReady() override;
    void LoadMeshesNow() override;
    void SetResourceFactor(float factor) override;
    void AddUse(int32_t n) override;
    virtual bool IsChunky() const { return false; }
    // A bridge's deck: its height (0: no bridge object), its end length and
    // whether it is a plain deck. Plain track answers 0.
    virtual float GetBridgeHeight() const { return 0.0f; }
    virtual float GetBridgeEndLength() const { return 0.0f; }
    virtual bool IsPlainDeck() const { return false; }

    // Track objects (owned by the caller, which hangs them under the
    // stretch's node).
    std::unique_ptr<ReducingTrackObject> CreateTrackObject(const SplineMeshParams& params, uint64_t count);
    std::unique_ptr<TrackMeshObject> CreateSegmentedTrackObject(const SplineMeshParams& params, float scale, bool straight);
    std::unique_ptr<TrackMeshObject> CreateBendyTrackObject(const SplineMeshParams& params, float scale);
    std::unique_ptr<TrackMeshObject> CreateBridgeTrackObject(const SplineMeshParams& params, float scale, bool isStart,
                                                         bool isEnd);

    const KUID& GetAlias() const { return m_alias; }
    bool IsHidden() const { return m_hidden; }
    bool IsBendy() const { return m_bendy; }
    bool HasUncachedAlphas() const { return m_uncachedAlphas; }
    float GetGrounded() const { return m_grounded; }
    bool DontFlipTerminator() const { return m_dontFlipTerminator; }
    float GetLength() const { return m_length; }
    float GetWidth() const { return m_width; }
    float GetUpright() const { return m_upright; }
    uint64_t GetRepeats() const { return m_repeats; }
    const CXString& GetMainMeshPath() const { return m_mainPath; }
    const CXString& GetInitiatorPath() const { return m_initiatorPath; }
    const CXString& GetDividerPath() const { return m_dividerPath; }
    const CXString& GetTerminatorPath() const { return m_terminatorPath; }
    MeshResource& GetMainMesh() { return m_main; }
    MeshResource& GetInitiatorMesh() { return m_initiator; }
    MeshResource& GetDividerMesh() { return m_divider; }
    MeshResource& GetTerminatorMesh() { return m_terminator; }

protected:
    void AttachEndPieces(const SplineMeshParams& params, ReducingTrackObject& object);
    void PlaceStartEndPiece(class TrackPart& part, const Zel::Vector3& p, const Zel::Vector3& q);
    void PlaceSegmentPart(class TrackPart& part, const Zel::Vector3& a, const Zel::Vector3& b);

    KUID m_alias = KUID::Null();
    CXString m_initiatorName, m_terminatorName, m_dividerName;
    CXString m_mainPath, m_initiatorPath, m_terminatorPath, m_dividerPath;
    bool m_hidden = false;
    bool m_bendy = false;
    bool m_uncachedAlphas = false;
    float m_grounded = 0.0f;
    bool m_dontFlipTerminator = false;
    float m_length = 10.0f;
    float m_width = 2.0f;
    float m_upright = 0.0f;
    uint64_t m_repeats = 1;
    MeshResource m_main, m_initiator, m_divider, m_terminator;
};

// A legacy track drawn as a procedural cross-section (ballast and two rails)
// swept along the stretch and textured from one texture.
class ChunkyTrackSpec : public TrackSpec
{
public:
    // (s, z) pairs: s to the right of the direction of travel, z up.
    struct ProfilePoint
    {
        float s = 0.0f;
        float z = 0.0f;
    };

    ChunkyTrackSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    void Init() override;
    bool IsChunky() const override { return m_profileValid; }

    // Makes the two materials once.
    void EnsureMaterials();
    // The stretch as two stitched meshes (ballast, rails) under one object.
    std::unique_ptr<TrackMeshObject> BuildStretchObject(const SplineMeshParams& params, TrackStretch& stretch, bool withGround,
                                                    bool structure, bool offGround);

    const std::vector<float>& GetProfile() const { return m_profile; }
    const ProfilePoint& GetNormal(int i) const { return m_normals[i]; }
    const CXAutoReference<MeshRenderMaterial>& GetBallastMaterial() const { return m_ballast; }
    const CXAutoReference<MeshRenderMaterial>& GetRailMaterial() const { return m_rail; }

private:
    std::vector<float> m_profile;
    bool m_profileValid = false;
    ProfilePoint m_normals[9];
    CXAutoReference<MeshRenderMaterial> m_ballast;
    CXAutoReference<MeshRenderMaterial> m_rail;
};

// A legacy track with one more mesh, the "unit" mesh, shown where the track
// meshes are missing.
class MeshReducingTrackSpec : public TrackSpec
{
public:
    MeshReducingTrackSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config,
                          const Zel::PString& unitMesh);
    void Init() override;
    bool AreMeshesReady() override;
    void LoadMeshesNow() override;
    void SetResourceFactor(float factor) override;
    void AddUse(int32_t n) override;

    std::unique_ptr<TrackMeshObject> CreateMeshReducingTrackObject(const SplineMeshParams& params, uint64_t count);
    const Zel::PString& GetUnitMeshName() const { return m_unitName; }
    float GetUnitMeshDistance() const { return m_unitDistance; }
    MeshResource& GetUnitMesh() { return m_unit; }

private:
    Zel::PString m_unitName;
    float m_unitDistance = 80.0f;
    MeshResource m_unit;
};

bool IsTrackSpec(const MarrowinSpec* spec);

// The stretch's drawing for a legacy spec: a chunky object, or N segments of
// the spec's length in groups of at most "repeats", each group an object
// walked along the track (bendy or segmented). Appended under root.
void BuildLegacyTrackObjects(TrackSpec& spec, TrackStretch& stretch, TrackMeshNode& root);
