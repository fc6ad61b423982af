/*
 * Connects map objects to the replication manager through one small node per signal, junction
 * lever, turntable, buildable or attached junction. State goes out through a node's
 * GetReplicationData and comes in through SetReplicationData; a client's request goes through
 * SendToServer and arrives at the matching node's HandleGameplayMessage. Add creates and owns the
 * nodes, Attach registers them with the manager if there is one, and Remove or DropManager takes
 * them out again. Nodes hold plain references to their objects, so an object has to be removed
 * before it is destroyed. Junctions of both kinds are also kept in m_junctions for lookup by id.
 */
#include "MapKindReplication.h"

#include "items/WorldList.h"
#include "junctions/MOJunction.h"
#include "replication/ReplicationManager.h"
#include "scenery/MOBuildable.h"
#include "scenery/MOSWTAttachedJunction.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOTurntable.h"
#include "signals/MOSignal.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <cstdio>

namespace MapKindReplicationLocal {

// Reason texts through a peer's table (host) or the client's table.
class PeerStrings : public MapKindStringTable
{
public:
    explicit PeerStrings(ReplicationStringTable& table) : m_table(table) {}
    bool WriteText(CXStream& stream, const std::string& text) override
    {
        // The table takes the time in seconds, so the nanoseconds of the clock are divided by 1e9.
        return m_table.WriteString(stream, text, double(CXClock::MonotonicNanos()) / 1e9);
    }
    bool ReadText(CXStream& stream, std::string& text) override { return m_table.ReadString(stream, text); }

private:
    ReplicationStringTable& m_table;
};

// Tells state sent by the server from the other modes. Nodes use it to offer state only in these
// modes, or to ignore incoming state from another direction.
bool FromServer(uint32_t mode)
{
    return mode == ReplicationMode::kServerToClient || mode == ReplicationMode::kServerToOwner;
}

// A peer's camera once it reported one; none before (every record is
// relevant then, so nothing is held back by an unknown place).
bool PeerCamera(const ReplicationPeer* peer, WorldCoordinate& out)
{
    // False leaves out untouched, so callers may use the coordinate only after true.
    if (!peer || peer->cameraMode == 0)
        return false;
    out = WorldCoordinate(peer->camera.cellX, peer->camera.cellY, peer->camera.x, peer->camera.y, peer->camera.z,
                          peer->camera.normalised);
    return true;
}

void LogRefused(const char* what, const std::string& sender)
{
    char line[200];
    std::snprintf(line, sizeof line, "MapKindReplication::HandleGameplayMessage> %s request from %s refused: not a joined client",
                  what, sender.c_str());
    VoskLog::LogToCurrent(2, line);
}

// The one category a turntable node offers; its deck's stop is all it replicates.
constexpr uint32_t kTurntableCategory = 1;

} // namespace MapKindReplicationLocal

using namespace MapKindReplicationLocal;

// Passes a signal's state on and adds the string table that its texts go through. The table
// depends on the direction: the receiving peer's own when writing, the manager's client table when
// reading.
class MapKindReplication::SignalNode : public ReplicationNode
{
public:
    SignalNode(MOSignal& signal, const ReplicationID& id) : m_signal(signal), m_id(id) {}

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        // The signal decides by mode and category. Without a peer there is nothing to offer,
        // although writing without one is possible below.
        return peer && m_signal.AcceptsReplicationData(mode, category);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer* peer) override
    {
        if (!peer)
            return m_signal.WriteReplicationData(mode, category, stream, nullptr);
        // The wrapper lives only for this call and refers to the peer's table, so strings sent to
        // one peer are tracked apart from those of others.
        PeerStrings strings(peer->stringTable);
        return m_signal.WriteReplicationData(mode, category, stream, &strings);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        // A node outside a manager, or a manager without a client table, lets the signal read with
        // no table at all.
        ReplicationStringTable* table = GetManager() ? GetManager()->GetClientStringTable() : nullptr;
        if (!table)
            return m_signal.SetReplicationData(mode, category, stream, nullptr);
        PeerStrings strings(*table);
        return m_signal.SetReplicationData(mode, category, stream, &strings);
    }
    uint32_t GetReplicationType() const override { return MapKindReplication::kSignalType; }
    ReplicationID GetReplicationID() const override { return m_id; }

