/*
 * Holds a world's placed objects in one WorldList with a spatial index, and creates, loads, saves,
 * copies, replaces, deletes and picks them. A registry under a mutex maps each world to its
 * Objects, which is how static functions and undo find the list. Walks that may change the list
 * run over a vector gathered beforehand. An object to be deleted is recorded for undo first, where
 * undo is given, then removed from the list, then deleted. A created object is recorded after the
 * list has given it an id.
 */
#include "Objects.h"

#include "files/HolvarAssetAccessor.h"
#include "items/WorldItemLoadContext.h"
#include "library/GSClass.h"
#include "graph/LayerOperation.h"
#include "MapObject.h"
#include "MapObjectRules.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "MeshObjectWorld.h"
#include "geometry/ZelGeometry.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "graph/LayerTable.h"
#include "objects/MapKindWorld.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindSpec.h"
#include "cameras/MOCamera.h"
#include "graph/TrackStretch.h"
#include "sections/GSECTION.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"
#include "streams/CXResult.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/WorldItemFactory.h"
#include "undo/UndoItemKindHandler.h"
#include "undo/UndoStateBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ObjectsLocal
{

// Bits of the flag word the list reads.
constexpr int kBitTrackside = 0;
constexpr int kBitSceneryWithTrack = 20;
constexpr int kBitMarked = 37;

struct Registry
{
    // Guards the map alone. The Objects found through it is used after the lock is released.
    std::mutex lock;
    std::map<const W2WorldState*, Objects*> lists;
};

Registry& Lists()
{
    // Never destroyed: a world thread still running as the process ends (a
    // precache world's) may look its list up then.
    static Registry* registry = new Registry;
    return *registry;
}

// Writes the four bytes in the machine's own order, matching ReadWord.
void WriteWord(CXStream& stream, uint32_t value) { stream.Write(&value, 4); }

bool ReadWord(CXStream& stream, uint32_t& value)
{
    value = 0;
    if (stream.ReadBytes(&value, 4) == 4)
        return true;
    // A partial read may have changed some bytes; a failed read gives 0 and false.
    value = 0;
    return false;
}

// Objects placed with a route layer take even ids, with a session layer odd.
int32_t HalfOf(uint8_t layer) { return layer > 63 ? WorldList::kModeOdd : WorldList::kModeEven; }

// The objects of a list in id order (the walk may then delete them).
std::vector<MapKindBase*> MapObjectsOf(const WorldList& list)
{
    // The vector is a snapshot: a deleted object stays in it as a dangling pointer. A walk may
    // therefore delete the object it is at, but not one it has yet to reach.
    std::vector<MapKindBase*> out;
    list.ForEach([&](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            out.push_back(object);
    });
    return out;
}

// The object's position as an offset from the corner, in cell (0, 0).
WorldCoordinate OffsetFrom(const WorldCoordinate& corner, const WorldCoordinate& position)
{
    // Only x and y become relative. The height is carried over as it is, and PasteInBox relies on
    // that.
    const WorldCoordinate::Vector d = position.Difference(corner);
    return WorldCoordinate(0, 0, d.x, d.y, position.z, false);
}

void RecordDeleted(UndoStateBuffer* undo, const WorldListItem* item)
{
    // Without an undo buffer nothing is recorded. The reference is made from the live item, so
    // this has to run before the item is deleted.
    if (undo)
        undo->RecordDelete(UndoItemRef::ForItem(UndoItemRef::kMapObject, item, false));
}

void RecordModified(UndoStateBuffer* undo, const WorldListItem* item)
{
    if (undo)
        undo->RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, item, false));
}

void RecordCreated(UndoStateBuffer* undo, const WorldListItem* item)
{
    if (undo)
        undo->RecordCreate(UndoItemRef::ForItem(UndoItemRef::kMapObject, item, false));
}

// The KUID an asset is looked up by in a replacement set: a user's asset of
// any version for ordinary user ids, the KUID itself for negative ones.
KUID ReplacementKey(const KUID& asset)
{
    if (asset.userId < 0)
        return asset;
    // The version is dropped to 0, so user 1234, content 5, version 3 is looked up as 1234, 5, 0.
    // An entry in the replacement set with another version would not match. User ids from 33554432
    // up give the null KUID.
    if (asset.userId < (1 << 25))
        return KUID(asset.userId, asset.contentId, 0);
    return KUID::Null();
}

bool SameKUID(const KUID& a, const KUID& b)
{
    return a.userId == b.userId && a.contentId == b.contentId && a.version == b.version;
}

// Map objects of a world's object list as undo items.
class MapObjectUndoKind final : public UndoListItemKind
{
public:
    WorldList* GetList(W2WorldState& world) override
    {
        Objects* objects = Objects::Find(&world);
        // A world without a registered Objects has no list to offer, so the answer is null.
        return objects ? &objects->GetList() : nullptr;
    }
    bool IsSessionItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        auto* object = dynamic_cast<MapKindBase*>(Resolve(world, ref));
        return object && MapKindLayerKind(object->GetLayer()) == 2;
    }
    // An object that carries track records it with itself.
    void CollectRelated(W2WorldState& world, const UndoItemRef& ref, UndoItemRefList& out) override
    {
        if (const auto* object = dynamic_cast<const MapKindBase*>(Resolve(world, ref)))
            object->CollectUndoItems(ref, out);
        else
            out.Append(ref);
    }
    void ExtendBox(W2WorldState& world, const UndoItemRef& ref, WorldBox& box) override
    {
        if (auto* object = dynamic_cast<MapKindBase*>(Resolve(world, ref))) {
            WorldCoordinate at = object->GetPosition();
            box.Extend(at);
        }
    }

protected:
    bool IsRecordable(WorldListItem* item) override
    {
        return (item->GetCategoryMask() & Objects::kCategoryMapObject) != 0;
    }
};

