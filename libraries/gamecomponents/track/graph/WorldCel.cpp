/*
 * Holds a track as two id-keyed lists, stretches and the vertices that join them, and edits,
 * searches, loads, saves and merges it. Stretches name their vertices by id and vertices name
 * their stretches in link slots, so an operation that deletes or renumbers items must mend both
 * sides. Renumbering goes through a LayerOperation table applied by DeleteUnless. Loading checks
 * the complete byte image first, then fills both lists, and after that resolves references and
 * drops stretches that lack an end. Even ids belong to route track and odd ids to session track.
 */
#include "graph/WorldCel.h"

#include "factories/WorldItemKinds.h"
#include "undo/UndoHistory.h"
#include "undo/UndoItemRef.h"
#include "undo/UndoStateBuffer.h"
#include "graph/GroundVertexRect.h"
#include "graph/LayerOperation.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/TrackWorldMembers.h"
#include "log/ZelLogChannel.h"
#include "graph/TrackVertex.h"
#include "items/WorldLogScope.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamFile.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"
#include "system/WorldItemFactory.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "graph/TrackStretchSpatialNode.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// One value per thread, so loads on different threads do not see each other's cel.
thread_local WorldCel* t_loadingCel = nullptr;

// The format attribute lets the compiler check the arguments against the format string. Text that
// does not fit the 512-byte buffer is cut, and vsnprintf still terminates it.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    VoskLog::LogToCurrent(3, text);
}

// Reads words of a track file and knows how many bytes are left.
struct Reader
{
    // Invariant: at stays at or below size. Both methods therefore compare against size - at,
    // which cannot wrap, where at + n could overflow for a large n.
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;

    // Reads a little-endian word whatever the host's byte order: bytes 01 02 00 00 give 0x0201,
    // which is 513. On failure v and the position stay as they were, so a caller's initial value
    // survives.
    bool Word(uint32_t& v)
    {
        if (size - at < 4)
            return false;
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
            uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool Skip(uint64_t n)
    {
        if (size - at < n)
            return false;
        at += n;
        return true;
    }
};

// A vertex record's position must be a place: a damaged file can hold any bits.
bool VertexRecordIsFinite(const uint8_t* record, uint32_t n)
{
    Reader r{record, n};
    uint32_t version = 0;
    if (!r.Word(version) || version < 1 || version > 4)
        return true; // versions the vertex does not read carry no position
    // From version 3 on, one more word stands between the version and the position. A version 1
    // record thus needs 16 bytes to pass, a version 3 record 20.
    if (version >= 3 && !r.Skip(4))
        return false;
    for (int i = 0; i < 3; ++i) {
        uint32_t bits = 0;
        if (!r.Word(bits))
            return false;
        float f = 0.0f;
        // Copies the bits because reading an integer through a float pointer would be undefined
        // behaviour.
        std::memcpy(&f, &bits, 4);
        if (!std::isfinite(f))
            return false;
    }
    return true;
}

// One list of a track file: format 5, its records (ids below the list limit,
// each once, of the classes the list holds, each inside the file) and its
// profile block. False with a log line naming what is wrong.
bool CheckList(Reader& r, const char* name, std::initializer_list<uint32_t> classes)
{
    uint32_t format = 0, dataVersion = 0;
    // A missing word leaves format at its initial 0, so a list that is cut off here is logged as
    // format 0.
    if (!r.Word(format) || format != WorldList::kFormat) {
        LogError("WorldCel::Load> the %s list has format %u, not %u", name, format, WorldList::kFormat);
        return false;
    }
    if (!r.Word(dataVersion)) {
        LogError("WorldCel::Load> the %s list ends before its data version", name);
        return false;
    }
    std::set<uint32_t> ids;
    for (;;) {
        uint32_t id = 0;
        if (!r.Word(id)) {
            LogError("WorldCel::Load> the %s list ends before its end marker", name);
            return false;
        }
        // The marker is tested before the other header words are read, since it stands alone. An
        // ordinary record has a five-word header (20 bytes) followed by n bytes of content.
        if (id == WorldList::kEndMarker)
            break;
        uint32_t classId = 0, content = 0, packed = 0, n = 0;
        if (!r.Word(classId) || !r.Word(content) || !r.Word(packed) || !r.Word(n)) {
            LogError("WorldCel::Load> record %u of the %s list is cut short", id, name);
            return false;
        }
        bool known = false;
        for (uint32_t c : classes)
            known = known || c == classId;
        if (!known) {
            LogError("WorldCel::Load> record %u of the %s list has class '%s'", id, name,
                     WorldClassIdText(classId).c_str());
            return false;
        }
        // The insert does the duplicate test: its second member is false when the id was already
        // there. Ids are unique per list, so a stretch and a vertex may share a number.
        if (id >= WorldList::kMaxId || !ids.insert(id).second) {
            LogError("WorldCel::Load> the %s list repeats or cannot hold id %u", name, id);
            return false;
        }
        // Taken before Skip moves the reader past the record, because the vertex check below needs
        // its start.
        const uint8_t* record = r.data + r.at;
        // A failed Skip does not move the reader, so the message can still work out how many bytes
        // were left.
        if (n > WorldList::kMaxRecordSize || !r.Skip(n)) {
            LogError("WorldCel::Load> record %u of the %s list needs %u bytes, %llu left", id, name, n,
                     static_cast<unsigned long long>(r.size - r.at));
            return false;
        }
        if (classId == kClassIdTrackVertex && !VertexRecordIsFinite(record, n)) {
            LogError("WorldCel::Load> vertex %u has no finite position", id);
            return false;
        }
    }
    uint32_t profileSize = 0;
    if (!r.Word(profileSize) || !r.Skip(profileSize)) {
        LogError("WorldCel::Load> the profile block of the %s list does not fit the file", name);
        return false;
    }
    return true;
}

} // namespace

