#pragma once

#include "memory/CXAutoReference.h"
#include "parts/TrackPart.h"
#include "splinemesh/SplineMeshParams.h"
#include "stitched/StitchedMeshRequest.h"
#include "world/TrackMeshNode.h"
#include "world/TrackMeshWorld.h"

#include <set>
#include <vector>

class SplineSpec29;
struct SplineLODNode;

// One copy of a spline spec's track part along a stretch. Every cull update
// walks the part's level-of-detail tree: the copy is cut where the tree
// says so, each piece takes the high- or low-detail branch by distance,
// season, scenery detail and a positional random value, and each chosen leaf
// is a track part that bends the mesh and sends it to the stitched-mesh
// world. A branch that changes is never altered in place: a completion
// marker goes first, the old part is cleared, a new one takes its place, and
// further switching waits while the stitched-mesh world is behind.
//
// World thread only (placement, updates, destruction); the track parts'
// requests reach the stitched-mesh worker, actors the physics queue.
class SplineSpec29Mesh : public TrackMeshNode, public TrackMeshLODUpdater
{
public:
    class TrackLODTreePart : public DynamicReferenceCount
    {
    public:
        struct LODChild
        {
            CXAutoReference<TrackLODTreePart> part;
            Zel::Vector3 segmentStart;
            Zel::Vector3 segmentEnd;
            float lengthSquared = 0.0f;
            float random = 0.0f;
            float rangeStart = 0.0f;
            float rangeEnd = 0.0f;
        };
        const SplineLODNode* node = nullptr;
        TrackPart trackPart;
        uint64_t actorKey = 0;
        std::vector<LODChild> children;
        int32_t childCount = -1;
        float rangeStart = -1.0f;
        float rangeEnd = -1.0f;
    };

    SplineSpec29Mesh(const SplineMeshParams& params, const CXAutoReference<SplineSpec29TrackPartMixin>& part,
                     float nominalLength, const Zel::Vector3& start, const Zel::Vector3& end);
    ~SplineSpec29Mesh() override;

    // The cull step's update: false when postponed.
    bool UpdateLOD() override;

    const SplineMeshParams& GetParams() const { return m_params; }
    float GetNominalLength() const { return m_nominalLength; }
    const Zel::Vector3& GetStart() const { return m_start; }
    const Zel::Vector3& GetEnd() const { return m_end; }
    const CXAutoReference<TrackLODTreePart>& GetRoot() const { return m_root; }
    const std::set<uint64_t>& GetActorKeys() const { return m_actorKeys; }
    bool IsBuilt() const { return m_built != 0; }
    // Every leaf part that shows a mesh, depth first.
    void CollectLeaves(std::vector<const TrackLODTreePart*>& out) const;

private:
    void Walk(CXAutoReference<TrackLODTreePart>& slot, const SplineLODNode* node, const Zel::Vector3& camera, float t0,
              float t1, bool force);
    void BuildLeaf(TrackLODTreePart& part, int32_t meshIndex, float t0, float t1);
    void Clear(TrackLODTreePart& part);

    SplineMeshParams m_params;
    CXAutoReference<SplineSpec29TrackPartMixin> m_trackPart;
    Zel::Vector3 m_start;
    Zel::Vector3 m_end;
    float m_nominalLength;
    CXAutoReference<TrackLODTreePart> m_root;
    double m_nextSeasonCheck = 0.0;
    uint8_t m_season = 0;
    uint32_t m_stitchedFrame = 0;
    std::set<uint64_t> m_actorKeys;
    uint8_t m_built = 0;
    uint8_t m_pfxCollisions = 0;
};

// Marks a branch change: while markers are outstanding and the stitched-mesh
// world has moved past the frame of the first, spline meshes do not switch.
class StitchedMeshCompletionRequestSplineSpec29Mesh : public StitchedMeshCompletionRequest
{
public:
    explicit StitchedMeshCompletionRequestSplineSpec29Mesh(TrackMeshWorld* world);
    ~StitchedMeshCompletionRequestSplineSpec29Mesh() override;

private:
    TrackMeshWorld* m_world;
};

bool StitchedMeshUpdatesAllowed(const TrackMeshWorld* world);

// Lays copies (and end caps) of the spec's track part along the stretch
// between the fractions t0 and t1, as children of the parent.
void PlaceMeshes(SplineSpec29& spec, TrackStretch& stretch, TrackMeshNode& parent, float t0, float t1,
                 TrackPartKind kind, float lateral);
