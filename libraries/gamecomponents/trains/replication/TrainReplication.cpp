/*
 * Wraps each replicated train of a world in a TrainNode, through which the manager asks for the
 * train's records and delivers received ones. Trains join and leave as their list reports them
 * through Add and Remove. A client's copy takes a longer path: CreateTrain parks it in m_pending,
 * its creation record is read in SetReplicationData, and the Add reached during that read moves it
 * to m_nodes and m_copies, where DestroyCopy later finds it. The ownership questions are answered
 * from the train's node and the manager's session. A process-wide registry leads from a world to
 * its host.
 */
#include "TrainReplication.h"

#include "containers/TagContainer.h"
#include "replication/ReplicationManager.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"
#include "train/TrainWorld.h"

#include <cctype>
#include <mutex>
#include <utility>

namespace TrainReplicationLocal {

std::string Lower(std::string text)
{
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What the train reads of a peer: its focus, the vehicle it looks at and
// its camera. A peer that reported no camera yet reads as none (every
// record is relevant to it), so nothing is held back by an unknown place.
bool ToTrainPeer(const ReplicationPeer* peer, TrainReplicationPeer& out)
{
    if (!peer || peer->cameraMode == 0)
        return false;
    out.id = TrainReplicationId{peer->focus.idClass, int32_t(peer->focus.number), peer->focus.sub};
    // Every negative target becomes the one value 0xFFFFFFFF, so -1 and -5 read alike; 0 and above
    // pass unchanged.
    out.viewedVehicle = peer->targetId >= 0 ? uint32_t(peer->targetId) : 0xFFFFFFFFu;
    out.viewpoint = WorldCoordinate(peer->camera.cellX, peer->camera.cellY, peer->camera.x, peer->camera.y,
                                    peer->camera.z, peer->camera.normalised);
    return true;
}

// Holds plain pointers and owns nothing, so each host has to take its own entry out before it
// goes.
struct Registry
{
    std::mutex lock;
    std::map<const TrainWorld*, TrainReplication*> hosts;
};

// The registry is built on first use, which is thread-safe and does not depend on the order in
// which globals are initialised.
Registry& Hosts()
{
    static Registry registry;
    return registry;
}

} // namespace TrainReplicationLocal

using namespace TrainReplicationLocal;

// Passes the manager's calls on to one train. It keeps references only, so it must not be used
// once its train or host is gone.
class TrainReplication::TrainNode : public ReplicationNode
{
public:
    TrainNode(TrainReplication& host, TrainControls& train) : m_host(host), m_train(train) {}

    TrainControls& Train() const { return m_train; }

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        // The peer's view is built on the stack and is valid for this call only; the train gets
        // null when the peer has no camera.
        TrainReplicationPeer client;
        return m_train.IsRelevant(mode, int32_t(category), ToTrainPeer(peer, client) ? &client : nullptr);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer* peer) override
    {
        TrainReplicationPeer client;
        return m_train.WriteReplicationData(mode, int32_t(category), stream,
                                            ToTrainPeer(peer, client) ? &client : nullptr);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        if (category != ReplicationCategory::kCreation)
            return m_train.SetReplicationData(mode, int32_t(category), stream);
        // Only a copy made for the manager takes a creation record, once.
        if (!m_host.m_pending.count(this) || m_train.GetList())
            return false;
        // Reading the record puts the train into its list, which calls Add. Add knows the copy by
        // m_making, so it must be set around exactly this read.
        m_host.m_making = this;
        const bool read = m_train.SetReplicationData(mode, int32_t(category), stream);
        m_host.m_making = nullptr;
        // A successful read is not enough: the train must also have entered the list and so gained
        // its entry in m_nodes. Otherwise the node stays in m_pending until DestroyCopy or the
        // destructor takes it.
        if (!read || !m_host.m_nodes.count(&m_train))
            return false;
        // The manager gets the node only now, because GetReplicationID is empty until the train is
        // in a list.
        if (m_host.m_manager)
            m_host.m_manager->AddNode(*this, 2);
        return true;
    }
    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        const std::string sender = container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty();
        m_train.HandleRemoteCommand(major ? major : "", minor ? minor : "", container, sender);
    }
    uint32_t GetReplicationType() const override { return 0; }
    ReplicationID GetReplicationID() const override
    {
        if (!m_train.GetList())
            return ReplicationID{};
        const TrainReplicationId id = m_train.GetReplicationID();
        return ReplicationID{id.kind, uint32_t(id.id), id.extra};
    }
    uint32_t GetCreationKind() const override { return ReplicationKind::kTrain; }
    // The argument is ignored; the train is told the owner the node holds at this moment.
    void OnOwnerChanged(const std::string&) override { m_train.OnOwnerChanged(GetOwner()); }

