#pragma once

#include "coordinates/SpatialCellIndex.h"
#include "coordinates/WorldBox.h"
#include "spec/SpecReference.h"
#include "items/WorldList.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CXStream;
class GSECTION;
class Ground;
class HolvarAssetAccessor;
class MapKindBase;
class UndoStateBuffer;
struct Trackpos;
class W2WorldState;
namespace Zel {
class Ray;
}
struct LayerOperation;

// The world's list of placed objects: every map object and stub of a world
// under a 32-bit id (even ids for the route's layers, odd for the session's),
// with the objects file of routes and sessions (the word 9, then the list),
// the merge of another world's objects, and the copy and paste of the objects
// in an area.
//
// The list keeps a spatial index of its objects' bounds, so the objects in
// a box are found without walking the list.
//
// World thread only; no lock (the list belongs to the world's thread).
class Objects
{
public:
    // The outer format of objects files and area copies.
    static constexpr uint32_t kFileFormat = 9;
    static constexpr uint8_t kListClass = 9;
    // Added to every item mask a save selects with.
    static constexpr uint32_t kCategoryMapObject = 1;

    explicit Objects(W2WorldState* world);
    // Every object is deleted.
    ~Objects();
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    WorldList& GetList() { return m_list; }
    W2WorldState* GetWorld() const { return m_world; }
    const SpatialCellIndex& GetSpatialIndex() const { return m_index; }

    // The ground the objects stand on: the one set, else the world's ground
    // part (null when neither). A ground set must outlive the list or be unset.
    void SetGround(Ground* ground) { m_ground = ground; }
    Ground* GetGround() const;
    // The ground whose sections the objects stand in (the world binds its
    // own): a section it deletes takes the objects of its cell with it
    // (DeleteInCell), whoever deletes it. Null unbinds; the destructor does.
    // The ground must outlive the list or be unbound first.
    void BindSections(Ground* ground);
    // Every object whose bounds meet the box places itself again (once, in
    // the order the index gives them), so objects stand on ground that was
    // shaped under them; nothing for an empty box. Objects elsewhere stay.
    void RefreshInBox(const WorldBox& box);
    // The same for the box round a brush's centre (nothing for no radius).
    void RefreshAround(const WorldCoordinate& centre, float radius);
    // An object of a world's list stands at its height offset above the
    // loaded ground under it; false, its height kept, when there is none
    // there (no world, no ground, no loaded section). A floating object
    // (floatHeight given) stands that high above the water there instead,
    // or above the ground where that is higher or there is no water; it is
    // afloat (answered in afloat when placed) when its height is positive or
    // the water there is above the ground.
    // The object stands on the ground it dug, not on its own dig hole.
    static bool StandOnGround(MapKindBase& object, const float* floatHeight = nullptr, bool* afloat = nullptr);
    // The ground an object stands on: its list's (GetGround) when the list is
    // a world's object list, else its world's ground part; null without either.
    static Ground* FindGroundOf(const MapKindBase& object);
    // Every full object that floats places itself again (after the water changed).
    void RefreshFloating();
    // After the world switched between editing and driving (its editor
    // module came or went): the mesh worlds of the objects' mesh objects take
    // the mode, and every object tells its meshes, so editor-only ones are
    // shown anew in the new mode (drawn and picked only while editing).
    void RefreshEditorOnly(bool editing);
    // Every full object whose mesh object shows a "datum" text writes it
    // again from the world-origin marker (emptied without one), after the
    // marker or the world's geographic origin changed.
    void RefreshOriginDependents();
    // A whole layer kind (1 route, 2 session) changed, its lock or its
    // layers: every object whose own or secondary layer is of the kind
    // works out its layer state again (UpdateLayerState).
    void RefreshLayerKind(int kind);
    // An object was placed: when it is the world-origin marker of a world's
    // list, that list's datum texts follow it.
    static void OnObjectPlaced(const MapKindBase& object);

