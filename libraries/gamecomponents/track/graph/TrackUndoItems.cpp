/*
 * Lets the undo system save, restore and delete track vertices, stretches and layer slots. Install
 * registers one handler for each kind, and each handler turns an item reference back into a live
 * object of the given world whenever it is asked. Vertices and stretches are looked up in the
 * world's cel and may be gone by then; layers go by slot number through the layer table. After a
 * restore, the track handlers refresh what depends on the item's links and geometry.
 * CollectRelatedItems lists what goes with a stretch: its ends, itself and the objects on it.
 */
#include "graph/TrackUndoItems.h"

#include "graph/GroundVertexRect.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "streams/CXStream.h"
#include "undo/UndoItemKindHandler.h"
#include "undo/UndoItemRefList.h"

#include <cmath>

namespace TrackUndoItemKinds {

// Bits that choose which items a stretch lists; they may be combined.
constexpr int32_t kRelatedObjects = 1;
constexpr int32_t kRelatedSelf = 2;
constexpr int32_t kRelatedEnds = 4;
constexpr int32_t kRelatedAll = kRelatedObjects | kRelatedSelf | kRelatedEnds;
// The sign bit, tested as flags < 0. It makes the stretch itself a context item; its ends and
// objects are listed as context with or without it.
constexpr int32_t kRelatedAsContext = int32_t(0x80000000u);

// Ground-vertex index i: cell floor(i / 36), offset (i - 36 cell) x 20 m.
void GridPosition(int32_t index, int16_t& cell, float& offset)
{
    // Floor rather than integer division, so that offsets stay positive below zero: index -1 gives
    // cell -1 and offset 35 x 20 = 700 m, where truncation would give cell 0 and -20 m.
    const int32_t k = int32_t(std::floor(double(index) / GroundVertexRect::kPerCell));
    cell = int16_t(k);
    offset = float(index - k * GroundVertexRect::kPerCell) * 20.0f;
}

// Items made again on undo belong to the cell of the world.
class TrackListKind : public UndoListItemKind
{
public:
    void ReadData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream, uint32_t flags) override
    {
        // The scope has to last until the base class has finished reading, since that is when
        // items are made again.
        WorldCel::LoadingScope scope(TrackWorldMembers::GetWorldCel(world));
        UndoListItemKind::ReadData(world, ref, stream, flags);
    }
};

class VertexKind : public TrackListKind
{
public:
    WorldList* GetList(W2WorldState& world) override
    {
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        return cel ? &cel->Vertices() : nullptr;
    }
    // A vertex that no longer resolves answers false here and in IsRouteItem, so a false from one
    // does not imply a true from the other.
    bool IsSessionItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        WorldListItem* v = Resolve(world, ref);
        return v && (v->GetCategoryMask() & kWorldCategorySessionLayer);
    }
    bool IsRouteItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        WorldListItem* v = Resolve(world, ref);
        return v && (v->GetCategoryMask() & kWorldCategoryRouteLayer);
    }
    // Brings up to date what follows from the restored place and links: the spatial index, the
    // link state and the ends of the stretches that meet here.
    void OnRestored(W2WorldState&, WorldListItem* item) override
    {
        auto* v = static_cast<TrackVertex*>(item);
        v->UpdateSpatialIndex();
        v->MarkLinksChanged();
        v->RefreshStretchEnds();
    }
    // A vertex made by the step goes only when nothing links it any more.
    void DeleteItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        auto* v = static_cast<TrackVertex*>(Resolve(world, ref));
        if (!v)
            return;
        // Dead links go first; otherwise they would keep the count above zero and the vertex would
        // stay.
        v->DropInvalidLinks();
        if (v->CountLinks() == 0)
            delete v;
    }
    void ExtendBox(W2WorldState& world, const UndoItemRef& ref, WorldBox& box) override
    {
        if (auto* v = static_cast<TrackVertex*>(Resolve(world, ref))) {
            WorldCoordinate at = v->GetPosition();
            box.Extend(at);
        }
    }
};

