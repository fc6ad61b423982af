/*
 * Keeps registered nodes in step between a host and its clients over a session, and writes and
 * reads the same nodes for saved games. Update works in a fixed order: member list, received
 * messages, then sending. Joining moves a client's state from 1 to 6 through small numbered
 * records, while the host walks the static nodes and then the dynamic ones for it; after that
 * UpdateNodes sends changes on category timers. Records wait in each peer's channel, and a byte
 * debt paces the packets. A call may end the session and clear the peers, so m_session is tested
 * again after such calls.
 */
#include "replication/ReplicationManager.h"

#include "containers/BCSRawData.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace ReplicationWire;

namespace {

// Times are held as whole nanoseconds; this converts to and from the seconds used for intervals
// and pings.
constexpr int64_t kNanos = 1000000000;

// The attribute lets the compiler check the arguments against the format string.
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* format, ...)
{
    // vsnprintf cuts a longer text to 511 characters and the terminator, so names received from
    // other machines cannot overrun the line.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    VoskLog::LogToCurrent(2, line);
}

// The default interval of 99999999 s becomes about 1e17 ns, well inside int64_t, so adding it to
// the current time does not overflow. Such a timer falls due after roughly three years, which in
// practice switches it off.
int64_t IntervalNanos(uint32_t index)
{
    return int64_t(ReplicationManager::GetCategoryInterval(index) * double(kNanos));
}

// The node's data of one category, as written into a fresh memory stream.
bool NodeData(ReplicationNode& node, uint32_t mode, uint32_t category, ReplicationPeer* peer,
              std::vector<uint8_t>& data)
{
    // The result is cleared before the node's success is looked at, so a caller that ignores the
    // return value, as WriteDeletionRecord does, gets an empty block on failure and not old bytes.
    CXStreamDynamicBuffer stream;
    const bool ok = node.GetReplicationData(mode, category, stream, peer);
    data.clear();
    if (ok)
        PutStream(data, stream);
    return ok;
}

// A memory stream over received bytes.
struct ByteStream
{
    ByteStream(const uint8_t* bytes, size_t length)
    {
        // Attach takes a non-const pointer, hence the cast; the stream is used here for reading
        // received bytes. Both the capacity and the filled length are the given length, so a
        // reader meets the end where the block ends.
        stream.Attach(const_cast<uint8_t*>(bytes), length, length);
    }
    CXStreamStaticBuffer stream;
};

} // namespace

// The channel is built from the member name, since peerName has already been moved from. Members
// are initialised in the order of their declaration, so name has to stay declared before channel.
ReplicationPeer::ReplicationPeer(ReplicationManager& owner, std::string peerName, ReplicationMessageSender* sender,
                                 int32_t fragmentMode, int64_t now)
    : name(std::move(peerName)), channel(Zel::PString(name.c_str()), sender, fragmentMode), manager(&owner)
{
    // Each timer starts one full interval ahead, so a new peer gets its first periodic data after
    // 0.1 s for category 1 and after 5 s for category 6, not all of it at once.
    for (size_t i = 0; i < kTimers; ++i)
        nextDue[i] = now + IntervalNanos(uint32_t(i));
}

ReplicationManager::ReplicationManager(ReplicationWorld& world) : m_world(world)
{
    m_localName = Lower(world.OnlineName());
    m_pingSentTime = Now();
}

// Nodes can outlive the manager. Their back pointers are cleared after the session has ended, so
// that a node does not call into a destroyed manager later.
ReplicationManager::~ReplicationManager()
{
    if (m_session)
        EndSession();
    for (auto* map : {&m_staticNodes, &m_dynamicNodes})
        for (auto& entry : *map)
            entry.second->m_manager = nullptr;
}

// Seconds between two sends, by timer index. Indices 1 to 6 are the categories UpdateNodes sends,
// and 9 times the client's status report.
double ReplicationManager::GetCategoryInterval(uint32_t index)
{
    switch (index) {
    case 1:
        return 0.1;
    case 2:
        return 0.5;
    case 3:
    case 4:
        return 1.5;
    case 5:
        return 3;
    case 6:
    case 9:
        return 5;
    case 10:
        return 0.25;
    default:
        return 99999999;
    }
}

int64_t ReplicationManager::Now() { return CXClock::MonotonicNanos(); }

// Player names are compared in lower case throughout: peer keys, owners, the server name and the
// local name all pass through here first. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
std::string ReplicationManager::Lower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// ---- Session -------------------------------------------------------------

bool ReplicationManager::StartSession(const std::string& serverName, bool participates, ReplicationSession* session)
{
    // Byte 1 is the creator byte of a machine that is not a client. A client in a session holds 0
    // or the byte the host gave it, so it cannot start another session before EndSession has put 1
    // back.
    if (m_ownByte != 1 || m_world.IsLoadSaveBusy())
        return false;
    // A running session ends before the remaining checks, so a call that fails below has still
    // ended it. EndSession also clears m_localName, which is why the name is read from the world
    // again afterwards.
    EndSession();
    if (!session)
        return false;
    const std::string server = Lower(serverName);
    m_localName = Lower(m_world.OnlineName());
    const bool host = !m_localName.empty() && m_localName == server;
    if (!host && !participates)
        return false;
    // The local state is 0 for a host that only serves, 6 for a host that also plays and has
    // nothing to load, and 1 for a client that has yet to greet the host. Whoever is neither the
    // named server nor a participant was turned away above.
    m_isServer = host;
    m_localState = host ? (participates ? 6 : 0) : 1;
    m_loadProgress = host ? 1.0f : 0.0f;
    m_session = session;
    if (session->HasGroup())
        session->SetNativeHandlerMode(true);
    m_serverName = server;
    // A client owns no creator byte until the host answers its greeting. Until then AllocateID
    // returns null ids, so the client cannot hand out an id that belongs to another machine.
    if (!host) {
        m_ownByte = 0;
        m_nextSerial = 0;
    }
    m_pingTime = -1;
    m_world.SetNoPause(true);
    return true;
}

// Brings the manager back to the state without a session; calling it with none running is
// harmless. The handler mode and the pause setting are undone while m_session is still set, and
// the peers go last. Pointers to peers are invalid afterwards, so callers return at once.
void ReplicationManager::EndSession()
{
    // A client gives back the byte it got from the host and takes 1 again. Without this
    // StartSession would refuse the next session.
    if (m_localState != 0) {
        m_ownByte = 1;
        m_nextSerial = 1;
    }
    m_isServer = false;
    m_localState = 0;
    m_loadProgress = 0;
    m_pingTime = -1;
    m_serverName.clear();
    m_localName.clear();
    if (m_session && m_session->HasGroup())
        m_session->SetNativeHandlerMode(false);
    // The world's time follows pauses again once no session needs it to run.
    if (m_session)
        m_world.SetNoPause(false);
    m_session = nullptr;
    m_peers.clear();
}

// Each stage can end the session: UpdateClients when the server player has left, and a message
// handler through whatever it calls. While the session's queue is busy nothing new is produced. A
// playing host runs both idle steps, and IdleClient returns before the sending part there, so
// packets are not sent twice.
void ReplicationManager::Update(float elapsed)
{
    if (!m_session)
        return;
    UpdateClients();
    if (!m_session)
        return;
    ProcessNetworkMessages();
    if (!m_session || m_peers.empty())
        return;
    if (m_session->IsQueueBusy())
        return;
    if (m_isServer)
        IdleServer(elapsed);
    if (m_session && m_localState != 0)
        IdleClient(elapsed);
}

// Returns 0 for a name that is not listed. The given name must already be in lower case, since
// only the member's name is converted.
int32_t ReplicationManager::MemberState(const std::vector<ReplicationSession::Member>& members,
                                        const std::string& name) const
{
    for (const auto& member : members)
        if (Lower(member.name) == name)
            return member.state;
    return 0;
}

// Matches the peers to the session's member list: first those that are no longer in state 3 go,
// then new members in state 3 are added. Without a group the list is empty, so all peers go. Every
// machine runs this for itself, which is why a leaving player's nodes are released without telling
// the others.
void ReplicationManager::UpdateClients()
{
    const std::vector<ReplicationSession::Member> members =
        m_session->HasGroup() ? m_session->Members() : std::vector<ReplicationSession::Member>();
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (MemberState(members, it->first) == 3) {
            ++it;
            continue;
        }
        // A client cannot go on without its host. EndSession clears m_peers and with it the
        // iterator, so the loop must be left here.
        if (!m_isServer && it->first == m_serverName) {
            Post("ServerLost");
            Warn("ReplicationManager::UpdateClients> Server player has left, shutting down");
            EndSession();
            return;
        }
        // The key dies with the erased entry, so the name is copied before it is used to release
        // the nodes.
        const std::string name = it->first;
        it = m_peers.erase(it);
        ReleaseNodesOwnedBy(name);
    }
    for (const auto& member : members) {
        const std::string name = Lower(member.name);
        if (member.state != 3 || name.empty() || name == m_localName || m_peers.count(name))
            continue;
        ReplicationMessageSender* sender = this;
        auto peer = std::make_unique<ReplicationPeer>(*this, name, sender, m_session->FragmentMode(), Now());
        if (m_isServer) {
            // The lowest byte that no current peer holds is taken, from 2 upwards, as 0 means none
            // and 1 is the host's own. With 2, 3 and 5 held the new peer gets 4.
            std::set<uint8_t> held;
            for (const auto& p : m_peers)
                held.insert(p.second->byte);
            // The counter is wider than a byte so that it can reach 256 and end the search; a
            // uint8_t would wrap to 0 and go on.
            uint32_t byte = 2;
            while (byte <= 255 && held.count(uint8_t(byte)))
                ++byte;
            if (byte > 255) {
                Warn("ReplicationManager::UpdateClients> No creator byte left for player %s", name.c_str());
                continue;
            }
            peer->state = 2;
            peer->byte = uint8_t(byte);
            // The next serial of a byte outlives the player who used it. If the former holder of
            // byte 2 created nodes up to number 7, the next holder starts at 8 and cannot collide
            // with nodes that player left behind.
            auto serial = m_serialByCreator.find(peer->byte);
            if (serial != m_serialByCreator.end()) {
                peer->serialStart = serial->second;
            } else {
                peer->serialStart = 1;
                m_serialByCreator[peer->byte] = 1;
            }
        } else {
            // The staged join is tracked on the host. On a client other peers count as ready at
            // once, so IsLoadingClient answers false for them there.
            peer->state = 6;
        }
        m_peers[name] = std::move(peer);
    }
}