// A new object of the spec's kind for a layer that is neither locked nor
// hidden; null otherwise, or when the spec makes none.
MapKindBase* MakeInOpenLayer(W2WorldState* world, const SpecReference& spec, uint8_t layer)
{
    MapKindSpec* part = MapKindSpec::Of(spec);
    if (!part)
        return nullptr;
    MapKindWorld* kinds = MapKindWorld::Find(world);
    // Without a world of kinds or a layer table, no layer counts as locked or hidden and the
    // object is made.
    if (const LayerTable* layers = kinds ? kinds->GetLayers() : nullptr)
        if (layers->IsLocked(layer) || !layers->IsVisible(layer))
            return nullptr;
    return part->CreateObject(kinds);
}

// An object whose kind asks for it takes its asset's name with the next
// number the list's objects leave free.
void NameAutomatically(const WorldList& list, MapKindBase* object, const SpecReference& spec)
{
    // Bit 26 comes from the asset's "autoname" tag.
    if (!object->HasFlagBit(26))
        return;
    std::vector<std::string> names;
    // The new object is not in the list yet, so its own name does not count. If the asset has no
    // name, the object is left as it is.
    for (MapKindBase* other : MapObjectsOf(list))
        names.push_back(other->GetDisplayName());
    const CXString asset = KOBGetAssetName(spec->GetKUID());
    if (!asset.IsEmpty())
        object->SetName(NextAutoName(std::string(asset.View()), names));
}

// Adds the object under id (a fresh id of the layer's half for kWorldNoId);
// deletes it and gives false when the list refuses it.
bool AddOrDelete(WorldList& list, MapKindBase* object, uint8_t layer, uint32_t id)
{
    // With a given id the layer plays no part: the object goes under exactly that id or not at
    // all.
    const bool added = id == kWorldNoId ? list.Add(object, HalfOf(layer)) != kWorldNoId : list.AddWithId(object, id);
    // After a false result the caller's pointer is dead and must not be used again.
    if (!added)
        delete object;
    return added;
}

} // namespace ObjectsLocal

// The index is attached before any object can be added. Without a world the list works but is not
// registered, so Find cannot reach it. A second Objects for the same world takes over the entry.
Objects::Objects(W2WorldState* world) : m_world(world), m_list(world, int32_t(kFileFormat), kListClass)
{
    m_list.SetSpatialIndex(&m_index);
    if (!world)
        return;
    ObjectsLocal::Registry& r = ObjectsLocal::Lists();
    std::lock_guard<std::mutex> hold(r.lock);
    r.lists[world] = this;
}

Objects::~Objects()
{
    // The section listener holds this pointer, so it goes first. The list is emptied while this
    // object is still registered, so Find still gives it during the removals.
    BindSections(nullptr);
    m_list.RemoveAll();
    if (!m_world)
        return;
    ObjectsLocal::Registry& r = ObjectsLocal::Lists();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = r.lists.find(m_world);
    // The entry may by now belong to a later Objects of the same world, which must stay
    // registered.
    if (it != r.lists.end() && it->second == this)
        r.lists.erase(it);
}

Ground* Objects::GetGround() const
{
    // A ground set on this object takes precedence over the world's own.
    if (m_ground)
        return m_ground;
    return m_world ? GroundWorldMember::FindGround(*m_world) : nullptr;
}

void Objects::BindSections(Ground* ground)
{
    // Binding the same ground again returns early, so there is one listener at a time. Null just
    // unbinds. While bound, the listener deletes the objects in the cell of each section it is
    // given.
    if (m_sectionGround == ground)
        return;
    if (m_sectionGround)
        m_sectionGround->RemoveSectionListener(this);
    m_sectionGround = ground;
    if (ground)
        ground->AddSectionListener(this, [this](GSECTION& section) { DeleteInCell(section); });
}

void Objects::RefreshInBox(const WorldBox& box)
{
    if (box.IsEmpty())
        return;
    // Gathered first: placing an object re-registers it in the index, which
    // must not change under a live query.
    std::vector<MapKindBase*> gathered;
    std::set<const WorldListItem*> seen;
    // The set drops an object that the query gives more than once, so each is placed a single
    // time.
    for (SpatialBoxQuery q(m_index, box); q.IsValid(); q.Next())
        if (auto* object = dynamic_cast<MapKindBase*>(q.Current()); object && seen.insert(object).second)
            gathered.push_back(object);
    for (MapKindBase* object : gathered)
        object->OnTransformChanged();
}

void Objects::RefreshFloating()
{
    // Both bits are required; a stub of a floating asset is passed over unless it also has the
    // full-object bit.
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list))
        if (object->HasFlagBit(MapObject::kBitFullObject) && object->HasFlagBit(MapObject::kBitFloating))
            object->OnTransformChanged();
}

void Objects::RefreshEditorOnly(bool editing)
{
    const std::vector<MapKindBase*> objects = ObjectsLocal::MapObjectsOf(m_list);
    // The mode first, for every mesh world: a node shown again asks its world.
    for (MapKindBase* object : objects)
        if (MeshObject* meshes = object->GetMeshObject(); meshes && meshes->GetWorld())
            meshes->GetWorld()->editor = editing;
    for (MapKindBase* object : objects)
        object->OnEditorModeChanged();
}

void Objects::RefreshLayerKind(int kind)
{
    // An object is updated when either its primary or its secondary layer is of the kind.
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list))
        if (GetLayerKind(object->GetLayer()) == kind || GetLayerKind(object->GetSecondaryLayer()) == kind)
            object->UpdateLayerState();
}

void Objects::RefreshOriginDependents()
{
    const int32_t origin = GetWorldOriginId();
    // An id of -1 means there is no origin marker, and the texts are then updated with null
    // instead of a position.
    const auto* marker = origin == -1 ? nullptr : dynamic_cast<const MapKindBase*>(m_list.GetItem(uint32_t(origin)));
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        auto* full = dynamic_cast<MapObject*>(object);
        const MeshObject* meshes = full ? full->GetMeshObject() : nullptr;
        // Only full objects whose meshes carry a datum name text are concerned.
        if (!meshes || (meshes->GetStateFlags() & MeshObject::kDatumNameText) == 0)
            continue;
        if (marker) {
            const WorldCoordinate at = marker->GetPosition();
            full->UpdateDatumText(&at);
        } else {
            full->UpdateDatumText(nullptr);
        }
    }
}

