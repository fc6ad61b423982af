#pragma once

#include "MapKindInteriorView.h"
#include "MapObjectMeshes.h"
#include "MeshObjectWorld.h"
#include "PFXObjectEffects.h"
#include "SoundScriptObject.h"
#include "context/GSGameObject.h"
#include "coordinates/WorldCoordinate.h"
#include "items/WorldListItem.h"
#include "math/ZelQuaternion.h"
#include "overlays/LabelOverlay.h"
#include "spec/SpecReference.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CXStream;
class HolvarScriptContext;
class MapKindWorld;
class TagContainer;
class ProductQueue;
namespace Zel {
class PString;
} // namespace Zel
namespace GSRuntime {
class GSClass;
class GSMessage;
} // namespace GSRuntime
class W2WorldState;
struct LayerOperation;
struct UndoItemRef;
class UndoItemRefList;
namespace Zel {
class Ray;
} // namespace Zel

// The spec side's flag word and dig-hole bytes, copied into every object of
// the spec at construction.
struct MapKindSpecParams
{
    static constexpr uint64_t kDefaultFlags = 0x44;
    uint64_t flags = kDefaultFlags;
    int8_t digHole[2] = {0, 0};
};

// What every kind placed in a world stands on until the world's map-object
// base takes its place: the part of a map object that the kinds use. It is a
// world-list item (id, list, category, class id) and a script game object
// (its message node and script instance), and holds the flag word copied
// from the spec, the spec reference, the placement (position, yaw, roll,
// height offset, orientation, render position), the two layer bytes with the
// visibility they give, the name, and the base record's stream form:
//
//   offset size meaning
//   0      1    record flag, 1 (present from list format 8)
//   1      2    cell x (i16), position normalised first
//   3      2    cell y (i16)
//   5      12   x, y, z (f32) inside the cell
//   17     4    yaw (f32, radians)
//   21     4    roll (f32, radians)
//   25     4    height offset (f32)
//   29     1    layer (u8; only with a non-zero flag)
//
// In a world that shows meshes, the object embeds a mesh object of its
// asset's mesh spec (the object its owner), placed at the object and turned
// by its heading, and that object's leaf in the world's spatial hierarchy
// (MapObjectMeshes): its meshes exist while the camera's reach shows the
// leaf, whatever the kind.
//
// World thread only; no lock.
class MapKindBase : public WorldListItem,
                    public GSRuntime::GSGameObject,
                    public MeshObjectOwner,
                    public SoundScriptOwner
{
public:
    static constexpr uint32_t kBaseRecordSize = 30;
    // The list format records are written in; loads outside a list read it too.
    static constexpr int32_t kCurrentListFormat = 9;
    // Visibility bits.
    static constexpr uint8_t kVisibilityEvaluated = 0x01;
    static constexpr uint8_t kVisibilityLocked = 0x02;
    static constexpr uint8_t kVisibilityHidden = 0x04;

    // Flag bits every kind shares.
    static constexpr int kBitTracksideKind = 0;
    static constexpr int kBitPositionEditable = 6;
    static constexpr int kBitReceivesClicks = 11;
    static constexpr int kBitTrigger = 14;
    static constexpr int kBitProfileData = 25;
    static constexpr int kBitParamsLoaded = 32;
    // The editor name label: bit 8 the spec's "planner-name-label", bit 9 a
    // kind's label of its own (junction levers); the kinds whose labels the
    // world's switches show (MapKindLabelOptions).
    static constexpr int kBitNameLabel = 8;
    static constexpr int kBitKindLabel = 9;
    static constexpr int kBitTrackMark = 16;
    static constexpr int kBitJunctionLever = 17;
    static constexpr int kBitVehicleKind = 18;
    static constexpr int kBitLabelledKind = 22;
    // Every mesh of the spec is drawn by the vegetation render plug-in
    // (kThinningPlugin): its objects thin out on the one route that asks it.
    static constexpr int kBitPluginDrawn = 39;
    static const KUID kThinningPlugin;
    static const KUID kThinnedRoute;

    // params: the spec's flag word (the defaults without a spec).
    MapKindBase(MapKindWorld* world, SpecReference spec, const MapKindSpecParams& params);
    ~MapKindBase() override;

    MapKindWorld* GetMapKindWorld() const { return m_world; }
    W2WorldState* GetWorld() const;
    const SpecReference& GetSpecReference() const { return m_spec; }
    KUID GetAssetKUID() const override;
    // In a list the object has its replication id: it joins the world's
    // replication (the kinds that have nodes) and leaves it with the list.
    void OnAddToList() override;
    void OnRemoveFromList() override;

    uint64_t GetFlags() const { return m_params.flags; }
    bool HasFlagBit(int bit) const { return (m_params.flags >> bit) & 1u; }
    void SetFlagBit(int bit, bool on);

    const WorldCoordinate& GetPosition() const { return m_position; }
    // Stores the position as it is (placement code of the kinds decides it).
    void StorePosition(const WorldCoordinate& position) { m_position = position; }
    float GetYaw() const { return m_yaw; }
    float GetRoll() const { return m_roll; }
    float GetHeightOffset() const { return m_heightOffset; }
    void StoreAngles(float yaw, float roll)
    {
        m_yaw = yaw;
        m_roll = roll;
    }
    void StoreHeightOffset(float offset) { m_heightOffset = offset; }
    const Zel::Quaternion& GetOrientation() const { return m_orientation; }
    const float* GetRenderPosition() const { return m_renderPosition; }
    // The attachment transform: position relative to the render origin and orientation.
    void StoreTransform(const float renderPosition[3], const Zel::Quaternion& orientation);
    // Placement from the object's own position and angles.
    void PlaceFromOwnPosition();
    // The object places itself again after its position, angles or the
    // ground under it changed (the kinds that stand on the ground take its
    // height again); the base has nothing to place.
    virtual void OnTransformChanged() {}

    uint8_t GetLayer() const { return m_layer; }
    uint8_t GetSecondaryLayer() const { return m_secondaryLayer; }
    // Layer ids of neither kind become 0; the secondary layer follows while equal.
    virtual void SetLayer(uint8_t layer, int flag);
    // A kind whose objects share their layers (a train's vehicles) passes it on.
    virtual void SetSecondaryLayer(uint8_t layer);
    // Hidden and locked from the world's layer table (flag ignored when
    // evaluated), then thinned: with a density d below 1 (GetDensity) an
    // object whose place in its cell gives a thinning value above d
    // (ThinningValue) is hidden too, except an unlocked one in a world
    // being edited. A hidden object's leaf stays out of the world's spatial
    // hierarchy (its meshes are never made) until it is shown again.
    virtual void UpdateLayerState();
    // 1 unless the spec's meshes are all the vegetation plug-in's (bit 39),
    // the user's "speedtree_detail" (group "render", default 2, read once
    // for the process) is below 4 and the world's route is kThinnedRoute
    // (any version); then DensityForDetail of that setting.
    float GetDensity() const;
    static int32_t GetPluginDetailSetting();
    bool IsHidden() const { return (m_visibility & kVisibilityHidden) != 0; }
    bool IsLocked() const { return (m_visibility & kVisibilityLocked) != 0; }
    uint8_t GetVisibility() const { return m_visibility; }

    // The name shown for the object (empty for none).
    const std::string& GetName() const { return m_name; }
    // Renames and then tells the kind (OnNameChanged). An object whose script
    // name is its shown name (both empty for a new one) takes the name as its
    // script name too, and the names table of its half of the world (route
    // or session, by its layer) keeps it under the name's key. Any other
    // object keeps its script name and the renames table of its half keeps
    // the new name under the script name's key. The record keeps only the
    // script name; the world's saved string tables carry the shown name, so
    // a route saved and loaded again still shows it and scripts find the
    // object by its script name.
    void SetName(const std::string& name);
    // The name scripts know the object by (empty for none). Its node joins a
    // router under it, and is renamed there while routed (a name another
    // node holds leaves it out).
    const std::string& GetScriptName() const { return m_scriptName; }
    void SetScriptName(const std::string& name);
    Zel::PString GetNodeName() override;
    virtual void OnNameChanged() {}
    // The kind writes the named object's record (SaveNamedRecord): the
    // savers' string tables carry its shown name.
    virtual bool KeepsName() const { return false; }
    // The name an object without one of its own shows.
    virtual std::string GetDefaultName() const { return std::string(); }

    // The object's product queues in its spec's order, and the index of the
    // one of that name (-1 for none); the kinds with goods have them.
    virtual size_t CountQueues() const { return 0; }
    virtual ProductQueue* GetQueue(size_t /*index*/) const { return nullptr; }
    virtual int32_t FindQueue(const std::string& /*name*/) const { return -1; }
    // Every kind's effects, while its meshes exist in a world with a
    // particle manager: an emitter of each of the spec's effects
    // (MapKindSpec::GetEmitterSpecIds), at the mesh object's point of the
    // name the effect gives (its own point without one); they go with the
    // meshes. Once it has emitters its script node, when routed, subscribes
    // to "pfx" (a message of a named major reaches only subscribers), whose
    // text switches them by number (SwitchEmitters). And, in a world with a
    // sound manager, a player of the spec's sound script when it has
    // entries: the events playing when the meshes went are triggered again
    // when they are made. A kind that hears of its meshes too calls these.
    void OnMeshesCreated(MeshObject& object) override;
    void OnMeshesDestroyed(MeshObject& object) override;
    const PFXObjectEmitters& GetEmitters() const { return m_emitters; }
    const SoundScriptObject* GetSoundScript() const { return m_sounds.get(); }
    const std::vector<Zel::PString>& GetPendingSoundEvents() const { return m_pendingSoundEvents; }
    // The script's calls: an event of the sound script played, or stopped
    // ("/" and the name); without a player a stop forgets a pending event.
    virtual void PlaySoundScriptEvent(const Zel::PString& name);
    virtual void StopSoundScriptEvent(const Zel::PString& name);
    // SoundScriptOwner: the points of the mesh object whose meshes exist
    // (none while none do); its own point is none either while its exterior
    // is hidden (IsExteriorPointHidden: seen from its interior's cab).
    W2AttachmentPoint* GetAttachmentPoint() override;
    W2AttachmentPoint* FindAttachmentPoint(const char* name) override;
    // The switches of a "pfx" message text: "+N" turns emitter N on, "-N" off
    // (ParseEmitterSwitches); the number of switches made.
    size_t SwitchEmitters(const char* text);
    // A "pfx" message switches its emitters (handled, while it has any);
    // others go to the script's handlers.
    bool HandleMessage(GSRuntime::GSMessage* message) override;
    // The sound script plays again the entries whose repeat delay has
    // passed, and keeps its mesh object's updater while it exists.
    bool UpdateOwnerTime(MeshObject& object, float step) override;
    // Its embedded (or lent) meshes' animation events of kind 0 play that
    // event of its sound script; other kinds reach its script as
    // "Animation-Event" (minor the event's name), from and to itself.
    void OnOwnerAnimationEvent(MeshObject& object, uint32_t kind, const Zel::PString& name) override;
    // Its shown name, else its script name, else its kind's default name.
    std::string GetDisplayName() const
    {
        return !m_name.empty() ? m_name : !m_scriptName.empty() ? m_scriptName : GetDefaultName();
    }
    // The editor's object search: a null text matches every object, an empty
    // one none; otherwise the asset's name must hold for the filter's
    // '|'-separated alternatives (KOBMatchListFilter).
    bool MatchesAssetFilter(const char* text) const;

    // The editor name label. An object with a spec and bit 9 or 8 takes
    // part (its world steps it while it is in a list). It is wanted while
    // its leaf is in view (always in a world without meshes) and the
    // pointer asked about it less than a quarter second ago
    // (RequestNameLabel), or its kind's switch of the world is on: bit 14 or
    // 16 triggers, 17 or 22 junctions, 18 vehicles. Wanted, its opacity
    // rises by 3 a second (to 1) and it draws in the world's label overlay
    // under its id; unwanted, it fades by as much and leaves the overlay
    // once below 0; out of view it leaves at once. StepNameLabel answers
    // true when the opacity or the shown state changed.
    // The driver's right-click menu of a placed object: item ids in order
    // ("-" a separator) with their "$" text keys. The base offers
    // "view-details" ("$drvr_vehicle_menu_view") with bit 25 and "get-out"
    // ("$drvr_vehicle_menu_get_out") with a driver inside (the caller
    // knows who sits where). HasContextMenu: bit 25 or a driver inside,
    // then true for a vehicle (bit 18); else false without a spec, without
    // its script class or with a built-in script; else whether there is an
    // item. The hover of an object with a menu shows
    // "$mapobject_contextual_menu_hint".
    struct ContextMenuItem
    {
        std::string id;
        std::string text;
    };
    static constexpr int kBitContextMenu = 25;
    static constexpr const char* kContextMenuHint = "$mapobject_contextual_menu_hint";
    virtual std::vector<ContextMenuItem> GetContextMenuItems(bool driverInside) const;
    virtual bool HasContextMenu(bool driverInside) const;
    // A chosen item: "view-details" posts "MapObject", "View-Details" from
    // the object to itself; "get-out" is the driver's to leave (the caller);
    // false for an id the object does not act on.
    virtual bool OnContextMenuItem(const std::string& id);

    bool TakesPartInNameLabels() const;
    void RequestNameLabel();
    bool StepNameLabel(float step);
    bool IsNameLabelShown() const { return m_labelShown; }
    float GetNameLabelOpacity() const { return m_labelAlpha; }
    // Draws the label while shown, for bit 8 and a non-empty display name:
    // with p = 1 / its depth ahead, nothing unless p > 0.003; size g = a
    // third from p 0.005 to 0.01, (p - 0.01) x 10 + 1/3 above (at most 1),
    // p / 0.005 / 3 below; at its position raised by 3 m (a vehicle's, bit
    // 18, by 6 m), white, its opacity
    // times 1 above p 0.005, else (p - 0.003) / 0.002. A trigger that is no
    // junction lever (bit 14 without 17) adds, when p > 0.01, its radius as
    // "(%.2fm)" at size min(0.5, (p - 0.01) x 30) 0.6 of a line below. False
    // when nothing was drawn.
    bool DrawNameLabel(const LabelOverlay& overlay, LabelCanvas& canvas) const;
    // A second label of the same text and rules (a vehicle's driver label):
    // true with its point's shift along the world's y axis; none by default.
    virtual bool GetSecondNameLabelShift(float& /*alongY*/) const { return false; }
    // Kinds that draw a label of their own (a turntable's) take no part.
    virtual bool DrawsOwnLabel() const { return false; }
    // The trigger radius the label's second line shows; false for none.
    virtual bool GetLabelTriggerRadius(float& /*radius*/) const { return false; }

    // Each frame while it answers true (after RequestTimeUpdates).
    virtual bool OnTimeUpdate(float step);
    void RequestTimeUpdates();

    // Right after construction and when the kind's meshes change.
    virtual void OnCreated() {}
    // The object's interior camera target, made on first use by the installed
    // maker and deleted with the object (null without one).
    MapKindInteriorView* GetInteriorCameraTarget();
    // The object's exterior point is not shown: its interior camera target
    // holds an interior an interior camera uses, and that interior does not
    // show the outside from its cab.
    bool IsExteriorPointHidden() const;
    // The user clicked the object in the view (ray: the picked pixel's, in
    // render space, its direction a unit vector): true when the kind acted
    // on it (a lever thrown, a turntable sent on). Most kinds take no click.
    virtual bool OnUserClick(const Zel::Ray& /*ray*/) { return false; }
    // The script node is attached to a router: the object's messages can go out.
    bool HasRouter() const { return router != nullptr; }
    int32_t GetScriptNode() const { return int32_t(nodeId); }

    // The script of a kind that runs its own (the kinds on the track, the
    // scenery with track and vehicles; map objects start theirs themselves):
    // once the object is in a list of a world with a script context
    // (FindScriptContext; the world is GetKindScriptWorld's), or a kind that
    // joins without a list has joined, its start is queued in that
    // context's delayed initialisation. At stage 3, or at StartKindScript, an
    // instance of its asset's script class (an asset without a script of its
    // own has its kind's) is made when the kind accepts the class
    // (AcceptsKindScriptClass), joins the router under the script name and
    // runs its Init with the asset; so a script finds a placed signal or
    // lever by its name. A refused class, a refused node or a failed Init
    // logs one line and the object stays placed without a script. Out of its
    // list the object leaves the router and the queue; back in one, a
    // running script is routed again.
    virtual bool RunsKindScript() const { return false; }
    virtual bool AcceptsKindScriptClass(const GSRuntime::GSClass* /*cls*/) const { return false; }
    // The world whose script context the kind's script runs in: its list's
    // owner (none out of a list). A kind kept in a list of no world's (a
    // vehicle in its trains' list) names its world itself.
    virtual W2WorldState* GetKindScriptWorld() const;
    // True when the script runs (or already did); false in a world without
    // scripts, out of a list, or when it cannot start (logged).
    bool StartKindScript();
    bool IsKindScriptQueued() const;
    // Calls a method of the object's running script by its signature, in
    // the object's script context: one answering a Soup (a copy in result,
    // null when the script answered null) and one taking a string. False
    // without a routed script, when its class declares no such method or
    // when the call failed. The object's script thread only.
    bool CallKindScriptSoup(const char* signature, TagContainer& result);
    bool CallKindScriptWithText(const char* signature, const std::string& text);
    // The object's script class is its kind's standard one (its asset names
    // none of its own); false without a spec or class.
    bool RunsStandardScriptClass() const;
    // The world's script context of a world state (null: none); the program
    // installs it with the worlds' script parts.
    using ScriptContextFinder = HolvarScriptContext* (*)(const W2WorldState& world);
    static ScriptContextFinder InstallScriptContextFinder(ScriptContextFinder finder);
    static HolvarScriptContext* FindScriptContext(const W2WorldState& world);
    // An object's script Init with its asset ("MapObject::Init(Asset)", else
    // "HolvarGameObject::Init(Asset)"); true for a class without one.
    static bool CallScriptInit(GSRuntime::GSGameObject& object, GSRuntime::GSClass* cls, HolvarScriptContext& context,
                               const SpecReference& spec);

    // The object's own id through the remapping; false when it cannot take it.
    virtual bool RemapIds(const LayerOperation& operation);
    // What an edit of the object records: the object itself (self) by
    // default; a kind that carries items of its own (its track) puts them
    // first, as context.
    virtual void CollectUndoItems(const UndoItemRef& self, UndoItemRefList& out) const;

    // 9 for a route layer, 17 for a session layer, else 1; with 4 when the
    // spec has per-session profile data (bit 25).
    uint32_t GetCategoryMask() const override;
    // The session profile record (MapKindProfile.h) of an object whose spec
    // has profile data: its script's property soup and its product queues'
    // records (saved queues of another count are read past into a scratch
    // queue of the world's kind and dropped). A kind with a record of its
    // own (an industry's) replaces both.
    void LoadProfileData(CXStream& stream) override;
    void SaveProfileData(CXStream& stream) override;
    // The base record.
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    // The list format of the load running on this thread (the current one outside a list).
    static int32_t LoadListFormat();

    // The head of a named object's record, before its base record:
    //
    //   u32 version (4 when written), u32 0, u8 has properties,
    //   the property soup in binary form (only with that byte 1).
    //
    // Versions 0 (no word, byte or soup), 1 (no word), 2 and 4 (all) and 3
    // (the word only) read; LoadRecordHead reads the rest of the head of the
    // version given (already read) into soup (null when there is none) and
    // answers false, reading nothing, for any other version. The name follows
    // the base record as a string (CXStream::WriteString).
    static constexpr uint32_t kRecordHeadVersion = 4;
    static bool LoadRecordHead(CXStream& stream, uint32_t version, TagContainer& soup);
    static void SaveRecordHead(CXStream& stream, const TagContainer& soup);

    const MapKindSpecParams& GetSpecParams() const { return m_params; }

    // Embeds the mesh object of spec (the asset's mesh spec; the object's own
    // spec without one) in the world and registers its leaf in spatial, which
    // must outlive the object or RemoveMeshObject. False, with nothing made,
    // for a spec without a mesh table or when one is embedded already. Once
    // the kind has its meshes (OnMeshObjectEmbedded), each of the object's
    // product queues is linked to them (the world's LinkProductQueue: its
    // loads show on them), whatever the kind.
    bool EmbedMeshObject(const SpecReference& spec, MeshObjectWorld& world, SpatialManager& spatial);
    bool EmbedMeshObject(MeshObjectWorld& world, SpatialManager& spatial)
    {
        return EmbedMeshObject(m_spec, world, spatial);
    }
    // After the world's editing mode changed: an editor-only object (a
    // planner-only asset, spec bit 10) hides its leaf, which the next show
    // pass shows again in the new mode (its meshes made only while editing),
    // and the mesh object makes or drops its editor-only attached objects.
    // Kinds that run only while driven override it to ask for updates again.
    virtual void OnEditorModeChanged();
    // The object's product queues (CountQueues) then the kind let go of what
    // hangs from the meshes first (the world's UnlinkProductQueue,
    // OnMeshObjectRemoving). A kind with queues calls it in its own
    // destructor, while they still stand.
    void RemoveMeshObject();
    MeshObject* GetMeshObject() const { return m_meshes.GetMeshObject(); }
    // A pick's ray (render space) meets the object nearer than distance,
    // which it then holds: its embedded meshes' test; kinds add what else
    // is seen of them (a signal's lit lamps).
    virtual bool IntersectPickRay(const Zel::Ray& ray, float& distance);
    // A mesh object made elsewhere for the object (a vehicle's body), which
    // its scripts drive while none is embedded; null takes it back, as does
    // its going.
    void LendMeshObject(MeshObject* shown) { m_meshes.Lend(shown); }
    // The mesh object the object's scripts drive: the embedded one, else the lent one.
    MeshObject* GetScriptMeshObject() const { return m_meshes.GetScriptTarget(); }
    // A script's change to the object's meshes, made now on the script mesh
    // object, else kept until one is embedded or lent.
    void ChangeMeshes(MapObjectMeshes::MeshChange change) { m_meshes.Change(std::move(change)); }
    size_t GetDeferredMeshChanges() const { return m_meshes.GetDeferredCount(); }
    MeshObjectSpatialNode* GetSpatialNode() const { return m_meshes.GetSpatialNode(); }
    // The embedded object follows the object's mesh position and heading.
    void OnPlacementChanged() { m_meshes.Place(GetMeshPosition(), GetMeshHeading()); }
    // The render origin moved: the meshes go where the object stands in the
    // new render space; its leaf stays where it is.
    void OnRenderOriginMoved() { m_meshes.PlaceInRenderSpace(GetMeshPosition(), GetMeshHeading()); }
    // The heading (radians about the vertical) the object's meshes are turned
    // by: its yaw; objects on the track turn along it too.
    virtual float GetMeshHeading() const { return m_yaw; }
    // Where its meshes stand: the object's position (a kind may set them off it).
    virtual WorldCoordinate GetMeshPosition() const { return m_position; }
    // The world's ray picking of objects passes over pick class 3.
    static constexpr uint8_t kPickClassNotPicked = 3;
    uint8_t GetPickClass() const { return m_pickClass; }
    void SetPickClass(uint8_t pickClass) { m_pickClass = pickClass; }
    WorldCoordinate GetOwnerPlacement() override { return m_position; }
    // Its leaf came into view and leaves it (the world's spatial hierarchy):
    // out of view its name label goes at once.
    void OnEnterView(MeshObject& object) override;
    void OnLeaveView(MeshObject& object) override;
    // In view: its leaf between those two calls; always without a leaf.
    bool IsInView() const { return !GetSpatialNode() || m_inView; }

protected:
    // The name a record kept: the script name, and the name shown, which
    // the world's name tables give under its key (session renames, session
    // names, route renames, route names, in that order), else the name itself.
    void TakeRecordName(const std::string& name);
    // The named object's record: the head (LoadRecordHead, with soup), the
    // base record, the script name (taken with TakeRecordName). Records
    // written before a kind kept a name start at the base record: from list
    // format 8 on, a record whose first byte is kNamelessRecordFlag (the
    // base record's flag; a head's version byte there is 4, though a
    // version-1 head would be misread) is read that way, without a name.
    // False, with nothing more read, for a head of an unknown version.
    static constexpr uint8_t kNamelessRecordFlag = 1;
    bool LoadNamedRecord(CXStream& stream, TagContainer& soup);
    // The named record after its head (a kind that reads the head itself).
    void LoadAfterRecordHead(CXStream& stream);
    void SaveNamedRecord(CXStream& stream, const TagContainer& soup);
    // The base record after its flag byte (the flag already read).
    void LoadAfterRecordFlag(CXStream& stream, uint8_t flag);
    // Right after the mesh object is embedded: a kind that shows a mesh of
    // its own choosing picks it.
    virtual void OnMeshObjectEmbedded() {}
    // Right before the embedded mesh object goes (RemoveMeshObject), and
    // right after: the object then stands as in a world without meshes.
    virtual void OnMeshObjectRemoving() {}
    virtual void OnMeshObjectRemoved() {}
    void MarkHidden()
    {
        m_visibility |= kVisibilityHidden;
        UpdateSpatialRegistration();
    }
    // A kind whose layer state another object decides (a vehicle: its train's)
    // marks it evaluated with those flags.
    void SetLayerState(bool hidden, bool locked)
    {
        m_visibility = uint8_t(kVisibilityEvaluated | (hidden ? kVisibilityHidden : 0) | (locked ? kVisibilityLocked : 0));
        UpdateSpatialRegistration();
    }
    // The embedded leaf is in the world's spatial hierarchy exactly while
    // the object is not hidden (evaluated first when it is not yet).
    void UpdateSpatialRegistration();
    // A script message from the object to itself, no delay; nothing
    // without a router.
    void PostToSelf(const char* major, const char* minor);
    // The kind's script start joins and leaves with the list (OnAddToList and
    // OnRemoveFromList call them; a kind that does not call those calls these).
    void JoinKindScript();
    void LeaveKindScript();
    // Right after the kind's script started: its node has a router now.
    virtual void OnKindScriptStarted() {}
    // The whole flag word and dig-hole bytes (stubs take them from a record or a spec).
    MapKindSpecParams& MutableParams() { return m_params; }
    // The property soup the profile record carries: read from the running
    // script before a save, handed to it after a load and as the kind's
    // script starts. A kind that keeps the soup itself replaces the three.
    virtual TagContainer& ProfileProperties() { return m_profileProperties; }
    virtual void ReadProfilePropertiesFromScript();
    virtual void HandProfilePropertiesToScript();
    // The node, routed now, takes "pfx" messages while the object has
    // emitters; a node leaving its router loses its subscriptions.
    void SubscribeEmitterMessages();
    void ForgetEmitterSubscription() { m_pfxSubscribed = false; }

private:
    // The label in the world's label overlay.
    class NameLabelNode final : public LabelProvider
    {
    public:
        explicit NameLabelNode(MapKindBase& owner) : m_owner(owner) {}
        void DrawLabels(LabelCanvas& canvas, const W2Vec3& cameraPosition) override;

    private:
        MapKindBase& m_owner;
    };
    void ShowNameLabel(bool shown);
    class KindScriptStart;

    MapKindWorld* m_world;
    SpecReference m_spec;
    MapKindSpecParams m_params;
    WorldCoordinate m_position;
    float m_yaw = 0.0f;
    float m_roll = 0.0f;
    float m_heightOffset = 0.0f;
    Zel::Quaternion m_orientation;
    float m_renderPosition[3] = {0.0f, 0.0f, 0.0f};
    uint8_t m_layer = 0;
    uint8_t m_secondaryLayer = 0;
    uint8_t m_visibility = 0;
    uint8_t m_pickClass = 0;
    std::string m_name;
    std::string m_scriptName;
    NameLabelNode m_labelNode{*this};
    LabelOverlay* m_labels = nullptr;
    int32_t m_labelKey = 0;
    bool m_labelShown = false;
    bool m_inView = false;
    float m_labelAlpha = 0.0f;
    double m_labelTime = -1.0;
    std::unique_ptr<MapKindInteriorView> m_interiorView;
    bool m_interiorViewAsked = false;
    std::unique_ptr<KindScriptStart> m_scriptStart;
    PFXObjectEmitters m_emitters;
    bool m_pfxSubscribed = false;
    std::unique_ptr<SoundScriptObject> m_sounds;
    MeshObject* m_meshesShown = nullptr;
    std::vector<Zel::PString> m_pendingSoundEvents;
    TagContainer m_profileProperties;
    // Last member: the leaf leaves the hierarchy before the rest goes.
    MapObjectMeshes m_meshes{*this};
};

// The kind of a layer id: 1 route (0..63), 2 session (128..191), 0 neither.
int MapKindLayerKind(uint8_t layer);

// The emitter switches a "pfx" message text asks for, in text order: each
// '+' (on) or '-' (off), spaces after it skipped, then a decimal number of at
// least one digit (read unsigned and saturated, so no text makes a negative
// or wrapped index); a number not below emitterCount is ignored, and a sign
// without a digit resumes the scan at the character that followed.
std::vector<std::pair<uint32_t, bool>> ParseEmitterSwitches(const char* text, uint32_t emitterCount);

// The thinning value of a position inside its cell: fmodf(|y 254.15 + x 17.5|,
// 0.5) + fmodf(|x 0.3 + y 0.7|, 0.5), in single precision. With a density
// below 1 an object is thinned out (hidden) when the value exceeds it.
float ThinningValue(float x, float y);
bool IsThinnedOut(float x, float y, float density);
// The density of objects the vegetation plug-in draws, by the
// "speedtree_detail" setting: 1 0.25, 2 0.4, 3 0.6, anything else 1.
float DensityForDetail(int32_t detail);