ReplicationPeer* ReplicationManager::FindPeer(const std::string& name)
{
    auto it = m_peers.find(Lower(name));
    return it == m_peers.end() ? nullptr : it->second.get();
}

// Null on the host itself and also while the server player has not yet appeared in, or has dropped
// out of, the member list, so callers have to test the result.
ReplicationPeer* ReplicationManager::HostPeer()
{
    if (m_isServer || m_serverName.empty())
        return nullptr;
    auto it = m_peers.find(m_serverName);
    return it == m_peers.end() ? nullptr : it->second.get();
}

// Called by the peers' channels through the sender interface. Without a session it returns 1.
int32_t ReplicationManager::SendToPeer(const Zel::PString& peer, TagContainer& message)
{
    return m_session ? m_session->SendToUser(peer.TextOrEmpty(), message) : 1;
}

void ReplicationManager::Post(const char* minor)
{
    if (m_session)
        m_session->PostGroupMessage("MultiplayerGame", minor);
}

void ReplicationManager::Append(ReplicationPeer& peer, uint32_t type, const std::vector<uint8_t>& bytes)
{
    // A peer that makes this machine answer faster than the pacing lets the
    // answers leave (pings, say) finds its queue full, not this machine's memory.
    if (peer.channel.TotalSize() + bytes.size() > kMaxQueuedBytes) {
        // Logged once when the queue fills; the flag is reset by the next record that fits, so a
        // later overflow is reported again.
        if (!peer.queueFullLogged)
            Warn("ReplicationManager> Queue to %s is full, messages dropped", peer.name.c_str());
        peer.queueFullLogged = true;
        return;
    }
    peer.queueFullLogged = false;
    peer.channel.AppendRecord(type, bytes.data(), uint32_t(bytes.size()));
}

// ---- Node registry --------------------------------------------------------

void ReplicationManager::CountSent(ReplicationNode* node, size_t bytes)
{
    // Messages bound to no node are not counted. A type beyond the table is counted in its last
    // slot, which keeps the index in range.
    if (!node)
        return;
    TypeStatistics& s = m_statistics[std::min<uint32_t>(node->GetReplicationType(), kReplicationNodeTypes - 1)];
    ++s.recordsSent;
    s.bytesSent += uint32_t(bytes);
}

void ReplicationManager::CountReceived(ReplicationNode* node, size_t bytes)
{
    if (!node)
        return;
    TypeStatistics& s = m_statistics[std::min<uint32_t>(node->GetReplicationType(), kReplicationNodeTypes - 1)];
    ++s.recordsReceived;
    s.bytesReceived += uint32_t(bytes);
}

const ReplicationManager::TypeStatistics& ReplicationManager::GetStatistics(uint32_t type) const
{
    return m_statistics[std::min<uint32_t>(type, kReplicationNodeTypes - 1)];
}

// Registers a node as static (type 1) or dynamic (type 2) and tells the peers that need to know. A
// null id, an id present in either map, or a node that already has a manager is ignored without a
// message, so node.m_manager shows the caller whether it worked. Finally, state that arrived ahead
// of the node is applied.
void ReplicationManager::AddNode(ReplicationNode& node, uint32_t type)
{
    if (node.m_manager || type == 0)
        return;
    const ReplicationID id = node.GetReplicationID();
    if (id.IsNull())
        return;
    // An id has to be unique across both maps, because FindNode with 0 searches the static map
    // first and would hide a dynamic node with the same id.
    auto* map = type == 1 ? &m_staticNodes : type == 2 ? &m_dynamicNodes : nullptr;
    if (!map || map->count(id) || (type == 1 ? m_dynamicNodes.count(id) : m_staticNodes.count(id)))
        return;
    (*map)[id] = &node;
    node.m_manager = this;

    if (type == 2 && m_session && m_isServer) {
        for (auto& entry : m_peers) {
            // In state 5 dynamicResume is the last node sent. With the pass standing at id 20, a
            // new node sorting at 12 is sent here at once, while one at 25 is met later by the
            // pass; sending it here too would create it twice.
            ReplicationPeer& peer = *entry.second;
            // A peer whose dynamic pass has yet to reach the id learns of the node there.
            const bool passed = peer.state == 6 || (peer.state == 5 && !peer.dynamicResume.IsNull() &&
                                                    id < peer.dynamicResume);
            // A peer whose byte is in the id allocated the node itself and has it already.
            if (!passed || (id.idClass == ReplicationID::kAllocated && id.sub == peer.byte))
                continue;
            if (!node.HasReplicationData(ReplicationMode::kServerToClient, ReplicationCategory::kCreation, &peer))
                continue;
            std::vector<uint8_t> record;
            if (WriteCreationRecord(&peer, node, record, true) > 0) {
                Append(peer, 7, record);
                CountSent(&node, record.size());
            }
        }
    } else if (type == 2 && m_session && m_localState != 0 && id.idClass == ReplicationID::kAllocated &&
               id.sub == m_ownByte) {
        // A node a client allocated belongs to that client. The owner is set before the record is
        // written, because ModeFor chooses the mode by ownership and WriteCreationRecord refuses
        // other modes.
        const std::string previous = node.m_owner;
        node.m_owner = m_localName;
        node.OnOwnerChanged(previous);
        if (ReplicationPeer* host = HostPeer()) {
            std::vector<uint8_t> record;
            if (WriteCreationRecord(host, node, record, true) > 0) {
                Append(*host, 7, record);
                CountSent(&node, record.size());
            }
        }
    }

    // ReceiveStates keeps state for nodes that do not exist yet. The entry is moved out and erased
    // before the node is called, so nothing the node does can disturb it during the loop.
    auto pending = m_pendingData.find(id);
    if (pending != m_pendingData.end()) {
        auto blocks = std::move(pending->second);
        m_pendingData.erase(pending);
        for (uint32_t category = 0; category < 7; ++category) {
            if (!blocks[category])
                continue;
            // The count is unsigned, so the subtraction is capped and cannot wrap below zero.
            m_pendingBytes -= std::min(m_pendingBytes, blocks[category]->size());
            ByteStream stream(blocks[category]->data(), blocks[category]->size());
            node.SetReplicationData(ReplicationMode::kServerToClient, category, stream.stream);
            CountReceived(&node, blocks[category]->size());
        }
    }

    TypeStatistics& s = m_statistics[std::min<uint32_t>(node.GetReplicationType(), kReplicationNodeTypes - 1)];
    ++s.current;
    ++s.added;
    s.peak = std::max(s.peak, s.current);
}

// Removes the node from the map and from what each peer remembers of it. The dirty lists hold
// plain pointers, so an entry left there would dangle. The id is used after the erase and must
// therefore not be a reference to the key in the map.
void ReplicationManager::EraseStatic(const ReplicationID& id)
{
    auto it = m_staticNodes.find(id);
    if (it == m_staticNodes.end())
        return;
    ReplicationNode* node = it->second;
    auto next = m_staticNodes.erase(it);
    for (auto& entry : m_peers) {
        for (auto& dirty : entry.second->dirtyNodes)
            dirty.erase(id);
        entry.second->sentCache.erase(id);
        // The join's static pass goes on at the next node; past the last one
        // the vanished id itself tells the pass it is complete.
        if (entry.second->staticResume == id && next != m_staticNodes.end())
            entry.second->staticResume = next->first;
    }
    TypeStatistics& s = m_statistics[std::min<uint32_t>(node->GetReplicationType(), kReplicationNodeTypes - 1)];
    if (s.current)
        --s.current;
}

// The join pass continues after dynamicResume, so when that node goes, the point moves back to its
// predecessor. With nodes 3, 5 and 9 and the pass at 5, erasing 5 leaves 3, and the next step goes
// on with 9. If the first node goes, the point becomes null, which means start at the beginning.
// As in EraseStatic, id must not refer to the map's key.
void ReplicationManager::EraseDynamic(const ReplicationID& id)
{
    auto it = m_dynamicNodes.find(id);
    if (it == m_dynamicNodes.end())
        return;
    ReplicationNode* node = it->second;
    ReplicationID before;
    if (it != m_dynamicNodes.begin())
        before = std::prev(it)->first;
    m_dynamicNodes.erase(it);
    for (auto& entry : m_peers) {
        if (entry.second->dynamicResume == id)
            entry.second->dynamicResume = before;
        entry.second->sentCache.erase(id);
    }
    TypeStatistics& s = m_statistics[std::min<uint32_t>(node->GetReplicationType(), kReplicationNodeTypes - 1)];
    if (s.current)
        --s.current;
}

