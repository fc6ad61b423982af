/*
 * Keeps a bridge and the plain stretches it carries in step. The entries hold ids only, so a
 * stretch is looked up in the cell when it is needed, and IsOwnCarriedStretch decides whether the
 * id may still be deleted or asked. CheckReferences attaches the entries, which gives the carried
 * stretches their parent, asset and raised marks from the spec; later changes of shape reach them
 * through InvalidateGeometry. Queries such as HasAttachedObjects combine the bridge's own answer
 * with those of its carried stretches. The mesh is built over several BuildMesh calls and taken
 * down, with its holes, by DestroyMesh.
 */
#include "graph/TrackBridge.h"

#include "graph/LayerOperation.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackBridgeMeshBuild.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "kuid/KUID.h"
#include "streams/CXStream.h"
#include "system/WorldItemFactory.h"

namespace {

// A failed read gives 0, as the stream's integers do.
int32_t ReadI32(CXStream& stream, bool* ok = nullptr)
{
    int32_t v = 0;
    const bool got = stream.ReadBytes(&v, 4) == 4;
    if (!got)
        v = 0;
    if (ok)
        *ok = got;
    return v;
}

void WriteI32(CXStream& stream, int32_t v)
{
    stream.Write(&v, 4);
}

} // namespace

// Take entry {3, 4, 7}: stretch 7 without a parent mark passes when it runs between 3 and 4, and
// an end still at -1 is let through, but a stretch from 3 to 9 is refused. An entry that names the
// bridge itself or a stretch that is gone gives false, so callers may use the id without a further
// check.
bool TrackBridge::IsOwnCarriedStretch(const TrackEntry& e) const
{
    WorldCel* cel = GetWorldCel();
    TrackStretch* s = cel && e.stretch != -1 ? cel->GetTrackStretch(uint32_t(e.stretch)) : nullptr;
    if (!s || s == this)
        return false;
    if (s->GetParentBridge() == this)
        return true;
    // Without its parent mark (no spec yet): it must not end anywhere but at
    // the entry's vertices, or the id went to another stretch meanwhile.
    if (e.startVertex == -1 && e.endVertex == -1)
        return true;
    for (int32_t end : {s->GetStartVertexId(), s->GetEndVertexId()})
        if (end != -1 && end != e.startVertex && end != e.endVertex)
            return false;
    return true;
}

TrackBridge::TrackBridge(WorldCel* cel, uint8_t layer) : TrackStretch(cel, layer) {}

TrackBridge::~TrackBridge()
{
    DestroyMesh();
    WorldCel* cel = GetWorldCel();
    WorldList* list = GetList();
    // Out of the list first: an entry naming this bridge, or a bridge whose
    // entries name this one, then finds nothing to delete twice.
    if (list)
        list->Remove(this);
    // A bridge in no list deletes nothing here, so destroying one outside a cell leaves the
    // stretches its entries name alone.
    if (cel && list)
        for (const TrackEntry& e : m_entries)
            if (IsOwnCarriedStretch(e))
                cel->DeleteTrackStretch(uint32_t(e.stretch));
    m_entries.clear();
}

uint32_t TrackBridge::GetClassId() const
{
    return kClassIdTrackBridge;
}

void TrackBridge::DeleteTrackEntries()
{
    WorldCel* cel = GetWorldCel();
    // The list is emptied before the first deletion, so anything that asks this bridge for its
    // entries meanwhile finds none.
    const std::vector<TrackEntry> entries = std::move(m_entries);
    m_entries.clear();
    if (!cel)
        return;
    for (const TrackEntry& e : entries) {
        if (IsOwnCarriedStretch(e))
            cel->DeleteTrackStretch(uint32_t(e.stretch));
        // A vertex shared with a neighbouring bridge still has that bridge's carried stretch
        // linked and stays.
        for (int32_t v : {e.startVertex, e.endVertex})
            if (TrackVertex* vertex = v != -1 ? cel->GetTrackVertex(uint32_t(v)) : nullptr;
                vertex && vertex->CountLinks() == 0 && !vertex->HasSceneryObjects())
                cel->DeleteTrackVertex(uint32_t(v));
    }
}