private:
    MOSignal& m_signal;
    ReplicationID m_id;
};

// Serves a junction that is a map object itself. State is taken only from the server; a client's
// wish to move the lever arrives as a gameplay message instead.
class MapKindReplication::JunctionNode : public ReplicationNode
{
public:
    JunctionNode(MapKindReplication& host, MOJunction& lever, const ReplicationID& id)
        : m_host(host), m_lever(lever), m_id(id)
    {
    }

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        return peer && m_lever.ReplicatesOn(mode, category);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        return m_lever.WriteReplicationData(mode, category, stream);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        return FromServer(mode) && m_lever.SetLeverReplicationData(mode, category, stream);
    }
    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        // The sender goes on to the lever as the number SenderNumber gives its name, and a request
        // without "dir" as -1.
        const std::string sender = container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty();
        const int32_t dir = container.GetInt(TagContainer::MakeTagName("dir"), -1);
        m_lever.HandleReplicatedMessage(m_host.SenderNumber(sender), major, minor, dir);
    }
    uint32_t GetReplicationType() const override { return MapKindReplication::kJunctionType; }
    ReplicationID GetReplicationID() const override { return m_id; }

private:
    MapKindReplication& m_host;
    MOJunction& m_lever;
    ReplicationID m_id;
};

// The deck's stop, from the server; a client's "Turntable", "GoTo" request
// (int tag "stop") moves the server's deck only for a joined client.
class MapKindReplication::TurntableNode : public ReplicationNode
{
public:
    TurntableNode(MapKindReplication& host, MOTurntable& table, const ReplicationID& id)
        : m_host(host), m_table(table), m_id(id)
    {
    }

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        return peer && category == kTurntableCategory && FromServer(mode);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        return m_table.WriteReplicationData(mode, category, stream);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        return m_table.SetReplicationData(mode, category, stream);
    }
    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        const std::string sender = container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty();
        // The test comes before the deck is touched. It also fails on a machine that is not the
        // server, so a request is carried out there and nowhere else.
        if (!m_host.IsJoinedClient(m_host.SenderNumber(sender))) {
            LogRefused("turntable", sender);
            return;
        }
        m_table.HandleReplicationMessage(major, minor, container.GetInt(TagContainer::MakeTagName("stop"), -1));
    }
    uint32_t GetReplicationType() const override { return MapKindReplication::kTurntableType; }
    ReplicationID GetReplicationID() const override { return m_id; }

private:
    MapKindReplication& m_host;
    MOTurntable& m_table;
    ReplicationID m_id;
};

// The build's state, from the server to peers whose camera is in range.
class MapKindReplication::BuildableNode : public ReplicationNode
{
public:
    BuildableNode(MOBuildable& building, const ReplicationID& id) : m_building(building), m_id(id) {}

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        // The cheap tests come first, so the range test against the camera runs only for state
        // this node can send.
        if (!peer || category != MOBuildable::kReplicationType || !FromServer(mode))
            return false;
        WorldCoordinate camera;
        // A null camera stands for an unknown place, which the building treats as relevant. The
        // local coordinate is passed only when PeerCamera filled it.
        return m_building.IsRelevantTo(PeerCamera(peer, camera) ? &camera : nullptr);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        return m_building.WriteReplicationState(mode, category, stream);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        return m_building.ReadReplicationState(mode, category, stream);
    }
    uint32_t GetReplicationType() const override { return MapKindReplication::kBuildableType; }
    ReplicationID GetReplicationID() const override { return m_id; }

private:
    MOBuildable& m_building;
    ReplicationID m_id;
};

// A scenery object's own junction: its setting from the server, a joined
// client's request to the server's junction.
class MapKindReplication::AttachedJunctionNode : public ReplicationNode
{
public:
    AttachedJunctionNode(MapKindReplication& host, MOSWTAttachedJunction& junction, const ReplicationID& id)
        : m_host(host), m_junction(junction), m_id(id)
    {
    }

