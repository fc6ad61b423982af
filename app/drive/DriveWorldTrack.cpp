/*
 * Puts a world's track into a stitched-mesh world that the drive turns by hand, loading ground
 * sections and track meshes on the calling thread. One constructor works with the mesh services of
 * the world's own member, the other makes its own for a given cel; both register m_world for the
 * cel and put a spec lookup in front of the cel's. Update then carries the focus and render origin
 * into the meshes, while ShowFrom first runs the visibility passes that bring stretches in. The
 * destructor takes these hooks off the cel again.
 */
#include "DriveWorldTrack.h"

#include "graph/TrackStretch.h"
#include "ground/GroundWorldMember.h"
#include "sections/GSECTION.h"
#include "spatial/SpatialManager.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "spec/SpecReference.h"
#include "specs/SplineBaseSpec.h"
#include "state/W2WorldState.h"
#include "stitched/StitchedMeshSink.h"
#include "stretchmesh/TrackBridgeGroundHoles.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "stretchmesh/TrackMeshWorldMembers.h"

#include <set>

namespace drive {

// Wraps the lookup the cel had: a spec is sought there first and in the mesh services second, but
// compatibility is answered by the earlier lookup alone when there is one.
class DriveWorldTrack::Specs final : public TrackSpecLookup
{
public:
    Specs(const TrackSpecLookup* inner, const TrackSpecLookup& specs) : inner(inner), m_specs(specs) {}
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        return (inner && inner->FindTrackSpec(kuid, marks)) || m_specs.FindTrackSpec(kuid, marks);
    }
    bool IsTrackCompatible(const KUID& a, const KUID& b) const override
    {
        return inner ? inner->IsTrackCompatible(a, b) : m_specs.IsTrackCompatible(a, b);
    }
    // Readable from outside so the destructor can put the earlier lookup back.
    const TrackSpecLookup* const inner;

private:
    const TrackSpecLookup& m_specs;
};

DriveWorldTrack::DriveWorldTrack(W2WorldState& world) : m_state(world)
{
    m_cel = TrackWorldMembers::GetWorldCel(world);
    TrackMeshWorldMember* member = TrackMeshWorldMember::Find(world);
    // Leaving here keeps m_attached false, which turns Update, ShowFrom and the destructor into
    // no-ops.
    if (!m_cel || !member)
        return;
    m_world.stitched = &m_stitched.Sink();
    m_world.ground = m_cel->GetGround();
    m_world.driving = true;
    TrackMeshWorld::Register(m_cel, &m_world);
    m_ground = GroundWorldMember::FindGround(world);
    LoadGround();
    // After the attach: a bridge's deck loads in the services it builds with.
    m_attached = member->AttachToCel();
    LoadTrackMeshes();
    // An attach without services counts as failed. The registration must be undone here, because
    // the destructor skips an unattached object and the cel would keep a pointer to the dead
    // m_world.
    if (!m_attached || !member->GetServices()) {
        m_attached = false;
        TrackMeshWorld::Unregister(m_cel);
        return;
    }
    m_specs = std::make_unique<Specs>(m_cel->GetTrackSpecLookup(), *member->GetServices());
    m_cel->SetTrackSpecLookup(m_specs.get());
}

DriveWorldTrack::DriveWorldTrack(W2WorldState& world, WorldCel& cel, Ground* ground)
    : m_state(world), m_cel(&cel), m_ground(ground)
{
    // A cel that already has mesh services or a registered mesh world is left untouched and this
    // object stays unattached.
    if (cel.GetMeshServices() || TrackMeshWorld::ForCel(&cel))
        return;
    // The world's spatial manager is lent only to a cel without one; the flag makes the destructor
    // take back just that loan.
    if (!cel.GetSpatialManager()) {
        cel.SetSpatialManager(world.GetSpatialManager());
        m_ownSpatial = true;
    }
    m_world.stitched = &m_stitched.Sink();
    m_world.ground = cel.GetGround();
    m_world.driving = true;
    TrackMeshWorld::Register(&cel, &m_world);
    if (ground)
        m_holes = std::make_unique<TrackBridgeGroundHoles>(*ground);
    m_services = std::make_unique<TrackMeshSpecServices>(m_holes.get());
    LoadGround();
    LoadTrackMeshes();
    m_specs = std::make_unique<Specs>(cel.GetTrackSpecLookup(), *m_services);
    cel.SetTrackSpecLookup(m_specs.get());
    cel.SetMeshServices(m_services.get());
    m_attached = true;
}

DriveWorldTrack::~DriveWorldTrack()
{
    if (!m_attached)
        return;
    // The stretches' meshes go now, withdrawing their parts from the
    // stitched meshes while those are still there.
    if (m_cel->GetMeshServices() && (!m_services || m_cel->GetMeshServices() == m_services.get()))
        m_cel->SetMeshServices(nullptr);
    TrackMeshWorld::Unregister(m_cel);
    m_stitched.Stop();
    if (m_cel->GetTrackSpecLookup() == m_specs.get())
        m_cel->SetTrackSpecLookup(m_specs->inner);
    if (m_ownSpatial)
        m_cel->SetSpatialManager(nullptr);
}