WorldCel::WorldCel(W2WorldState* world)
    : m_world(world), m_stretches(this, world, 8), m_vertices(this, world, 9)
{
    // FindNearestVertex searches this index rather than walking the list.
    m_vertices.SetSpatialIndex(&m_vertexIndex);
}

WorldCel::~WorldCel()
{
    // Runs in the destructor body, while the lists, the vertex index and the other members still
    // exist for the items being removed.
    Clear();
}

// Null on a thread that has no LoadingScope open.
WorldCel* WorldCel::LoadingCel()
{
    return t_loadingCel;
}

// Remembers the cel that was loading before, so scopes can nest: the inner one hands the thread
// back to the outer one. Scopes must end in reverse order of their creation, as local variables
// do.
WorldCel::LoadingScope::LoadingScope(WorldCel* cel) : m_previous(t_loadingCel)
{
    t_loadingCel = cel;
}

WorldCel::LoadingScope::~LoadingScope()
{
    t_loadingCel = m_previous;
}

// The cast is unchecked and relies on this list holding nothing but stretches and bridges;
// CheckStructure refuses files with other classes in it. Callers must be ready for null.
TrackStretch* WorldCel::GetTrackStretch(uint32_t id) const
{
    return static_cast<TrackStretch*>(m_stretches.GetItem(id));
}

TrackVertex* WorldCel::GetTrackVertex(uint32_t id) const
{
    return static_cast<TrackVertex*>(m_vertices.GetItem(id));
}

// An id of -1 asks the list to choose one. The result is the id in use, or kWorldNoId when the
// stretch could not be added.
uint32_t WorldCel::NewTrackStretch(uint8_t layer, int32_t id)
{
    return AddStretch(new TrackStretch(this, layer), layer, id);
}

uint32_t WorldCel::NewTrackBridge(uint8_t layer, int32_t id)
{
    return AddStretch(new TrackBridge(this, layer), layer, id);
}

// Session layers (64 and up) take odd ids, route layers even ones; a stretch
// that gets no id is deleted.
uint32_t WorldCel::AddStretch(TrackStretch* s, uint8_t layer, int32_t id)
{
    // Layer 63 gets an even id and layer 64 an odd one. An id given by the caller is passed on as
    // it is, without a look at its parity.
    if (id == -1) {
        const uint32_t made = m_stretches.Add(s, layer >= 64 ? WorldList::kModeOdd : WorldList::kModeEven);
        if (made == kWorldNoId)
            delete s;
        return made;
    }
    if (!m_stretches.AddWithId(s, uint32_t(id))) {
        delete s;
        return kWorldNoId;
    }
    return uint32_t(id);
}

// A new vertex starts with an even id even if session track will use it; NormaliseVertexIds
// corrects the parity before a route is saved.
uint32_t WorldCel::NewTrackVertex(const WorldCoordinate& position, int32_t id)
{
    TrackVertex* v = new TrackVertex(this, position);
    if (id == -1) {
        const uint32_t made = m_vertices.Add(v, WorldList::kModeEven);
        if (made == kWorldNoId)
            delete v;
        return made;
    }
    if (!m_vertices.AddWithId(v, uint32_t(id))) {
        delete v;
        return kWorldNoId;
    }
    return uint32_t(id);
}