    // OnCreated, then a new id of its layer's half; kWorldNoId when it cannot
    // be added (the object is then the caller's).
    uint32_t AddObject(MapKindBase* object);
    // A new object of the spec, placed, layered, named automatically when its
    // spec asks ("autoname": the asset's name and one past the largest number
    // in use) and added under id (kWorldNoId: a new id of its layer's half).
    // Null without a spec of a map-object kind, on a locked or hidden layer,
    // or when the spec makes no object or the id is taken.
    MapKindBase* CreateObject(const SpecReference& spec, const WorldCoordinate& position, float yaw, float heightOffset,
                              uint8_t layer, uint32_t id = kWorldNoId);
    // The object a ray (render space, from the camera) hits first among those
    // whose mesh objects have their meshes: passed over are objects farther
    // than kPickRange from the ray's origin, hidden ones, those of pick
    // class 3 (road cars), locked ones when
    // respectLocks, those whose flag word differs from value under mask and
    // those whose asset does not match the name filter (MatchesAssetFilter).
    // A lever (flag bit 17) hit nearer than the nearest other hit wins over
    // it; among such levers the one hit nearest its own position is chosen
    // (its distance from the hit over the hit's distance), far ones scoring
    // a little worse. Null when nothing is hit.
    // After the render origin moved (the mesh objects' world has its new
    // origin cell): every object places its meshes again, so they stand
    // where the object does in the new render space.
    void OnRenderOriginMoved();
    static constexpr float kPickRange = 2000.0f;
    static constexpr int kBitJunction = 17;
    MapKindBase* Pick(const Zel::Ray& ray, uint64_t mask, uint64_t value, bool respectLocks,
                      const char* nameFilter = nullptr);
    // The same over any list of placed objects (a world whose objects are
    // in a list of its own).
    static MapKindBase* Pick(WorldList& list, const Zel::Ray& ray, uint64_t mask, uint64_t value, bool respectLocks,
                             const char* nameFilter = nullptr);
    // Pick along the world's ray through the screen point (u to the right,
    // v downwards, each 0 to 1; W2WorldState::ScreenPointToRay). Null without
    // a world.
    MapKindBase* PickAtScreen(float u, float v, uint64_t mask, uint64_t value, bool respectLocks,
                              const char* nameFilter = nullptr);
    // A new object of the spec on the track (the spec must make a trackside
    // object), named automatically as CreateObject does, added under id and
    // layered. Null as CreateObject, or when the object is not trackside.
    MapKindBase* CreateTracksideObject(const SpecReference& spec, const Trackpos& at, uint8_t layer,
                                       uint32_t id = kWorldNoId);
    // The same on the track for the editor's track-mark tool and the session
    // loader: the object takes the layer before it joins the list (so its id
    // is of that layer's half) and is not named automatically.
    MapKindBase* CreateTrackMark(const SpecReference& spec, const Trackpos& at, uint8_t layer,
                                 uint32_t id = kWorldNoId);
    // A placed camera of the built-in camera asset (kCameraAsset; the camera
    // stands without it too) at position looking at target, in mode (0
    // static, otherwise tracking), on the layer and added under id (kWorldNoId:
    // a new id of the layer's half). Null when the id is taken.
    static constexpr KUID kCameraAsset{-1, 6130, 127};
    MapKindBase* AddCamera(const WorldCoordinate& position, const WorldCoordinate& target, int32_t mode, uint8_t layer,
                           uint32_t id = kWorldNoId);
    // Objects whose category mask holds every bit of mask; 0 deletes all.
    void DeleteByCategory(uint32_t mask);
    // The objects standing in a cell (their position normalised): those of a
    // ground section that goes. The number deleted.
    uint32_t DeleteInCell(int16_t cellX, int16_t cellY);
    uint32_t DeleteInCell(const GSECTION& section);
    // Every object takes its id through the operation; those that cannot go.
    void DeleteUnless(const LayerOperation& operation);

    void Save(CXStream& stream, uint32_t flags);
    // The file written whole (built in memory first); false, and nothing
    // written, when it cannot be opened, and false when a write comes short.
    bool SaveFile(HolvarAssetAccessor& accessor, const CXString& name, uint32_t flags);
    // Deletes the objects of the mask and those never saved (category 0:
    // road cars, which the traffic makes again), then reads the stream's objects.
    void Load(CXStream& stream, uint32_t mask);
    // The named file, or when missing the same name with the extension "obj";
    // false when neither opens.
    bool LoadFile(HolvarAssetAccessor& accessor, const CXString& name, uint32_t mask);
    // How many reads (Load) the list has had: the world's road traffic
    // starts afresh after each.
    uint64_t GetReadCount() const { return m_reads; }

    // The source's objects take their ids through the operation (those that
    // cannot are deleted) and are read into this list from an in-memory copy
    // of the source's list; the source keeps its objects.
    void Merge(Objects& source, const LayerOperation& operation);

    // The objects in the box (not trackside, marked ones only when asked),
    // each at its offset from the box's minimum corner; the bytes written,
    // 0 for an empty box or one under 1 m wide or deep.
    uint64_t CopyInBox(const WorldBox& box, CXStream& stream, bool markedOnly);
    // Clears the box of objects (not trackside, not scenery with track), then
    // places the copied objects in it, turned by rotation quarter turns; the
    // number of objects placed. With an undo step the cleared objects are
    // recorded as deleted and the placed ones as created.
    uint32_t PasteInBox(const WorldBox& box, CXStream& stream, int32_t rotation, uint8_t layer,
                        UndoStateBuffer* undo = nullptr);

