/*
 * Keeps one edge of the track graph tied to its cell: the two end vertices are held as ids and
 * looked up at each use, so a vertex that has gone yields null. Entering the cell's list registers
 * the stretch's leaf in the spatial hierarchy, and leaving it takes down the leaf, the vertex
 * links, the attached objects and the graph line in that order. Layer state, bridge mode,
 * structure bits and geometry are cached answers, dropped or worked out again by the setters that
 * affect them. A renumbering passes through the same list hooks with m_changingId set, which makes
 * them skip all but the note of a graph change. Load and Save share one field order, and
 * neighbours are found through the end vertices.
 */
#include "graph/TrackStretch.h"

#include "coordinates/WorldBox.h"
#include "graph/GroundVertexRect.h"
#include "graph/LayerOperation.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretchMeshBuild.h"
#include "graph/TrackStretchSpatialNode.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "streams/CXStream.h"
#include "system/WorldItemFactory.h"
#include "text/CXString.h"
#include "undo/UndoStateBuffer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

uint32_t ReadU32(CXStream& stream, bool& ok)
{
    uint32_t v = 0;
    // A short read counts as a failure and gives 0, so a partly filled value never reaches the
    // caller.
    ok = stream.ReadBytes(&v, 4) == 4;
    return ok ? v : 0;
}

// For fields whose loss is tolerated: a truncated stream reads as 0 here and cannot be told from a
// stored 0.
uint32_t ReadU32(CXStream& stream)
{
    bool ok = false;
    return ReadU32(stream, ok);
}

void WriteU32(CXStream& stream, uint32_t v)
{
    stream.Write(&v, 4);
}

// Layers 0 to 63 and 128 to 191 each have a category bit; a layer such as 64 or 200 adds none, and
// the stretch then carries the item category alone.
uint32_t LayerCategory(uint8_t layer)
{
    if (layer < 64)
        return kWorldCategoryRouteLayer;
    if (layer >= 128 && layer < 192)
        return kWorldCategorySessionLayer;
    return 0;
}

} // namespace

TrackStretch::TrackStretch(WorldCel* cel, uint8_t layer)
    : m_cel(cel), m_node(std::make_unique<TrackStretchSpatialNode>(*this)), m_layer(layer), m_secondLayer(layer)
{
}

TrackStretch::~TrackStretch()
{
    // Leave the list while still this class, so that its removal hook runs.
    if (WorldList* list = GetList())
        list->Remove(this);
    // Unlinking its ends may have reset its geometry (and queued it) meanwhile.
    if (m_cel)
        m_cel->ForgetRebuild(this);
    // Also covers a stretch that was in no list, for which the removal hook's own drop never ran.
    DropSpline();
}

uint32_t TrackStretch::GetClassId() const
{
    return kClassIdTrackStretch;
}

uint32_t TrackStretch::GetCategoryMask() const
{
    return kWorldCategoryItem | LayerCategory(m_layer);
}

void TrackStretch::GetBounds(WorldBox& box) const
{
    // Emptied before the first return, so a caller finds an empty box when an end is missing and
    // can test for that.
    box.InitEmpty();
    // The box is cached geometry of a logically constant stretch.
    TrackStretch* self = const_cast<TrackStretch*>(this);
    if (!GetStartVertex() || !GetEndVertex())
        return;
    // The curve's points are relative to the reference cell, so both are taken from the same built
    // geometry and joined into a full coordinate for each sample.
    const CubicSegment& curve = self->GetCurve();
    const WorldCoordinate::CellPair cell = self->GetReferenceCell();
    // Samples lie at 0, 1/16 and so on up to 1, both ends included. A bulge between two samples is
    // not measured, so the box is close rather than exact.
    for (int i = 0; i <= 16; ++i) {
        const Zel::Vector3 p = curve.Evaluate(float(i) / 16.0f);
        WorldCoordinate at(cell.x, cell.y, p.x, p.y, p.z, false);
        if (i == 0)
            box.InitAtPosition(at);
        else
            box.Extend(at);
    }
}

// Vertices name their stretches by id: one coming or going changes what
// their links lead to.
void TrackStretch::OnAddToList()
{
    if (m_cel)
        m_cel->NoteGraphChange();
    // While the id changes, the removal hook leaves the leaf registered, so there is nothing to
    // register again.
    if (!m_changingId)
        RegisterSpatialNode();
}