uint32_t WorldCel::Connect(uint32_t fromVertex, uint32_t toVertex, uint8_t layer)
{
    TrackVertex* a = GetTrackVertex(fromVertex);
    TrackVertex* b = GetTrackVertex(toVertex);
    // Both ends must exist and differ, so a stretch from a vertex to itself is refused before
    // anything is made.
    if (!a || !b || a == b)
        return kWorldNoId;
    const uint32_t id = NewTrackStretch(layer);
    if (id == kWorldNoId)
        return id;
    // The stretch has to exist first because the vertices link to it by id. AddLink returns 0 on
    // success; if either vertex refuses, the new stretch is deleted again.
    if (a->AddLink(int32_t(id)) != 0 || b->AddLink(int32_t(id)) != 0) {
        DeleteTrackStretch(id);
        return kWorldNoId;
    }
    return id;
}

// Moves stretches to the layers in change.map, indexed by old layer, and deletes those on
// change.deleted; a negative value there deletes none. The order matters: undo records first, then
// the moves, then the renumbering they caused, and the deletions last.
void WorldCel::ApplyLayerChange(const LayerChange& change)
{
    // An editor step that is open records what the change does to the track.
    UndoStateBuffer* step = UndoHistory::OpenStepOf(m_world);
    std::vector<uint32_t> doomed;
    std::vector<TrackStretch*> moving;
    m_stretches.ForEach([&](WorldListItem* item) {
        auto* s = static_cast<TrackStretch*>(item);
        if (change.deleted >= 0 && s->GetLayer() == change.deleted)
            doomed.push_back(s->GetId());
        else
            moving.push_back(s);
    });
    // Recorded before the first change, so the records are made while the stretches still have
    // their old layers and ids.
    if (step) {
        for (uint32_t id : doomed)
            step->RecordDelete(UndoItemRef::ForId(UndoItemRef::kTrackStretch, id, false));
        for (TrackStretch* s : moving)
            if (change.map[s->GetLayer()] != LayerChange::kNoLayer && change.map[s->GetLayer()] != s->GetLayer())
                step->RecordModify(UndoItemRef::ForItem(UndoItemRef::kTrackStretch, s, false));
    }
    // One shared remap for the stretches that change kind, applied once all have moved.
    LayerOperation remap;
    remap.Init(true);
    for (TrackStretch* s : moving) {
        const uint16_t layer = change.map[s->GetLayer()];
        const uint16_t second = change.map[s->GetSecondLayer()];
        // Without an entry in the map a stretch keeps its own layer, while its second layer falls
        // back to the new first one. With map[5] = 4 and no entry for 6, a stretch on layers 5 and
        // 6 ends up with 4 and 4.
        const uint8_t newLayer = layer == LayerChange::kNoLayer ? s->GetLayer() : uint8_t(layer);
        const uint8_t newSecond = second == LayerChange::kNoLayer ? newLayer : uint8_t(second);
        if (newLayer != s->GetLayer())
            s->MoveToLayer(newLayer, &remap);
        s->SetSecondLayer(newSecond);
    }
    // The remap has entries when moves changed ids, as crossing between route and session layers
    // calls for the other parity.
    if (remap.HasChanges()) {
        DeleteUnless(remap);
        // Items that took an id of the other kind: undo deletes them (the
        // stretches before their vertices: creations are undone last first)
        // and restores the old ids from their modify records.
        if (step)
            for (auto [table, kind] : {std::pair{LayerOperation::kVertex, UndoItemRef::kTrackVertex},
                                       std::pair{LayerOperation::kStretch, UndoItemRef::kTrackStretch}})
                for (const auto& [from, to] : remap.tables[table])
                    if (from != to)
                        step->RecordCreate(UndoItemRef::ForId(kind, uint32_t(to), false));
    }
    // The end ids are read after the remap, so they are the vertices' current numbers, and before
    // each delete, while the stretch can still be asked. A vertex between two doomed stretches is
    // listed twice, which the null test below allows for.
    std::vector<uint32_t> ends;
    for (uint32_t id : doomed) {
        TrackStretch* s = GetTrackStretch(id);
        for (int32_t v : {s->GetStartVertexId(), s->GetEndVertexId()})
            if (v != -1)
                ends.push_back(uint32_t(v));
        DeleteTrackStretch(id);
    }
    for (uint32_t v : ends)
        if (TrackVertex* vertex = GetTrackVertex(v); vertex && vertex->CountLinks() == 0) {
            // A vertex that still has a link is in use by a surviving stretch and stays.
            if (step)
                step->RecordDelete(UndoItemRef::ForItem(UndoItemRef::kTrackVertex, vertex, false));
            DeleteTrackVertex(v);
        }
}