void TrackBridge::Load(CXStream& stream)
{
    m_entries.clear();
    uint32_t version = 0;
    if (stream.ReadBytes(&version, 4) != 4)
        version = 0;
    // A version outside 1 to 3, or one that could not be read, leaves the bridge with no entries
    // and reads no further.
    if (version < 1 || version > 3)
        return;
    if (version == 1) {
        const int32_t start = ReadI32(stream);
        const int32_t end = ReadI32(stream);
        uint32_t content = 0, packed = 0;
        const bool ok = stream.ReadBytes(&content, 4) == 4 && stream.ReadBytes(&packed, 4) == 4;
        // Version 1 has no stretch record, so the two ends and the asset are set one by one; an
        // asset id cut short becomes the null KUID.
        SetEndVertexId(0, start);
        SetEndVertexId(1, end);
        SetTrackAsset(ok ? KUID::Unpack(packed, int32_t(content)) : KUID::Null());
    } else {
        TrackStretch::Load(stream);
    }
    if (version == 3) {
        uint8_t count = 0;
        if (stream.ReadBytes(&count, 1) != 1)
            count = 0;
        // A record cut short ends the entries: an id that was never read
        // must not name a stretch the bridge would delete with itself.
        for (uint8_t i = 0; i < count; ++i) {
            bool ok[3] = {false, false, false};
            TrackEntry e;
            e.startVertex = ReadI32(stream, &ok[0]);
            e.endVertex = ReadI32(stream, &ok[1]);
            e.stretch = ReadI32(stream, &ok[2]);
            if (!ok[0] || !ok[1] || !ok[2])
                break;
            m_entries.push_back(e);
        }
    } else {
        int32_t ids[3][5];
        bool read[3][5];
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 5; ++k)
                ids[row][k] = ReadI32(stream, &read[row][k]);
        // The older table is stored by rows: stretches, start vertices, end vertices. Column k
        // with 7, 3 and 4 becomes the entry {3, 4, 7}; a column with stretch -1 is an empty place,
        // and one not read in full is dropped.
        for (int k = 0; k < 5; ++k)
            if (read[0][k] && read[1][k] && read[2][k] && ids[0][k] != -1)
                m_entries.push_back(TrackEntry{ids[1][k], ids[2][k], ids[0][k]});
    }
    ResetGeometry();
}

void TrackBridge::Save(CXStream& stream)
{
    const uint32_t version = kSaveVersion;
    stream.Write(&version, 4);
    TrackStretch::Save(stream);
    // The count goes out as one byte: 256 would be written as 0, and the entries after it would be
    // read as something else.
    const size_t count = m_entries.size() < kMaxSavedEntries ? m_entries.size() : kMaxSavedEntries;
    stream.WriteByte(uint8_t(count));
    for (size_t i = 0; i < count; ++i) {
        WriteI32(stream, m_entries[i].startVertex);
        WriteI32(stream, m_entries[i].endVertex);
        WriteI32(stream, m_entries[i].stretch);
    }
}

bool TrackBridge::RemapIds(const LayerOperation& operation)
{
    // When the base answers false the entries keep their ids, so they are not renumbered without
    // the bridge.
    if (!TrackStretch::RemapIds(operation))
        return false;
    for (TrackEntry& e : m_entries) {
        e.stretch = operation.Map(LayerOperation::kStretch, e.stretch);
        e.startVertex = operation.Map(LayerOperation::kVertex, e.startVertex);
        e.endVertex = operation.Map(LayerOperation::kVertex, e.endVertex);
    }
    return true;
}

uint32_t TrackBridge::SplitAt(float fromStart, UndoStateBuffer* step)
{
    // Both ends are refused, as one half would have no length; the negated comparisons refuse a
    // NaN distance as well.
    if (!GetWorldCel() || !(fromStart > 0.0f) || !(fromStart < GetLength()))
        return kWorldNoId;
    // Deletes this bridge: nothing of it may be touched after.
    return TrackBridgeEdits::SplitAt(*this, Trackpos(GetWorldCel(), GetId(), fromStart, 1), step);
}

void TrackBridge::OnVertexMoving(WorldCoordinate& position, int32_t vertex)
{
    TrackSpecMarks marks;
    if (!GetTrackSpecMarks(marks) || !marks.tunnelLike)
        return;
    const int32_t start = GetStartVertexId(), end = GetEndVertexId();
    WorldCoordinate other = position;
    const int32_t otherId = vertex == start ? end : start;
    const TrackVertex* far = start != -1 && end != -1 && GetWorldCel() && otherId != -1
                                 ? GetWorldCel()->GetTrackVertex(uint32_t(otherId))
                                 : nullptr;
    // Snapping needs a second point: without a far vertex it gets one 1000 m away on each axis.
    // The position is the caller's own coordinate and is changed in place.
    if (far)
        other = far->GetPosition();
    else
        other.TranslateXYZ(1000.0f, 1000.0f, 1000.0f);
    SnapBridgeEnd(other, position);
}