class StretchKind : public TrackListKind
{
public:
    WorldList* GetList(W2WorldState& world) override
    {
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        return cel ? &cel->Stretches() : nullptr;
    }
    void CollectRelated(W2WorldState& world, const UndoItemRef& ref, UndoItemRefList& out) override
    {
        auto* s = static_cast<TrackStretch*>(Resolve(world, ref));
        // A stretch that no longer resolves is still listed by its bare reference, but its ends
        // and objects cannot be found.
        if (!s) {
            out.Append(ref);
            return;
        }
        TrackUndoItems::CollectStretchItems(*s, ref.context ? kRelatedAll | kRelatedAsContext : kRelatedAll, out);
    }
    bool IsSessionItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        auto* s = static_cast<TrackStretch*>(Resolve(world, ref));
        return s && GetLayerKind(s->GetLayer()) == 2;
    }
    void OnRestored(W2WorldState&, WorldListItem* item) override
    {
        auto* s = static_cast<TrackStretch*>(item);
        // The geometry and bridge mode held from before the restore no longer count. The end
        // vertices are refreshed too, because other stretches meet there; either end may be
        // missing.
        s->ResetGeometry();
        s->ResetBridgeMode();
        for (TrackVertex* v : {s->GetStartVertex(), s->GetEndVertex()})
            if (v) {
                v->MarkLinksChanged();
                v->RefreshStretchEnds();
            }
    }
    // A stretch made by the step forgets ends that no longer link it, then goes.
    void DeleteItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        auto* s = static_cast<TrackStretch*>(Resolve(world, ref));
        if (!s)
            return;
        for (int end = 0; end < 2; ++end) {
            TrackVertex* v = end ? s->GetEndVertex() : s->GetStartVertex();
            // An end counts only when both sides agree: the vertex must exist and list this
            // stretch. Otherwise the id becomes -1, so that the deletion does not work on a vertex
            // that is no longer its own.
            if (!v || !v->HasLink(int32_t(s->GetId())))
                s->SetEndVertexId(end, -1);
        }
        delete s;
    }
    void ExtendBox(W2WorldState& world, const UndoItemRef& ref, WorldBox& box) override
    {
        if (auto* s = static_cast<TrackStretch*>(Resolve(world, ref)))
            box.Merge(TrackUndoItems::ToWorldBox(s->GetGridRect()));
    }
};

// A layer slot: u8 present (always 1: the slot is the item), u8 whether the
// layer exists, u8 flags, the name (stream string form).
class LayerKind : public UndoItemKindHandler
{
public:
    bool IsSessionItem(W2WorldState&, const UndoItemRef& ref) override
    {
        // The range is checked before the cast, because id 256 would otherwise wrap round to layer
        // 0.
        return ref.id < 256 && GetLayerKind(uint8_t(ref.id)) == 2;
    }
    void WriteData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream) override
    {
        LayerTable* table = TrackWorldMembers::GetLayerTable(world);
        if (!table || ref.id >= 256) {
            stream.WriteByte(0);
            return;
        }
        const uint8_t id = uint8_t(ref.id);
        stream.WriteByte(1);
        stream.WriteByte(table->HasLayer(id) ? 1 : 0);
        stream.WriteByte(table->GetLayerFlags(id));
        stream.WriteString(CXString(table->GetLayerName(id).c_str()));
    }
    void ReadData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream, uint32_t) override
    {
        LayerTable* table = TrackWorldMembers::GetLayerTable(world);
        uint8_t present = 0, flags = 0;
        CXString name;
        if (!table || ref.id >= 256 || stream.ReadBytes(&present, 1) != 1 || stream.ReadBytes(&flags, 1) != 1)
            return;
        stream.ReadString(name);
        // The slot is changed only after the name has been read, so a stream that fails part way
        // leaves the layer as it was.
        if (stream.HasFailed())
            return;
        // The text may be null, and a std::string must not be built from a null pointer.
        table->RestoreLayer(uint8_t(ref.id), present != 0, flags, name.Text() ? name.Text() : "");
    }
    void DeleteItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        // A slot cannot be removed, so deleting means restoring it as a layer that does not exist,
        // with no flags and an empty name.
        if (LayerTable* table = TrackWorldMembers::GetLayerTable(world); table && ref.id < 256)
            table->RestoreLayer(uint8_t(ref.id), false, 0, std::string());
    }
};