void Objects::OnObjectPlaced(const MapKindBase& object)
{
    // Stubs report every change of place here, so objects other than the marker leave at once.
    if (object.GetAssetKUID() != kWorldOriginAsset)
        return;
    const WorldList* list = object.GetList();
    Objects* objects = list ? Find(list->GetOwner()) : nullptr;
    // The marker may sit in another list of the same world; only the list held by the registered
    // Objects refreshes its texts.
    if (objects && &objects->m_list == list)
        objects->RefreshOriginDependents();
}

void Objects::RefreshAround(const WorldCoordinate& centre, float radius)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative radii.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return;
    WorldCoordinate at = centre;
    WorldBox box;
    box.InitAround(at, radius);
    RefreshInBox(box);
}

Ground* Objects::FindGroundOf(const MapKindBase& object)
{
    const WorldList* list = object.GetList();
    // An object not yet in a list is looked up through its own world.
    W2WorldState* world = list ? list->GetOwner() : object.GetWorld();
    if (!world)
        return nullptr;
    const Objects* objects = Find(world);
    // The Objects' own ground serves only objects in its list. An unlisted object, or one in
    // another list, gets the ground of the world.
    return objects && &objects->m_list == list ? objects->GetGround() : GroundWorldMember::FindGround(*world);
}

// Stores a height and leaves the placing to the caller. A false result means the position and
// *afloat are unchanged, which happens without a ground, without a loaded section or when the
// height is not finite.
bool Objects::StandOnGround(MapKindBase& object, const float* floatHeight, bool* afloat)
{
    Ground* ground = FindGroundOf(object);
    if (!ground)
        return false;
    WorldCoordinate at = object.GetPosition();
    at.NormaliseIfNeeded();
    // Only loaded ground: a section is not read from its file for this.
    if (!ground->FindSection(at, false))
        return false;
    const float under = ground->GetHeightBeside(at, static_cast<const void*>(&object));
    float height = under + object.GetHeightOffset();
    float water = 0.0f;
    bool floating = false;
    // A float height replaces the object's height offset and counts from the higher of ground and
    // water. Ground 10, water 12 and float height 0.5 give 12.5, afloat. With water at 8 and float
    // height 0 the result is 10, not afloat.
    if (floatHeight) {
        const bool wet = ground->GetWaterHeightAt(at, water);
        height = (wet ? std::max(under, water) : under) + *floatHeight;
        floating = *floatHeight > 0.0f || (wet && under < water);
    }
    if (!std::isfinite(height))
        return false;
    at.z = height;
    object.StorePosition(at);
    if (afloat)
        *afloat = floating;
    return true;
}

Objects* Objects::Find(const W2WorldState* world)
{
    ObjectsLocal::Registry& r = ObjectsLocal::Lists();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = r.lists.find(world);
    return it == r.lists.end() ? nullptr : it->second;
}

uint32_t Objects::AddObject(MapKindBase* object)
{
    if (!object)
        return kWorldNoId;
    // The object is made ready before the list sees it. Unlike the create functions, this does not
    // delete an object the list refuses: the caller still owns it when kWorldNoId comes back.
    object->OnCreated();
    return m_list.Add(object, ObjectsLocal::HalfOf(object->GetLayer()));
}

// Gives null when the layer is locked or hidden, when the spec makes no object or when the list
// refuses it. Otherwise the list holds the object and the pointer is for use only.
MapKindBase* Objects::CreateObject(const SpecReference& spec, const WorldCoordinate& position, float yaw,
                                   float heightOffset, uint8_t layer, uint32_t id)
{
    MapKindBase* object = ObjectsLocal::MakeInOpenLayer(m_world, spec, layer);
    if (!object)
        return nullptr;
    object->SetLayer(layer, 0);
    WorldCoordinate at = position;
    at.NormaliseIfNeeded();
    object->StorePosition(at);
    object->StoreAngles(yaw, object->GetRoll());
    object->StoreHeightOffset(heightOffset);
    // Layer, position, angles and height offset are all stored by now, so one placing is enough.
    // It also comes before the object enters the list.
    object->PlaceFromOwnPosition();
    ObjectsLocal::NameAutomatically(m_list, object, spec);
    if (!ObjectsLocal::AddOrDelete(m_list, object, object->GetLayer(), id))
        return nullptr;
    return object;
}

MapKindBase* Objects::CreateTracksideObject(const SpecReference& spec, const Trackpos& at, uint8_t layer, uint32_t id)
{
    MapKindBase* object = ObjectsLocal::MakeInOpenLayer(m_world, spec, layer);
    auto* trackside = dynamic_cast<MOTrackside*>(object);
    // The cast also gives null when no object was made; deleting null does nothing.
    if (!trackside) {
        delete object;
        return nullptr;
    }
    trackside->SetTrackpos(at);
    ObjectsLocal::NameAutomatically(m_list, object, spec);
    // The object has not been given its layer yet, so the id's half is chosen from the layer asked
    // for. The layer itself is set only after the object stands on its track and is in the list.
    if (!ObjectsLocal::AddOrDelete(m_list, object, layer, id))
        return nullptr;
    object->SetLayer(layer, 0);
    return object;
}

MapKindBase* Objects::CreateTrackMark(const SpecReference& spec, const Trackpos& at, uint8_t layer, uint32_t id)
{
    MapKindBase* object = ObjectsLocal::MakeInOpenLayer(m_world, spec, layer);
    auto* trackside = dynamic_cast<MOTrackside*>(object);
    if (!trackside) {
        delete object;
        return nullptr;
    }
    // Layered as it is made: not yet on a stretch, no stretch's layer holds it back.
    object->SetLayer(layer, 0);
    trackside->SetTrackpos(at);
    if (!ObjectsLocal::AddOrDelete(m_list, object, object->GetLayer(), id))
        return nullptr;
    return object;
}

