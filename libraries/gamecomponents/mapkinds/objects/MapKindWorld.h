#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"
#include "state/WorldUpdateLists.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GSRouter;
namespace GSRuntime {
class GSGameObject;
class GSObjectReference;
} // namespace GSRuntime
class JunctionBase;
class JunctionOverlayManager;
class LabelOverlay;
class LayerTable;
class TagContainer;
class MapKindBase;
class MeshObject;
class MOTrackside;
class ProductQueue;
class TrackCircuitBlockManager;
class TriggerRouter;
class W2WorldState;
class WorldCel;

// A train as the objects beside the track see it: the message node of its
// script object, whether it stands still, and who it is to the navigation
// points.
// A replication node's id: the key of the world list that holds the
// object, the object's id and a sub-id for the object's parts (0 itself).
struct MapKindReplicationId
{
    uint8_t listKey = 0;
    int32_t objectId = 0;
    uint8_t sub = 0;
    bool IsNull() const { return listKey == 0 && objectId == 0 && sub == 0; }
    bool operator==(const MapKindReplicationId& o) const
    {
        return listKey == o.listKey && objectId == o.objectId && sub == o.sub;
    }
};

// The switches the editor's name labels of placed objects read: triggers
// and track marks (the object list's option), junction levers (the world's
// first) and vehicles (its second). All off: only an object the pointer
// asked about shows its name.
struct MapKindLabelOptions
{
    bool triggers = false;
    bool junctions = false;
    bool vehicles = false;
};

struct TracksideTrain
{
    int32_t scriptNode = 0;
    bool stopped = false;
    const void* identity = nullptr;
};

// What the map-object kinds ask of the world they stand in, gathered in one
// place until the world's own parts (the map-object list, its layer table,
// navigation points) answer them: the track cell and its circuits, the
// layers, whether the world is being edited, the hold counters of placement
// and re-attachment, the render origin, the time updaters, the shown
// triggers and the trigger update list, and the trigger router of a script
// router. A world has one; tests make their own.
//
// World thread only; no lock.
class MapKindWorld
{
public:
    MapKindWorld(W2WorldState* world, WorldCel* cel, TrackCircuitBlockManager* circuits);
    virtual ~MapKindWorld();
    MapKindWorld(const MapKindWorld&) = delete;
    MapKindWorld& operator=(const MapKindWorld&) = delete;

    // The kinds' part of a world state (made with it), or null.
    static MapKindWorld* Find(const W2WorldState* world);

    W2WorldState* GetWorldState() const { return m_world; }
    WorldCel* GetWorldCel() const { return m_cel; }
    TrackCircuitBlockManager* GetTrackCircuits() const { return m_circuits; }

    // Null: every layer is shown and unlocked.
    const LayerTable* GetLayers() const { return m_layers; }
    void SetLayers(const LayerTable* layers) { m_layers = layers; }
    bool IsEditing() const { return m_editing; }
    // A change evaluates the layers of the objects that may thin out again
    // (an unlocked one is never thinned while the world is edited).
    void SetEditing(bool editing);
    // Objects drawn by the vegetation plug-in (bit 39) join as their layers
    // are evaluated and leave when they go.
    void JoinThinning(MapKindBase* object);
    void LeaveThinning(MapKindBase* object);
    size_t CountThinning() const { return m_thinning.size(); }

    // While non-zero, placement keeps the loaded world position (loads raise it).
    int32_t placementHold = 0;
    // While non-zero, re-attachment does not sanitise (the track raises it
    // while it splits a stretch).
    int32_t sanitiseHold = 0;
    WorldCoordinate::CellPair renderOrigin{0, 0};

    // The render-relative position: (cell - origin cell) * 720 + offset, z as it is.
    void ToRender(const WorldCoordinate& position, float out[3]) const;

    // Objects that asked for time updates get OnTimeUpdate each frame until
    // they answer false.
    void RequestTimeUpdates(MapKindBase* object);
    void CancelTimeUpdates(MapKindBase* object);
    bool HasTimeUpdates(const MapKindBase* object) const
    {
        return m_timeUpdates.count(const_cast<MapKindBase*>(object)) != 0;
    }
    void RunTimeUpdates(float step);

    // The objects whose specs give them an editor name label join while in
    // a list (MapKindBase::WantsNameLabelStep). Each step fades every such
    // label in or out (MapKindBase::StepNameLabel); true when a
    // label's opacity changed, so a view drawn only on change draws again.
    void JoinNameLabels(MapKindBase* object);
    void LeaveNameLabels(MapKindBase* object);
    bool UpdateNameLabels(float step);
    size_t CountNameLabels() const { return m_nameLabels.size(); }
    const MapKindLabelOptions& GetLabelOptions() const { return m_labelOptions; }
    void SetLabelOptions(const MapKindLabelOptions& options) { m_labelOptions = options; }