void TrackStretch::RegisterSpatialNode()
{
    // Without mesh services the leaf would have nothing to build.
    SpatialManager* spatial = m_cel && m_cel->GetMeshServices() ? m_cel->GetSpatialManager() : nullptr;
    // A leaf that already has a manager is left alone, so this can be called repeatedly, as
    // UpdateVisibility does for a stretch that was shown all along.
    if (!spatial || m_node->GetManager() || IsHiddenByLayer())
        return;
    // The hierarchy belongs to the world's thread: a stretch added elsewhere
    // waits for the cell's next world update.
    if (const W2WorldState* world = m_cel->GetWorld(); world && !world->IsCurrentThread()) {
        m_cel->NoteUnregisteredStretch();
        return;
    }
    spatial->Register(*m_node);
}

bool TrackStretch::IsHiddenByLayer() const
{
    const LayerTable* layers = m_cel ? m_cel->GetLayerTable() : nullptr;
    return layers && layers->HasLayer(m_layer) && !layers->IsVisible(m_layer);
}

uint8_t TrackStretch::GetLayerState() const
{
    // Zero means not worked out. The computed bit keeps a stored answer non-zero even for a layer
    // neither locked nor hidden; locked and hidden together give 1 + 2 + 4 = 7.
    if (m_layerState == 0) {
        const LayerTable* layers = m_cel ? m_cel->GetLayerTable() : nullptr;
        uint8_t state = kLayerStateComputed;
        if (layers && layers->HasLayer(m_layer) && layers->IsLocked(m_layer))
            state |= kLayerStateLocked;
        if (IsHiddenByLayer())
            state |= kLayerStateHidden;
        m_layerState = state;
    }
    return m_layerState;
}

void TrackStretch::UpdateVisibility()
{
    // The cached state is dropped first, since the layer table may have changed since it was
    // worked out. IsHiddenByLayer reads the table itself and does not depend on the cache.
    ResetLayerState();
    if (IsHiddenByLayer())
        UnregisterSpatialNode();
    else
        RegisterSpatialNode();
}

void TrackStretch::UnregisterSpatialNode()
{
    if (SpatialManager* spatial = m_node->GetManager())
        spatial->Unregister(*m_node);
}

SpatialRect TrackStretch::GetSpatialRect() const
{
    WorldBox box;
    GetBounds(box);
    // Tested before the box is inflated, so that a stretch without both ends yields an empty
    // rectangle and not a margin around nothing.
    if (box.IsEmpty())
        return SpatialRect{};
    box.Inflate(50.0f);
    const GroundVertexRect grid = GroundVertexRect::OfBox(box);
    if (grid.IsEmpty())
        return SpatialRect{};
    return SpatialRect::Make(grid.minX, grid.maxX, grid.minY, grid.maxY);
}

void TrackStretch::OnSpatialUnload()
{
    if (m_cel)
        m_cel->ForgetRebuild(this);
    DestroyMesh();
    // A copy: an object's reset may detach it.
    const std::vector<Attached> attached = m_attached;
    for (const Attached& a : attached)
        a.object->ResetSpatialNode();
}

void TrackStretch::OnRemoveFromList()
{
    if (m_cel)
        m_cel->NoteGraphChange();
    // In a renumbering the links, objects, line and leaf must outlive the brief absence from the
    // list, so the teardown below is for a real removal.
    if (m_changingId)
        return;
    // Out of the hierarchy first: hiding it unloads the mesh.
    UnregisterSpatialNode();
    if (m_cel)
        m_cel->ForgetRebuild(this);
    // The vertices must not keep naming a stretch that is gone.
    for (int end = 0; end < 2; ++end) {
        const int32_t id = m_vertex[end];
        if (id == -1 || !m_cel)
            continue;
        if (TrackVertex* v = m_cel->GetTrackVertex(uint32_t(id)))
            v->RemoveLink(int32_t(GetId()));
    }
    // The count is taken from m_attached and m_line, so it has to be deducted before the list is
    // emptied and the line is cleared.
    if (m_line)
        m_line->m_markedObjects -= CountMarkedObjects();
    m_attached.clear();
    // The objects it held learn it from their marks.
    m_attachmentMark = std::make_shared<int>(0);
    DropSpline();
    ClearGraphLine();
    if (TrackGraphLine* previous = m_previousLine) {
        // The member is cleared before the release, so nothing that runs during it can reach the
        // line through this stretch.
        m_previousLine = nullptr;
        previous->Release();
    }
}