void TrackBridge::CheckReferences()
{
    TrackStretch::CheckReferences();
    AttachTrackEntries();
}

void TrackBridge::UpdateBridgeMode()
{
    TrackSpecMarks marks;
    const bool resolves = GetTrackSpecMarks(marks);
    SetBridgeMode(!resolves || marks.tunnelLike || marks.raisedStructure ? 2 : 1);
}

bool TrackBridge::AttachTrackEntries()
{
    WorldCel* cel = GetWorldCel();
    TrackSpecMarks marks;
    if (!cel || !GetTrackSpecMarks(marks))
        return false;
    constexpr uint32_t kSquaredEnds = 0x0008;
    if (marks.tunnelLike)
        SetStateFlags(GetStateFlags() | kSquaredEnds);
    // The stretches' raised flags follow the marks at once, so that what is
    // saved now is what a reload gives.
    for (TrackVertex* v : {GetStartVertex(), GetEndVertex()})
        if (v) {
            v->SetRaisedMark(false, false);
            v->RefreshStretchEnds();
        }
    // By now the bridge's own flags and end vertices are already updated, so a false answer here
    // leaves only the entries unattached. Entry i is paired with spec track i, which is why the
    // counts must agree.
    if (m_entries.size() != marks.bridgeTracks.size())
        return false;
    const bool held = marks.tunnelLike || marks.raisedStructure;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const TrackEntry& e = m_entries[i];
        TrackStretch* s = e.stretch != -1 ? cel->GetTrackStretch(uint32_t(e.stretch)) : nullptr;
        // An entry that names this bridge is passed over, or the bridge would become its own
        // parent.
        if (s && s != this) {
            s->SetParentBridge(int32_t(GetId()));
            if (s->GetTrackKUID() != marks.bridgeTracks[i].kuid)
                s->SetTrackAsset(marks.bridgeTracks[i].kuid);
            s->ResetBridgeMode();
            s->RefreshStructureBits();
            if (marks.tunnelLike)
                s->SetStateFlags(s->GetStateFlags() | kSquaredEnds);
        }
        // This stands outside the stretch test: the vertices are marked even when the entry's
        // stretch is gone.
        for (int32_t id : {e.startVertex, e.endVertex})
            if (TrackVertex* v = id != -1 ? cel->GetTrackVertex(uint32_t(id)) : nullptr) {
                v->SetRaisedMark(true, held);
                v->RefreshStretchEnds();
            }
    }
    return true;
}

std::vector<TrackStretch*> TrackBridge::CarriedStretches() const
{
    // The pointers are looked up afresh on each call and hold only until a stretch is deleted.
    std::vector<TrackStretch*> out;
    WorldCel* cel = GetWorldCel();
    if (!cel)
        return out;
    for (const TrackEntry& e : m_entries)
        // A file's entry may name a bridge (this one or one naming it back):
        // it is never followed, so asking a bridge always ends.
        if (IsOwnCarriedStretch(e))
            if (TrackStretch* s = cel->GetTrackStretch(uint32_t(e.stretch)); !dynamic_cast<TrackBridge*>(s))
                out.push_back(s);
    return out;
}

bool TrackBridge::IsDefaultTrack() const
{
    if (TrackStretch::IsDefaultTrack())
        return true;
    for (const TrackStretch* s : CarriedStretches())
        if (s->IsDefaultTrack())
            return true;
    return false;
}

bool TrackBridge::HasAttachedObjects() const
{
    if (TrackStretch::HasAttachedObjects())
        return true;
    for (const TrackStretch* s : CarriedStretches())
        if (s->HasAttachedObjects())
            return true;
    return false;
}

bool TrackBridge::HasVehicle(bool withNeighbours) const
{
    // With neighbours the base alone answers; the carried stretches are asked here only when
    // withNeighbours is false.
    if (withNeighbours)
        return TrackStretch::HasVehicle(true);
    if (TrackStretch::HasVehicle(false))
        return true;
    for (const TrackStretch* s : CarriedStretches())
        if (s->HasVehicle(false))
            return true;
    return false;
}

bool TrackBridge::HasTrackObjectsInLayerRange(uint8_t low, uint8_t high) const
{
    if (HasObjectsInLayerRange(low, high, false))
        return true;
    for (const TrackStretch* s : CarriedStretches())
        if (s->HasObjectsInLayerRange(low, high, false))
            return true;
    return false;
}