private:
    TrainReplication& m_host;
    TrainControls& m_train;
};

TrainReplication::TrainReplication(ReplicationManager* manager, TrainWorld& world) : m_manager(manager), m_world(world)
{
    Registry& r = Hosts();
    std::lock_guard<std::mutex> hold(r.lock);
    // A second host for the same world replaces the first one's entry.
    r.hosts[&world] = this;
}

TrainReplication::~TrainReplication()
{
    {
        Registry& r = Hosts();
        std::lock_guard<std::mutex> hold(r.lock);
        const auto found = r.hosts.find(&m_world);
        // Erases the entry only if it is still this host's, so a host that replaced it stays
        // registered.
        if (found != r.hosts.end() && found->second == this)
            r.hosts.erase(found);
    }
    // The manager must let go of the nodes before m_nodes destroys them.
    DropManager();
    // Copies whose record never came are this host's to delete.
    for (auto& [node, pending] : m_pending)
        delete &pending->Train();
    m_pending.clear();
}

// Returns true when the train has a node afterwards, so adding it twice is harmless.
bool TrainReplication::Add(TrainControls& train)
{
    if (m_making && &m_making->Train() == &train) {
        // The copy being made enters the list: its node becomes its own.
        auto found = m_pending.find(m_making);
        if (found == m_pending.end())
            return false;
        m_copies[m_making] = &train;
        // Only the owning pointer moves. The node keeps its address, so the key in m_copies and
        // the pointer CreateTrain returned stay valid.
        m_nodes[&train] = std::move(found->second);
        m_pending.erase(found);
        return true;
    }
    if (m_nodes.count(&train))
        return true;
    if (train.IsNotReplicated() || !train.GetList())
        return false;
    auto node = std::make_unique<TrainNode>(*this, train);
    if (m_manager)
        m_manager->AddNode(*node, 2);
    m_nodes[&train] = std::move(node);
    return true;
}

void TrainReplication::Remove(TrainControls& train)
{
    const auto found = m_nodes.find(&train);
    if (found == m_nodes.end())
        return;
    // Held here so that the node outlives RemoveNode and is destroyed on return.
    std::unique_ptr<TrainNode> node = std::move(found->second);
    m_nodes.erase(found);
    m_copies.erase(node.get());
    if (m_manager && node->GetManager() == m_manager)
        m_manager->RemoveNode(*node, 2);
}

// The new train is in no list and belongs to this host through m_pending. NodeOf does not find it
// until its creation record has been read.
ReplicationNode* TrainReplication::CreateTrain()
{
    auto* train = new TrainControls(m_world, 0);
    auto node = std::make_unique<TrainNode>(*this, *train);
    TrainNode* made = node.get();
    m_pending[made] = std::move(node);
    return made;
}

bool TrainReplication::DestroyCopy(ReplicationNode& node)
{
    std::unique_ptr<TrainNode> gone;
    TrainControls* train = nullptr;
    if (auto pending = m_pending.find(&node); pending != m_pending.end()) {
        gone = std::move(pending->second);
        m_pending.erase(pending);
        train = &gone->Train();
    } else if (auto copy = m_copies.find(&node); copy != m_copies.end()) {
        // Both map entries go before the train is deleted, since deleting it leads back into
        // Remove.
        train = copy->second;
        m_copies.erase(copy);
        if (auto entry = m_nodes.find(train); entry != m_nodes.end()) {
            gone = std::move(entry->second);
            m_nodes.erase(entry);
        }
    }
    // A train that was not made by CreateTrain is in neither map, so it is left alone even if it
    // has a node.
    if (!gone)
        return false;
    if (m_manager && gone->GetManager() == m_manager)
        m_manager->DetachNode(*gone);
    // Leaving its list on the way, the train finds no node of its own any more.
    delete train;
    return true;
}