// The parameter which limits the search to static (1) or dynamic (2) nodes; 0 allows both. Static
// nodes leave without a message, while dynamic ones are announced with a record of type 8. A node
// not registered under its present id is searched by address in DetachNode instead.
void ReplicationManager::RemoveNode(ReplicationNode& node, uint32_t which)
{
    if (node.m_manager != this)
        return;
    const ReplicationID id = node.GetReplicationID();
    if (id.IsNull())
        return;
    if ((which == 0 || which == 1) && m_staticNodes.count(id) && m_staticNodes[id] == &node) {
        EraseStatic(id);
        node.m_manager = nullptr;
        return;
    }
    if ((which != 0 && which != 2) || !m_dynamicNodes.count(id) || m_dynamicNodes[id] != &node) {
        DetachNode(node);
        return;
    }
    // The node leaves the map first, but the object still exists, so the deletion records below
    // can read its data. m_manager is cleared last.
    EraseDynamic(id);
    if (m_session && m_isServer) {
        for (auto& entry : m_peers) {
            ReplicationPeer& peer = *entry.second;
            // The peer whose byte is in the id gets no record; when the deletion came from that
            // peer, it has removed the node already.
            if (id.idClass == ReplicationID::kAllocated && id.sub == peer.byte)
                continue;
            std::vector<uint8_t> record;
            WriteDeletionRecord(&peer, node, record);
            if (!record.empty()) {
                Append(peer, 8, record);
                CountSent(&node, record.size());
            }
        }
    } else if (m_session && m_localState != 0 && id.idClass == ReplicationID::kAllocated && id.sub == m_ownByte) {
        if (ReplicationPeer* host = HostPeer()) {
            std::vector<uint8_t> record;
            WriteDeletionRecord(host, node, record);
            if (!record.empty()) {
                Append(*host, 8, record);
                CountSent(&node, record.size());
            }
        }
    }
    node.m_manager = nullptr;
}

// Forgets a node by its address, without telling any peer, so it works even if the node's id no
// longer matches the key. The ids are collected first because erasing inside the loop would
// invalidate its iterator.
void ReplicationManager::DetachNode(ReplicationNode& node)
{
    if (node.m_manager != this)
        return;
    std::vector<ReplicationID> ids;
    for (auto& entry : m_staticNodes)
        if (entry.second == &node)
            ids.push_back(entry.first);
    for (const ReplicationID& id : ids)
        EraseStatic(id);
    ids.clear();
    for (auto& entry : m_dynamicNodes)
        if (entry.second == &node)
            ids.push_back(entry.first);
    for (const ReplicationID& id : ids)
        EraseDynamic(id);
    node.m_manager = nullptr;
}

// which is 0 for both maps, 1 for static and 2 for dynamic nodes.
ReplicationNode* ReplicationManager::FindNode(const ReplicationID& id, uint32_t which) const
{
    if (which == 0 || which == 1) {
        auto it = m_staticNodes.find(id);
        if (it != m_staticNodes.end())
            return it->second;
    }
    if (which == 0 || which == 2) {
        auto it = m_dynamicNodes.find(id);
        if (it != m_dynamicNodes.end())
            return it->second;
    }
    return nullptr;
}

// The id joins this machine's creator byte with a running number, so machines can allocate without
// asking each other. A null id comes back while a client waits for its byte; AddNode ignores nodes
// with such an id.
ReplicationID ReplicationManager::AllocateID()
{
    if (m_ownByte == 0 || m_nextSerial == 0)
        return {};
    return ReplicationID{ReplicationID::kAllocated, m_nextSerial++, m_ownByte};
}

// Clients in a session cannot assign owners, and the node has to be registered here. Setting the
// owner it already has returns true without a callback or a record. Otherwise the node hears of
// the change first, then each peer gets a record of type 10.
bool ReplicationManager::SetNodeOwner(ReplicationNode& node, const std::string& name)
{
    const std::string owner = Lower(name);
    if ((m_localState != 0 && !m_isServer) || node.m_manager != this)
        return false;
    if (owner != node.m_owner) {
        const std::string previous = node.m_owner;
        node.m_owner = owner;
        node.OnOwnerChanged(previous);
        if (m_session) {
            for (auto& entry : m_peers) {
                std::vector<uint8_t> record;
                if (WriteOwnerRecord(*entry.second, node, record))
                    Append(*entry.second, 10, record);
            }
        }
    }
    return true;
}

// The empty name is excluded, as it marks nodes without an owner. OnOwnerChanged runs while the
// map is being walked, so it must not remove the node from the manager.
void ReplicationManager::ReleaseNodesOwnedBy(const std::string& name)
{
    const std::string owner = Lower(name);
    for (auto* map : {&m_dynamicNodes, &m_staticNodes}) {
        for (auto& entry : *map) {
            ReplicationNode& node = *entry.second;
            if (!owner.empty() && node.m_owner == owner) {
                node.m_owner.clear();
                node.OnOwnerChanged(owner);
            }
        }
    }
}

// Puts a static node on the lists of the peers that should get its state: all of them on the host,
// the host alone on the owning client. Dynamic nodes are not listed, because UpdateNodes visits
// them in turn anyway. The node goes on every category's list, since each category takes it off
// separately when its own timer is due.
void ReplicationManager::MarkNodeDirty(ReplicationNode& node)
{
    if (!m_session)
        return;
    const ReplicationID id = node.GetReplicationID();
    auto it = m_staticNodes.find(id);
    if (it == m_staticNodes.end() || it->second != &node)
        return;
    if (m_isServer) {
        for (auto& entry : m_peers)
            for (auto& dirty : entry.second->dirtyNodes)
                dirty[id] = &node;
    } else if (node.IsLocallyOwned()) {
        if (ReplicationPeer* host = HostPeer())
            for (auto& dirty : host->dirtyNodes)
                dirty[id] = &node;
    }
}

// Only trains, drivers and permits can be destroyed this way; other kinds are left untouched.
// LoadNodeList notices that by comparing the map's size before and after. The node leaves the
// manager before the world destroys the object, so no map keeps a pointer to it. A replica of a
// permit goes without a deletion record.
void ReplicationManager::DestroyNode(ReplicationNode& node, bool keepForCleanup)
{
    switch (node.GetCreationKind()) {
    case ReplicationKind::kTrain:
    case ReplicationKind::kDriver:
        RemoveNode(node, 2);
        m_world.DestroyObject(node, keepForCleanup);
        break;
    case ReplicationKind::kPermit:
        if (node.IsReplica())
            DetachNode(node);
        else
            RemoveNode(node, 2);
        m_world.DestroyObject(node, keepForCleanup);
        break;
    default:
        break;
    }
}

// IdleServer calls this on each update with the current online name, so the unchanged name returns
// early. On the host the server name follows, as it is the same player.
void ReplicationManager::RenameLocalPlayer(const std::string& name)
{
    const std::string lower = Lower(name);
    if (lower.empty() || lower == m_localName)
        return;
    const std::string old = m_localName;
    m_localName = lower;
    if (m_isServer)
        m_serverName = lower;
    // Without an earlier name there is nothing to carry over; comparing with the empty text would
    // hand all nodes without an owner to the local player.
    if (old.empty())
        return;
    // The owner is still the same player under another name, so OnOwnerChanged is not called.
    for (auto* map : {&m_staticNodes, &m_dynamicNodes})
        for (auto& entry : *map)
            if (entry.second->m_owner == old)
                entry.second->m_owner = lower;
}

// ---- Gameplay messages ----------------------------------------------------

void ReplicationManager::BroadcastGameplayMessage(const char* major, const char* minor, const TagContainer* container,
                                                  ReplicationNode* node)
{
    // Goes to the peers and is not delivered on this machine. A null node is sent as a null id,
    // which the receiver turns into a message to the scripts.
    const ReplicationID id = node ? node->GetReplicationID() : ReplicationID{};
    for (auto& entry : m_peers) {
        std::vector<uint8_t> record;
        WriteGameplayRecord(id, major, minor, container, record);
        Append(*entry.second, 11, record);
        CountSent(node, record.size());
    }
}

void ReplicationManager::SendGameplayMessageToClient(const std::string& player, const char* major, const char* minor,
                                                     const TagContainer* container, ReplicationNode* node)
{
    const std::string name = Lower(player);
    // A message to the local player skips the network. One to a name that is no current peer is
    // dropped silently.
    if (name == m_localName) {
        DeliverGameplayMessage(m_localName, major, minor, container, node);
        return;
    }
    auto it = m_peers.find(name);
    if (it == m_peers.end())
        return;
    std::vector<uint8_t> record;
    WriteGameplayRecord(node ? node->GetReplicationID() : ReplicationID{}, major, minor, container, record);
    Append(*it->second, 11, record);
    CountSent(node, record.size());
}

void ReplicationManager::SendGameplayMessageToServer(const char* major, const char* minor,
                                                     const TagContainer* container, ReplicationNode* node)
{
    // Without a session, or on the host, this machine is the server, so the message is delivered
    // here directly.
    if (!m_session || m_isServer) {
        DeliverGameplayMessage(m_localName, major, minor, container, node);
        return;
    }
    if (ReplicationPeer* host = HostPeer()) {
        std::vector<uint8_t> record;
        WriteGameplayRecord(node ? node->GetReplicationID() : ReplicationID{}, major, minor, container, record);
        Append(*host, 11, record);
        CountSent(node, record.size());
    }
}

void ReplicationManager::DeliverGameplayMessage(const std::string& sender, const char* major, const char* minor,
                                                const TagContainer* container, ReplicationNode* node)
{
    TagContainer message = TagContainer::MakeNew();
    if (container && container->IsAssigned())
        message = *container;
    // The sender tag is set last, from the name the caller passes: for network messages the peer's
    // known name, not something the message claims.
    message.SetString(TagContainer::MakeTagName("__sender"), Zel::PString(sender.c_str()));
    if (node)
        node->HandleGameplayMessage(major, minor, message);
    else
        m_world.PostScriptMessage(major, minor, message);
}

// ---- Queries --------------------------------------------------------------

bool ReplicationManager::CheckRestrictedCall(const ReplicationNode* node, bool allowOnServer)
{
    // Decides whether a script call that only the node's controller may make is allowed. Without a
    // session everything is; in one, the host where the caller permits it, or the node's local
    // owner or a server-controlled node. A refusal is reported to the world before false is
    // returned.
    if (!m_session)
        return true;
    if (m_isServer && allowOnServer)
        return true;
    if (node && (node->IsLocallyOwned() || node->IsServerControlled()))
        return true;
    m_world.ReportRestrictedCall();
    return false;
}