    MOSWTAttachedJunction& Junction() const { return m_junction; }
    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        return peer && m_junction.ReplicatesOn(mode, category);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        return m_junction.WriteReplicationData(mode, category, stream);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        // State in another mode is refused before the junction reads anything from the stream.
        return FromServer(mode) && m_junction.SetReplicationData(mode, category, stream);
    }
    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        const std::string sender = container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty();
        const int32_t dir = container.GetInt(TagContainer::MakeTagName("dir"), -1);
        m_junction.HandleReplicatedMessage(m_host.SenderNumber(sender), major, minor, dir);
    }
    // The same type as a lever's node: other code sees one kind of junction, whether it stands
    // alone or belongs to a scenery object.
    uint32_t GetReplicationType() const override { return MapKindReplication::kJunctionType; }
    ReplicationID GetReplicationID() const override { return m_id; }

private:
    MapKindReplication& m_host;
    MOSWTAttachedJunction& m_junction;
    ReplicationID m_id;
};

MapKindReplication::MapKindReplication(ReplicationManager* manager) : m_manager(manager) {}

MapKindReplication::~MapKindReplication()
{
    // The nodes have to leave the manager before the maps destroy them, or it would be left with
    // nodes that no longer exist.
    DropManager();
}

// True where the state of map objects is decided: outside a session, with or without a manager,
// and on the server of a session. Only a client in a session gets false.
bool MapKindReplication::HasAuthority() const
{
    return !m_manager || !m_manager->InSession() || m_manager->IsServer();
}

bool MapKindReplication::IsMultiplayer() const
{
    return m_manager && m_manager->InSession();
}

// Builds the id from the list's class and the object's number in it. An object in no list keeps
// the default id.
MapKindReplicationId MapKindReplication::ListId(const MapKindBase& object)
{
    MapKindReplicationId id;
    if (WorldList* list = object.GetList()) {
        id.listKey = list->GetListClass();
        id.objectId = int32_t(object.GetId());
    }
    return id;
}

ReplicationID MapKindReplication::ToID(const MapKindReplicationId& id)
{
    // The object number changes from signed to unsigned here, and JunctionId turns it back, so ids
    // survive the round trip.
    return ReplicationID{id.listKey, uint32_t(id.objectId), id.sub};
}

// Makes the nodes for an object once; adding it again answers true and changes nothing. The first
// matching type decides the node, and an object whose id is null gets none. True means that nodes
// exist here, not that the manager took them: Attach may have refused a taken id.
bool MapKindReplication::Add(MapKindBase& object)
{
    if (m_nodes.count(&object) || m_attached.count(&object))
        return true;
    std::unique_ptr<ReplicationNode> node;
    ReplicationID id;
    if (auto* signal = dynamic_cast<MOSignal*>(&object)) {
        id = ToID(signal->GetReplicationId());
        if (!id.IsNull())
            node = std::make_unique<SignalNode>(*signal, id);
    } else if (auto* lever = dynamic_cast<MOJunction*>(&object)) {
        id = ToID(lever->GetReplicationId());
        if (!id.IsNull()) {
            node = std::make_unique<JunctionNode>(*this, *lever, id);
            // Filed even without a manager, so FindJunction also works outside a session.
            m_junctions[id] = lever;
        }
    } else if (auto* table = dynamic_cast<MOTurntable*>(&object)) {
        id = ToID(ListId(object));
        if (!id.IsNull())
            node = std::make_unique<TurntableNode>(*this, *table, id);
    } else if (auto* building = dynamic_cast<MOBuildable*>(&object)) {
        id = ToID(ListId(object));
        if (!id.IsNull())
            node = std::make_unique<BuildableNode>(*building, id);
    }
    // Done for every object, whatever node it got above, because attached junctions have nodes of
    // their own beside it.
    AddAttachedJunctions(object);
    // AddAttachedJunctions files an object only when it made at least one node, so a plain object
    // ends as false and may be added again later.
    if (!node)
        return m_attached.count(&object) != 0;
    // The manager gets the node by reference. Moving the pointer into the map afterwards does not
    // move the node itself, so that reference stays good.
    Attach(*node);
    m_nodes[&object] = std::move(node);
    return true;
}