void TrackStretch::SetFixedHeight(UndoStateBuffer* step)
{
    // Recorded before the flag changes, so that the undo step holds the state to go back to.
    if (step)
        step->RecordModify(TrackUndoItems::FromStretch(this, false));
    SetStateFlags(m_flags | kFlagFixedHeight);
    ResetGeometry();
}

void TrackStretch::ClearFixedHeight(UndoStateBuffer* step)
{
    if (step)
        step->RecordModify(TrackUndoItems::FromStretch(this, false));
    // Goes through SetStateFlags rather than writing m_flags, because a change of this flag can
    // change the raised structure answer.
    SetStateFlags(m_flags & ~kFlagFixedHeight);
    ResetGeometry();
}

bool TrackStretch::SpecHasNoHeightMark() const
{
    TrackSpecMarks marks;
    // An asset that does not resolve also answers false, so false alone does not prove that the
    // spec has a height mark.
    return GetTrackSpecMarks(marks) && !marks.tunnelLike && !marks.raisedStructure;
}

bool TrackStretch::IsDefaultTrack() const
{
    TrackSpecMarks marks;
    // A null KUID counts as default track too, since GetTrackSpecMarks fails for it.
    return m_kuid == kDefaultTrackKUID || !GetTrackSpecMarks(marks);
}

bool TrackStretch::HasObjectsInLayerRange(uint8_t low, uint8_t high, bool includeCars) const
{
    TrackSpecMarks marks;
    // Cars are left out only when the spec resolves and is a road; with an unresolved asset they
    // count like other objects.
    const bool skipCars = !includeCars && GetTrackSpecMarks(marks) && marks.isRoad;
    for (const Attached& a : m_attached) {
        const int32_t layer = a.object->GetObjectLayer();
        // Both limits are inclusive. An object with a negative layer lies outside every range,
        // because low is unsigned.
        if (layer >= low && layer <= high && !(skipCars && a.object->IsRoadCar()))
            return true;
    }
    return false;
}

bool TrackStretch::HasObjectOrderedBefore(const std::array<int16_t, 256>& order) const
{
    const int16_t own = order[m_layer];
    if (own < 0)
        return false;
    TrackSpecMarks marks;
    const bool skipCars = GetTrackSpecMarks(marks) && marks.isRoad;
    for (const Attached& a : m_attached) {
        const int32_t layer = a.object->GetObjectLayer();
        // The layer is checked against 0 to 255 before it indexes the 256 entries of the table.
        if (layer < 0 || layer > 255 || (skipCars && a.object->IsRoadCar()))
            continue;
        const int16_t theirs = order[size_t(layer)];
        // Strictly before: with the stretch at order 3, an object at order 1 is a conflict, while
        // one at 3 or at -1 is not.
        if (theirs >= 0 && theirs < own)
            return true;
    }
    return false;
}

bool TrackStretch::HasVehicle(bool withNeighbours) const
{
    const auto carriesVehicle = [](const TrackStretch& s) {
        for (const Attached& a : s.m_attached)
            if (a.object->GetTrackKindBits() & kTrackObjectVehicle)
                return true;
        return false;
    };
    if (carriesVehicle(*this))
        return true;
    if (!withNeighbours)
        return false;
    // Only what stands on the linked stretches themselves: a bridge joined
    // here does not answer for the tracks it carries.
    for (const TrackVertex* v : {GetStartVertex(), GetEndVertex()})
        if (v)
            for (int n = 0; n < v->CountLinks(); ++n)
                if (const TrackStretch* s = m_cel ? m_cel->GetTrackStretch(uint32_t(v->GetLink(n))) : nullptr;
                    s && carriesVehicle(*s))
                    return true;
    return false;
}

GroundVertexRect TrackStretch::GetGridRect() const
{
    GroundVertexRect rect;
    const TrackVertex* a = GetStartVertex();
    const TrackVertex* b = GetEndVertex();
    if (!a || !b)
        return rect;
    // Uses the vertex positions and not the curve, so asking for the rectangle does not build
    // geometry.
    WorldCoordinate pa = a->GetPosition(), pb = b->GetPosition();
    WorldBox box;
    box.InitSpanning(pa, pb);
    box.Inflate(50.0f);
    return GroundVertexRect::OfBox(box);
}