bool TrainReplication::IsLocallyOwned(const TrainControls& train) const
{
    if (!m_manager || !m_manager->InSession())
        return true;
    const ReplicationNode* node = NodeOf(train);
    return node && node->IsLocallyOwned();
}

bool TrainReplication::IsServerControlled(const TrainControls& train) const
{
    if (!m_manager || !m_manager->InSession())
        return true;
    const ReplicationNode* node = NodeOf(train);
    // Without a node the server counts as in control: true on the server, false on a client.
    return node ? node->IsServerControlled() : m_manager->IsServer();
}

// The answer does not depend on the train: in a session a client has no authority, even over a
// train it owns.
bool TrainReplication::HasAuthority(const TrainControls&) const
{
    return !m_manager || !m_manager->InSession() || m_manager->IsServer();
}

bool TrainReplication::IsRegistered(const TrainControls& train) const
{
    const ReplicationNode* node = NodeOf(train);
    // A node alone is not enough, because Add also makes one when the host has no manager.
    return node && node->GetManager() != nullptr;
}

bool TrainReplication::IsOwnedByAnotherPlayer(const TrainControls& train) const
{
    if (!m_manager || !m_manager->InSession())
        return false;
    const ReplicationNode* node = NodeOf(train);
    return node && !node->GetOwner().empty() && node->GetOwner() != m_manager->GetLocalName();
}

void TrainReplication::SetOwner(TrainControls& train, const std::string& owner)
{
    const auto found = m_nodes.find(&train);
    if (m_manager && found != m_nodes.end() && found->second->GetManager() == m_manager)
        m_manager->SetNodeOwner(*found->second, owner);
}

std::string TrainReplication::GetOwner(const TrainControls& train) const
{
    if (!m_manager || !m_manager->InSession())
        return std::string();
    const ReplicationNode* node = NodeOf(train);
    return node ? node->GetOwner() : std::string();
}

bool TrainReplication::SenderOwnsTrain(const TrainControls& train, const std::string& sender) const
{
    const ReplicationNode* node = NodeOf(train);
    // The owner is held in lower case, so a sender "BOB" matches the owner "bob". Without the
    // check for an empty owner, an empty sender would match a train nobody owns.
    return node && !node->GetOwner().empty() && node->GetOwner() == Lower(sender);
}

void TrainReplication::SendToServer(TrainControls& train, const char* major, const char* minor,
                                    const TagContainer& data)
{
    const auto found = m_nodes.find(&train);
    // The request is dropped silently outside a session or when the train's node is not in this
    // manager.
    if (!m_manager || !m_manager->InSession() || found == m_nodes.end() || found->second->GetManager() != m_manager)
        return;
    m_manager->SendGameplayMessageToServer(major, minor, &data, found->second.get());
}

void TrainReplication::DropManager()
{
    if (!m_manager)
        return;
    // Nodes are detached but kept, so the trains stay known to the host. Pending nodes need no
    // detaching, as they have not been added yet.
    for (auto& [train, node] : m_nodes)
        if (node->GetManager() == m_manager)
            m_manager->DetachNode(*node);
    m_manager = nullptr;
}

ReplicationNode* TrainReplication::NodeOf(const TrainControls& train) const
{
    // Looks up by address alone and reads nothing from the train.
    const auto found = m_nodes.find(&train);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

TrainControls* TrainReplication::TrainOf(const ReplicationNode& node) const
{
    // The map is keyed by train, so this walks all nodes. Casting const away is sound because Add
    // received the train as non-const.
    for (const auto& [train, own] : m_nodes)
        if (own.get() == &node)
            return const_cast<TrainControls*>(train);
    return nullptr;
}

ReplicationNode* TrainReplication::NodeOfVehicle(const TrainVehicle* vehicle)
{
    const TrainControls* train = vehicle ? vehicle->GetTrain() : nullptr;
    if (!train)
        return nullptr;
    TrainReplication* host = nullptr;
    {
        // The lock covers only the lookup. The host is used after it is released, so it must not
        // be destroyed meanwhile, which is why the call belongs on the world's thread.
        Registry& r = Hosts();
        std::lock_guard<std::mutex> hold(r.lock);
        const auto found = r.hosts.find(&train->GetWorld());
        host = found == r.hosts.end() ? nullptr : found->second;
    }
    return host ? host->NodeOf(*train) : nullptr;
}