void MapKindReplication::Attach(ReplicationNode& node)
{
    if (!m_manager)
        return;
    const ReplicationID id = node.GetReplicationID();
    // The first node with an id keeps it. The later one is still stored by the caller but has no
    // manager, which is why MarkDirty and SendToServer test GetManager before they use a node.
    if (m_manager->FindNode(id, 0)) {
        char line[160];
        std::snprintf(line, sizeof line, "MapKindReplication::Add> node %s is taken; the object is not replicated",
                      id.Text().c_str());
        VoskLog::LogToCurrent(2, line);
        return;
    }
    m_manager->AddNode(node, 1);
}

void MapKindReplication::Detach(ReplicationNode& node)
{
    // A node that Attach refused does not belong to this manager and must not be taken out of it.
    if (m_manager && node.GetManager() == m_manager)
        m_manager->RemoveNode(node, 0);
}

void MapKindReplication::AddAttachedJunctions(MapKindBase& object)
{
    auto* scenery = dynamic_cast<MOSceneryWithTrack*>(&object);
    if (!scenery || m_attached.count(&object))
        return;
    std::vector<std::unique_ptr<ReplicationNode>> nodes;
    for (size_t i = 0; i < scenery->CountAttachedJunctions(); ++i) {
        // Junctions that are absent, not bound or without an id are passed over. This happens
        // once: a junction bound after its object was filed gets no node from another Add.
        MOSWTAttachedJunction* junction = scenery->GetAttachedJunction(i);
        if (!junction || !junction->IsBound())
            continue;
        const ReplicationID id = ToID(junction->GetReplicationId());
        if (id.IsNull())
            continue;
        nodes.push_back(std::make_unique<AttachedJunctionNode>(*this, *junction, id));
        m_junctions[id] = junction;
        Attach(*nodes.back());
    }
    if (!nodes.empty())
        m_attached[&object] = std::move(nodes);
}

// Takes an object and its attached junctions out of the manager and the lookups. Call it while the
// object is still whole: from the destructor of MapKindBase the cast to MOJunction would give
// null, and the lever's entry in m_junctions would stay behind with a dead pointer.
void MapKindReplication::Remove(MapKindBase& object)
{
    if (const auto found = m_nodes.find(&object); found != m_nodes.end()) {
        // Detaching comes before the erase below, since the erase destroys the node.
        Detach(*found->second);
        if (auto* lever = dynamic_cast<MOJunction*>(&object))
            std::erase_if(m_junctions, [&](const auto& entry) { return entry.second == lever; });
        m_nodes.erase(found);
    }
    if (const auto attached = m_attached.find(&object); attached != m_attached.end()) {
        for (const auto& node : attached->second) {
            Detach(*node);
            // The id is read from the node, so this has to happen before m_attached lets the node
            // go.
            m_junctions.erase(node->GetReplicationID());
        }
        m_attached.erase(attached);
    }
}

void MapKindReplication::MarkDirty(MapKindBase& object)
{
    // An object without a node, or whose node never reached a manager, is passed over silently, so
    // callers need not know whether it is replicated.
    const auto found = m_nodes.find(&object);
    if (found != m_nodes.end() && found->second->GetManager())
        found->second->MarkDirty();
    // A scenery object's junction marks its owner: each of its junctions may have changed.
    if (const auto attached = m_attached.find(&object); attached != m_attached.end())
        for (const auto& node : attached->second)
            if (node->GetManager())
                node->MarkDirty();
}