TrackGraphLine* TrackStretch::EnsureGraphLine()
{
    // A line is built only for a stretch in a list. The answer is read back from m_line, so
    // callers must expect null.
    if (!m_line && m_cel && GetList())
        m_cel->NewTrackGraphLine(this);
    return m_line;
}

void TrackStretch::ClearGraphLine()
{
    if (m_line)
        m_line->Clear();
}

TrackVertex* TrackStretch::GetStartVertex() const
{
    return m_cel && m_vertex[0] != -1 ? m_cel->GetTrackVertex(uint32_t(m_vertex[0])) : nullptr;
}

TrackVertex* TrackStretch::GetEndVertex() const
{
    return m_cel && m_vertex[1] != -1 ? m_cel->GetTrackVertex(uint32_t(m_vertex[1])) : nullptr;
}

TrackVertex* TrackStretch::GetOtherVertex(const TrackVertex* vertex) const
{
    if (!vertex)
        return nullptr;
    const int32_t id = int32_t(vertex->GetId());
    if (m_vertex[0] == id)
        return GetEndVertex();
    if (m_vertex[1] == id)
        return GetStartVertex();
    // The vertex is at neither end. Null is also the answer when the other end is unset, so the
    // two cases look alike to the caller.
    return nullptr;
}

void TrackStretch::SetTrackAsset(const KUID& kuid)
{
    m_kuid = kuid;
    // The mode may rest on the old asset, so it is forgotten and worked out by the next
    // EnsureBridgeMode.
    m_bridgeMode = kBridgeModeUnknown;
    ResetGeometry();
    RefreshStructureBits();
}

void TrackStretch::SetStateFlags(uint32_t flags)
{
    const uint32_t before = m_flags;
    m_flags = flags;
    // Only a height flag that really changed matters: going from 0x4000 to 0x4010 differs in
    // 0x0010 and refreshes. The whole word is replaced, cached bits included, so callers build the
    // new value from the current one.
    if ((before ^ flags) & (kFlagFixedHeight | kFlagRaised))
        RefreshStructureBits();
}

void TrackStretch::SetParentBridge(int32_t bridgeId)
{
    if (m_parentBridge == bridgeId)
        return;
    m_parentBridge = bridgeId;
    RefreshStructureBits();
}

namespace {
// Parent bridges are one level deep in practice; a loop must end.
constexpr int kMaxParentDepth = 8;
} // namespace

uint32_t TrackStretch::StructureBits(int depth)
{
    if (m_flags & kFlagStructureKnown)
        return m_flags;
    // The known bit is set only at the end of the work, so a loop of parents keeps recursing until
    // depth 9 answers with no bits.
    if (depth > kMaxParentDepth)
        return 0;
    TrackSpecMarks marks;
    const bool resolves = GetTrackSpecMarks(marks);
    uint32_t parentBits = 0;
    if (TrackBridge* parent = GetParentBridge())
        parentBits = parent->StructureBits(depth + 1);
    // Worked out before the raised answer, which depends on it: fixed height or a raised end makes
    // a raised structure only of track that is no tunnel. A spec's own raised mark, or the
    // parent's, counts even on a tunnel.
    const bool tunnel = (resolves && (marks.tunnelLike || marks.isTunnel)) || (parentBits & kFlagTunnel);
    const bool raised = (resolves && marks.raisedStructure) || (parentBits & kFlagRaisedStructure) ||
                        ((m_flags & (kFlagFixedHeight | kFlagRaised)) && !tunnel);
    // Old answers are cleared and the other flags kept. Plain track with flags 0x4010 and no
    // parent becomes 0x5810: known (0x1000) and raised structure (0x0800) are added.
    m_flags = (m_flags & ~(kFlagTunnel | kFlagRaisedStructure)) | kFlagStructureKnown | (tunnel ? kFlagTunnel : 0u) |
              (raised ? kFlagRaisedStructure : 0u);
    return m_flags;
}

bool TrackStretch::IsTunnel()
{
    return StructureBits(0) & kFlagTunnel;
}

bool TrackStretch::IsRaisedStructure()
{
    return StructureBits(0) & kFlagRaisedStructure;
}

void TrackStretch::RefreshStructureBits()
{
    // Read before the bits are cleared. Answers nobody has asked for stay unknown, which avoids a
    // spec lookup here.
    const bool known = m_flags & kFlagStructureKnown;
    m_flags &= ~(kFlagTunnel | kFlagRaisedStructure | kFlagStructureKnown);
    // Kept known, so what is saved stays what a reload works out.
    if (known)
        StructureBits(0);
}