int32_t WorldCel::FindNearestVertex(const WorldCoordinate& point, float radius, bool weighHeight) const
{
    // Written as a negated comparison so that NaN is refused along with negative radii.
    if (!(radius >= 0.0f))
        return -1;
    WorldCoordinate at = point;
    WorldBox box;
    box.InitAround(at, radius);
    // The query gives a vertex once per covered cell it is registered in;
    // the distance test makes repeats harmless.
    int32_t best = -1;
    // Starting at the squared radius makes this both the search limit and the best so far. A
    // vertex exactly on the radius still counts.
    double bestDistance = double(radius) * double(radius);
    for (SpatialBoxQuery q(m_vertexIndex, box); q.IsValid(); q.Next()) {
        const auto* v = static_cast<const TrackVertex*>(q.Current());
        const WorldCoordinate::Vector d = v->GetPosition().Difference(point);
        // Height counts a tenth when weighed and not at all otherwise. A vertex 3, 4 and 10 away
        // in x, y and z scores 9 + 16 + 1 = 26 and misses a radius of 5 (25); without the height
        // it scores 25 and is found.
        const double dz = weighHeight ? 0.1 * double(d.z) : 0.0;
        const double distance = double(d.x) * d.x + double(d.y) * d.y + dz * dz;
        // Of two equally near vertices the higher id wins, so the answer does not depend on the
        // order in which the query visits the cells.
        if (distance <= bestDistance && (best == -1 || distance < bestDistance || int32_t(v->GetId()) > best)) {
            bestDistance = distance;
            best = int32_t(v->GetId());
        }
    }
    return best;
}

// Appends to out without clearing it. A stretch with both end vertices inside the box appears
// twice, so a caller that needs each one once must remove repeats.
void WorldCel::CollectStretchesAtVertices(const WorldBox& box, std::vector<TrackStretch*>& out) const
{
    m_vertices.ForEach([&](WorldListItem* item) {
        auto* v = static_cast<TrackVertex*>(item);
        if (!box.Contains(v->GetPosition()))
            return;
        // A vertex has four link slots, with -1 for an empty one. A link whose stretch cannot be
        // found is passed over.
        for (int slot = 0; slot < 4; ++slot)
            if (TrackStretch* s = v->GetSlot(slot) != -1 ? GetTrackStretch(uint32_t(v->GetSlot(slot))) : nullptr)
                out.push_back(s);
    });
}

void WorldCel::InvalidateGridRect(const GroundVertexRect& rect)
{
    // An empty rectangle leaves the track alone but still asks for the cull below.
    if (!rect.IsEmpty()) {
        m_stretches.ForEach([&](WorldListItem* item) {
            auto* s = static_cast<TrackStretch*>(item);
            if (s->GetGridRect().Overlaps(rect))
                s->InvalidateGeometry();
        });
        m_vertices.ForEach([&](WorldListItem* item) {
            auto* v = static_cast<TrackVertex*>(item);
            int32_t x = 0, y = 0;
            v->GetGridIndex(x, y);
            if (rect.Contains(x, y))
                v->FollowGround();
        });
    }
    // What shows may have changed: the spatial grid culls again at its next update.
    if (SpatialManager* spatial = GetSpatialManager())
        spatial->RequestCull();
}

void WorldCel::DeleteTrackInGridRect(const GroundVertexRect& rect)
{
    if (rect.IsEmpty())
        return;
    // Ids first: a vertex's delete takes others with it.
    std::vector<uint32_t> inside;
    m_vertices.ForEach([&](WorldListItem* item) {
        auto* v = static_cast<TrackVertex*>(item);
        int32_t x = 0, y = 0;
        v->GetGridIndex(x, y);
        // Vertices that scenery objects use stay with their objects.
        if (rect.Contains(x, y) && !v->HasSceneryObjects())
            inside.push_back(item->GetId());
    });
    // Each id is looked up again, because the vertex may have gone with an earlier one.
    for (uint32_t id : inside)
        if (TrackVertex* v = GetTrackVertex(id))
            v->DeleteWithStretches();
}

// Direction does not matter: a stretch from 7 to 3 answers for 3 and 7 as well.
bool WorldCel::HasStretchBetween(uint32_t a, uint32_t b) const
{
    bool found = false;
    m_stretches.ForEach([&](WorldListItem* item) {
        const auto* s = static_cast<TrackStretch*>(item);
        const uint32_t from = uint32_t(s->GetStartVertexId()), to = uint32_t(s->GetEndVertexId());
        found = found || (from == a && to == b) || (from == b && to == a);
    });
    return found;
}