bool ReplicationManager::IsLoadingClient(const std::string& name) const
{
    if (!m_session)
        return false;
    const std::string lower = Lower(name);
    uint32_t state = 0;
    if (lower == m_localName) {
        state = m_localState;
    } else {
        auto it = m_peers.find(lower);
        if (it == m_peers.end())
            return false;
        state = it->second->state;
    }
    // States 1 to 5 are the steps of joining. 0 is a host that does not play, 6 is ready and 7 is
    // a lost connection.
    return state >= 1 && state <= 5;
}

// The local player's value is the one the host last sent. A client knows nothing of other clients'
// loading and answers 1 for them.
float ReplicationManager::GetClientLoadProgress(const std::string& name) const
{
    if (!m_session)
        return 0;
    const std::string lower = Lower(name);
    if (lower == m_localName)
        return m_loadProgress;
    if (!m_isServer)
        return 1;
    auto it = m_peers.find(lower);
    if (it == m_peers.end())
        return 0;
    const ReplicationPeer& peer = *it->second;
    // Nodes handled so far against all nodes: 150 sent with 100 static and 200 dynamic nodes gives
    // 0.5. The cap is needed because nodes can be removed during the join, which may leave
    // sentCount above the total.
    if (peer.state == 4 || peer.state == 5) {
        const size_t total = m_staticNodes.size() + m_dynamicNodes.size();
        return total ? std::min(1.0f, float(peer.sentCount) / float(total)) : 0.0f;
    }
    return peer.state == 6 ? 1.0f : 0.0f;
}

std::string ReplicationManager::GetGameChatChannel() const
{
    if (!m_session || !m_session->HasGroup())
        return {};
    const std::string name = m_session->GroupName();
    return name.empty() ? std::string() : "#mpc_" + name;
}

void ReplicationManager::GetPlayerNames(std::set<std::string>& names) const
{
    if (!m_localName.empty())
        names.insert(m_localName);
    for (const auto& entry : m_peers)
        names.insert(entry.first);
}

void ReplicationManager::CollectDynamicNodeDependencies(std::set<KUID>& dependencies)
{
    for (auto& entry : m_dynamicNodes)
        m_world.CollectDependencies(*entry.second, dependencies);
}

std::string ReplicationManager::DescribeWorstNodeType() const
{
    // Looks for the type with the most bytes sent; on a tie the lower type stays. The text is
    // empty when nothing was sent and also when type 10 leads, in which case the runner-up is not
    // named either.
    uint32_t worst = 0;
    for (uint32_t type = 1; type < kReplicationNodeTypes; ++type)
        if (m_statistics[type].bytesSent > m_statistics[worst].bytesSent)
            worst = type;
    if (m_statistics[worst].bytesSent == 0 || worst == 10)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "Worst Network nodes: %d %s (%d bytes)", int(m_statistics[worst].current),
                  ReplicationNodeTypeName(worst), int(m_statistics[worst].bytesSent));
    return text;
}

int32_t ReplicationManager::GetLatencyMillis() const
{
    double latency = m_pingTime;
    // A negative m_nextPingTime means a ping is still on its way. The time it has already taken is
    // then a lower bound: with 0.25 s measured last and a ping out for 2 s, the answer is 2000 ms.
    // Before the first answer m_pingTime is -1, so with no ping out the result is -1000.
    if (m_nextPingTime < 0)
        latency = std::max(latency, double(Now() - m_pingSentTime) / double(kNanos));
    return int32_t(latency * 1000);
}

// ---- Records --------------------------------------------------------------

uint32_t ReplicationManager::ModeFor(ReplicationPeer* peer, ReplicationNode& node) const
{
    // The mode says who sends and who receives, as the sum of a source part and a receiver part. A
    // null peer stands for a saved game, where ownership alone decides. ReceiveMode builds the
    // matching value at the other end.
    if (!peer)
        return node.IsLocallyOwned() ? ReplicationMode::kOwnerToServer : ReplicationMode::kServerToClient;
    uint32_t source = ReplicationMode::kSourceHost;
    if (!m_isServer)
        source = node.IsLocallyOwned() ? ReplicationMode::kSourceOwner : ReplicationMode::kSourceOther;
    uint32_t receiver = ReplicationMode::kToOther;
    if (peer->name == m_serverName && !m_isServer)
        receiver = ReplicationMode::kToHost;
    else if (!node.GetOwner().empty() && node.GetOwner() == peer->name)
        receiver = ReplicationMode::kToOwner;
    return source + receiver;
}

// Appends id (6 bytes), compressed flag (1), payload length (4) and the payload, which starts with
// the 4-byte kind. An uncompressed node with 20 bytes of data takes 6 + 1 + 4 + 24 = 35 bytes.
// Returns 0 and leaves out unchanged for static nodes, for failed data, and for modes in which
// this machine may not announce the node.
size_t ReplicationManager::WriteCreationRecord(ReplicationPeer* peer, ReplicationNode& node, std::vector<uint8_t>& out,
                                               bool compress)
{
    const uint32_t kind = node.GetCreationKind();
    if (kind == ReplicationKind::kStatic)
        return 0;
    const uint32_t mode = ModeFor(peer, node);
    if (mode != ReplicationMode::kOwnerToServer && mode != ReplicationMode::kServerToClient &&
        mode != ReplicationMode::kServerToOwner)
        return 0;
    std::vector<uint8_t> data;
    if (!NodeData(node, mode, ReplicationCategory::kCreation, peer, data))
        return 0;
    std::vector<uint8_t> payload;
    PutU32(payload, kind);
    payload.insert(payload.end(), data.begin(), data.end());
    bool compressed = false;
    if (compress)
        payload = ReplicationPayload::Pack(payload, compressed);
    const size_t start = out.size();
    PutID(out, node.GetReplicationID());
    PutU8(out, compressed ? 1 : 0);
    // This is the length after packing, so a receiver can step over the payload even when it
    // cannot unpack it.
    PutU32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out.size() - start;
}

// Appends id, category, length, compressed flag and data; unlike in a creation record the length
// comes before the flag, as ReceiveStates expects. With 20 uncompressed bytes this is 6 + 1 + 4 +
// 1 + 20 = 32. Returns 0 when there is no data or when the record equals the last one written for
// this peer.
size_t ReplicationManager::WriteStateRecord(ReplicationPeer& peer, ReplicationNode& node, uint32_t category,
                                            std::vector<uint8_t>& out, bool forced)
{
    if (category > ReplicationCategory::kLastPeriodic)
        return 0;
    uint32_t mode = ReplicationMode::kOwnerToServer;
    if (m_isServer)
        mode = !node.GetOwner().empty() && node.GetOwner() == peer.name ? ReplicationMode::kServerToOwner
                                                                         : ReplicationMode::kServerToClient;
    if (!node.HasReplicationData(mode, category, &peer))
        return 0;
    std::vector<uint8_t> data;
    if (!NodeData(node, mode, category, &peer, data) || data.empty())
        return 0;
    bool compressed = false;
    data = ReplicationPayload::Pack(data, compressed);
    std::vector<uint8_t> record;
    const ReplicationID id = node.GetReplicationID();
    PutID(record, id);
    PutU8(record, uint8_t(category));
    PutU32(record, uint32_t(data.size()));
    PutU8(record, compressed ? 1 : 0);
    record.insert(record.end(), data.begin(), data.end());
    // The whole record is kept for each peer, node and category, so unchanged state costs no
    // traffic. A caller that takes a record back out of its stream must also clear this entry, or
    // the state would count as sent.
    std::vector<uint8_t>& cached = peer.sentCache[id][category];
    if (!forced && cached == record)
        return 0;
    cached = record;
    out.insert(out.end(), record.begin(), record.end());
    return record.size();
}

