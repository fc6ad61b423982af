/*
 * Builds, places and removes the meshes that lie along stretches and bridges. BuildStep moves one
 * stretch forward a call at a time: it settles the track spec, lets BuildMesh do a share of the
 * work, and calls FinishMesh once a mesh exists. RebuildMesh runs the same path to its end in a
 * single call, and WorldCel::RebuildWaitingStretches feeds it from the waiting list. FinishMesh
 * puts the mesh in the scene and passes a changed length on to attached objects and the line;
 * ReleaseMesh takes the mesh out again. TrackBridge has its own versions, which turn to those of
 * TrackStretch when no bridge maker applies.
 */
#include "graph/TrackBridge.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackStretchMeshBuild.h"
#include "graph/TrackStretchSpatialNode.h"
#include "graph/TrackBridgeMeshBuild.h"
#include "graph/GroundVertexRect.h"
#include "graph/WorldCel.h"
#include "spatial/SpatialManager.h"

#include <vector>

namespace stretchmesh {

// Shorter stretches get no mesh: there is nothing to lay along them.
constexpr float kMinMeshLength = 0.001f;
// The ground-loaded answer is reused for this long (world clock).
constexpr double kGroundCheckSeconds = 1.0;

} // namespace stretchmesh

TrackStretchMeshPart* TrackStretch::GetMesh() const
{
    return m_mesh.get();
}

// Returns the mesh only when it is complete. Null means either that nothing could begin or that a
// build has more to do; IsBuildingMesh tells the two apart, and both BuildStep and RebuildMesh
// depend on that.
TrackStretchMeshPart* TrackStretch::BuildMesh()
{
    if (m_mesh)
        return m_mesh.get();
    TrackMeshServices* services = m_cel ? m_cel->GetMeshServices() : nullptr;
    TrackStretchMeshMaker* maker = services ? services->StretchMaker(m_kuid) : nullptr;
    if (!maker)
        return nullptr;
    // The ground and length conditions are tested only before a build begins; one already under
    // way carries on without them.
    if (!m_meshBuild) {
        if (TrackBridgeHoles* ground = services->Ground()) {
            const double now = services->WorldTime();
            // If the ground was asked at 10.0 s, a call at 10.6 reuses the answer and one at 11.0
            // asks again. This keeps a stretch that waits for its ground from querying on each
            // call.
            if (!(now - m_groundCheckTime < stretchmesh::kGroundCheckSeconds)) {
                m_groundCheckTime = now;
                m_groundLoaded = ground->IsLoaded(GetGridRect());
            }
            if (!m_groundLoaded)
                return nullptr;
        }
        if (!GetStartVertex() || !GetEndVertex() || !(GetLength() >= stretchmesh::kMinMeshLength))
            return nullptr;
        if (maker->BuildsWholeMesh()) {
            m_mesh = maker->MakeWholeMesh(*this);
            UpdateMeshPosition(services->RenderOrigin());
            return m_mesh.get();
        }
        m_meshBuild = std::make_unique<TrackStretchMeshBuild>(*this, *maker);
    }
    if (!m_meshBuild->Build())
        return nullptr;
    m_mesh = m_meshBuild->TakeMesh();
    m_meshBuild.reset();
    UpdateMeshPosition(services->RenderOrigin());
    return m_mesh.get();
}

bool TrackStretch::HasMeshMaker() const
{
    TrackMeshServices* services = m_cel ? m_cel->GetMeshServices() : nullptr;
    return services && services->StretchMaker(m_kuid);
}

// kBuildDone means that no further step is needed, not that a mesh exists: a missing spec with no
// usable default, hidden planner-only track, an unset vertex and a stretch too short for a mesh
// all return it.
int32_t TrackStretch::BuildStep()
{
    TrackSpecMarks marks;
    // The default track is tried only when the stretch's own spec is not found. On success it
    // fills marks, so the checks below judge the replacement.
    if (!GetTrackSpecMarks(marks) && !TakeDefaultTrack(marks))
        return kBuildDone;
    if (marks.plannerOnly && !(m_cel && m_cel->IsEditorModuleActive())) {
        DestroyMesh();
        OnLengthChanged();
        return kBuildDone;
    }
    if (GetMesh() || m_vertex[0] == -1 || m_vertex[1] == -1)
        return kBuildDone;
    if (!HasMeshMaker())
        return kBuildSpecNotReady;
    if (!(GetLength() >= stretchmesh::kMinMeshLength)) {
        DestroyMesh();
        return kBuildDone;
    }
    if (BuildMesh()) {
        FinishMesh();
        return kBuildDone;
    }
    return IsBuildingMesh() ? kBuildUnderWay : kBuildNotBegun;
}

