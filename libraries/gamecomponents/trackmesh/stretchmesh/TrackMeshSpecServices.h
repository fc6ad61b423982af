#pragma once

#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretchMeshBuild.h"
#include "stretchmesh/TrackBridgeDecks.h"
#include "spec/SpecReference.h"
#include "world/TrackMeshNode.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// A stretch's mesh as the track's spec placed it: the spec's node (its
// meshes and track objects) moved with the part.
class TrackMeshNodePart final : public TrackStretchMeshPart
{
public:
    explicit TrackMeshNodePart(std::unique_ptr<TrackMeshNode> node) : m_node(std::move(node)) {}
    TrackMeshNode& GetNode() const { return *m_node; }

protected:
    void OnPositionChanged() override;

private:
    std::unique_ptr<TrackMeshNode> m_node;
};

// The render side of the stretches' meshes, put in place by the world: a
// built mesh's node is shown once and removed before it goes.
class TrackMeshSceneView
{
public:
    virtual ~TrackMeshSceneView() = default;
    virtual void ShowStretchMesh(const TrackStretch& stretch, TrackMeshNode& node) = 0;
    virtual void RemoveStretchMesh(const TrackStretch& stretch, TrackMeshNode& node) = 0;
};

// What a world's track builds its meshes with, over the real spline specs of
// the asset database: spline track ("track" from build 2.90 and
// "procedural-track") lays its meshes along the stretch itself
// (SplineSpec29::CreateStretchMeshes), older track its segmented objects
// (BuildLegacyTrackObjects). An asset whose spec is not loaded, or whose
// meshes are not ready, has no maker yet: the stretch asks again later. The
// cell's spec lookup is answered from the same specs.
//
// Bridge assets answer through the installed TrackBridgeDecks: their marks
// (a bridge, tunnel-like above 0 height, raised below, the tracks carried)
// and a maker of their deck's pieces (TrackBridgeDeckMaker), once its meshes
// are loaded. Without decks installed no asset is a bridge here.
//
// Lock order: m_lock alone, held only to find or make a maker; the specs
// take their own locks. Makers live while the services do.
class TrackMeshSpecServices final : public TrackMeshServices, public TrackSpecLookup
{
public:
    // ground: the world's holes and loaded test (may be null: no ground).
    explicit TrackMeshSpecServices(TrackBridgeHoles* ground = nullptr);
    ~TrackMeshSpecServices() override;

    TrackStretchMeshMaker* StretchMaker(const KUID& track) override;
    // Null while the bridge deck's meshes are not loaded (asking queues them).
    TrackBridgeMeshMaker* BridgeMaker(const KUID& track) override;
    // The deck's maker of a bridge asset, loaded or not; null for an asset
    // that is no bridge (kept once made).
    TrackBridgeDeckMaker* BridgeDeck(const KUID& track);
    float TunnelRoofHeight(const KUID& track) override;
    TrackBridgeHoles* Ground() override { return m_ground; }
    WorldCoordinate::CellPair RenderOrigin() const override;
    double WorldTime() const override { return m_time.load(); }
    // Meshes in the scene are shown through the view (when one is set) and
    // counted.
    void AttachToScene(TrackStretch& stretch, TrackStretchMeshPart& mesh) override;
    void DetachFromScene(TrackStretch& stretch, TrackStretchMeshPart& mesh) override;
    void SetSceneView(TrackMeshSceneView* view) { m_view = view; }
    size_t CountInScene() const;

    // The world moves its render origin and its clock.
    void SetRenderOrigin(WorldCoordinate::CellPair origin);
    void SetWorldTime(double seconds) { m_time.store(seconds); }

    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override;
    // A bridge asset's marks from the installed decks; false without them.
    static bool FindBridgeSpec(const KUID& kuid, TrackSpecMarks& marks);
    bool IsTrackCompatible(const KUID& a, const KUID& b) const override;

private:
    class Maker;
    // Shows or removes every spec-placed node of a mesh and its pieces.
    void ShowNodes(TrackStretch& stretch, TrackStretchMeshPart& mesh, bool show);

    TrackBridgeHoles* m_ground;
    TrackMeshSceneView* m_view = nullptr;
    mutable std::mutex m_lock;
    std::set<const TrackStretchMeshPart*> m_inScene;
    std::map<KUID, std::unique_ptr<Maker>> m_makers;
    std::map<KUID, std::unique_ptr<TrackBridgeDeckMaker>> m_bridgeMakers;
    std::atomic<int32_t> m_origin{0};
    std::atomic<double> m_time{0.0};
};