// Applies the id table to each item. RemapIds returning false means the item cannot stay, and it
// is deleted here. Raw pointers are gathered beforehand because they stay usable while the ids
// change.
void WorldCel::DeleteUnless(const LayerOperation& operation)
{
    // The items first: ids change under the walk.
    std::vector<TrackVertex*> vertices;
    m_vertices.ForEach([&](WorldListItem* item) { vertices.push_back(static_cast<TrackVertex*>(item)); });
    std::vector<TrackStretch*> stretches;
    m_stretches.ForEach([&](WorldListItem* item) { stretches.push_back(static_cast<TrackStretch*>(item)); });
    // Vertices first, so that the stretches find their ends renumbered.
    for (TrackVertex* v : vertices)
        if (!v->RemapIds(operation))
            delete v;
    for (TrackStretch* s : stretches)
        if (!s->RemapIds(operation))
            delete s;
    // Links to stretches that went are dropped.
    m_vertices.ForEach([](WorldListItem* item) { static_cast<TrackVertex*>(item)->DropInvalidLinks(); });
}

// A manager set on the cel itself takes precedence over the world's. Without either the result is
// null, which callers must test.
SpatialManager* WorldCel::GetSpatialManager() const
{
    if (m_spatial)
        return m_spatial;
    return m_world ? m_world->GetSpatialManager() : nullptr;
}

void WorldCel::SetMeshServices(TrackMeshServices* services)
{
    // Setting the same services again must not tear down and rebuild the meshes.
    if (services == m_meshServices)
        return;
    // Nodes and meshes are released while m_meshServices still points to the old services; the
    // pointer is changed afterwards. The waiting rebuilds are dropped at the switch too.
    if (m_meshServices)
        m_stretches.ForEach([](WorldListItem* item) {
            auto* s = static_cast<TrackStretch*>(item);
            s->UnregisterSpatialNode();
            s->DestroyMesh();
        });
    m_rebuildWaiting.clear();
    m_meshServices = services;
    if (services)
        m_stretches.ForEach([](WorldListItem* item) { static_cast<TrackStretch*>(item)->RegisterSpatialNode(); });
}

const LayerTable* WorldCel::GetLayerTable() const
{
    if (m_layers)
        return m_layers;
    return m_world ? TrackWorldMembers::GetLayerTable(*m_world) : nullptr;
}

// The first match decides: a stretch with this layer as both its first and second gets
// UpdateVisibility and no state reset.
void WorldCel::OnLayerVisibilityChanged(uint8_t layer)
{
    m_stretches.ForEach([layer](WorldListItem* item) {
        auto* s = static_cast<TrackStretch*>(item);
        if (s->GetLayer() == layer)
            s->UpdateVisibility();
        else if (s->GetSecondLayer() == layer)
            s->ResetLayerState();
    });
}

void WorldCel::ResetLayerKindState(int kind)
{
    m_stretches.ForEach([kind](WorldListItem* item) {
        auto* s = static_cast<TrackStretch*>(item);
        if (GetLayerKind(s->GetLayer()) == kind || GetLayerKind(s->GetSecondLayer()) == kind)
            s->ResetLayerState();
    });
}

// Looks at the first layer alone; a stretch that has this one as its second layer does not count.
bool WorldCel::LayerHasTrack(uint8_t layer) const
{
    bool found = false;
    m_stretches.ForEach([&](WorldListItem* item) { found = found || static_cast<TrackStretch*>(item)->GetLayer() == layer; });
    return found;
}

bool WorldCel::LayerCarriesObjectsInRange(uint8_t layer, uint8_t low, uint8_t high) const
{
    bool found = false;
    m_stretches.ForEach([&](WorldListItem* item) {
        const auto* s = static_cast<TrackStretch*>(item);
        found = found || (s->GetLayer() == layer && s->HasObjectsInLayerRange(low, high, false));
    });
    return found;
}

// When the result is true, stretchLayer receives the layer of the first conflicting stretch in
// list order. Otherwise it is not written, so the caller must not read it after false. It may be
// null.
bool WorldCel::HasLayerOrderConflict(const std::array<int16_t, 256>& order, uint8_t* stretchLayer) const
{
    bool found = false;
    m_stretches.ForEach([&](WorldListItem* item) {
        const auto* s = static_cast<TrackStretch*>(item);
        if (found || !s->HasObjectOrderedBefore(order))
            return;
        found = true;
        if (stretchLayer)
            *stretchLayer = s->GetLayer();
    });
    return found;
}

// The cel's own flag counts only when there is no world to ask.
bool WorldCel::IsEditorModuleActive() const
{
    return m_world ? m_world->GetEditorModule() != nullptr : m_editorActive;
}

void WorldCel::RefreshAllStretches()
{
    m_stretches.ForEach([](WorldListItem* item) { static_cast<TrackStretch*>(item)->RefreshEditorOnlyMesh(); });
}