    // The world's trigger list (its own when there is no world state).
    WorldUpdateList& Triggers();
    void UpdateTriggers(float step);

    // The router that triggers of objects on this script router post through.
    virtual TriggerRouter* GetTriggerRouter(GSRouter* router);
    // A train within a trackside object's trigger radius (the navigation points).
    virtual void OnTrainAtObject(const TracksideTrain& train, MOTrackside& object);

    // The world's signal list (its own when there is no world state).
    WorldUpdateList& Signals();
    // The world's turntables, stepped every world update.
    WorldUpdateList& Turntables();
    void UpdateTurntables(float step);
    // Every signal once, with the world's time slice.
    uint32_t UpdateSignals(float step);

    // Replication: whether this machine decides the state of the world's
    // objects (true outside a multiplayer game), and the nodes that join,
    // leave or have news for the replication manager.
    virtual bool HasAuthority() const { return true; }
    // A multiplayer game is running (the replication manager is connected).
    virtual bool IsMultiplayer() const { return false; }
    virtual void AddReplicationNode(MapKindBase& /*object*/) {}
    virtual void RemoveReplicationNode(MapKindBase& /*object*/) {}
    virtual void MarkReplicationDirty(MapKindBase& /*object*/) {}
    // A client's request to the host (a junction lever's "Junction"/"Set").
    virtual void SendToServer(MapKindBase& /*object*/, const char* /*major*/, const char* /*minor*/, int32_t /*value*/)
    {
    }
    // Whether a peer has joined the game as a client.
    virtual bool IsJoinedClient(uint32_t /*peer*/) const { return false; }
    // The replication manager's latency estimate in seconds: how long a
    // client's request may wait for the host's answer before its arrow stops
    // showing it (0 outside a multiplayer game).
    virtual double GetReplicationLatency() const { return 0.0; }

    // The icons drawn over the world (junction levers' and turntables'
    // arrows): the world state's, null without one.
    virtual JunctionOverlayManager* GetJunctionOverlays() const;
    // The world state's texts over the world (name labels), null without one.
    virtual LabelOverlay* GetLabelOverlay() const;
    // The size of the world's interface icons and click targets (1 unless a
    // driver interface scales them).
    virtual float GetInterfaceScale() const { return 1.0f; }
    // The driver's camera looks from the object's interior camera target;
    // false when the world has no driver interface to turn.
    virtual bool FocusDriverCamera(MapKindBase& /*target*/) { return false; }
    // The object's meshes and their attachment points, from the mesh object
    // the object embeds (MapKindBase::EmbedMeshObject): its meshes are ready
    // once every mesh it shows has loaded. Without an embedded mesh object
    // no meshes are ready and no point is found.
    virtual bool AreMeshesReady(const MapKindBase& object) const;
    // The point's position in the object's own frame (where the meshes it
    // lies on stand now: a turned deck's points turn with it).
    virtual bool FindAttachmentPoint(const MapKindBase& object, const std::string& name, float local[3]) const;
    // The point's own axis (its orientation applied to (0, 1, 0)) in the
    // object's frame: the way track leaves the point.
    virtual bool FindAttachmentPointAxis(const MapKindBase& object, const std::string& name, float axis[3]) const;
    // The mesh an attachment point lies on (a turntable's deck), -1 for the
    // object's own points: those of its first mesh, which stands where the
    // object stands, and those not found.
    virtual int32_t GetAttachmentPointMesh(const MapKindBase& object, const std::string& name) const;
    // The ground's height under a position (the position's own height without ground).
    virtual float GetTerrainHeight(const WorldCoordinate& position) const { return position.z; }

    // Stretches that scenery objects laid belong to them: a claim fails for a
    // stretch another owner holds (claiming one's own again succeeds).
    bool ClaimStretch(uint32_t id, const void* owner);
    void ReleaseStretch(uint32_t id, const void* owner);
    const void* GetStretchOwner(uint32_t id) const;
    // A renumbered stretch keeps its owner under its new id; the old id's
    // record goes only if it is still the owner's.
    void MoveStretchOwner(uint32_t from, uint32_t to, const void* owner);