MapKindBase* Objects::AddCamera(const WorldCoordinate& position, const WorldCoordinate& target, int32_t mode,
                                uint8_t layer, uint32_t id)
{
    SpecReference spec;
    KUID wanted = kCameraAsset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    // A spec without a map-kind part is dropped, and the camera is made without one.
    if (!MapKindSpec::Of(spec))
        spec = SpecReference();
    auto* camera = new MOCamera(MapKindWorld::Find(m_world), spec, mode);
    // Placed, then turned to the target: the camera's own SetPosition would
    // carry the target along by the move.
    WorldCoordinate at = position;
    at.NormaliseIfNeeded();
    camera->StorePosition(at);
    WorldCoordinate look = target;
    look.NormaliseIfNeeded();
    camera->SetLookAt(look);
    camera->OnCreated();
    camera->SetLayer(layer, 0);
    if (!ObjectsLocal::AddOrDelete(m_list, camera, camera->GetLayer(), id))
        return nullptr;
    return camera;
}

void Objects::DeleteByCategory(uint32_t mask)
{
    // Mask 0 empties the whole list, items that are not map objects included.
    if (mask == 0) {
        m_list.RemoveAll();
        return;
    }
    m_list.DeleteItems(mask, mask);
}

uint32_t Objects::DeleteInCell(int16_t cellX, int16_t cellY)
{
    uint32_t deleted = 0;
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        WorldCoordinate at = object->GetPosition();
        // A stored offset may reach beyond its cell, so the position is normalised before the
        // cells are compared.
        at.Normalise();
        if (at.cellX != cellX || at.cellY != cellY)
            continue;
        m_list.Remove(object);
        delete object;
        ++deleted;
    }
    return deleted;
}

uint32_t Objects::DeleteInCell(const GSECTION& section)
{
    return DeleteInCell(section.CellX(), section.CellY());
}

void Objects::DeleteUnless(const LayerOperation& operation)
{
    // RemapIds gives false for an object that cannot stay under the operation. The objects that
    // stay have been changed by the same call.
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list))
        if (!object->RemapIds(operation)) {
            m_list.Remove(object);
            delete object;
        }
}

void Objects::Save(CXStream& stream, uint32_t flags)
{
    ObjectsLocal::WriteWord(stream, kFileFormat);
    // The map-object category is added to whatever flags the caller gives.
    const uint32_t mask = flags | kCategoryMapObject;
    m_list.SaveItems(stream, mask, mask);
}

bool Objects::SaveFile(HolvarAssetAccessor& accessor, const CXString& name, uint32_t flags)
{
    // The list is written to memory first, so the file is opened only when all bytes are ready. A
    // short write or a failed close gives false.
    CXStreamDynamicBuffer bytes;
    Save(bytes, flags);
    std::unique_ptr<CXStream> file = accessor.OpenForWriting(name, HolvarStreamModeCreateWrite);
    if (!file)
        return false;
    const uint64_t size = uint64_t(bytes.GetSize());
    std::vector<uint8_t> all(size);
    // Saving left the stream at its end; without the seek nothing would be read back.
    bytes.Seek(0, 0);
    if (bytes.ReadBytes(all.data(), size) != size)
        return false;
    if (file->Write(all.data(), size) != size)
        return false;
    return file->Close() == CXResultOK;
}

void Objects::Load(CXStream& stream, uint32_t mask)
{
    DeleteByCategory(mask);
    // The objects that are never saved (road cars) go too: a record read may
    // name one's id, and would otherwise be read into it.
    m_list.DeleteItems(0xFFFFFFFFu, 0);
    uint32_t format = 0;
    // A stream without a format word gives 0, and loading goes on with that version.
    ObjectsLocal::ReadWord(stream, format);
    // Records are read by the format of their own file. The pop must follow the load, or later
    // reads would use this file's format.
    m_list.PushDataVersion(int32_t(format));
    m_list.Load(stream, false, mask);
    m_list.PopDataVersion();
    ++m_reads;
}

bool Objects::LoadFile(HolvarAssetAccessor& accessor, const CXString& name, uint32_t mask)
{
    std::unique_ptr<CXStream> file = accessor.OpenForReading(name, 0);
    if (!file) {
        std::string other(name.View());
        // Swaps the extension for the second try: "route.dat" becomes "route.obj". A dot before
        // the last slash belongs to a folder, so "my.map/objects" becomes "my.map/objects.obj".
        const size_t dot = other.find_last_of('.');
        const size_t slash = other.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            other.erase(dot);
        other += ".obj";
        file = accessor.OpenForReading(CXString(other.c_str()), 0);
    }
    if (!file)
        return false;
    Load(*file, mask);
    return true;
}

void Objects::Merge(Objects& source, const LayerOperation& operation)
{
    // This changes the source for good: objects the operation rejects are deleted and the others
    // take their new ids, so the copy below already carries them.
    source.DeleteUnless(operation);
    // The copy goes through memory: no file to collide with another merge,
    // none to fail half-written after the source was renumbered.
    CXStreamDynamicBuffer copy;
    source.m_list.SaveItems(copy, kCategoryMapObject, kCategoryMapObject);
    copy.Seek(0, 0);
    // The copy has no format word, so no data version is pushed. This list is not emptied first,
    // and the objects join those already in it.
    m_list.Load(copy, false, 0);
}