VertexKind& Vertices()
{
    // A local static is made at first use and lives until the program ends, so the pointer given
    // to Install stays valid. The two functions below work the same way.
    static VertexKind kind;
    return kind;
}
StretchKind& Stretches()
{
    static StretchKind kind;
    return kind;
}
LayerKind& Layers()
{
    static LayerKind kind;
    return kind;
}

} // namespace TrackUndoItemKinds

namespace TrackUndoItems {

void Install()
{
    UndoItemKindHandler::Install(UndoItemRef::kTrackVertex, &TrackUndoItemKinds::Vertices());
    UndoItemKindHandler::Install(UndoItemRef::kTrackStretch, &TrackUndoItemKinds::Stretches());
    UndoItemKindHandler::Install(UndoItemRef::kLayer, &TrackUndoItemKinds::Layers());
}

// Sets the handlers back to null for the same three kinds that Install fills; a kind added there
// belongs here too. The handler objects themselves live on.
void Uninstall()
{
    for (int32_t kind : {UndoItemRef::kTrackVertex, UndoItemRef::kTrackStretch, UndoItemRef::kLayer})
        UndoItemKindHandler::Install(kind, nullptr);
}

UndoItemRef FromVertex(const TrackVertex* vertex, bool context)
{
    return UndoItemRef::ForItem(UndoItemRef::kTrackVertex, vertex, context);
}

UndoItemRef FromStretch(const TrackStretch* stretch, bool context)
{
    return UndoItemRef::ForItem(UndoItemRef::kTrackStretch, stretch, context);
}

UndoItemRef FromLayer(uint8_t layer, bool context)
{
    return UndoItemRef::ForId(UndoItemRef::kLayer, layer, context);
}

void CollectStretchItems(const TrackStretch& stretch, int32_t flags, UndoItemRefList& out)
{
    stretch.CollectRelatedItems(flags, out);
}

// Turns ground-vertex indices into a box in world coordinates; index 40, for example, becomes cell
// 1, offset 80 m. An empty rectangle gives a box that was never extended.
WorldBox ToWorldBox(const GroundVertexRect& rect)
{
    WorldBox box;
    if (rect.IsEmpty())
        return box;
    WorldCoordinate low, high;
    TrackUndoItemKinds::GridPosition(rect.minX, low.cellX, low.x);
    TrackUndoItemKinds::GridPosition(rect.minY, low.cellY, low.y);
    TrackUndoItemKinds::GridPosition(rect.maxX, high.cellX, high.x);
    TrackUndoItemKinds::GridPosition(rect.maxY, high.cellY, high.y);
    // Cell and offset were filled in separately, so both corners are marked as not normalised
    // before the box takes them.
    low.normalised = high.normalised = false;
    box.InitAtPosition(low);
    box.Extend(high);
    return box;
}

} // namespace TrackUndoItems

// Appends the end vertices first, then the stretch, then the objects on it, leaving out each part
// whose bit is not set. Objects that answer with a kNothing reference are skipped.
void TrackStretch::CollectRelatedItems(int32_t flags, UndoItemRefList& out) const
{
    using namespace TrackUndoItemKinds;
    if (flags & kRelatedEnds)
        for (const TrackVertex* v : {GetStartVertex(), GetEndVertex()})
            if (v)
                out.Append(TrackUndoItems::FromVertex(v, true));
    if (flags & kRelatedSelf)
        out.Append(TrackUndoItems::FromStretch(this, flags < 0));
    if (flags & kRelatedObjects)
        for (const Attached& a : m_attached)
            if (const UndoItemRef ref = a.object->GetUndoRef(true); ref.kind != UndoItemRef::kNothing)
                out.Append(ref);
}

void TrackBridge::CollectRelatedItems(int32_t flags, UndoItemRefList& out) const
{
    // The carried tracks come first, each as context. They are plain
    // stretches (CarriedStretches never follows an entry to a bridge), so
    // the walk always ends.
    for (const TrackStretch* carried : CarriedStretches())
        carried->CollectRelatedItems(flags | TrackUndoItemKinds::kRelatedAsContext, out);
    // The bridge's own items come last and with the caller's flags unchanged, so the bridge can be
    // listed as an item to change while the tracks it carries are only context.
    TrackStretch::CollectRelatedItems(flags, out);
}
