#pragma once

#include "containers/TagContainer.h"
#include "coordinates/WorldCoordinate.h"
#include "graph/TrackTypes.h"
#include "graph/TriggerBase.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "state/WorldUpdateLists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXStream;
class MOSWTAttachedJunction;

namespace GSRuntime {
class GSStack;
} // namespace GSRuntime
class MOSceneryWithTrackSpecParams;
class TrackGraphLine;
class TrackStretch;
class TrackVertex;
class UndoStateBuffer;
class WorldCel;

// A scenery object that lays its own track at the attachment points of its
// meshes: a vertex at each point (or an end of existing track within the
// spec's threshold, when that vertex has room and no other scenery object),
// stretches between the points of each attached track, owned by the object
// and named after their track; triggers at named points that post
// "SceneryTrigger" messages for vehicles near them. Whenever the object
// moves (or a turntable turns) UpdateTrackAttachments brings the track graph
// into step; stretches whose ends did not move in the object's frame stay.
// Its track goes with it.
//
// The attachment points come from the object's meshes through its world
// (MapKindWorld::FindAttachmentPoint); until the meshes are ready nothing is
// laid or removed, so a loaded track is kept as it was.
//
// Record: the named object's (MapKindBase::LoadNamedRecord: the head with
// the property soup, the base record, the script name; a record written
// before these objects kept a name starts at the base record and is read
// without one), then (little-endian):
//
//   u32 version 0
//   u32 A, A x i32   vertex-list index of each attachment vertex (-1 none)
//   u32 S, S x i32   stretch id of each stretch in track order (-1 none)
//   u32 V, V x (i32 vertex id, i32 use count)
//
// Counts are bounded by the bytes left in the record.
//
// World thread only; no lock.
class MOSceneryWithTrack : public MapKindBase, public TrackObject
{
public:
    static constexpr uint32_t kClassId = 0x6D535754; // "mSWT"
    static constexpr uint32_t kCategorySceneryTrack = 0x20;
    static constexpr float kTriggerOuterRadius = 50.0f;
    static constexpr int32_t kMaxVertexUses = 4;

    MOSceneryWithTrack(MapKindWorld* world, SpecReference spec);
    ~MOSceneryWithTrack() override;

    uint32_t GetClassId() const override { return kClassId; }
    uint32_t GetTrackKindBits() const override;
    uint32_t GetWorldCategoryMask() const override { return GetCategoryMask(); }
    uint32_t GetCategoryMask() const override { return MapKindBase::GetCategoryMask() | kCategorySceneryTrack; }
    // Its script starts as it joins a list of a world with scripts
    // (MapKindBase::RunsKindScript). The class it takes: none for no class;
    // for an asset of build 2.5 or later one derived from "SceneryWithTrack";
    // for an older one a map object's ("MapObject", not "Trackside").
    bool RunsKindScript() const override { return true; }
    bool AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const override;
    static bool AcceptScriptClass(const GSRuntime::GSClass* cls, float build);
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    bool KeepsName() const override { return true; }
    void OnCreated() override;
    void OnAddToList() override;
    void OnRemoveFromList() override;

    const MOSceneryWithTrackSpecParams* GetSceneryTrackSpec() const { return m_spec; }
    // The undo buffer clears it before it rebuilds the object's track itself.
    bool deleteTrackOnDestruction = true;

    // Lays, moves, joins and drops the object's track.
    virtual void UpdateTrackAttachments();
    void UpdateAttachedVertexPositions();
    // The object moved or turned.
    void OnTransformChanged() override;
    // The object's stretches follow its layer.
    void SetLayer(uint8_t layer, int flag) override;
    // A layer change or merge renumbered the track: the object's stretch
    // ids and the vertex ids of the entries in use follow, and its stretches
    // stay its own under their new ids.
    bool RemapIds(const LayerOperation& operation) override;
    // The axis of the first attachment point whose entry names the vertex,
    // turned with the object: attached track leaves along it.
    bool GetAttachedVertexDirection(const TrackVertex& vertex, float direction[3]) const override;