uint64_t Objects::CopyInBox(const WorldBox& box, CXStream& stream, bool markedOnly)
{
    // Each side must be at least one whole metre after the fraction is cut: a side of 0.9 counts
    // as 0.
    if (box.IsEmpty() || int32_t(box.maxX - box.minX) < 1 || int32_t(box.maxY - box.minY) < 1)
        return 0;
    const int64_t start = stream.GetPosition();
    ObjectsLocal::WriteWord(stream, kFileFormat);
    const int64_t countAt = stream.GetPosition();
    // Holds the place of the count, which is known only after the walk and is written over this
    // word.
    ObjectsLocal::WriteWord(stream, 0);
    const WorldCoordinate corner = box.MinCorner();
    const int32_t origin = GetWorldOriginId();
    uint32_t count = 0;
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        // The world-origin marker is not copied, so a paste cannot make a second one.
        if (int32_t(object->GetId()) == origin && origin != -1)
            continue;
        if (object->HasFlagBit(ObjectsLocal::kBitTrackside))
            continue;
        if (markedOnly && !object->HasFlagBit(ObjectsLocal::kBitMarked))
            continue;
        if (!box.Contains(object->GetPosition()))
            continue;
        const WorldCoordinate kept = object->GetPosition();
        // Save writes the position it finds, so the object briefly holds its offset from the
        // corner. The position is only stored, not placed, and must be put back before anything
        // else uses the object.
        object->StorePosition(ObjectsLocal::OffsetFrom(corner, kept));
        ObjectsLocal::WriteWord(stream, object->GetClassId());
        const KUID asset = object->GetAssetKUID();
        ObjectsLocal::WriteWord(stream, uint32_t(asset.contentId));
        // The version sits above bit 24 and the user id in the low 25 bits: version 3 with user
        // 1000 gives 100664296. PasteInBox takes the two apart with KUID::Unpack.
        ObjectsLocal::WriteWord(stream, (uint32_t(asset.version) << 25) | (uint32_t(asset.userId) & 0x1FFFFFFu));
        // The context describes the one record being written and is cleared right after it, so it
        // does not carry over to the next object.
        WorldItemLoadContext::Set(m_world, &asset, int32_t(kFileFormat));
        object->Save(stream);
        WorldItemLoadContext::Clear();
        object->StorePosition(kept);
        ++count;
    }
    const int64_t end = stream.GetPosition();
    stream.Seek(countAt, 0);
    ObjectsLocal::WriteWord(stream, count);
    // Puts the stream back behind the last record, so the caller can go on writing there.
    stream.Seek(end, 0);
    // Includes the format and count words, so a valid box without objects gives 8; 0 is kept for a
    // refused box.
    return uint64_t(end - start);
}

uint32_t Objects::PasteInBox(const WorldBox& box, CXStream& stream, int32_t rotation, uint8_t layer,
                             UndoStateBuffer* undo)
{
    const int32_t width = int32_t(box.maxX - box.minX);
    const int32_t depth = int32_t(box.maxY - box.minY);
    if (box.IsEmpty() || width < 1 || depth < 1)
        return 0;
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        // Objects on track and scenery with track of its own are left standing.
        if (object->HasFlagBit(ObjectsLocal::kBitTrackside) || object->HasFlagBit(ObjectsLocal::kBitSceneryWithTrack))
            continue;
        WorldCoordinate flat = object->GetPosition();
        // The height is taken out and the test is by x and y, so objects are cleared at any
        // height. CopyInBox tests the full position instead.
        flat.z = 0.0f;
        if (!box.ContainsXY(flat))
            continue;
        ObjectsLocal::RecordDeleted(undo, object);
        m_list.Remove(object);
        delete object;
    }
    uint32_t format = 0;
    uint32_t count = 0;
    // The order matters: the count is read only after the format word proved to be the one
    // CopyInBox writes.
    if (!ObjectsLocal::ReadWord(stream, format) || format != kFileFormat || !ObjectsLocal::ReadWord(stream, count))
        return 0;
    const WorldCoordinate corner = box.MinCorner();
    const float w = float(width);
    const float h = float(depth);
    uint32_t placed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t factory = 0, content = 0, packed = 0;
        if (!ObjectsLocal::ReadWord(stream, factory) || !ObjectsLocal::ReadWord(stream, content) ||
            !ObjectsLocal::ReadWord(stream, packed))
            break;
        const KUID asset = KUID::Unpack(packed, int32_t(content));
        WorldItemLoadContext::Set(m_world, &asset, int32_t(kFileFormat));
        WorldFactoryItem* made = WorldItemFactory::CreateByClassId(m_world, factory, &stream);
        WorldItemLoadContext::Clear();
        auto* object = dynamic_cast<MapKindBase*>(made);
        // Records carry no length, so the next one cannot be found after one that failed. Reading
        // stops there, and the objects placed so far stay.
        if (!object) {
            delete made;
            break;
        }
        WorldCoordinate read = object->GetPosition();
        read.Normalise();
        // Normalising may have moved the offset into another cell; adding the cell distance turns
        // it back into plain metres from the corner.
        const float x = read.x + CellDifferenceMetres(read.cellX, 0);
        const float y = read.y + CellDifferenceMetres(read.cellY, 0);
        float ox = x, oy = y, turn = 0.0f;
        // Quarter turns, with w and h the sides of the target box. In a box of 40 by 100 the
        // offset (10, 5) becomes (5, 90) for 1, (30, 95) for 2 and (35, 10) for 3, with 270, 180
        // and 90 degrees added to the yaw. The mask makes 5 act as 1.
        switch (rotation & 3) {
        case 1:
            ox = y;
            oy = h - x;
            turn = 4.712389f;
            break;
        case 2:
            ox = w - x;
            oy = h - y;
            turn = 3.1415927f;
            break;
        case 3:
            ox = w - y;
            oy = x;
            turn = 1.5707964f;
            break;
        default:
            break;
        }
        WorldCoordinate at = corner;
        at.TranslateXYZ(ox, oy, 0.0f);
        // The height is the one copied, not relative to the target box.
        at.z = read.z;
        at.Normalise();
        object->StorePosition(at);
        object->StoreAngles(object->GetYaw() + turn, object->GetRoll());
        object->SetLayer(layer, 0);
        // The record has been read in full by now, so a refused object is deleted and the paste
        // goes on with the next.
        if (m_list.Add(object, ObjectsLocal::HalfOf(object->GetLayer())) == kWorldNoId) {
            delete object;
            continue;
        }
        ObjectsLocal::RecordCreated(undo, object);
        ++placed;
    }
    return placed;
}

int32_t Objects::GetWorldOriginId() const
{
    int32_t id = -1;
    m_list.ForEach([&](WorldListItem* item) {
        // The first marker met wins. The walk cannot be stopped early, so the test on id keeps
        // later ones from replacing it.
        if (id == -1 && item->GetAssetKUID() == kWorldOriginAsset)
            id = int32_t(item->GetId());
    });
    return id;
}