size_t WorldCel::RegisterWaitingStretches()
{
    // The exchange reads and clears the flag in one step, before the walk. If another thread sets
    // it during the walk, it stays set for the next call instead of being lost.
    if (!m_unregistered.exchange(false))
        return 0;
    size_t registered = 0;
    m_stretches.ForEach([&](WorldListItem* item) {
        auto* s = static_cast<TrackStretch*>(item);
        if (s->GetSpatialNode().GetManager())
            return;
        s->RegisterSpatialNode();
        // Counts only stretches that have a manager afterwards, so an attempt that did not
        // register is not reported.
        registered += s->GetSpatialNode().GetManager() ? 1 : 0;
    });
    return registered;
}

void WorldCel::DeleteTrackStretch(uint32_t id)
{
    // When the lookup gives null, the delete does nothing, so the caller need not check the id
    // first.
    delete GetTrackStretch(id);
}

void WorldCel::DeleteTrackVertex(uint32_t id)
{
    delete GetTrackVertex(id);
}

void WorldCel::Clear()
{
    // Stretches go before the vertices they refer to.
    m_stretches.RemoveAll();
    m_vertices.RemoveAll();
}

// Load calls this after removing the route's stretches. Vertices that session stretches still link
// to have a count above zero and stay.
void WorldCel::DeleteOrphanVertices()
{
    m_vertices.ForEach([](WorldListItem* item) {
        if (static_cast<TrackVertex*>(item)->CountLinks() == 0)
            delete item;
    });
}

// One missing end is enough to drop a stretch. This makes sense only once both lists are loaded;
// earlier, sound stretches would look broken.
void WorldCel::DropBrokenStretches()
{
    m_stretches.ForEach([](WorldListItem* item) {
        TrackStretch* s = static_cast<TrackStretch*>(item);
        if (!s->GetStartVertex() || !s->GetEndVertex())
            delete s;
    });
}

void WorldCel::RefreshVertices()
{
    m_vertices.ForEach([](WorldListItem* item) { static_cast<TrackVertex*>(item)->MarkLinksChanged(); });
}

// Gives vertices the parity of the track they serve by collecting old and new ids in a table and
// applying it in one go. Ids held by callers may be out of date afterwards.
void WorldCel::NormaliseVertexIds()
{
    LayerOperation operation;
    operation.Init(true);
    std::vector<TrackVertex*> vertices;
    m_vertices.ForEach([&](WorldListItem* item) { vertices.push_back(static_cast<TrackVertex*>(item)); });
    for (TrackVertex* v : vertices) {
        uint32_t objects = 0;
        for (int i = 0; TrackObject* o = v->GetSceneryObject(i); ++i)
            objects |= o->GetWorldCategoryMask();
        // Route or session objects on a vertex force an even id; otherwise a session vertex wants
        // an odd one. Vertex 12 in the session category without such objects wants odd, so if 7 is
        // free the table gets 12 to 7.
        const bool wantOdd = (objects & (kMaskRoute | kMaskSession)) ? false : (v->GetCategoryMask() & kMaskSession) != 0;
        if (bool(v->GetId() & 1) == wantOdd)
            continue;
        // No id of that parity left: the vertex keeps the one it has.
        const uint32_t to = m_vertices.TakeFreeId(wantOdd ? WorldList::kModeOdd : WorldList::kModeEven);
        if (to != kWorldNoId)
            operation.Set(LayerOperation::kVertex, int32_t(v->GetId()), int32_t(to));
    }
    if (!operation.HasChanges())
        return;
    // The same table must also reach the objects, or they would go on naming the old vertex ids.
    DeleteUnless(operation);
    if (m_objectRemap)
        m_objectRemap->DeleteUnless(operation);
}