bool TrackStretch::GetTrackSpecMarks(TrackSpecMarks& marks) const
{
    const TrackSpecLookup* specs = m_cel ? m_cel->GetTrackSpecLookup() : nullptr;
    // The marks are meaningful only when this returns true, so callers test the result before
    // reading them.
    return specs && !m_kuid.IsNull() && specs->FindTrackSpec(m_kuid, marks);
}

void TrackStretch::SnapBridgeEnd(const WorldCoordinate& other, WorldCoordinate& moved)
{
    constexpr float kGrid = 10.0f;
    constexpr float kPush = 30.9f;
    constexpr float kSame = 0.001f;
    WorldCoordinate from = other;
    from.Normalise();
    WorldCoordinate asked = moved;
    asked.Normalise();
    WorldCoordinate snapped = asked;
    snapped.SnapRound(kGrid);
    snapped.Normalise();
    const auto plan = [&](const WorldCoordinate& p) {
        // The difference in cells is added in metres, so the offset is right even when the two
        // ends lie in different cells.
        return std::pair<float, float>{CellDifferenceMetres(p.cellX, from.cellX) + p.x - from.x,
                                       CellDifferenceMetres(p.cellY, from.cellY) + p.y - from.y};
    };
    const auto [sx, sy] = plan(snapped);
    // Compared after rounding, because two distinct points can land on one grid point and leave
    // the bridge without length.
    if (std::fabs(sx) < kSame && std::fabs(sy) < kSame) {
        // On the other end: pushed on along the way from it, then down to the grid.
        const auto [dx, dy] = plan(asked);
        // The small term keeps the length above zero, so the division is defined even when both
        // points coincide in plan.
        const float length = std::sqrt(dx * dx + dy * dy + 0.01f * 0.01f);
        snapped = asked;
        // With the other end at (100, 100), a request for (103, 100) rounds onto it, is pushed to
        // about x = 133.9 and floored to 130. A request for (97, 100) goes to about 66.1 and is
        // floored to 60.
        snapped.TranslateXYZ(dx / length * kPush, dy / length * kPush, 0.0f);
        snapped.SnapFloor(kGrid);
        snapped.Normalise();
    }
    // The height is put back from the requested position, whatever the snapping did to it.
    snapped.z = moved.z;
    moved = snapped;
}

bool TrackStretch::IsStructureSpec(const TrackSpecMarks& marks)
{
    return marks.bridge || marks.tunnelLike || marks.raisedStructure || !marks.bridgeTracks.empty();
}

TrackBridge* TrackStretch::GetParentBridge() const
{
    // A stretch naming itself as its parent has none. The id is compared only while in a list.
    if (m_parentBridge == -1 || !m_cel || (GetList() && uint32_t(m_parentBridge) == GetId()))
        return nullptr;
    // The id may belong to a stretch that is no bridge; the cast then gives null, the same as for
    // a bridge that is gone.
    return dynamic_cast<TrackBridge*>(m_cel->GetTrackStretch(uint32_t(m_parentBridge)));
}

void TrackStretch::UpdateBridgeMode()
{
    m_bridgeMode = 0;
    if (const TrackBridge* parent = GetParentBridge()) {
        TrackSpecMarks marks;
        // A parent whose spec does not resolve counts as raised, like one with a tunnel or raised
        // mark.
        if (!parent->GetTrackSpecMarks(marks) || marks.tunnelLike || marks.raisedStructure ||
            (m_flags & (kFlagFixedHeight | kFlagRaised))) {
            m_bridgeMode = 2;
            return;
        }
        m_bridgeMode = 1;
    }
    // An end touching a bridge: held there keeps the curve's height.
    for (const TrackVertex* v : {GetStartVertex(), GetEndVertex()}) {
        if (!v || !(v->GetFlags() & TrackVertex::kFlagRaised))
            continue;
        if (v->GetFlags() & TrackVertex::kFlagHeld) {
            m_bridgeMode = 2;
            return;
        }
        // No return here: the other end may still be held, which raises the mode to 2. Mode 2
        // returns at once, so it is never lowered to 1.
        m_bridgeMode = 1;
    }
}