bool TrackStretch::TakeDefaultTrack(TrackSpecMarks& marks)
{
    const KUID fallback = GetDefaultTrackKUID();
    const TrackSpecLookup* specs = m_cel ? m_cel->GetTrackSpecLookup() : nullptr;
    // A default equal to the current asset is refused, since the lookup for that asset has just
    // failed.
    if (!specs || fallback.IsNull() || fallback == m_kuid || !specs->FindTrackSpec(fallback, marks))
        return false;
    // The geometry stays: only the asset, and what was known of its structure, change.
    m_kuid = fallback;
    m_bridgeMode = kBridgeModeUnknown;
    RefreshStructureBits();
    return true;
}

// May be called more than once for the same mesh: m_meshInScene keeps it from being attached to
// the scene twice. The length is passed on even when there is no mesh.
void TrackStretch::FinishMesh()
{
    TrackStretchMeshPart* mesh = GetMesh();
    TrackMeshServices* services = m_cel ? m_cel->GetMeshServices() : nullptr;
    if (mesh && services) {
        TrackSpecMarks marks;
        if (GetTrackSpecMarks(marks) && marks.isRoad)
            services->RoadStretchBuilt(*this);
        UpdateMeshPosition(services->RenderOrigin());
        if (!(m_flags & kFlagMeshNotInScene) && !m_meshInScene) {
            services->AttachToScene(*this, *mesh);
            m_meshInScene = true;
        }
    }
    OnLengthChanged();
}

void TrackStretch::OnLengthChanged()
{
    // Hooks and moves may re-attach objects: the list is walked as it was.
    const std::vector<Attached> objects = m_attached;
    for (const Attached& a : objects)
        a.object->OnStretchLengthChanged(*this);
    const float length = GetLength();
    // The line takes the difference from what it counted for this stretch,
    // so a line built since the last change is not moved twice.
    if (m_line && length != m_lineCounted) {
        // Only the difference is added: if the line counted 40 m for this stretch and it now
        // measures 50, the line's total grows by 10.
        m_line->m_length += length - m_lineCounted;
        m_lineCounted = length;
    }
    const float old = m_meshBuildLength;
    if (length == old)
        return;
    // Stored before any object is moved, so a nested call with the same length stops at the
    // comparison above.
    m_meshBuildLength = length;
    if (!(old > 0.001f))
        return;
    // Objects keep their relative place: when 40 m becomes 50, the ratio is 1.25 and an object at
    // 20 m moves to 25. Without a usable old length, or with a new length of zero, they stay where
    // they are.
    const float ratio = length / old;
    if (ratio != 1.0f && ratio > 0.0f) {
        // Copied afresh, because the length hooks above may have changed the attachments since the
        // first copy.
        const std::vector<Attached> placed = m_attached;
        for (const Attached& a : placed)
            a.object->MoveAlongStretch(*this, a.fromStart * ratio, a.forward);
    }
}

void TrackObject::MoveAlongStretch(TrackStretch& stretch, float fromStart, uint8_t forward)
{
    stretch.Attach(this, fromStart, forward);
}

// The road and scene hooks are told while the mesh still exists, as DetachFromScene is handed a
// reference to it. Without mesh services the mesh is freed all the same.
void TrackStretch::ReleaseMesh(std::unique_ptr<TrackStretchMeshPart>& mesh)
{
    if (!mesh)
        return;
    if (TrackMeshServices* services = m_cel ? m_cel->GetMeshServices() : nullptr) {
        TrackSpecMarks marks;
        if (GetTrackSpecMarks(marks) && marks.isRoad)
            services->RoadStretchUnloaded(*this);
        if (m_meshInScene)
            services->DetachFromScene(*this, *mesh);
    }
    m_meshInScene = false;
    mesh.reset();
}

void TrackStretch::DestroyMesh()
{
    // A half-finished build is dropped as well, so the next BuildMesh starts from the current
    // geometry.
    m_meshBuild.reset();
    ReleaseMesh(m_mesh);
}