// Leaves out empty for static nodes, which callers test before appending. For others a length of 0
// is valid and means the deletion carries no extra data.
void ReplicationManager::WriteDeletionRecord(ReplicationPeer* peer, ReplicationNode& node, std::vector<uint8_t>& out)
{
    if (node.GetCreationKind() == ReplicationKind::kStatic)
        return;
    std::vector<uint8_t> data;
    NodeData(node, ReplicationMode::kServerToClient, ReplicationCategory::kDeletion, peer, data);
    PutID(out, node.GetReplicationID());
    PutU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Fails only if the node has owner data but cannot write it. Without such data the record still
// carries the id and the owner's name, followed by a length of 0; an empty name means no owner.
bool ReplicationManager::WriteOwnerRecord(ReplicationPeer& peer, ReplicationNode& node, std::vector<uint8_t>& out)
{
    const uint32_t mode = node.GetOwner() == peer.name && !peer.name.empty() ? ReplicationMode::kServerToOwner
                                                                             : ReplicationMode::kServerToClient;
    std::vector<uint8_t> data;
    if (node.HasReplicationData(mode, ReplicationCategory::kOwner, &peer) &&
        !NodeData(node, mode, ReplicationCategory::kOwner, &peer, data))
        return false;
    PutID(out, node.GetReplicationID());
    PutText(out, node.GetOwner());
    PutU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

void ReplicationManager::WriteGameplayRecord(const ReplicationID& id, const char* major, const char* minor,
                                             const TagContainer* container, std::vector<uint8_t>& out)
{
    PutID(out, id);
    PutText(out, major ? major : "");
    PutText(out, minor ? minor : "");
    PutContainer(out, container ? *container : TagContainer::MakeNew());
}

// ---- Receiving ------------------------------------------------------------

void ReplicationManager::ProcessNetworkMessages()
{
    std::string sender;
    TagContainer message;
    // The limit per update keeps a flood of messages from holding up the world's thread; the rest
    // waits for the next update.
    for (size_t n = 0; n < kMaxMessagesPerUpdate && m_session && m_session->NextMessage(sender, message); ++n) {
        auto it = m_peers.find(Lower(sender));
        if (it == m_peers.end()) {
            Warn("ReplicationManager::ProcessNetworkMessages> Network message recived from unknown client (%s)",
                 sender.c_str());
            continue;
        }
        // One message can hold several records, and handling one may end the session or drop the
        // peer. The name is therefore copied and the peer looked up again for each record.
        const std::string name = it->first;
        ReplicationMessageReader reader(message);
        uint32_t type = 0;
        BCSRawDataPtr payload;
        while (m_session && reader.ReadRecord(type, payload)) {
            auto found = m_peers.find(name);
            if (found == m_peers.end())
                break;
            if (type > 11)
                continue;
            ProcessNetworkMessage(*found->second, type, payload ? payload->GetBytes() : nullptr,
                                  payload ? size_t(payload->GetLength()) : 0);
        }
    }
}

// Handles one record. Joining runs through the low types: the client greets (0), the host answers
// with byte and serial (1), the client asks for the world (2), the host reports progress (3) and
// completion (4). Type 5 is the ping and 6 the client's status. Types 7, 8 and 9 carry creations,
// deletions and states, 10 owners and 11 gameplay messages. A record that does not fit the
// sender's role or the current state is ignored.
void ReplicationManager::ProcessNetworkMessage(ReplicationPeer& peer, uint32_t type, const uint8_t* payload,
                                               size_t length)
{
    const bool fromHost = !m_isServer && peer.name == m_serverName;
    ReplicationReader reader(payload, length);
    switch (type) {
    case 0:
        if (!m_isServer)
            return;
        // A greeting starts the join from scratch. The resume points and the sent cache are
        // cleared, so the whole world is sent again and nothing is held back as already known.
        peer.state = 3;
        peer.sentCount = 0;
        peer.dynamicResume = {};
        peer.staticResume = {};
        peer.sentCache.clear();
        {
            std::vector<uint8_t> answer;
            PutU8(answer, peer.byte);
            PutU32(answer, peer.serialStart);
            Append(peer, 1, answer);
        }
        return;
    case 1: {
        if (!fromHost || m_localState != 2)
            return;
        const uint8_t byte = reader.U8();
        const uint32_t serial = reader.U32();
        // Bytes 0 and 1 mean no byte and the host itself, and serial 0 means none; AllocateID
        // could not work with any of them.
        if (reader.Failed() || byte < 2 || serial == 0)
            return;
        m_ownByte = byte;
        m_nextSerial = serial;
        m_localState = 3;
        Post("ConnectionEstablished");
        return;
    }
    case 2:
        // Accepted in state 3 alone, so a repeated request cannot restart a transfer that is
        // already running.
        if (m_isServer && peer.state == 3)
            peer.state = 4;
        return;
    case 3: {
        if (!fromHost || (m_localState != 4 && m_localState != 5))
            return;
        const float progress = reader.F32();
        // The range test also rejects NaN, since both comparisons are false for it.
        if (!reader.Failed() && progress >= 0 && progress <= 1)
            m_loadProgress = progress;
        return;
    }
    case 4:
        if (!fromHost || m_localState == 0)
            return;
        m_localState = 6;
        m_loadProgress = 1;
        Post("ClientReady");
        return;
    case 5:
        if (length != 8)
            return;
        // The host returns the 8 bytes untouched. They hold the client's own clock, so the two
        // clocks need not agree: sent at 100.0 and back at 100.25 gives 0.25 s. The next ping
        // follows one second after the answer. The length test above also guarantees that there is
        // a payload to copy.
        if (m_isServer) {
            Append(peer, 5, std::vector<uint8_t>(payload, payload + length));
        } else if (fromHost && m_localState != 0) {
            const double sent = reader.F64();
            const double now = double(Now()) / double(kNanos);
            m_pingTime = now - sent;
            m_nextPingTime = Now() + kNanos;
        }
        return;
    case 6: {
        if (!m_isServer)
            return;
        ReplicationStatusReport report;
        // The report must carry the sender's own name, so one client cannot report for another.
        if (!ReadStatusReport(reader, report) || Lower(report.name) != peer.name)
            return;
        peer.cameraMode = report.cameraMode;
        peer.targetId = report.targetId;
        peer.camera = report.camera;
        peer.target = report.target;
        peer.focus = report.focus;
        return;
    }
    case 7:
    case 8:
    case 9:
    case 11:
        // Node traffic from a client counts only once the host has greeted it.
        if (m_isServer && peer.state < 3)
            return;
        // On a client, node traffic counts from the host alone; other clients can send it gameplay
        // messages but nothing else from this group.
        if (!m_isServer && !fromHost && type != 11)
            return;
        if (type == 7)
            ReceiveCreations(peer, reader);
        else if (type == 8)
            ReceiveDeletions(peer, reader);
        else if (type == 9)
            ReceiveStates(peer, reader);
        else
            UnpackGameplayMessages(peer, reader);
        return;
    case 10:
        if (fromHost)
            ReceiveOwners(reader);
        return;
    default:
        return;
    }
}

// The counterpart of ModeFor, seen from the receiver. Receivers use it to accept data that comes
// from the host or, on the host, from the node's owner. On the host an owner's data gives
// kOwnerToServer, while another client's gives a mode that is refused.
uint32_t ReplicationManager::ReceiveMode(ReplicationPeer& peer, ReplicationNode& node) const
{
    uint32_t receiver = ReplicationMode::kToOther;
    if (m_isServer)
        receiver = ReplicationMode::kToHost;
    else if (node.IsLocallyOwned())
        receiver = ReplicationMode::kToOwner;
    uint32_t source = ReplicationMode::kSourceOther;
    if (!m_isServer && peer.name == m_serverName)
        source = ReplicationMode::kSourceHost;
    else if (!node.GetOwner().empty() && node.GetOwner() == peer.name)
        source = ReplicationMode::kSourceOwner;
    return receiver + source;
}

// Reads records until the payload is used up. A truncated record ends the loop, because no later
// one could be found. One that fails to unpack is merely skipped, as its bytes have been taken
// already.
void ReplicationManager::ReceiveCreations(ReplicationPeer& peer, ReplicationReader& reader)
{
    while (reader.Left() > 0) {
        const ReplicationID id = reader.ID();
        const bool compressed = reader.U8() != 0;
        const uint32_t length = reader.U32();
        const uint8_t* bytes = reader.Take(length);
        if (!bytes)
            return;
        std::vector<uint8_t> data;
        if (!ReplicationPayload::Unpack(bytes, length, compressed, data)) {
            uint32_t announced = 0;
            if (length >= 4)
                std::memcpy(&announced, bytes, 4);
            Warn("ReplicationManager::ProcessNetworkMessage> Failed to decompress creation data from %d to %d bytes!",
                 int(length), int(announced));
            continue;
        }
        ByteStream stream(data.data(), data.size());
        CreateNodeFromData(id, stream.stream, &peer);
    }
}

// Creates the world object for a creation record and fills it from the stream, which must stand at
// the kind. A null peer means the record comes from a saved game; the sender checks and the
// ownership step then do not apply.
ReplicationNode* ReplicationManager::CreateNodeFromData(const ReplicationID& id, CXStream& stream,
                                                        ReplicationPeer* peer)
{
    if (m_isServer && peer) {
        // The host accepts only the very next number of the sender's own byte. With byte 2
        // standing at 8, number 8 is accepted and the count moves to 9; 7, 9 or another player's
        // byte is refused. A failed creation leaves the count where it was.
        auto serial = m_serialByCreator.find(id.sub);
        if (id.idClass != ReplicationID::kAllocated || id.sub != peer->byte || serial == m_serialByCreator.end() ||
            serial->second != id.number) {
            Warn("ReplicationManager::CreateNodeFromData> Creation of %s refused from %s", id.Text().c_str(),
                 peer->name.c_str());
            return nullptr;
        }
    }
    if (FindNode(id, 0)) {
        Warn("ReplicationManager::CreateNodeFromData> Node %s exists already", id.Text().c_str());
        return nullptr;
    }
    const uint32_t mode = m_isServer ? ReplicationMode::kOwnerToServer : ReplicationMode::kServerToClient;
    uint32_t kind = 0;
    if (stream.ReadBytes(&kind, 4) != 4)
        return nullptr;
    ReplicationNode* node = nullptr;
    if (kind == ReplicationKind::kTrain) {
        node = m_world.CreateTrain();
    } else if (kind == ReplicationKind::kDriver) {
        uint32_t driver = 0;
        if (stream.ReadBytes(&driver, 4) != 4)
            return nullptr;
        node = m_world.CreateDriver(driver);
    } else if (kind == ReplicationKind::kPermit) {
        // A permit starts with 6 bytes of id and 4 bytes of argument. The id must name a static
        // node that is already registered, which is why static nodes are handled before dynamic
        // ones both in the join and in saved games.
        uint8_t raw[10];
        if (stream.ReadBytes(raw, 10) != 10)
            return nullptr;
        ReplicationReader ids(raw, 10);
        const ReplicationID mutexId = ids.ID();
        const uint32_t argument = ids.U32();
        ReplicationNode* mutex = FindNode(mutexId, 1);
        if (!mutex)
            return nullptr;
        node = m_world.CreatePermit(*mutex, id, argument);
    }
    if (!node)
        return nullptr;
    // If the node cannot read its data, the half-built object is deleted again and not left in the
    // world.
    if (!node->SetReplicationData(mode, ReplicationCategory::kCreation, stream)) {
        m_world.DeleteCreated(node);
        return nullptr;
    }
    if (kind == ReplicationKind::kPermit)
        node->m_isReplica = true;
    if (m_isServer && peer) {
        // The number counts as used once the node exists. SetNodeOwner takes effect only if the
        // node was registered with this manager while it was being created; it then also tells the
        // peers about the owner.
        m_serialByCreator[id.sub] = id.number + 1;
        SetNodeOwner(*node, peer->name);
    }
    CountReceived(node, size_t(stream.GetPosition()));
    return node;
}

void ReplicationManager::ReceiveDeletions(ReplicationPeer& peer, ReplicationReader& reader)
{
    while (reader.Left() > 0) {
        const ReplicationID id = reader.ID();
        const uint32_t length = reader.U32();
        const uint8_t* bytes = reader.Take(length);
        // A null pointer is an error only when bytes were announced, as a deletion may carry none.
        if (!bytes && length)
            return;
        // Two conditions hold on the host: the id must carry the sender's byte, and the sender
        // must still own the node. A client whose node was handed to another owner can no longer
        // delete it.
        if (m_isServer && (id.idClass != ReplicationID::kAllocated || id.sub != peer.byte))
            continue;
        auto it = m_dynamicNodes.find(id);
        if (it == m_dynamicNodes.end())
            continue;
        ReplicationNode& node = *it->second;
        CountReceived(&node, length);
        const uint32_t mode = ReceiveMode(peer, node);
        if ((mode & ReplicationMode::kSourceHost) == 0 && mode != ReplicationMode::kOwnerToServer)
            continue;
        if (length) {
            ByteStream stream(bytes, length);
            node.SetReplicationData(mode, ReplicationCategory::kDeletion, stream.stream);
        }
        DestroyNode(node, true);
    }
}

void ReplicationManager::ReceiveStates(ReplicationPeer& peer, ReplicationReader& reader)
{
    while (reader.Left() > 0) {
        const ReplicationID id = reader.ID();
        const uint8_t category = reader.U8();
        const uint32_t length = reader.U32();
        const bool compressed = reader.U8() != 0;
        const uint8_t* bytes = reader.Take(length);
        // Failed covers a header or a block cut short. The rest of the payload can then not be
        // divided into records, so it is dropped.
        if (reader.Failed())
            return;
        std::vector<uint8_t> data;
        if (!ReplicationPayload::Unpack(bytes, length, compressed, data)) {
            uint32_t announced = 0;
            if (length >= 4)
                std::memcpy(&announced, bytes, 4);
            Warn("ReplicationManager::ProcessNetworkMessage> Failed to decompress node data from %d to %d bytes!",
                 int(length), int(announced));
            continue;
        }
        if (category > ReplicationCategory::kLastPeriodic)
            continue;
        ReplicationNode* node = FindNode(id, 0);
        if (node) {
            const uint32_t mode = ReceiveMode(peer, *node);
            if ((mode & ReplicationMode::kSourceHost) != 0 || mode == ReplicationMode::kOwnerToServer) {
                ByteStream stream(data.data(), data.size());
                node->SetReplicationData(mode, category, stream.stream);
            } else {
                Warn("ReplicationManager> Replication data received from unauthorised source");
            }
            // State can reach a client before the node it belongs to, so it is kept here until
            // AddNode applies it. Both the number of waiting nodes and their bytes are limited,
            // which bounds the memory the host's traffic can take up.
            CountReceived(node, length);
        } else if (!m_isServer && m_localState != 0 && peer.name == m_serverName && !id.IsNull()) {
            if ((m_pendingData.size() >= kMaxPendingNodes && !m_pendingData.count(id)) ||
                m_pendingBytes + data.size() > kMaxPendingBytes) {
                Warn("ReplicationManager> State for %s waiting for its node dropped: too much waits",
                     id.Text().c_str());
                continue;
            }
            // Only the newest block of a category is kept. The old block's size comes off the
            // total before the new one is added, so the total stays the sum of what waits.
            auto& block = m_pendingData[id][category];
            if (block)
                m_pendingBytes -= std::min(m_pendingBytes, block->size());
            m_pendingBytes += data.size();
            block = std::move(data);
        }
    }
}

void ReplicationManager::ReceiveOwners(ReplicationReader& reader)
{
    while (reader.Left() > 0) {
        const ReplicationID id = reader.ID();
        std::string owner;
        reader.Text(owner);
        const uint32_t length = reader.U32();
        const uint8_t* bytes = reader.Take(length);
        if (reader.Failed())
            return;
        ReplicationNode* node = FindNode(id, 0);
        if (!node)
            continue;
        const std::string previous = node->m_owner;
        // The new owner is set first, because it decides the mode for the data that follows.
        // OnOwnerChanged comes last, so the node already has its new owner and data when it is
        // told.
        node->m_owner = Lower(owner);
        if (length) {
            ByteStream stream(bytes, length);
            node->SetReplicationData(node->m_owner == m_localName ? ReplicationMode::kServerToOwner
                                                                  : ReplicationMode::kServerToClient,
                                     ReplicationCategory::kOwner, stream.stream);
        }
        node->OnOwnerChanged(previous);
    }
}

void ReplicationManager::UnpackGameplayMessages(ReplicationPeer& peer, ReplicationReader& reader)
{
    while (reader.Left() > 0) {
        const ReplicationID id = reader.ID();
        std::string major;
        std::string minor;
        reader.Text(major);
        reader.Text(minor);
        TagContainer container;
        // A container has no length in front of it, so after a malformed one the next message
        // cannot be found and the rest is dropped.
        if (!reader.Container(container) || reader.Failed()) {
            Warn("ReplicationManager::UnpackGameplayMessages> Malformed gameplay message from %s", peer.name.c_str());
            return;
        }
        ReplicationNode* node = nullptr;
        if (!id.IsNull()) {
            node = FindNode(id, 0);
            if (!node)
                Warn("ReplicationManager::UnpackGameplayMessages> Recieved gameplay message for unknown node %s",
                     id.Text().c_str());
        }
        // The handler may end the session, which destroys the peer. The name is copied for that
        // reason, and after the call the peer is not touched unless the session still runs.
        const std::string sender = peer.name;
        DeliverGameplayMessage(sender, major.c_str(), minor.c_str(), &container, node);
        if (!m_session)
            return;
    }
}

// ---- Traffic --------------------------------------------------------------

void ReplicationManager::ReduceDebt(ReplicationPeer& peer, float elapsed)
{
    // The debt falls with time and stops at 0, so a quiet spell does not build up credit for a
    // burst later.
    peer.sendDebt = std::max(0.0, peer.sendDebt - kBytesPerSecond * double(elapsed));
}

// Sends at most one packet per call, and only once the debt of earlier ones is paid. Its size plus
// a fixed cost per packet becomes the new debt, so a debt of twice kBytesPerSecond holds the next
// packet back for two seconds.
void ReplicationManager::SendPacket(ReplicationPeer& peer)
{
    if (peer.sendDebt > 0 || peer.channel.CountBuffers() == 0)
        return;
    const uint64_t size = peer.channel.SendFirst();
    peer.sendDebt += double(size) + kBytesPerPacket;
}

void ReplicationManager::IdleServer(float elapsed)
{
    if (m_session->EndpointState() != 7)
        return;
    RenameLocalPlayer(m_world.OnlineName());
    const std::vector<ReplicationSession::Member> members = m_session->Members();
    for (auto& entry : m_peers) {
        ReplicationPeer& peer = *entry.second;
        if (MemberState(members, peer.name) != 3)
            continue;
        ReduceDebt(peer, elapsed);
        const int64_t free = int64_t(peer.channel.FreeSpace());
        // New records are produced only when the line is free and the channel has room. Peers
        // still in state 2 or 3 get no world data, but their queued answers go out through
        // SendPacket below.
        if (peer.sendDebt <= 0 && free > 0) {
            if (peer.state == 4 || peer.state == 5) {
                SendCreationDataToClient(peer, free);
            } else if (peer.state == 6) {
                int64_t produced = 0;
                // All categories share the channel's free space: with 1000 bytes free and 300 used
                // by category 1, category 2 gets 700. A remainder of 0 or less is still passed on,
                // as UpdateNodes has a rule for overdue categories.
                for (uint32_t category = 1; category <= 6; ++category)
                    produced += int64_t(UpdateNodes(peer, category, free - produced));
            }
        }
        SendPacket(peer);
    }
}

// Runs one step of sending the world to a joining client: state 4 covers the static nodes, state 5
// the dynamic ones, and both can fall into one step. A step ends when the record count, the budget
// or the packet limit is reached, and the resume points carry the position to the next. Returns
// the bytes of the step's last record block plus the owner records.
uint64_t ReplicationManager::SendCreationDataToClient(ReplicationPeer& peer, int64_t budget)
{
    // A message never spans packets: each stream stays within one.
    const size_t limit = peer.channel.GetMaximum() > 64 ? peer.channel.GetMaximum() - 64 : 0;
    std::vector<uint8_t> records;
    std::vector<uint8_t> owners;
    uint32_t count = 0;
    bool finished = false;
    auto stepBytes = [&] { return int64_t(records.size() + owners.size()); };

    if (peer.state == 4) {
        auto it = m_staticNodes.begin();
        // staticResume names the next node to send. If its node has vanished with none after it,
        // find gives end() and the pass counts as complete.
        if (!peer.staticResume.IsNull())
            it = m_staticNodes.find(peer.staticResume);
        while (it != m_staticNodes.end()) {
            ReplicationNode& node = *it->second;
            const size_t recordsBefore = records.size();
            const size_t ownersBefore = owners.size();
            std::vector<size_t> sizes;
            for (uint32_t category = 1; category <= 6; ++category)
                if (const size_t size = WriteStateRecord(peer, node, category, records, true))
                    sizes.push_back(size);
            if (!node.GetOwner().empty())
                WriteOwnerRecord(peer, node, owners);
            // The node that went over the limit is taken out again whole, state and owner
            // together. Its cache entry goes too, so that the state is not later mistaken for
            // sent. If other nodes are already in the step, it gets another chance at the start of
            // the next one; if it is alone, it can never fit and is skipped.
            if (records.size() > limit || owners.size() > limit) {
                records.resize(recordsBefore);
                owners.resize(ownersBefore);
                peer.sentCache.erase(it->first);
                if (recordsBefore > 0 || ownersBefore > 0)
                    break; // the next step starts at this node
                Warn("ReplicationManager::SendCreationDataToClient> Node %s is too large for a packet, left out",
                     it->first.Text().c_str());
                ++it;
                continue;
            }
            for (size_t size : sizes)
                CountSent(&node, size);
            count += uint32_t(sizes.size());
            ++peer.sentCount;
            ++it;
            if (count >= kRecordsPerStep || stepBytes() >= budget)
                break;
        }
        if (!records.empty())
            Append(peer, 9, records);
        // The next step starts at the first node not sent: a node larger than
        // a step's budget cannot hold the transfer at itself.
        if (it == m_staticNodes.end()) {
            peer.staticResume = {};
            peer.state = 5;
        } else {
            peer.staticResume = it->first;
        }
    }

    if (peer.state == 5 && count < kRecordsPerStep && stepBytes() < budget) {
        records.clear();
        auto it = m_dynamicNodes.begin();
        bool complete = false;
        // Unlike staticResume, this names the last node handled, so the pass goes on with the one
        // after it. Null means the pass has not passed any node yet.
        if (!peer.dynamicResume.IsNull()) {
            it = m_dynamicNodes.find(peer.dynamicResume);
            if (it == m_dynamicNodes.end())
                complete = true;
            else
                ++it;
        }
        ReplicationID last = peer.dynamicResume;
        while (!complete && it != m_dynamicNodes.end()) {
            ReplicationNode& node = *it->second;
            if (node.HasReplicationData(ReplicationMode::kServerToClient, ReplicationCategory::kCreation, &peer)) {
                const size_t recordsBefore = records.size();
                const size_t ownersBefore = owners.size();
                const size_t size = WriteCreationRecord(&peer, node, records, true);
                if (!node.GetOwner().empty())
                    WriteOwnerRecord(peer, node, owners);
                if (records.size() > limit || owners.size() > limit) {
                    records.resize(recordsBefore);
                    owners.resize(ownersBefore);
                    // last still names the previous node here, so the next step begins with this
                    // one again.
                    if (recordsBefore > 0 || ownersBefore > 0)
                        break;
                    Warn("ReplicationManager::SendCreationDataToClient> Node %s is too large for a packet, left out",
                         it->first.Text().c_str());
                } else {
                    if (size > 0) {
                        ++count;
                        CountSent(&node, size);
                    }
                    ++peer.sentCount;
                }
            }
            // Nodes without creation data and nodes too large are passed as well; otherwise the
            // pass would meet them again in each step.
            last = it->first;
            ++it;
            if (count > kRecordsPerStep - 1 || stepBytes() >= budget)
                break;
        }
        if (!records.empty())
            Append(peer, 7, records);
        if (complete || it == m_dynamicNodes.end()) {
            peer.dynamicResume = {};
            finished = true;
        } else {
            peer.dynamicResume = last;
        }
    }
    // Owners follow the states and creations, because ReceiveOwners skips nodes it cannot find.
    // Owners of static and dynamic nodes share this one record.
    if (!owners.empty())
        Append(peer, 10, owners);
    const uint64_t produced = uint64_t(stepBytes());
    // Every step tells the client its progress, the last one before the world is complete.
    std::vector<uint8_t> progress;
    PutF32(progress, finished ? 1.0f : GetClientLoadProgress(peer.name));
    Append(peer, 3, progress);
    if (finished) {
        // From state 6 on, AddNode sends new nodes to this peer directly and IdleServer switches
        // to UpdateNodes. dynamicResume was reset above, so the periodic rounds start at the first
        // node.
        peer.state = 6;
        Append(peer, 4, {});
        Post("ClientReady");
        Warn("ReplicationManager::SendCreationDataToClient> Finished initialising client %s", peer.name.c_str());
    }
    return produced;
}

// Sends one category's states to a peer when its timer is due, and returns the bytes produced.
// Dirty static nodes and dynamic nodes take turns until the count, the budget or the packet limit
// stops the cycle. What was not reached stays on the dirty list or waits behind dynamicResume.
uint64_t ReplicationManager::UpdateNodes(ReplicationPeer& peer, uint32_t category, int64_t budget)
{
    const int64_t now = Now();
    if (now < peer.nextDue[category])
        return 0;
    const int64_t interval = IntervalNanos(category);
    // Without room a category waits up to one more interval, then goes out anyway with a fixed
    // budget, so a busy line cannot starve it. Category 2 with its 0.5 s, due at 10.0, is put off
    // until 10.5.
    if (budget <= 0) {
        if (peer.nextDue[category] + interval > now)
            return 0;
        budget = kOverdueBudget;
    }
    bool forced = false;
    // Each fifth cycle ignores the sent cache and repeats unchanged state too. For category 1 at
    // 0.1 s that is about twice a second.
    if (++peer.cycleCount[category] >= 5) {
        peer.cycleCount[category] = 0;
        forced = true;
    }
    peer.nextDue[category] = now + interval;

    const size_t limit = peer.channel.GetMaximum() > 64 ? peer.channel.GetMaximum() - 64 : 0;
    std::vector<uint8_t> stream;
    uint32_t count = 0;
    auto& dirty = peer.dirtyNodes[category];
    auto dirtyIt = dirty.begin();

    // The dynamic nodes in turn, from the resume point round to just before it.
    std::vector<ReplicationNode*> dynamicOrder;
    {
        // A resume point that is null or no longer registered starts the round at the first node.
        // With nodes A, B, C, D and the point at C the order is C, D, A, B. The list holds plain
        // pointers, so no node may be destroyed while the states are written.
        auto start = m_dynamicNodes.find(peer.dynamicResume);
        if (peer.dynamicResume.IsNull() || start == m_dynamicNodes.end())
            start = m_dynamicNodes.begin();
        for (auto it = start; it != m_dynamicNodes.end(); ++it)
            dynamicOrder.push_back(it->second);
        for (auto it = m_dynamicNodes.begin(); it != start; ++it)
            dynamicOrder.push_back(it->second);
    }
    size_t dynamicAt = 0;
    bool full = false;

    // Returns false when the node must wait for the next cycle, and true when it is done with,
    // which includes nodes a client does not own and nodes too large for any packet.
    auto visit = [&](ReplicationNode& node) -> bool {
        if (!m_isServer && !node.IsLocallyOwned())
            return true;
        const size_t before = stream.size();
        const size_t size = WriteStateRecord(peer, node, category, stream, forced);
        if (stream.size() > limit) {
            // The record is cut off the stream again and its cache entry emptied; with the entry
            // left in place, the next cycle would take the state for sent and leave it out.
            stream.resize(before);
            peer.sentCache[node.GetReplicationID()][category].clear();
            if (before > 0) {
                full = true;
                return false; // waits for the next cycle
            }
            Warn("ReplicationManager::UpdateNodes> Node %s is too large for a packet, left out",
                 node.GetReplicationID().Text().c_str());
            return true;
        }
        if (size > 0) {
            ++count;
            CountSent(&node, size);
        }
        return true;
    };

    // One dirty node and one dynamic node are visited per turn, so a long list of one sort cannot
    // crowd out the other. A dirty node leaves the list only after visit has accepted it.
    while ((dirtyIt != dirty.end() || dynamicAt < dynamicOrder.size()) && count < kRecordsPerStep &&
           int64_t(stream.size()) < budget && !full) {
        if (dirtyIt != dirty.end()) {
            if (!visit(*dirtyIt->second))
                break;
            dirtyIt = dirty.erase(dirtyIt);
        }
        if (count < kRecordsPerStep && int64_t(stream.size()) < budget && dynamicAt < dynamicOrder.size() && !full) {
            if (!visit(*dynamicOrder[dynamicAt]))
                break;
            ++dynamicAt;
        }
    }
    // A cycle that stopped early resumes at the first node it did not visit.
    if (dynamicAt < dynamicOrder.size())
        peer.dynamicResume = dynamicOrder[dynamicAt]->GetReplicationID();
    else if (!dynamicOrder.empty()) {
        // Round complete: the next cycle starts after the last node visited.
        auto next = m_dynamicNodes.upper_bound(dynamicOrder.back()->GetReplicationID());
        // After the order C, D, A, B the last node is B, so the next round begins at C. Past the
        // highest id the null id stands for the beginning.
        peer.dynamicResume = next == m_dynamicNodes.end() ? ReplicationID{} : next->first;
    }
    if (!stream.empty())
        Append(peer, 9, stream);
    return stream.size();
}

// Drives this machine's own part as a player: it watches the connection, moves the join forward,
// and on a client sends states, status reports and pings. Each EndSession here is followed by a
// return, as host and the peers are gone after it.
void ReplicationManager::IdleClient(float elapsed)
{
    const uint32_t endpoint = m_session->EndpointState();
    if (endpoint == 5 || (m_session->HasGroup() && !m_session->IsGroupOpen())) {
        if (m_localState != 7)
            Warn("ReplicationManager::IdleClient> Connection to server was lost.");
        m_localState = 7;
        Post("ClientFailure");
        EndSession();
        return;
    }
    // Stays null on the host machine. A playing host is in state 6 from the start, so the steps
    // below that use the pointer without a test, states 1 and 3 and the ping, are reached on
    // clients only.
    ReplicationPeer* host = nullptr;
    int64_t budget = 0;
    if (!m_isServer) {
        host = HostPeer();
        if (!host) {
            Warn("ReplicationManager> No server data struct found");
            Post("ServerLost");
            EndSession();
            return;
        }
        ReduceDebt(*host, elapsed);
        budget = host->sendDebt <= 0 ? int64_t(host->channel.FreeSpace()) : 0;
    }
    if (m_localState == 1) {
        Append(*host, 0, {});
        m_localState = 2;
    } else if (m_localState == 3) {
        // The client asks for the world only once its own side can take it: member list known,
        // driver module ready and loading screen gone. Until then it stays in state 3 and tries
        // again on each update.
        if (m_session->HasMemberList() && m_world.HasDriverModule() && m_world.IsDriverModuleReady() &&
            !m_world.IsLoadingScreenShown()) {
            Append(*host, 2, {});
            m_localState = 4;
            Post("ClientLoading");
        }
    } else if (m_localState == 6) {
        // A player who is no longer on the session's member list has been dropped, even if the
        // connection itself still stands.
        if (MemberState(m_session->Members(), m_localName) == 0) {
            Post("ClientFailure");
            EndSession();
            return;
        }
        if (host && m_world.HasDriverModule()) {
            int64_t produced = 0;
            for (uint32_t category = 1; category <= 6; ++category)
                produced += int64_t(UpdateNodes(*host, category, budget - produced));
            const int64_t now = Now();
            if (now >= host->nextDue[9]) {
                // The report goes out every 5 s, the same interval GetCategoryInterval gives for
                // index 9.
                host->nextDue[9] = now + 5 * kNanos;
                ReplicationStatusReport report;
                m_world.CaptureStatus(report);
                report.name = m_localName;
                std::vector<uint8_t> bytes;
                PutStatusReport(bytes, report);
                Append(*host, 6, bytes);
            }
        }
    }
    // On the host IdleServer has already paid down the debts and sent the packets for this update,
    // so the method ends here.
    if (m_localState != 1 && m_localState != 7) {
        if (m_isServer)
            return;
        const int64_t now = Now();
        if (m_nextPingTime >= 0 && now > m_nextPingTime) {
            std::vector<uint8_t> ping;
            PutF64(ping, double(now) / double(kNanos));
            Append(*host, 5, ping);
            // -1 marks a ping under way and stops further ones until its answer sets the next
            // time. GetLatencyMillis reads the same mark together with m_pingSentTime.
            m_nextPingTime = -1;
            m_pingSentTime = now;
        }
    }
    // Every peer's channel drains at its own pace.
    for (auto& entry : m_peers) {
        // The host's debt was reduced further up; doing it again would let its packets out at
        // twice the pace.
        if (entry.second.get() != host)
            ReduceDebt(*entry.second, elapsed);
        SendPacket(*entry.second);
    }
}

// ---- Saved games ----------------------------------------------------------

bool ReplicationManager::WriteNodeState(uint32_t mode, ReplicationNode& node, std::vector<uint8_t>& out)
{
    // Writes a block of length, mode and data, with the length filled in at the end. The length
    // counts its own 4 bytes: 20 bytes of data give 4 + 4 + 20 = 28. The categories follow each
    // other without any marker, so their order must stay the one ReadNodeState uses.
    const size_t start = out.size();
    PutU32(out, 0);
    PutU32(out, mode);
    for (uint32_t category : {1u, 2u, 3u, 4u, 5u, 6u, 11u}) {
        if (!node.HasReplicationData(mode, category, nullptr))
            continue;
        std::vector<uint8_t> data;
        NodeData(node, mode, category, nullptr, data);
        out.insert(out.end(), data.begin(), data.end());
    }
    PatchU32(out, start, uint32_t(out.size() - start));
    return true;
}

// Reads one block written by WriteNodeState, or steps over it when node is null. Whatever goes
// wrong after the length was read, the stream ends up behind the block, so the next node can still
// be read.
bool ReplicationManager::ReadNodeState(ReplicationNode* node, CXStream& stream)
{
    const int64_t start = stream.GetPosition();
    uint32_t length = 0;
    if (stream.ReadBytes(&length, 4) != 4 || length < 4)
        return false;
    const int64_t end = start + int64_t(length);
    if (!node) {
        stream.Seek(end, 0);
        return false;
    }
    uint32_t mode = 0;
    bool ok = length >= 8 && stream.ReadBytes(&mode, 4) == 4;
    // Which categories were saved is not stored; the node is asked again in the saved mode. If it
    // answers differently than at saving, the reads shift, and the test of the end position below
    // turns that into a failure.
    for (uint32_t category = 1; ok && category <= 6; ++category)
        if (node->HasReplicationData(mode, category, nullptr))
            ok = node->SetReplicationData(mode, category, stream);
    if (ok && node->HasReplicationData(mode, ReplicationCategory::kSavedOnly, nullptr))
        ok = node->SetReplicationData(mode, ReplicationCategory::kSavedOnly, stream);
    ok = ok && !stream.HasFailed() && stream.GetPosition() == end;
    if (!ok) {
        stream.ClearError();
        stream.Seek(end, 0);
    }
    return ok;
}

// Writes the static nodes and then the dynamic ones, each list headed by its count. The counts are
// patched in afterwards, because nodes without data to save are passed over. LoadNodeList has to
// be called with the same withCreation, as the stream does not record it.
void ReplicationManager::SaveNodeList(CXStream& stream, bool withCreation)
{
    std::vector<uint8_t> out;
    PutU32(out, 0);
    uint32_t count = 0;
    for (auto& entry : m_staticNodes) {
        ReplicationNode& node = *entry.second;
        const uint32_t mode = node.IsLocallyOwned() ? ReplicationMode::kOwnerToServer : ReplicationMode::kServerToClient;
        bool any = node.HasReplicationData(mode, ReplicationCategory::kSavedOnly, nullptr);
        for (uint32_t category = 1; !any && category <= 6; ++category)
            any = node.HasReplicationData(mode, category, nullptr);
        if (!any)
            continue;
        PutID(out, entry.first);
        WriteNodeState(mode, node, out);
        ++count;
    }
    PatchU32(out, 0, count);
    const size_t dynamicStart = out.size();
    PutU32(out, 0);
    count = 0;
    for (auto& entry : m_dynamicNodes) {
        ReplicationNode& node = *entry.second;
        if (!node.HasReplicationData(ReplicationMode::kServerToClient, ReplicationCategory::kCreation, nullptr))
            continue;
        if (withCreation) {
            // The creation record starts with the id, so it is not written separately here. It is
            // stored uncompressed because the load hands the stream straight to
            // CreateNodeFromData, which does not unpack.
            if (WriteCreationRecord(nullptr, node, out, false) == 0)
                continue;
        } else {
            PutID(out, entry.first);
        }
        WriteNodeState(node.IsLocallyOwned() ? ReplicationMode::kOwnerToServer : ReplicationMode::kServerToClient,
                       node, out);
        ++count;
    }
    PatchU32(out, dynamicStart, count);
    stream.Write(out.data(), out.size());
}

// Restores what SaveNodeList wrote. A node that cannot be restored is noted and stepped over, so
// that the others still load, and the problems are reported together at the end. The sets keep the
// listed ids sorted and free of duplicates.
void ReplicationManager::LoadNodeList(CXStream& stream, bool withCreation)
{
    if (withCreation) {
        // The first node is fetched anew each time, because destroying one changes the map and
        // would invalidate an iterator.
        while (!m_dynamicNodes.empty()) {
            ReplicationNode* node = m_dynamicNodes.begin()->second;
            const size_t before = m_dynamicNodes.size();
            DestroyNode(*node, false);
            if (m_dynamicNodes.size() == before)
                DetachNode(*node); // a node the world could not destroy must not stop the load
        }
    }
    std::set<ReplicationID> unknown;
    std::set<ReplicationID> unreadable;
    std::set<ReplicationID> failed;
    auto readId = [&](ReplicationID& id) {
        uint8_t raw[6];
        if (stream.ReadBytes(raw, 6) != 6)
            return false;
        ReplicationReader reader(raw, 6);
        id = reader.ID();
        return true;
    };
    auto skipBlock = [&] { ReadNodeState(nullptr, stream); };

    uint32_t count = 0;
    if (stream.ReadBytes(&count, 4) == 4) {
        for (uint32_t i = 0; i < count; ++i) {
            ReplicationID id;
            if (!readId(id))
                break;
            ReplicationNode* node = FindNode(id, 1);
            if (!node) {
                unknown.insert(id);
                skipBlock();
            } else if (!ReadNodeState(node, stream)) {
                unreadable.insert(id);
            }
        }
    }
    count = 0;
    if (stream.ReadBytes(&count, 4) == 4) {
        for (uint32_t i = 0; i < count; ++i) {
            ReplicationID id;
            if (!readId(id))
                break;
            if (withCreation) {
                uint8_t compressed = 0;
                uint32_t length = 0;
                if (stream.ReadBytes(&compressed, 1) != 1 || stream.ReadBytes(&length, 4) != 4)
                    break;
                // The stored length gives the end of the creation data, whatever the node actually
                // reads. Stopping short of it or running past it counts as a failed creation.
                const int64_t end = stream.GetPosition() + int64_t(length);
                ReplicationNode* node = CreateNodeFromData(id, stream, nullptr);
                if (!node || stream.HasFailed() || stream.GetPosition() != end) {
                    stream.ClearError();
                    // If the stream cannot even reach that position, nothing behind it can be
                    // trusted to line up, so the list ends here. Otherwise the state block that
                    // follows is skipped as well, which leaves the stream at the next id.
                    if (stream.Seek(end, 0) != end)
                        break;
                    skipBlock();
                    failed.insert(id);
                    continue;
                }
            }
            // A node created just above has to be registered by now to be found. Without creation
            // data the dynamic nodes are expected to exist already, and the ones that do not are
            // listed as unknown.
            ReplicationNode* node = FindNode(id, 2);
            if (!node) {
                unknown.insert(id);
                skipBlock();
            } else if (!ReadNodeState(node, stream)) {
                unreadable.insert(id);
            }
        }
    }

    const std::string list = m_world.InterfaceText("$savegame_err_replication_node_list");
    if (!unknown.empty()) {
        std::string detail = list;
        for (const ReplicationID& id : unknown)
            detail += "\r\n  " + id.Text();
        m_world.ReportLoadError(m_world.InterfaceText("$savegame_err_unknown_node"), detail);
    }
    // Ids that could not be read and ids that could not be created get a message of their own
    // each, and an empty set gives none.
    auto report = [&](const std::set<ReplicationID>& ids, const char* heading) {
        if (ids.empty())
            return;
        std::string detail = list + "\r\n";
        for (const ReplicationID& id : ids)
            detail += "\r\n" + id.Text();
        m_world.ReportLoadError(m_world.InterfaceText(heading), detail);
    };
    report(unreadable, "$savegame_err_invalid_read");
    report(failed, "$savegame_err_failed_create");
}