void TrackStretch::RefreshRaisedFlag()
{
    // Cleared first and set again by either end, so the flag falls away when neither vertex is
    // raised or both are missing.
    uint32_t flags = m_flags & ~kFlagRaised;
    for (const TrackVertex* v : {GetStartVertex(), GetEndVertex()})
        if (v && (v->GetFlags() & TrackVertex::kFlagRaised))
            flags |= kFlagRaised;
    SetStateFlags(flags);
}

void TrackStretch::SetLayer(uint8_t layer)
{
    // Compared before m_layer changes. Going to layer 5, a stretch with layers 3 and 3 ends at 5
    // and 5, one with 3 and 7 at 5 and 7.
    if (m_secondLayer == m_layer)
        m_secondLayer = layer;
    m_layer = layer;
    ResetLayerState();
    // In its cell's list, a stretch follows its new layer's visibility.
    if (GetList() && !m_changingId)
        UpdateVisibility();
}

void TrackStretch::MoveToLayer(uint8_t layer, LayerOperation* operation)
{
    if (layer == m_layer)
        return;
    const int kind = GetLayerKind(layer);
    WorldList* list = GetList();
    // Only an id of the wrong kind changes: session items are odd, route items even.
    const bool wantOdd = kind == 2;
    // In these cases the id can stay and only the layer changes. A route stretch with id 24 moved
    // to a session layer passes on, as it needs an odd id.
    if (!list || !m_cel || kind == 0 || kind == GetLayerKind(m_layer) || ((GetId() & 1) != 0) == wantOdd) {
        SetLayer(layer);
        return;
    }
    LayerOperation own;
    own.Init(true);
    LayerOperation& op = operation ? *operation : own;
    const uint32_t id = list->TakeFreeId(wantOdd ? WorldList::kModeOdd : WorldList::kModeEven);
    // No id left: mapped to none, so the remap deletes it rather than keep a wrong id.
    op.tables[LayerOperation::kStretch][int32_t(GetId())] = id == kWorldNoId ? -1 : int32_t(id);
    // Set before the remap below, which may delete the stretch.
    SetLayer(layer);
    // Must stay the last step, since the stretch may no longer exist when this returns. With a
    // shared operation, the id stays as it is until the caller applies the tables.
    if (!operation)
        m_cel->DeleteUnless(own);
}

bool TrackStretch::RemapIds(const LayerOperation& operation)
{
    const int32_t ends[2] = {operation.Map(LayerOperation::kVertex, m_vertex[0]),
                             operation.Map(LayerOperation::kVertex, m_vertex[1])};
    // A stretch outside a list has no id to renumber; it gets -1 and answers false, though its
    // ends are still remapped.
    const int32_t to = GetList() ? operation.Map(LayerOperation::kStretch, int32_t(GetId())) : -1;
    // The line is emptied while the stretch still has its old id and ends.
    if (to != -1 && uint32_t(to) != GetId())
        ClearGraphLine();
    m_vertex[0] = ends[0];
    m_vertex[1] = ends[1];
    // A carried track names its bridge by id: it follows the bridge's new one.
    if (m_parentBridge != -1)
        m_parentBridge = operation.Map(LayerOperation::kStretch, m_parentBridge);
    ResetGeometry();
    if (to == -1)
        return false;
    // Set only around the id change, so that the list hooks it triggers do not unlink the vertices
    // or let the objects go.
    m_changingId = true;
    const bool moved = ChangeId(uint32_t(to));
    m_changingId = false;
    return moved;
}