    // Editing. An edit records the object's vertices, stretches and the
    // objects riding them as context, then the object.
    void CollectUndoItems(const UndoItemRef& self, UndoItemRefList& out) const override;
    // The editor places the object: the position when it may be moved
    // (bit 0x40), the height value when that may be set (bit 0x4); its
    // vertices follow. False when neither may be set.
    bool SetPositionAndHeight(const WorldCoordinate& position, float height);
    // Before a move or turn: each end of its tracks (an end used once) that
    // other track shares (byObjects: another scenery object holds it) gets a
    // vertex of its own at the same place, and the object's stretches move
    // to it; the rest stays with the old vertex. With a recorder the old
    // vertex is recorded modified and the new one created.
    void DetachSharedEnds(UndoStateBuffer* undo, bool byObjects);
    // The same for one vertex the object holds with fewer uses than it has
    // links. False when there is nothing to separate.
    bool DetachFromVertex(TrackVertex& vertex, UndoStateBuffer* undo);
    // The ends of its tracks (each once): those with fewer than 2 links, or
    // all of them with includeShared.
    void CollectEndVertices(std::vector<TrackVertex*>& out, bool includeShared, bool clearFirst) const;
    // Joins an end (from, held by this object alone) onto another vertex:
    // its entry, its links and the object move to "to", and "from" goes.
    // Refused when the two would have 4 links or more, when their owners
    // differ, when they are already joined or "to" is already the object's,
    // or when no entry names "from".
    bool MergeVertex(TrackVertex* from, TrackVertex* to);
    // Whether MergeVertex would join them (nothing changes).
    bool CanMergeVertex(TrackVertex* from, TrackVertex* to) const;

    // Tables, for the kinds built on it and for tests.
    int32_t GetVertexIndex(size_t attachment) const
    {
        return attachment < m_attachments.size() ? m_attachments[attachment].index : -1;
    }
    // The vertex of an attachment vertex, -1 without one.
    int32_t GetAttachedVertexId(size_t attachment) const;
    int32_t GetStretchId(size_t stretch) const { return stretch < m_stretches.size() ? m_stretches[stretch] : -1; }
    size_t CountStretches() const { return m_stretches.size(); }
    struct VertexEntry
    {
        int32_t id = -1;
        int32_t uses = 0;
    };
    const std::vector<VertexEntry>& GetVertexList() const { return m_vertexList; }

    // Triggers.
    size_t CountTriggerDetectors() const { return m_triggers.size(); }
    // A train the look-ahead meets: each vehicle's position, by its script
    // node; stretch is the object's named stretch where the train meets it.
    struct TrainAtObject
    {
        int32_t node = 0;
        bool stopped = false;
        std::vector<std::pair<int32_t, WorldCoordinate>> vehicles;
    };
    void UpdateTriggersForTrain(const TrainAtObject& train, const TrackStretch* stretch);
    // The object's own stretch at the vertex that carries its track's name
    // (a train's search meets the object there); null without one.
    const TrackStretch* FindNamedStretchAt(const TrackVertex* vertex) const;
    bool GetTriggerPosition(const std::string& name, WorldCoordinate& out) const;
    bool HasPlacedTrigger(const std::string& name) const;
    // Whether any of the vehicles (script nodes) is inside a trigger's outer
    // or inner zone.
    bool IsTrainInTriggers(const std::vector<int32_t>& vehicles, bool inner) const;
    // Metres from the first placed trigger of the name to the point; -1 when
    // there is none.
    float GetDistanceToTrigger(const std::string& name, const WorldCoordinate& at) const;
    TriggerBase* GetTriggerDetector(size_t i) const { return i < m_triggers.size() ? &m_triggers[i]->trigger : nullptr; }
    // The chain through the first existing stretch of the named track; null
    // when there is none (tracks without names are never found).
    TrackGraphLine* FindAttachedTrack(const std::string& name, uint8_t* flags = nullptr) const;

    // Attached junctions (at most 63), one per "junction-vertices" entry.
    size_t CountAttachedJunctions() const { return m_junctions.size(); }
    MOSWTAttachedJunction* GetAttachedJunction(size_t i) const
    {
        return i < m_junctions.size() ? m_junctions[i].junction.get() : nullptr;
    }
    // The lever mesh's animation state of junction i (0 or 1), -1 without a lever mesh.
    int32_t GetJunctionLeverState(size_t i) const { return i < m_junctions.size() ? m_junctions[i].leverState : -1; }
    void UpdateJunctionLeverMeshes();
    // A click on the object while driving: its first junction toggles. False without one.
    bool OnUserClick();
    bool OnUserClick(const Zel::Ray&) override { return OnUserClick(); }
    // The junctions' part of the world's junction-direction stream:
    // u32 version 0, u32 J, J x (u8 1 and the junction's state, or u8 0).
    void SaveJunctionDirectionData(CXStream& stream) override;
    void LoadJunctionDirectionData(CXStream& stream) override;