// Loads each asset once: m_loadedAssets remembers every one tried, even if it did not resolve.
// With stretches of A, A and B, and A tried earlier, only B loads, and the result is 1 if its
// meshes are ready.
size_t DriveWorldTrack::LoadTrackMeshes()
{
    std::set<KUID> assets;
    for (uint32_t id = 0; m_cel && id < m_cel->GetTrackStretchIdLimit(); ++id)
        if (const TrackStretch* stretch = m_cel->GetTrackStretch(id))
            if (m_loadedAssets.insert(stretch->GetTrackKUID()).second)
                assets.insert(stretch->GetTrackKUID());
    size_t loaded = 0;
    bool unresolved = false;
    TrackMeshSpecServices* services = Services();
    auto load = [&](const KUID& asset) {
        // A bridge's deck is its own spec's: left to the background loader
        // it would load while the picture server draws, as a track would.
        if (TrackBridgeDeckMaker* deck = services ? services->BridgeDeck(asset) : nullptr) {
            deck->GetDeck().LoadMeshesNow();
            loaded += deck->Ready() ? 1 : 0;
            // A deck counts as resolved even when it is not ready, so it does not call for the
            // default track.
            return true;
        }
        SpecReference spec = GetSplineSpecByKUID(asset);
        auto* spline = spec.As<SplineBaseSpec>();
        if (spline) {
            spline->LoadMeshesNow();
            loaded += spline->AreMeshesReady() ? 1 : 0;
        }
        return spline != nullptr;
    };
    for (const KUID& asset : assets)
        unresolved = !load(asset) || unresolved;
    // A stretch whose asset does not resolve builds with the default track.
    if (unresolved && m_loadedAssets.insert(TrackStretch::kDefaultTrackKUID).second)
        load(TrackStretch::kDefaultTrackKUID);
    return loaded;
}

// Sections and assets added since the last call are loaded before the LOD updates, which use the
// new focus, and the stitched world settles last to take in what they changed.
void DriveWorldTrack::Update(const WorldCoordinate& at, int16_t originX, int16_t originY)
{
    if (!m_attached)
        return;
    m_world.focus = at;
    m_world.renderOriginX = originX;
    m_world.renderOriginY = originY;
    if (auto* services = dynamic_cast<TrackMeshSpecServices*>(m_cel->GetMeshServices()))
        services->SetRenderOrigin({originX, originY});
    LoadGround();
    LoadTrackMeshes();
    m_world.RunLODUpdates();
    m_stitched.Settle();
}

// Leaves the world's focus at the given place and its direction reset; a caller that needs the old
// view must restore it, as ShowFrom does.
void DriveWorldTrack::ShowPasses(W2WorldState& world, const WorldCoordinate& at)
{
    SpatialManager* spatial = world.GetSpatialManager();
    if (!spatial)
        return;
    world.SetSceneAttached(true);
    world.SetFocusCoordinate(at);
    // Looking straight down: the reach has no direction, nothing lies behind.
    world.SetFocusDirection(W2Quaternion());
    world.UpdateViewTarget();
    // The hierarchy culls again only once the viewer moved or a second went:
    // a leaf inserted since (a stretch just laid) would wait that long.
    if (spatial->GetPendingInsertCount() > 0)
        spatial->RequestCull();
    for (int pass = 0; pass < kMostShowPasses; ++pass) {
        world.UpdateSpatialVisibility(0.0f);
        // At least two passes run, even if nothing is pending after the first, and at most
        // kMostShowPasses, so leaves that stay pending cannot hold the caller.
        if (pass >= 1 && spatial->GetPendingShowCount() == 0)
            break;
    }
}

void DriveWorldTrack::ShowFrom(const WorldCoordinate& at)
{
    if (!m_attached)
        return;
    const WorldCoordinate focus = m_state.GetFocusCoordinate();
    const W2Quaternion direction = m_state.GetFocusDirection();
    // A stretch of an asset first used since builds in these passes.
    LoadTrackMeshes();
    ShowPasses(m_state, at);
    // The world gets its own view back before the track is updated from the given place, whose
    // cell also serves as render origin.
    m_state.SetFocusCoordinate(focus);
    m_state.SetFocusDirection(direction);
    m_state.UpdateViewTarget();
    Update(at, at.cellX, at.cellY);
}

TrackMeshSpecServices* DriveWorldTrack::Services() const
{
    if (m_services)
        return m_services.get();
    const TrackMeshWorldMember* member = TrackMeshWorldMember::Find(m_state);
    return member ? member->GetServices() : nullptr;
}

// Loaded sections are skipped, so repeated calls only scan; without a ground nothing happens.
void DriveWorldTrack::LoadGround()
{
    for (int32_t i = 0; m_ground && i < m_ground->CountSections(); ++i)
        if (GSECTION* section = m_ground->GetSectionByIndex(uint32_t(i)); section && !section->IsLoaded())
            section->LoadNow();
}

// Gives null for a cel with no registered mesh world, or one not marked as driving.
const StitchedMeshBuffers* DriveWorldTrack::Find(const WorldCel& cel)
{
    const TrackMeshWorld* world = TrackMeshWorld::ForCel(&cel);
    return world && world->driving ? dynamic_cast<const StitchedMeshBuffers*>(world->stitched) : nullptr;
}

} // namespace drive