void TrackStretch::RebuildMesh()
{
    TrackSpecMarks marks;
    if (!GetTrackSpecMarks(marks) || (marks.plannerOnly && !(m_cel && m_cel->IsEditorModuleActive())))
        return;
    DestroyMesh();
    // Repeats until the mesh is complete or no build is under way. The second condition ends the
    // loop when a build cannot begin, for example while the ground is not loaded.
    while (!BuildMesh() && IsBuildingMesh()) {
    }
    FinishMesh();
}

void TrackStretch::RefreshEditorOnlyMesh()
{
    TrackSpecMarks marks;
    if (!GetTrackSpecMarks(marks) || !marks.plannerOnly)
        return;
    SpatialManager* spatial = m_node->GetManager();
    if (!spatial) {
        // Outside the hierarchy nothing asks again: the mesh follows at once.
        if (!(m_cel && m_cel->IsEditorModuleActive()))
            DestroyMesh();
        return;
    }
    // Hidden (the unload hook takes the mesh) and shown again by the next pass.
    m_node->Hide();
    spatial->RequestCull();
}

// The mesh is laid out relative to the stretch's reference cell, so its position is the distance
// from the render origin's cell to that one. Cells divide only x and y, which leaves z at 0.
void TrackStretch::UpdateMeshPosition(WorldCoordinate::CellPair renderOrigin)
{
    TrackStretchMeshPart* mesh = GetMesh();
    if (!mesh)
        return;
    const WorldCoordinate::CellPair cell = GetReferenceCell();
    mesh->SetPosition(
        {CellDifferenceMetres(cell.x, renderOrigin.x), CellDifferenceMetres(cell.y, renderOrigin.y), 0.0f});
}

void TrackStretch::QueueForRebuild()
{
    // Only while in the cell's list: a stretch that left it is going.
    if (m_cel && GetList() && (m_node->IsShown() || GetMesh() || IsBuildingMesh()))
        m_cel->QueueForRebuild(this);
}

size_t WorldCel::RebuildWaitingStretches()
{
    size_t rebuilt = 0;
    while (m_meshServices && !m_rebuildWaiting.empty() && m_meshServices->HasRequestRoom()) {
        TrackStretch* s = *m_rebuildWaiting.begin();
        // Taken off the list before the rebuild, so that a stretch queued again while it runs
        // stays in the list. Stretches that a bridge queues here can be handled by this same loop
        // while there is request room.
        m_rebuildWaiting.erase(m_rebuildWaiting.begin());
        s->RebuildMesh();
        ++rebuilt;
    }
    return rebuilt;
}

TrackStretchMeshPart* TrackBridge::BuildMesh()
{
    if (m_mesh)
        return m_mesh.get();
    TrackMeshServices* services = GetWorldCel() ? GetWorldCel()->GetMeshServices() : nullptr;
    TrackSpecMarks marks;
    if (!GetTrackSpecMarks(marks)) {
        // Without its spec a bridge is plain track held at its height.
        SetFixedHeight();
        return TrackStretch::BuildMesh();
    }
    if (!services)
        return nullptr;
    if (TrackBridgeMeshMaker* maker = marks.bridge ? services->BridgeMaker(GetTrackKUID()) : nullptr)
        return BuildMesh(*maker, services->Ground(), services->RenderOrigin());
    // The end holes are cut only by the call that completes the mesh; later calls that find it
    // already there must not cut them again.
    const bool had = TrackStretch::GetMesh() != nullptr;
    TrackStretchMeshPart* mesh = TrackStretch::BuildMesh();
    if (mesh && !had)
        CutEndHoles(services->TunnelRoofHeight(GetTrackKUID()), services->Ground());
    return mesh;
}

TrackStretchMeshPart* TrackBridge::GetMesh() const
{
    return m_mesh ? m_mesh.get() : TrackStretch::GetMesh();
}

bool TrackBridge::IsBuildingMesh() const
{
    return m_meshBuild != nullptr || TrackStretch::IsBuildingMesh();
}

// The carried stretches are only queued, not rebuilt here; their turn comes with the cell's
// waiting list.
void TrackBridge::RebuildMesh()
{
    TrackStretch::RebuildMesh();
    for (TrackStretch* s : CarriedStretches())
        s->QueueForRebuild();
}

bool TrackBridge::HasMeshMaker() const
{
    TrackMeshServices* services = GetWorldCel() ? GetWorldCel()->GetMeshServices() : nullptr;
    TrackSpecMarks marks;
    if (services && GetTrackSpecMarks(marks) && marks.bridge && services->BridgeMaker(GetTrackKUID()))
        return true;
    return TrackStretch::HasMeshMaker();
}