void TrackStretch::Load(CXStream& stream)
{
    m_flags &= ~kFlagPlainEnds;
    bool ok = false;
    const uint32_t version = ReadU32(stream, ok);
    // An unsupported version leaves the ends, asset and layer as they were.
    if (!ok || version < 1 || version > 7)
        return;
    const int32_t oldEnds[2] = {m_vertex[0], m_vertex[1]};
    m_vertex[0] = int32_t(ReadU32(stream));
    m_vertex[1] = int32_t(ReadU32(stream));
    bool okContent = false, okPacked = false;
    const int32_t content = int32_t(ReadU32(stream, okContent));
    const uint32_t packed = ReadU32(stream, okPacked);
    // Both halves must have been read; one alone would form a KUID that was never saved, so the
    // asset becomes null.
    m_kuid = okContent && okPacked ? KUID::Unpack(packed, content) : KUID::Null();
    if (version == 2) {
        uint8_t b = 0;
        if (stream.ReadBytes(&b, 1) == 1 && b)
            m_flags |= kFlagFixedHeight;
    } else if (version == 3) {
        uint8_t b[2] = {0, 0};
        const uint64_t got = stream.ReadBytes(b, 2);
        if (got == 2 && b[0])
            m_flags |= kFlagFixedHeight;
        // The second byte has the opposite sense to the flag: zero, or a missing byte, turns
        // ground following off.
        if (got < 2 || !b[1])
            m_flags |= kFlagNoGroundFollow;
    } else if (version >= 4) {
        // From version 4 the whole state word comes from the stream, cached structure bits
        // included, and replaces what was set before. A truncated stream gives 0.
        m_flags = ReadU32(stream) & ~kFlagSceneryTrack;
        uint8_t layer = 0;
        if (version >= 5 && stream.ReadBytes(&layer, 1) != 1)
            layer = 0;
        // Version 4 stores no layer and so lands on layer 0. Using SetLayer also keeps the second
        // layer in step and updates the visibility of a listed stretch.
        SetLayer(layer);
        if (version >= 6) {
            CXString name;
            stream.ReadString(name);
            m_name = name.Text() ? name.Text() : "";
        }
        if (version >= 7) {
            float c = 0.0f;
            if (stream.ReadBytes(&c, 4) != 4)
                c = 0.0f;
            m_condition = c;
        }
    }
    // A reload that moved an end: the vertex it left lets go of it.
    if (GetList() && m_cel) {
        for (int32_t old : oldEnds) {
            if (old == -1 || old == m_vertex[0] || old == m_vertex[1])
                continue;
            if (TrackVertex* v = m_cel->GetTrackVertex(uint32_t(old))) {
                // The loaded ends are held over RemoveLink and written back, so nothing it does to
                // this stretch's ends can undo the load.
                const int32_t keep[2] = {m_vertex[0], m_vertex[1]};
                v->RemoveLink(int32_t(GetId()));
                m_vertex[0] = keep[0];
                m_vertex[1] = keep[1];
            }
        }
    }
    m_bridgeMode = kBridgeModeUnknown;
    ResetGeometry();
}

void TrackStretch::Save(CXStream& stream)
{
    // The fields must follow in the order in which Load reads them for this version; a change of
    // layout needs a new version number and a branch there. An end of -1 is written as 0xFFFFFFFF
    // and comes back as -1.
    WriteU32(stream, kSaveVersion);
    WriteU32(stream, uint32_t(m_vertex[0]));
    WriteU32(stream, uint32_t(m_vertex[1]));
    uint32_t packed = 0;
    int32_t content = 0;
    m_kuid.GetPacked(packed, content);
    WriteU32(stream, uint32_t(content));
    WriteU32(stream, packed);
    WriteU32(stream, m_flags);
    stream.WriteByte(m_layer);
    stream.WriteString(m_name.c_str(), m_name.size());
    stream.Write(&m_condition, 4);
}

void TrackStretch::CheckReferences()
{
    for (int end = 0; end < 2; ++end) {
        const int32_t id = m_vertex[end];
        if (id == -1)
            continue;
        TrackVertex* v = m_cel ? m_cel->GetTrackVertex(uint32_t(id)) : nullptr;
        // The link must hold from both sides: a vertex that exists but does not name this stretch
        // is dropped as well.
        if (!v || !v->HasLink(int32_t(GetId())))
            m_vertex[end] = -1;
    }
    // Both ends on one vertex would make a loop, so the start is kept and the end is cleared.
    if (m_vertex[0] != -1 && m_vertex[0] == m_vertex[1])
        m_vertex[1] = -1;
    ResetGeometry();
}

TrackStretch* TrackStretch::JoinedThrough(int end, bool bothWays)
{
    TrackVertex* v = end ? GetEndVertex() : GetStartVertex();
    if (!v || !m_cel)
        return nullptr;
    const int32_t self = int32_t(GetId());
    const int32_t next = v->GetNextLink(self, 0);
    // No link, or a link back to this stretch, means the track ends here.
    if (next == -1 || next == self)
        return nullptr;
    // Asks the vertex for the way back. If C leads to A but A leads to B, C gets null when asked
    // both ways and A when asked one way.
    if (bothWays && v->GetNextLink(next, 0) != self)
        return nullptr;
    return m_cel->GetTrackStretch(uint32_t(next));
}

TrackStretch* TrackStretch::GetNextJoinedStretch()
{
    return JoinedThrough(1, true);
}

TrackStretch* TrackStretch::GetPreviousJoinedStretch()
{
    return JoinedThrough(0, true);
}