void TrackBridge::InvalidateGeometry()
{
    // The base goes first, since placing reads this bridge's end directions, which have to follow
    // its new shape.
    TrackStretch::InvalidateGeometry();
    TrackBridgeEdits::PlaceTrackEntries(*this);
}

void TrackBridge::PlaceTrackEntries()
{
    TrackBridgeEdits::PlaceTrackEntries(*this);
}

void TrackBridge::SetFixedHeight(UndoStateBuffer* step)
{
    for (TrackStretch* s : CarriedStretches())
        s->SetFixedHeight(step);
    TrackStretch::SetFixedHeight(step);
}

void TrackBridge::ClearFixedHeight(UndoStateBuffer* step)
{
    // The bridge drops its flag before the carried stretches do: PlaceTrackEntries copies a set
    // flag from the bridge to them, so placing in between would fix them again.
    TrackStretch::ClearFixedHeight(step);
    for (TrackStretch* s : CarriedStretches())
        s->ClearFixedHeight(step);
}

TrackStretchMeshPart* TrackBridge::BuildMesh(TrackBridgeMeshMaker& maker, TrackBridgeHoles* holes,
                                             WorldCoordinate::CellPair renderOrigin)
{
    if (m_mesh)
        return m_mesh.get();
    if (!m_meshBuild) {
        TrackSpecMarks marks;
        constexpr uint32_t kSquaredEnds = 0x0008;
        if (GetTrackSpecMarks(marks) && marks.tunnelLike)
            SetStateFlags(GetStateFlags() | kSquaredEnds);
        // No build is started yet, so a later call begins again from here once the ground is
        // loaded.
        if (holes && !holes->IsLoaded(GetGridRect()))
            return nullptr;
        // Kept before the first piece is made, so DestroyMesh can remove the holes of a build that
        // was cut short.
        m_meshHoles = holes;
        m_meshBuild = std::make_unique<TrackBridgeMeshBuild>(*this, maker, holes);
    }
    if (!m_meshBuild->Build())
        return nullptr;
    m_mesh = m_meshBuild->TakeMesh();
    m_meshBuild.reset();
    // The mesh must be stored by now, or the base would be asked to place a plain mesh instead.
    UpdateMeshPosition(renderOrigin);
    return m_mesh.get();
}

void TrackBridge::UpdateMeshPosition(WorldCoordinate::CellPair renderOrigin)
{
    if (!m_mesh) {
        TrackStretch::UpdateMeshPosition(renderOrigin);
        return;
    }
    const WorldCoordinate::CellPair cell = GetReferenceCell();
    m_mesh->SetPosition({CellDifferenceMetres(cell.x, renderOrigin.x), CellDifferenceMetres(cell.y, renderOrigin.y),
                         0.0f});
}

void TrackBridge::CutEndHoles(float roofHeight, TrackBridgeHoles* holes)
{
    if (!holes || !(roofHeight > 0.0f) || !GetStartVertex() || !GetEndVertex())
        return;
    m_meshHoles = holes;
    const float length = GetLength();
    for (int32_t key : {0, 1}) {
        const TrackStretch* beyond = key == 0 ? GetPreviousStretch() : GetNextStretch();
        // A neighbour of the same asset carries the roof on, so the end between them gets no hole.
        if (beyond && beyond->GetTrackKUID() == GetTrackKUID())
            continue;
        const Trackpos at(GetWorldCel(), GetId(), key == 0 ? 0.0f : length, 1);
        TrackBridgeMeshBuild::CutEndHole(*this, *holes, key, at.GetSplineCoordinate(), at.GetDirection(), roofHeight);
    }
}

void TrackBridge::DestroyMesh()
{
    TrackStretch::DestroyMesh();
    // A build cut short leaves its pieces made so far, which go with it.
    if (!m_mesh && m_meshBuild)
        m_mesh = m_meshBuild->TakeRoot();
    m_meshBuild.reset();
    // Holes cut after a plain mesh (CutEndHoles) go though this bridge holds no mesh of its own.
    if (!m_mesh && !m_meshHoles)
        return;
    if (m_meshHoles)
        for (int32_t key : {0, 1})
            m_meshHoles->RemoveHoles(*this, key);
    // Forgetting the ground keeps a second call from removing the same holes again.
    m_meshHoles = nullptr;
    ReleaseMesh(m_mesh);
}