// Gathers the stretches reachable from start without passing a junction or a dead end and puts
// them on one line. The returned pointer carries no reference for the caller: the stretches keep
// the line alive.
TrackGraphLine* WorldCel::NewTrackGraphLine(TrackStretch* start)
{
    if (!start)
        return nullptr;
    // The chain is in order of discovery, not of position: start, then those beyond its end
    // vertex, then those beyond its start vertex. The forward array tells whether each stretch
    // runs the same way as start.
    TrackStretch* chain[kMaxLineStretches];
    uint8_t forward[kMaxLineStretches];
    int count = 1;
    chain[0] = start;
    forward[0] = 1;
    bool stopAll = false;
    // Walks from the start through two-link vertices; towards the end vertex
    // first, then back from the start vertex.
    for (int pass = 0; pass < 2 && !stopAll; ++pass) {
        TrackStretch* current = start;
        int32_t vertexId = pass == 0 ? start->GetEndVertexId() : start->GetStartVertexId();
        for (;;) {
            TrackVertex* v = vertexId == -1 ? nullptr : GetTrackVertex(uint32_t(vertexId));
            if (!v || v->CountLinks() != 2)
                break;
            const int32_t nextId = v->GetNextLink(int32_t(current->GetId()), 0);
            TrackStretch* next = nextId == -1 ? nullptr : GetTrackStretch(uint32_t(nextId));
            if (!next)
                break;
            if (next == start) {
                stopAll = pass == 0; // a ring: no walk back
                break;
            }
            // Seen from start 2 to 3, a neighbour 3 to 4 is forward, but 4 to 3 is not, since its
            // start is not the shared vertex. Walking back, the neighbour's end has to be the
            // shared vertex instead.
            const bool f = pass == 0 ? next->GetStartVertexId() == vertexId : next->GetEndVertexId() == vertexId;
            if (count == kMaxLineStretches) {
                Zel::LogWarning("WorldCel::NewTrackGraphLine> overflow- 1024 stretches without junction");
                stopAll = true;
                break;
            }
            chain[count] = next;
            forward[count] = f ? 1 : 0;
            ++count;
            // Goes on at the far end of the stretch just added. If neither end is the shared
            // vertex, -1 ends the walk.
            vertexId = next->GetStartVertexId() == vertexId   ? next->GetEndVertexId()
                       : next->GetEndVertexId() == vertexId ? next->GetStartVertexId()
                                                            : -1;
            current = next;
        }
    }
    // Reuse the line the chain had when nothing else claims it.
    TrackGraphLine* line = nullptr;
    // Reuse needs one common candidate and at least as many current holders in the chain as the
    // line has stretches. A line of 5 with 3 holders here still has stretches elsewhere, so a new
    // line is made. A previous line can be a candidate but does not count as held.
    bool mismatch = false;
    size_t withLine = 0;
    for (int i = 0; i < count && !mismatch; ++i) {
        TrackGraphLine* candidate = chain[i]->GetGraphLine();
        if (candidate)
            ++withLine;
        else
            candidate = chain[i]->GetPreviousGraphLine();
        if (!candidate)
            continue;
        if (!line)
            line = candidate;
        else if (candidate != line)
            mismatch = true;
    }
    if (!mismatch && line && withLine >= line->GetStretches().size()) {
        // This reference keeps the line alive while Clear empties it and until the stretches are
        // added again.
        line->AddReference();
        line->Clear();
    } else {
        for (int i = 0; i < count; ++i)
            chain[i]->ClearGraphLine();
        line = new TrackGraphLine(this);
        line->AddReference();
    }
    for (int i = 0; i < count; ++i)
        line->AddStretch(chain[i], forward[i] != 0);
    line->UpdateMutex();
    // The stretches hold it now.
    line->Release();
    return line;
}

// Reads the image without changing the track. The expected order is version, stretch list, vertex
// list and then nothing more.
bool WorldCel::CheckStructure(const uint8_t* data, uint64_t size, uint32_t& version) const
{
    Reader r{data, size};
    if (!r.Word(version) || (version != 1 && version != 2)) {
        LogError("WorldCel::Load> track file version %u is not recognised", version);
        return false;
    }
    // One reader runs through both lists, so the vertex check can start only where a successful
    // stretch check has stopped.
    if (!CheckList(r, "stretch", {kClassIdTrackStretch, kClassIdTrackBridge}) || !CheckList(r, "vertex", {kClassIdTrackVertex}))
        return false;
    if (r.at != r.size) {
        LogError("WorldCel::Load> %llu bytes follow the track lists", static_cast<unsigned long long>(r.size - r.at));
        return false;
    }
    return true;
}

bool WorldCel::Load(CXStream& stream, uint32_t mask)
{
    // The rest of the stream, read once: it is checked whole before anything changes.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const uint64_t got = stream.ReadBytes(chunk, sizeof chunk);
        // Tested before the bytes are appended, so the buffer stays within the limit; a file of
        // exactly kMaxFileBytes is accepted. A count above the chunk size cannot be a valid length
        // and ends the load too.
        if (got > sizeof chunk || bytes.size() + got > kMaxFileBytes) {
            LogError("WorldCel::Load> the track file is larger than %llu bytes",
                     static_cast<unsigned long long>(kMaxFileBytes));
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A read shorter than the chunk is taken as the end of the stream.
        if (got < sizeof chunk)
            break;
    }
    uint32_t version = 0;
    if (!CheckStructure(bytes.data(), bytes.size(), version))
        return false;
    // Without them no record could be made: the track would read as empty.
    if (!WorldItemKindServices::Get()) {
        LogError("WorldCel::Load> no item services are installed: the track cannot be made");
        return false;
    }
    // A route replaces the route's track; a session only adds to it.
    if (mask & kMaskRoute) {
        // The first change to the track. The refusals above return with the old track intact.
        m_stretches.DeleteItems(kMaskRoute, kMaskRoute);
        DeleteOrphanVertices();
    }
    CXStreamStaticBuffer memory;
    memory.Attach(bytes.data(), bytes.size(), bytes.size());
    LoadingScope scope(this);
    uint32_t word = 0;
    // Steps over the version word, which CheckStructure has already read, so that the stretch list
    // comes next.
    memory.ReadBytes(&word, 4);
    // A version 1 file is loaded with no flags, whatever mask the caller gave.
    const uint32_t flags = version == 1 ? 0 : mask;
    m_stretches.Load(memory, false, flags);
    m_vertices.Load(memory, false, flags);
    // Both lists must be in first: the stretches are read before the vertices they name exist.
    m_stretches.CheckReferences();
    m_vertices.CheckReferences();
    DropBrokenStretches();
    // Checked again because dropping broken stretches may leave vertices with links to them.
    m_vertices.CheckReferences();
    RefreshVertices();
    return true;
}