TrackStretch* TrackStretch::GetNextStretch()
{
    return JoinedThrough(1, false);
}

TrackStretch* TrackStretch::GetPreviousStretch()
{
    return JoinedThrough(0, false);
}

TrackStretch* TrackStretch::GetNextStretchInLine(const TrackGraphLine* line)
{
    // Called for its effect: the stretch's own line is built before the vertex is asked to match
    // links against a line.
    EnsureGraphLine();
    TrackVertex* v = GetEndVertex();
    const int32_t next = v ? v->GetNextLinkOnLine(int32_t(GetId()), line) : -1;
    return next != -1 && m_cel ? m_cel->GetTrackStretch(uint32_t(next)) : nullptr;
}

TrackStretch* TrackStretch::GetPreviousStretchInLine(const TrackGraphLine* line)
{
    EnsureGraphLine();
    TrackVertex* v = GetStartVertex();
    const int32_t next = v ? v->GetNextLinkOnLine(int32_t(GetId()), line) : -1;
    return next != -1 && m_cel ? m_cel->GetTrackStretch(uint32_t(next)) : nullptr;
}

bool TrackStretch::SharedVertexOrientation(const TrackStretch* next) const
{
    if (!next)
        return false;
    // The -1 tests keep two unset ends from matching. For a stretch from 4 to 7, a next one from 7
    // to 9 gives true and one from 9 to 7 gives false.
    return (m_vertex[1] != -1 && m_vertex[1] == next->m_vertex[0]) ||
           (m_vertex[0] != -1 && m_vertex[0] == next->m_vertex[1]);
}

void TrackStretch::Attach(TrackObject* object, float fromStart, uint8_t forward)
{
    if (!object)
        return;
    // Removes an earlier entry first, so attaching again moves the object and neither lists it nor
    // counts it twice.
    Detach(object);
    // Before the first object at or beyond it: the later of two at one place stands first.
    const auto at = std::lower_bound(m_attached.begin(), m_attached.end(), fromStart,
                                     [](const Attached& a, float d) { return a.fromStart < d; });
    const bool marked = (object->GetTrackKindBits() & kTrackObjectMarked) != 0;
    // Keeps the list in ascending distance, which the binary search relies on: a new object at 10
    // among 5, 10 and 20 goes in at index 1.
    m_attached.insert(at, Attached{object, fromStart, forward, marked});
    if (marked && m_line)
        ++m_line->m_markedObjects;
    NotifyTrackGraphObservers(m_line);
}

bool TrackStretch::AllMarkedObjectsFace(uint8_t direction) const
{
    // Unmarked objects are ignored, and a stretch with no marked object answers true. Any non-zero
    // value counts as forward on either side.
    for (const Attached& a : m_attached)
        if (a.object && a.marked && (a.forward != 0) != (direction != 0))
            return false;
    return true;
}

uint32_t TrackStretch::CountMarkedObjects() const
{
    uint32_t n = 0;
    // Counts the mark stored at attachment, not the object's present one, so what Detach deducts
    // from the line matches what Attach added.
    for (const Attached& a : m_attached)
        n += a.marked ? 1u : 0u;
    return n;
}

void TrackStretch::Detach(TrackObject* object)
{
    const uint32_t before = CountMarkedObjects();
    // An object that is not on the stretch changes nothing, and the observers are not told.
    if (std::erase_if(m_attached, [&](const Attached& a) { return a.object == object; }) == 0)
        return;
    if (m_line)
        m_line->m_markedObjects -= before - CountMarkedObjects();
    NotifyTrackGraphObservers(m_line);
}

GamePermit* TrackStretch::CreatePermit(int32_t fromVertex, uint32_t requesterNode)
{
    TrackGraphLine* line = EnsureGraphLine();
    if (!line)
        return nullptr;
    int32_t mask = 0;
    if (fromVertex != -1 && (fromVertex == m_vertex[0] || fromVertex == m_vertex[1])) {
        // Entering at the start of a stretch that runs with its line, or at the end of one that
        // runs against it, are both travel with the line. From the end vertex with m_runsWithLine
        // false, the two sides are equal and the mask is 0x80000001.
        const bool withLine = (fromVertex == m_vertex[0]) == m_runsWithLine;
        mask = int32_t(withLine ? 0x80000001u : 0x80000002u);
    }
    return line->RequestPermit(requesterNode, mask);
}