std::vector<MapKindBase*> Objects::Enumerate(Kind kind, bool includeHidden)
{
    struct Rule
    {
        int bit;
        const char* scriptClass;
    };
    // Indexed by the numeric value of Kind, so the rows must stay in the order of that
    // enumeration.
    static const Rule rules[] = {{35, "MapObject"}, {19, "Industry"}, {17, "Junction"}, {16, "TrackMark"}, {14, "Trigger"}};
    const Rule& rule = rules[size_t(kind)];
    std::vector<MapKindBase*> out;
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        if (!object->HasFlagBit(rule.bit))
            continue;
        // Triggers are trackside triggers that are neither marks nor junctions.
        if (kind == Kind::Triggers &&
            (!object->HasFlagBit(ObjectsLocal::kBitTrackside) || object->HasFlagBit(16) || object->HasFlagBit(17)))
            continue;
        const GSRuntime::GSClass* cls = object->ScriptClass();
        // The flag bit alone is not enough: an object without a script class, or with one of
        // another family, is left out.
        if (!cls || !cls->IsA(rule.scriptClass))
            continue;
        if (!includeHidden) {
            // The layer state may not have been worked out yet, and IsHidden would then answer
            // from stale data, so it is brought up to date first.
            if (!(object->GetVisibility() & MapKindBase::kVisibilityEvaluated))
                object->UpdateLayerState();
            if (object->IsHidden())
                continue;
        }
        out.push_back(object);
    }
    return out;
}

std::vector<MapKindBase*> Objects::CollectInBox(const WorldBox& box, uint64_t mask, uint64_t value)
{
    std::vector<MapKindBase*> out;
    // Mask 3 with value 1 takes objects with bit 0 set and bit 1 clear. Bits of value outside the
    // mask are ignored, and mask 0 accepts every object in the box.
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list))
        if ((object->GetFlags() & mask) == (value & mask) && box.Contains(object->GetPosition()))
            out.push_back(object);
    return out;
}

bool Objects::IsLayerUsed(uint8_t layer) const
{
    bool used = false;
    m_list.ForEach([&](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item); object && object->GetLayer() == layer)
            used = true;
    });
    return used;
}

bool Objects::CheckTracksideLayerOrder(const int16_t (&order)[256], uint8_t* stretchLayer) const
{
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        const auto* trackside = dynamic_cast<const MOTrackside*>(object);
        if (!trackside || !object->HasFlagBit(ObjectsLocal::kBitTrackside))
            continue;
        const int16_t own = order[object->GetLayer()];
        const TrackStretch* stretch = trackside->GetAttachedStretch();
        // A negative order takes a layer out of the check, and an object not attached to a stretch
        // has nothing to be compared with.
        if (own < 0 || !stretch)
            continue;
        const int16_t under = order[stretch->GetLayer()];
        // A trackside object may not come before the layer of its stretch: 2 over 5 fails, while 5
        // over 5 passes. The first failure ends the walk, and *stretchLayer is written only then.
        if (under >= 0 && own < under) {
            if (stretchLayer)
                *stretchLayer = stretch->GetLayer();
            return false;
        }
    }
    return true;
}

bool Objects::FindTracksideAttachedInRange(uint8_t layer, uint8_t low, uint8_t high, uint8_t* stretchLayer) const
{
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        const auto* trackside = dynamic_cast<const MOTrackside*>(object);
        // The cheap tests come first; the range test is last because it is handed stretchLayer to
        // fill in.
        if (trackside && object->HasFlagBit(ObjectsLocal::kBitTrackside) && object->GetLayer() == layer &&
            trackside->IsTrackLayerInRange(low, high, stretchLayer))
            return true;
    }
    return false;
}

void Objects::DeleteLayer(uint8_t layer, UndoStateBuffer* undo)
{
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        if (object->GetLayer() == layer) {
            ObjectsLocal::RecordDeleted(undo, object);
            m_list.Remove(object);
            delete object;
        } else if (object->GetSecondaryLayer() == layer) {
            // An object that merely had this as its secondary layer is kept and falls back to its
            // primary layer, so nothing refers to the deleted one.
            object->SetSecondaryLayer(object->GetLayer());
        }
    }
}

void Objects::DeleteNear(int16_t originCellX, int16_t originCellY, float x, float y, float radius,
                         UndoStateBuffer* undo)
{
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        WorldCoordinate at = object->GetPosition();
        at.NormaliseIfNeeded();
        // The cell distance is added so that objects across a cell border are measured correctly.
        // Height plays no part, and an object exactly at the radius stays.
        const float dx = at.x + CellDifferenceMetres(at.cellX, originCellX) - x;
        const float dy = at.y + CellDifferenceMetres(at.cellY, originCellY) - y;
        if (dx * dx + dy * dy < radius * radius) {
            ObjectsLocal::RecordDeleted(undo, object);
            m_list.Remove(object);
            delete object;
        }
    }
}

uint32_t Objects::DeleteMissingAssets()
{
    uint32_t deleted = 0;
    // Deletes the object, so the caller must not touch it afterwards; the walks below leave it at
    // once.
    const auto drop = [&](MapKindBase* object) {
        m_list.Remove(object);
        delete object;
        ++deleted;
    };
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        const KUID asset = object->GetAssetKUID();
        // An object without an asset goes only if it has a name; a nameless one skips the lookup
        // and stays for the second pass.
        if (asset.IsNull()) {
            if (!object->GetName().empty())
                drop(object);
            continue;
        }
        SpecReference spec;
        KUID wanted = asset;
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        if (!spec) {
            drop(object);
            continue;
        }
        // Refreshed here because the second pass reads bit 0, which for a stub comes from these
        // params.
        if (auto* stub = dynamic_cast<MapObjectStub*>(object))
            stub->RefreshSpecParams();
    }
    // Gathered anew, because the first vector still points to the objects just deleted.
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        const bool trackside = object->HasFlagBit(ObjectsLocal::kBitTrackside);
        // The trackside bit and the class must agree. A trackside object needs the bit and a valid
        // track position, and any other object must not have the bit.
        if (auto* onTrack = dynamic_cast<MOTrackside*>(object)) {
            if (!trackside || !onTrack->GetTrackpos().IsValid())
                drop(object);
        } else if (trackside) {
            drop(object);
        }
    }
    return deleted;
}