// Not a pure read when the mask includes the route: vertices of the live track may be renumbered
// first. The lists are written in the order CheckStructure expects.
void WorldCel::Save(CXStream& stream, uint32_t mask)
{
    if (mask & kMaskRoute)
        NormaliseVertexIds();
    const uint32_t version = kFileVersion;
    stream.Write(&version, 4);
    m_stretches.SaveItems(stream, mask | kWorldCategoryItem, 0xFFFFFFFF);
    m_vertices.SaveItems(stream, mask | kWorldCategoryItem, 0xFFFFFFFF);
}

bool WorldCel::LoadFile(const CXString& path, uint32_t mask)
{
    // Clears temporaries that an interrupted SaveFile may have left beside the track.
    CXFileSystem::RemoveStaleTemporaries(path, ".part", "");
    CXStreamFile file;
    if (!file.Open(path, CXStreamFile::kModeRead)) {
        LogError("WorldCel::LoadFile> cannot open \"%s\"", path.Text() ? path.Text() : "");
        return false;
    }
    const bool ok = Load(file, mask);
    file.Close();
    if (!ok)
        LogError("WorldCel::LoadFile> \"%s\" is damaged and was not loaded", path.Text() ? path.Text() : "");
    return ok;
}

bool WorldCel::SaveFile(const CXString& path, uint32_t mask)
{
    // The track is built in memory first, so the file receives it in a single write whose length
    // can be checked.
    CXStreamDynamicBuffer buffer;
    Save(buffer, mask);
    CXFileSystem::RemoveStaleTemporaries(path, ".part", "");
    CXStreamFile file;
    // Writing to a new file in the same place leaves the old track untouched until the rename, and
    // keeps that rename within one directory.
    if (!file.OpenFreshBeside(path, ".part", "", CXStreamFile::kModeWriteFresh)) {
        LogError("WorldCel::SaveFile> cannot write beside \"%s\"", path.Text() ? path.Text() : "");
        return false;
    }
    const uint64_t size = buffer.GetSize();
    // Closing is checked separately, since buffered data may fail to reach the file only at that
    // point.
    const bool written = file.Write(buffer.GetData(), size) == size && !file.HasFailed();
    const bool closed = file.Close() == CXResultOK;
    const CXString temporary = file.Path();
    // The rename is tried only after a complete write and a good close. If any of the three fails,
    // the temporary is deleted and the target keeps its old content.
    if (!written || !closed || std::rename(temporary.Text(), path.Text()) != 0) {
        CXFileSystem::Delete(temporary);
        LogError("WorldCel::SaveFile> \"%s\" was not written; the old file is kept", path.Text() ? path.Text() : "");
        return false;
    }
    return true;
}

// Adds a copy of the source's track to this one by saving its lists to a buffer and loading them
// here. The buffer has no version word, so it is not in the format that Load reads.
bool WorldCel::Merge(WorldCel& source)
{
    WorldLogScope scope("WorldCel::Merge");
    // In memory: no file a concurrent merge could share or a failed write leave behind.
    CXStreamDynamicBuffer buffer;
    source.m_stretches.SaveItems(buffer, kWorldCategoryItem, 0xFFFFFFFF);
    source.m_vertices.SaveItems(buffer, kWorldCategoryItem, 0xFFFFFFFF);
    if (buffer.HasFailed()) {
        // Returns before this track has been changed.
        LogError("WorldCel::Merge> the source track could not be written");
        return false;
    }
    // Writing left the position at the end, so the buffer must be rewound before the lists are
    // read back.
    buffer.Seek(0, 0);
    {
        LoadingScope loading(this);
        m_stretches.Load(buffer, false, 0);
        m_vertices.Load(buffer, false, 0);
    }
    m_stretches.CheckReferences();
    m_vertices.CheckReferences();
    DropBrokenStretches();
    RefreshVertices();
    return true;
}