// Sends a client's wish to change an object to the server's node of the same id. The object's own
// node is preferred; failing that, its single attached junction. Outside a session the call does
// nothing, so the caller has to make the change itself there.
void MapKindReplication::SendToServer(MapKindBase& object, const char* major, const char* minor, int32_t value)
{
    if (!m_manager || !m_manager->InSession())
        return;
    ReplicationNode* target = nullptr;
    if (const auto found = m_nodes.find(&object); found != m_nodes.end()) {
        target = found->second.get();
    } else if (const auto attached = m_attached.find(&object); attached != m_attached.end()) {
        // The request carries only a value and no junction index. With two attached junctions the
        // server could not tell which one is meant, so the request is dropped and logged, not sent
        // to the first.
        if (attached->second.size() != 1) {
            VoskLog::LogToCurrent(2, "MapKindReplication::SendToServer> request of a scenery object with several "
                                     "junctions dropped: it does not say which");
            return;
        }
        target = attached->second.front().get();
    }
    if (!target || !target->GetManager())
        return;
    TagContainer request = TagContainer::MakeNew();
    const bool turntable = dynamic_cast<MOTurntable*>(&object) != nullptr;
    // The tag has to match what the receiving node reads: TurntableNode looks for "stop", the
    // junction nodes for "dir". With another name the receiver would see -1.
    request.SetInt(TagContainer::MakeTagName(turntable ? "stop" : "dir"), value);
    m_manager->SendGameplayMessageToServer(major, minor, &request, target);
}

// Gives each sender name a lasting number, counted from 1 in order of first appearance: the first
// name gets 1, the second 2, and the first asked again still 1. Entries are not reordered, because
// IsJoinedClient uses the number minus 1 as an index. 0 stays free as the number of nobody.
uint32_t MapKindReplication::SenderNumber(const std::string& name)
{
    for (size_t i = 0; i < m_senders.size(); ++i)
        if (m_senders[i] == name)
            return uint32_t(i + 1);
    // Names come only from peers the manager took messages from; the list
    // stays as small as the session's players.
    m_senders.push_back(name);
    return uint32_t(m_senders.size());
}

bool MapKindReplication::IsJoinedClient(uint32_t sender) const
{
    // The bounds are tested before the index is formed: 0 would wrap, and a number above the
    // list's size was never given out.
    if (!m_manager || !m_manager->InSession() || !m_manager->IsServer() || sender == 0 || sender > m_senders.size())
        return false;
    // The peer is looked up by name on every call, so the answer follows its present state. A
    // number alone proves nothing, since it outlives the peer it was given to.
    const ReplicationPeer* peer = m_manager->FindPeer(m_senders[sender - 1]);
    return peer && peer->state == 6;
}

// Finds levers and attached junctions alike, as both are filed under their ids. Null means that no
// such junction was added here, or that it was removed since.
JunctionBase* MapKindReplication::FindJunction(const MapKindReplicationId& id) const
{
    const auto found = m_junctions.find(ToID(id));
    return found == m_junctions.end() ? nullptr : found->second;
}

// The reverse of FindJunction, found by walking the whole map, so the cost grows with the number
// of junctions. An unknown or null junction gives the default id.
MapKindReplicationId MapKindReplication::JunctionId(const JunctionBase* junction) const
{
    for (const auto& [id, known] : m_junctions)
        if (known == junction)
            return MapKindReplicationId{id.idClass, int32_t(id.number), id.sub};
    return {};
}

// Cuts the tie to the manager, which has to be alive still, as the nodes are taken out of it one
// by one. The nodes and lookups stay, so NodeOf and FindJunction go on answering. From then on
// HasAuthority is true and nothing is sent. A second call does nothing.
void MapKindReplication::DropManager()
{
    if (!m_manager)
        return;
    for (auto& [object, node] : m_nodes)
        Detach(*node);
    for (auto& [object, nodes] : m_attached)
        for (const auto& node : nodes)
            Detach(*node);
    m_manager = nullptr;
}

// Knows only an object's own node. Nodes of attached junctions are found through the overload
// below.
ReplicationNode* MapKindReplication::NodeOf(const MapKindBase& object) const
{
    const auto found = m_nodes.find(&object);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

ReplicationNode* MapKindReplication::NodeOf(const MOSWTAttachedJunction& junction) const
{
    for (const auto& [object, nodes] : m_attached)
        for (const auto& node : nodes)
            if (&static_cast<const AttachedJunctionNode&>(*node).Junction() == &junction)
                return node.get();
    return nullptr;
}