    // Triggers for scripts: "Enter" (or "InnerEnter") again for an object
    // inside (-1: the first), true at the first trigger that had it; the name
    // of the trigger the node entered last (found false when none holds it).
    bool ReEnterTriggers(int32_t node, bool inner);
    std::string FindTriggerContainingNode(int32_t node, bool inner, bool& found) const;

    // Script natives of "SceneryWithTrack".
    static void RegisterNatives();
    void NativeReEnter(GSRuntime::GSStack* stack);
    void NativeInnerReEnter(GSRuntime::GSStack* stack);
    void NativeFindTriggerContainingNode(GSRuntime::GSStack* stack);
    void NativeGetTriggerTrack(GSRuntime::GSStack* stack);
    void NativeGetAttachedTrack(GSRuntime::GSStack* stack);
    void NativeGetAttachedJunctions(GSRuntime::GSStack* stack);
    void NativeGetAttachedTracks(GSRuntime::GSStack* stack);
    void NativeIsTrainInTriggers(GSRuntime::GSStack* stack);
    void NativeGetDistanceBetweenTriggerAndVehicle(GSRuntime::GSStack* stack);
    void NativeNotifyTrackGraphObservers(GSRuntime::GSStack* stack);

    // The world position of a local point of the object.
    WorldCoordinate ToWorld(const float local[3]) const;

protected:
    // Routed now: its triggers post through the router.
    void OnKindScriptStarted() override;

public:
    // Each attached junction's game object runs the class (the installed
    // "JunctionBaseGameObject", found as the object's own script starts) in
    // the object's script context; those that have a router and none yet
    // take it, so GetAttachedJunctions hands scripts junctions whose
    // "JunctionBase" natives reach them. The count of those that run it.
    size_t StartJunctionScripts(GSRuntime::GSClass* cls);

protected:
    // Its meshes give its points: the track is laid on them once they are
    // there, at the embedding or, for a skinned mesh whose points hang from
    // the bones its renderable poses, once it comes into view and its
    // renderable is made.
    void OnMeshObjectEmbedded() override { UpdateTrackAttachments(); }
    void OnEnterView(MeshObject& object) override;
    WorldCel* GetCel() const;
    // At rest at a stop: the object's own ends (of use 1) within the
    // threshold of the radial end p give way, so that the next update links
    // the deck's stretch to p. True when one went.
    bool DropDeckEndsNear(TrackVertex& p);
    void ReleaseAttachedTrack(bool deleteOwned);
    void InitAttachmentState();

private:
    // The soup a record carries, kept and written back.
    TagContainer m_properties;
    struct Attachment
    {
        bool found = false;
        int32_t index = -1;
        float last[3] = {0, 0, 0};
        bool changed = false;
    };
    // A trigger's detector among the world's per-frame triggers.
    class TriggerNode : public WorldUpdateNode
    {
    public:
        bool UpdateNode(float step) override
        {
            trigger.Update(step);
            return true;
        }
        TriggerBase trigger;
        WorldCoordinate position;
        bool placed = false;
    };

    int32_t AcquireVertex(const WorldCoordinate& position, int32_t weight);
    void PruneVertexList(bool dropUnlinked);
    void RemoveVertexEntry(size_t entry);
    TrackVertex* VertexOf(int32_t entry) const;
    void MoveVertexTo(TrackVertex* vertex, WorldCoordinate position);
    bool ClaimStretch(uint32_t id, const std::string& name);
    void ReleaseStretch(uint32_t id);
    bool OwnsStretch(uint32_t id) const;
    // Gives the entry a new vertex at the old one's place, taking the object
    // and its own stretches' links over.
    bool SeparateEntry(size_t entry, UndoStateBuffer* undo);
    // The vertex-list entries of the tracks' ends that are used once.
    std::vector<size_t> EndEntries() const;
    void CreateTriggerDetectors();
    bool MeshesReady() const;

    MOSceneryWithTrackSpecParams* m_spec = nullptr;
    bool m_useGradientTrack = true;
    std::vector<Attachment> m_attachments;
    std::vector<int32_t> m_stretches;
    std::vector<VertexEntry> m_vertexList;
    std::vector<std::unique_ptr<TriggerNode>> m_triggers;
    struct AttachedJunction
    {
        std::unique_ptr<MOSWTAttachedJunction> junction;
        int32_t vertex = -1;
        int32_t leverMesh = -1;
        int32_t leverState = -1;
    };
    std::vector<AttachedJunction> m_junctions;
};