// Each entry's low byte is the new layer, and its top bit leaves the layer alone. With map[5] =
// 70, objects of layer 5 move to 70 and from even to odd ids. Gives the number of objects moved.
uint32_t Objects::RemapLayers(const uint16_t (&map)[256], LayerOperation* operation, UndoStateBuffer* undo)
{
    const std::vector<MapKindBase*> objects = ObjectsLocal::MapObjectsOf(m_list);
    // The layers as the walk began: a vehicle's layer change moves its whole
    // train, so its later vehicles are met already moved.
    std::vector<uint8_t> before;
    before.reserve(objects.size());
    for (const MapKindBase* object : objects)
        before.push_back(object->GetLayer());
    uint32_t moved = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        MapKindBase* object = objects[i];
        const uint16_t entry = map[before[i]];
        if (entry & 0x8000u)
            continue;
        const uint8_t layer = uint8_t(entry & 0xFFu);
        if (layer == before[i])
            continue;
        // Recorded ahead of the change, while the object still has its old id.
        ObjectsLocal::RecordModified(undo, object);
        const int32_t oldHalf = ObjectsLocal::HalfOf(before[i]);
        // A vehicle whose layer already differs from the one noted at the start was moved along
        // with its train, so it is not set again. It may still need a new id below.
        const bool movedWithTrain =
            object->HasFlagBit(MapKindBase::kBitVehicleKind) && object->GetLayer() != before[i];
        if (!movedWithTrain)
            object->SetLayer(layer, 1);
        // Taken from the layer the object really has now, which need not be the one asked for.
        const int32_t newHalf = ObjectsLocal::HalfOf(object->GetLayer());
        if (oldHalf != newHalf) {
            // An object moving between the route's and the session's half takes an id of its new half.
            const uint32_t oldId = object->GetId();
            m_list.Remove(object);
            const uint32_t newId = m_list.Add(object, newHalf);
            // An object the list refuses is lost: it is deleted and not counted as moved.
            if (newId == kWorldNoId) {
                delete object;
                continue;
            }
            // Notes the old and new id, so that references to the object can be carried over.
            if (operation)
                operation->Set(LayerOperation::kObject, int32_t(oldId), int32_t(newId));
        }
        ++moved;
    }
    return moved;
}

MapKindBase* Objects::ReplaceObject(uint32_t id, const SpecReference& spec, const WorldBox* box, UndoStateBuffer* undo)
{
    MapKindSpec* part = MapKindSpec::Of(spec);
    auto* old = dynamic_cast<MapKindBase*>(m_list.GetItem(id));
    if (!part || !old)
        return nullptr;
    // Bits 0, 18 and 20 together against the new spec's bit 0: plain scenery
    // for plain scenery, trackside for trackside, vehicles and scenery with
    // track never.
    const bool trackside = old->HasFlagBit(0);
    if (old->HasFlagBit(18) || old->HasFlagBit(20) || trackside != part->HasFlagBit(0))
        return nullptr;
    MapKindWorld* kinds = MapKindWorld::Find(m_world);
    if (const LayerTable* layers = kinds ? kinds->GetLayers() : nullptr)
        if (layers->IsLocked(old->GetLayer()))
            return nullptr;
    WorldCoordinate position = old->GetPosition();
    if (box && !box->Contains(position))
        return nullptr;
    if (!old->GetSpecReference()) {
        // A stub's asset must still be there as a map-object asset.
        SpecReference had;
        KUID wanted = old->GetAssetKUID();
        if (!wanted.IsNull())
            KOBGetSpecFromAsset(had, nullptr, wanted, nullptr, false, false);
        if (!MapKindSpec::Of(had))
            return nullptr;
    }
    // Everything the new object takes over is read before the old one is deleted.
    const float yaw = old->GetYaw();
    const float heightOffset = old->GetHeightOffset();
    const uint8_t layer = old->GetLayer();
    if (trackside) {
        // On the track: the new object takes the old one's place on it and its names.
        const auto* onTrack = dynamic_cast<const MOTrackside*>(old);
        if (!onTrack)
            return nullptr;
        const Trackpos at = onTrack->GetTrackpos();
        const std::string shown = old->GetDisplayName();
        const std::string script = dynamic_cast<MapObject*>(old) ? static_cast<MapObject*>(old)->GetScriptName() : "";
        ObjectsLocal::RecordDeleted(undo, old);
        m_list.Remove(old);
        delete old;
        MapKindBase* made = CreateTracksideObject(spec, at, layer);
        if (!made)
            return nullptr;
        // The names are set after creation, so they replace one that the automatic naming has just
        // given. An empty old name leaves the new one alone.
        if (auto* map = dynamic_cast<MapObject*>(made); map && !script.empty())
            map->SetScriptName(script);
        if (!shown.empty())
            made->SetName(shown);
        ObjectsLocal::RecordCreated(undo, made);
        return made;
    }
    std::string scriptName;
    std::string name;
    // A stub is no MapObject and leaves both strings empty, so its replacement keeps the names it
    // was created with.
    if (auto* map = dynamic_cast<MapObject*>(old)) {
        scriptName = map->GetScriptName();
        name = map->GetName();
    }
    ObjectsLocal::RecordDeleted(undo, old);
    m_list.Remove(old);
    delete old;
    MapKindBase* made = CreateObject(spec, position, yaw, heightOffset, layer);
    if (!made)
        return nullptr;
    if (auto* map = dynamic_cast<MapObject*>(made)) {
        if (!scriptName.empty())
            map->SetScriptName(scriptName);
        if (!name.empty())
            map->SetName(name);
    }
    ObjectsLocal::RecordCreated(undo, made);
    return made;
}