    // Enumerations for scripts, in id order: the objects with the kind's flag
    // bits whose script class is or derives from the kind's class ("MapObject"
    // for camera targets, "Industry", "Junction", "TrackMark", "Trigger");
    // hidden objects only when asked for (visibility is evaluated first).
    enum class Kind : uint8_t
    {
        CameraTargets,
        Industries,
        Junctions,
        TrackMarks,
        Triggers
    };
    std::vector<MapKindBase*> Enumerate(Kind kind, bool includeHidden);
    // Objects with (flags & mask) == (value & mask) whose position the box holds.
    std::vector<MapKindBase*> CollectInBox(const WorldBox& box, uint64_t mask, uint64_t value);
    bool IsLayerUsed(uint8_t layer) const;
    // Whether every trackside object stands on track of a layer ordered no
    // later than its own: order gives each layer its place (negative: not
    // ordered, and then not compared). False at the first object on a layer
    // ordered before its stretch's, whose layer goes to stretchLayer when given.
    bool CheckTracksideLayerOrder(const int16_t (&order)[256], uint8_t* stretchLayer = nullptr) const;
    // Whether a trackside object on the layer stands on a stretch whose layer
    // lies in [low, high]; that stretch's layer goes to stretchLayer when given.
    bool FindTracksideAttachedInRange(uint8_t layer, uint8_t low, uint8_t high, uint8_t* stretchLayer = nullptr) const;

    // Deletes the layer's objects, each recorded as deleted in the undo step
    // when one is given; others depending on it fall back to their own layer.
    void DeleteLayer(uint8_t layer, UndoStateBuffer* undo = nullptr);

    // Every object's layer through the map (an entry with bit 15 leaves the
    // object alone; otherwise its low byte is the new layer, an id of the other
    // half coming through the operation when given), each changed object
    // recorded as modified in the undo step when one is given. The number moved.
    // A vehicle takes its train along: the train's later vehicles, already
    // moved, are recorded (and take an id of their new half) but not moved again.
    uint32_t RemapLayers(const uint16_t (&map)[256], LayerOperation* operation, UndoStateBuffer* undo = nullptr);

    // The object of the id made again from the spec at its place (position,
    // yaw, height offset, layer; not the roll) under a new id, keeping a full
    // object's names; the old one recorded as deleted and the new one as
    // created when an undo step is given. Null, the old object kept, without
    // a spec or an object, when the new spec's kind differs (plain scenery
    // only replaces plain scenery; trackside objects, vehicles and scenery
    // with track are not replaced here), on a locked layer, or outside the box.
    MapKindBase* ReplaceObject(uint32_t id, const SpecReference& spec, const WorldBox* box = nullptr,
                               UndoStateBuffer* undo = nullptr);
    // Replaces every object whose asset is one of assets: a KUID of version 0
    // stands for every version of a user's asset (ids from 0 to 2^25 - 1).
    // The number replaced.
    uint32_t ReplaceAssets(const std::vector<KUID>& assets, const SpecReference& spec, const WorldBox* box = nullptr,
                           UndoStateBuffer* undo = nullptr);

    // The undo kind of map objects (their single-item records in the world's
    // object list); installed once for every world.
    static void InstallUndoKind();
    // Deletes the objects whose planar distance (x, y relative to the render
    // origin's cell) from the point is below the radius, each recorded as
    // deleted in the undo step when one is given.
    void DeleteNear(int16_t originCellX, int16_t originCellY, float x, float y, float radius,
                    UndoStateBuffer* undo = nullptr);

    // The route editor's clean-up of missing assets: objects whose asset has
    // no spec go (those of the null KUID only when they carry a name), the
    // others take their spec's params again; trackside objects off the track
    // and non-trackside objects with the trackside bit go. The number deleted.
    uint32_t DeleteMissingAssets();

    // The id of the world-origin marker object (of kWorldOriginAsset), -1 when there is none.
    static constexpr KUID kWorldOriginAsset{44179, 60014, 0};
    int32_t GetWorldOriginId() const;

    // The object list of a world (null when it has none).
    static Objects* Find(const W2WorldState* world);

private:
    W2WorldState* m_world;
    Ground* m_ground = nullptr;
    Ground* m_sectionGround = nullptr;
    // Before the list: it outlives the list's last removal.
    SpatialCellIndex m_index;
    WorldList m_list;
    uint64_t m_reads = 0;
};