    // A script object the kinds make on their own (a scenery object's
    // junction) joins the world's message router.
    virtual void AttachScriptNode(GSRuntime::GSGameObject& /*object*/) {}
    // A scene camera of the world's camera manager at a placed camera (a
    // handle, 0 when none is made), and its end.
    virtual int32_t CreateSceneCamera(MapKindBase& /*camera*/, bool /*tracking*/, const Zel::Quaternion& /*orientation*/)
    {
        return 0;
    }
    virtual void DeleteSceneCamera(int32_t /*camera*/) {}
    // A sound event of the object's sound script ("toggle").
    virtual void PlaySoundEvent(MapKindBase& /*object*/, const char* /*event*/) {}
    // An object's product queues, one per record of its spec's "queues"
    // container (each a child container named by its tag), in that order:
    // made by the world (plain queues sized by their records by default; a
    // world with scripts makes the scripts' queues from the whole records),
    // and, once the
    // owner is in a list, attached to the world's replication under the
    // owner's list id and a sub of its own, detached before it goes.
    virtual std::vector<std::unique_ptr<ProductQueue>> CreateProductQueues(const TagContainer& queues);
    static std::vector<std::unique_ptr<ProductQueue>> CreatePlainProductQueues(const TagContainer& queues);
    // An owner's queues from its "queues" records: the world's, when it makes
    // one for each of the expected definitions, else plain ones (also
    // without a world).
    static std::vector<std::unique_ptr<ProductQueue>> MakeOwnerQueues(MapKindWorld* world, const TagContainer& queues,
                                                                       size_t expected);
    virtual void AttachProductQueue(MapKindBase& /*owner*/, ProductQueue& /*queue*/, uint8_t /*sub*/) {}
    // The script object of the driver character seated in the object; null
    // when none sits there or the world's scripts keep no object for it.
    virtual GSRuntime::GSObjectReference* GetDriverScriptObject(MapKindBase& /*object*/) { return nullptr; }
    virtual void DetachProductQueue(ProductQueue& /*queue*/) {}
    // An owner's meshes are embedded (its queue's visuals may show on them)
    // and about to go (its queue's visuals go first); a world that shows
    // no queue visuals does nothing.
    virtual void LinkProductQueue(MapKindBase& /*owner*/, ProductQueue& /*queue*/) {}
    virtual void UnlinkProductQueue(ProductQueue& /*queue*/) {}
    // Every queue shown on these meshes is unlinked: they are going, and
    // the owner that was lent them may be gone already (a vehicle's body).
    virtual void UnlinkProductQueuesOn(const MeshObject& /*meshes*/) {}
    // The sub of an owner's queue i: apart from its junctions' (2i + 1) and their mutexes' (2i + 2).
    static constexpr uint8_t kQueueSubBase = 0xC0;

    // A junction by its replication id, and the id of one; null and the null id
    // when the manager knows none.
    virtual JunctionBase* FindReplicatedJunction(const MapKindReplicationId& /*id*/) const { return nullptr; }
    virtual MapKindReplicationId GetJunctionReplicationId(const JunctionBase* /*junction*/) const { return {}; }

    // Calls a script method of the object that returns a Soup: true with the
    // container (null when the script answered null) once the call ran,
    // false when there is no script instance, no such method or the call
    // failed. By default the object's own running script is called
    // (MapKindBase::CallKindScriptSoup).
    virtual bool CallScriptSoup(MapKindBase& object, const char* signature, TagContainer& result);

    // Calls a script method of the object that takes one string and returns
    // nothing; false when it could not be called (by default the object's
    // own running script, MapKindBase::CallKindScriptWithText).
    virtual bool CallScriptWithText(MapKindBase& object, const char* signature, const std::string& text);
    // The world's clock stands (paused, not overridden).
    virtual bool IsClockPaused() const;
    // The world is being driven (it has a driver interface), not edited.
    virtual bool IsDriving() const { return !m_editing; }

    // The game clock in seconds (0 without a world state).
    virtual double GetGlobalTime() const;
    // A map object of the world's object list by id, or null.
    virtual MapKindBase* FindObject(int32_t /*id*/) const { return nullptr; }
    // What a script's "Train" argument stands for: the script nodes of its
    // vehicles; false when the object is no train.
    virtual bool GetTrainVehicleNodes(GSRuntime::GSObjectReference* /*train*/, std::vector<int32_t>& /*nodes*/) const
    {
        return false;
    }
    // A script's "Vehicle" argument: its track coordinate; false when the
    // object is no vehicle.
    virtual bool GetVehicleTrackPosition(GSRuntime::GSObjectReference* /*vehicle*/, WorldCoordinate& /*at*/) const
    {
        return false;
    }

private:
    W2WorldState* m_world;
    WorldCel* m_cel;
    TrackCircuitBlockManager* m_circuits;
    const LayerTable* m_layers = nullptr;
    bool m_editing = false;
    std::set<MapKindBase*> m_timeUpdates;
    std::set<MapKindBase*> m_nameLabels;
    std::set<MapKindBase*> m_thinning;
    MapKindLabelOptions m_labelOptions;
    WorldUpdateList m_ownTriggers;
    WorldUpdateList m_ownSignals;
    WorldUpdateList m_ownTurntables;
    std::map<uint32_t, const void*> m_stretchOwners;
    std::map<GSRouter*, std::unique_ptr<TriggerRouter>> m_routers;
};