uint32_t Objects::ReplaceAssets(const std::vector<KUID>& assets, const SpecReference& spec, const WorldBox* box,
                                UndoStateBuffer* undo)
{
    if (!MapKindSpec::Of(spec))
        return 0;
    uint32_t replaced = 0;
    // ReplaceObject deletes only the object at hand, so the rest of the snapshot stays valid. The
    // new objects are not in it and are not replaced a second time.
    for (MapKindBase* object : ObjectsLocal::MapObjectsOf(m_list)) {
        const KUID key = ObjectsLocal::ReplacementKey(object->GetAssetKUID());
        bool wanted = false;
        for (const KUID& asset : assets)
            wanted = wanted || ObjectsLocal::SameKUID(asset, key);
        // Objects that ReplaceObject turns down, for instance on a locked layer or outside the
        // box, are not counted.
        if (wanted && ReplaceObject(object->GetId(), spec, box, undo))
            ++replaced;
    }
    return replaced;
}

void Objects::InstallUndoKind()
{
    // Static because the handler is given its address, which must stay valid after this function
    // returns.
    static ObjectsLocal::MapObjectUndoKind kind;
    UndoItemKindHandler::Install(UndoItemRef::kMapObject, &kind);
}

MapKindBase* Objects::Pick(const Zel::Ray& ray, uint64_t mask, uint64_t value, bool respectLocks,
                           const char* nameFilter)
{
    return Pick(m_list, ray, mask, value, respectLocks, nameFilter);
}

// Finds the object under a ray. Ordinary objects compete by distance during the walk, while
// junction levers are gathered and judged afterwards. A lever in front of the nearest ordinary hit
// wins over it, even though the walk had already chosen a result.
MapKindBase* Objects::Pick(WorldList& list, const Zel::Ray& ray, uint64_t mask, uint64_t value, bool respectLocks,
                           const char* nameFilter)
{
    struct LeverHit
    {
        float distance;
        MapKindBase* object;
        float ratio;
    };
    float best = FLT_MAX;
    MapKindBase* result = nullptr;
    std::vector<LeverHit> levers;
    list.ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        MeshObject* mesh = object ? object->GetMeshObject() : nullptr;
        // Only objects whose meshes are shown are seen.
        if (!mesh || (mesh->GetStateFlags() & MeshObject::kCreated) == 0)
            return;
        const Zel::Vector3& at = mesh->GetWorldPosition();
        const float dx = at.x - ray.origin.x, dy = at.y - ray.origin.y, dz = at.z - ray.origin.z;
        // Measured from the ray's origin to the mesh position in squares, which saves a root for
        // each object.
        if (dx * dx + dy * dy + dz * dz > kPickRange * kPickRange)
            return;
        if ((respectLocks && object->IsLocked()) || object->IsHidden() ||
            object->GetPickClass() == MapKindBase::kPickClassNotPicked)
            return;
        if (const MeshObjectSpatialNode* node = object->GetSpatialNode()) {
            const uint8_t visibility = node->GetVisibilityClass();
            if (visibility != 1 && visibility != 4 && visibility != 5 && visibility != 6)
                return;
        }
        if ((object->GetFlags() & mask) != (value & mask) || !object->MatchesAssetFilter(nameFilter))
            return;
        if (!object->HasFlagBit(kBitJunction)) {
            if (object->IntersectPickRay(ray, best))
                result = object;
            return;
        }
        // A lever hit does not touch best, so a lever cannot hide an ordinary object during the
        // walk.
        float distance = FLT_MAX;
        if (!mesh->IntersectRay(ray, distance, nullptr, -1))
            return;
        const Zel::Vector3 hit{ray.origin.x + ray.direction.x * distance, ray.origin.y + ray.direction.y * distance,
                               ray.origin.z + ray.direction.z * distance};
        const float ex = hit.x - at.x, ey = hit.y - at.y, ez = hit.z - at.z;
        // Sets how far the hit lies from the lever's position against the hit's distance: 0.5 m
        // off at 10 m gives 0.05. A smaller ratio is a better aim. A distance of 0 gives 0 instead
        // of a division by zero.
        const float ratio = distance > 0.0f ? std::sqrt(ex * ex + ey * ey + ez * ez) / distance : 0.0f;
        const LeverHit entry{distance, object, ratio};
        // Keeps the levers sorted from near to far, which the trimming and the choice below depend
        // on. Equal distances stay in the order of the walk.
        levers.insert(std::upper_bound(levers.begin(), levers.end(), entry,
                                       [](const LeverHit& a, const LeverHit& b) { return a.distance < b.distance; }),
                      entry);
    });
    // Levers behind the nearest other hit are not seen.
    while (!levers.empty() && !(levers.back().distance < best))
        levers.pop_back();
    if (levers.empty())
        return result;
    // So large that distance normally adds nothing until a second lever has been chosen; from then
    // on the chosen lever's distance is the reference.
    float reference = 100000.0f;
    const LeverHit* choice = &levers.front();
    for (const LeverHit& entry : levers) {
        // Say levers have ratio 0.05 at 10 m, 0.03 at 12 m and 0.01 at 24 m. The second wins with
        // 0.03 and sets the reference to 12. The third then scores 0.01 + 12 * 0.1 / 12 = 0.11 and
        // loses.
        float score = entry.ratio;
        if (entry.distance > reference)
            score += (entry.distance - reference) * 0.1f / reference;
        if (&entry != choice && score < choice->ratio) {
            choice = &entry;
            reference = entry.distance;
        }
    }
    return choice->object;
}

MapKindBase* Objects::PickAtScreen(float u, float v, uint64_t mask, uint64_t value, bool respectLocks,
                                   const char* nameFilter)
{
    if (!m_world)
        return nullptr;
    const W2Ray through = m_world->ScreenPointToRay(u, v);
    // Zel::Ray takes the direction first and the origin second.
    const Zel::Ray ray(Zel::Vector3{through.direction.x, through.direction.y, through.direction.z},
                       Zel::Vector3{through.origin.x, through.origin.y, through.origin.z});
    return Pick(ray, mask, value, respectLocks, nameFilter);
}

void Objects::OnRenderOriginMoved()
{
    m_list.ForEach([](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            object->OnRenderOriginMoved();
    });
}
