/*
 * Ties game mutexes and permits to the replication manager by answering the permit system's
 * callbacks with nodes. IssuePermitNumber reserves an id in m_issued, OnPermitCreated turns it
 * into a node, and that node's creation record leads the server to CreatePermitReplica. The copy's
 * state then travels back through PermitNode, while MutexNode carries the held mask. A released
 * permit's node waits in m_retired until Update takes it out of the manager, whereas a server copy
 * stays until DestroyReplica. A copy is listed in both m_permits and m_replicas, so the two must
 * change together.
 */
#include "PermitReplication.h"

#include "replication/ReplicationManager.h"
#include "replication/ReplicationWire.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace PermitReplicationLocal {

constexpr uint32_t kMutexType = 3;
constexpr uint32_t kPermitType = 4;
constexpr uint32_t kState = 1;

// The value is left untouched when fewer than four bytes arrive, so a caller can drop a short
// record with nothing to undo.
bool ReadI32(CXStream& stream, int32_t& value)
{
    uint8_t raw[4];
    if (stream.ReadBytes(raw, 4) != 4)
        return false;
    // Little-endian: 01 00 00 80 reads as 0x80000001. Each byte is widened to uint32_t before its
    // shift, because a plain uint8_t becomes a signed int and a shift by 24 could reach the sign
    // bit.
    value = int32_t(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24);
    return true;
}

void WriteI32(CXStream& stream, int32_t value)
{
    const uint32_t v = uint32_t(value);
    // Shifts fix the byte order whatever the machine's own is; this must stay the mirror of
    // ReadI32.
    const uint8_t raw[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    stream.Write(raw, 4);
}

void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Text that does not fit is cut and still ends in a zero, so a message keeps at most 511
    // characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    VoskLog::LogToCurrent(2, line);
}

std::string Lower(std::string text)
{
    // Without the cast to unsigned char, a byte above 127 could be negative where char is signed,
    // and tolower is undefined for that.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace PermitReplicationLocal

using namespace PermitReplicationLocal;

// A mutex as a static node: its held mask, from the server to every client.
class PermitReplication::MutexNode : public ReplicationNode
{
public:
    MutexNode(GameMutex& mutex, const ReplicationID& id) : m_mutex(mutex), m_id(id) {}

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        return peer && category == kState &&
               (mode == ReplicationMode::kServerToClient || mode == ReplicationMode::kServerToOwner);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        if (category != kState || (mode != ReplicationMode::kServerToClient && mode != ReplicationMode::kServerToOwner))
            return false;
        // Read from the mutex at the moment of writing, so several changes before one send go out
        // as the latest mask.
        WriteI32(stream, m_mutex.GetGrantedMask());
        return true;
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        if (category != kState || (mode != ReplicationMode::kServerToClient && mode != ReplicationMode::kServerToOwner))
            return false;
        int32_t mask = 0;
        // A short record changes nothing (a held mask of 0 would close the mutex).
        if (!ReadI32(stream, mask))
            return false;
        m_mutex.ApplyReplicatedMask(mask);
        return true;
    }
    uint32_t GetReplicationType() const override { return kMutexType; }
    ReplicationID GetReplicationID() const override { return m_id; }

private:
    GameMutex& m_mutex;
    ReplicationID m_id;
};

// A permit as a dynamic node: made by the machine that asked for it, copied
// on the server from its creation record; its state goes from the server to
// its owner.
class PermitReplication::PermitNode : public ReplicationNode
{
public:
    explicit PermitNode(const ReplicationID& id) : m_id(id) {}

    // Borrowed, not owned. OnPermitReleased sets it to null on this machine's own permits, because
    // the node can outlive the permit until the next Update.
    GamePermit* permit = nullptr;
    // Marks a server copy; OnPermitReleased and OnOwnerChanged treat such nodes differently from a
    // permit asked for here.
    bool replica = false;

    // State flows from the server to the owner, creation and deletion from the owner to the
    // server; other pairs of mode and category have no data.
    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer*) override
    {
        if (category == kState)
            return mode == ReplicationMode::kServerToOwner;
        if (category == ReplicationCategory::kCreation || category == ReplicationCategory::kDeletion)
            return mode == ReplicationMode::kOwnerToServer;
        return false;
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        if (category == kState && mode == ReplicationMode::kServerToOwner) {
            // A retired node has no permit any more and reports Released in its place.
            WriteI32(stream, permit ? int32_t(permit->GetState()) : int32_t(GamePermit::State::Released));
            return true;
        }
        if (category == ReplicationCategory::kCreation && mode == ReplicationMode::kOwnerToServer) {
            const GameMutex* mutex = permit ? permit->GetMutex() : nullptr;
            std::vector<uint8_t> bytes;
            // The record is the mutex's id followed by the mask, and the reader depends on that
            // order. A permit without a mutex writes a null id, which names no mutex.
            ReplicationWire::PutID(bytes, mutex ? PermitReplication::MutexID(mutex->GetKey()) : ReplicationID{});
            stream.Write(bytes.data(), bytes.size());
            WriteI32(stream, permit ? permit->GetMask() : 0);
            return true;
        }
        // A deletion has no payload: the record itself is the news, so nothing is written and it
        // still succeeds.
        return category == ReplicationCategory::kDeletion;
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        if (category == kState) {
            if (mode != ReplicationMode::kServerToOwner)
                return false;
            int32_t state = 0;
            if (!ReadI32(stream, state))
                return false;
            // Refused when the permit is gone or does not accept the value; a state of 7, for
            // example, ends in the warning and leaves the permit as it was.
            if (!permit || !permit->ApplyReplicatedState(state)) {
                Warn("PermitReplication::SetReplicationData> permit %s: state %d refused",
                                m_id.Text().c_str(), int(state));
                return false;
            }
            return true;
        }
        // The manager has read the creation record's mutex and mask already.
        if (category == ReplicationCategory::kCreation)
            return mode == ReplicationMode::kOwnerToServer;
        return category == ReplicationCategory::kDeletion;
    }
    uint32_t GetReplicationType() const override { return kPermitType; }
    ReplicationID GetReplicationID() const override { return m_id; }
    uint32_t GetCreationKind() const override { return ReplicationKind::kPermit; }

    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        if (std::string(major) != "GamePermit" || std::string(minor) != "ReleasePermit" || !permit)
            return;
        // Lower case on this side lets a sender given as BOB match the owner bob.
        const std::string sender =
            Lower(std::string(container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty()));
        ReplicationManager* manager = GetManager();
        // The test for an empty owner keeps a message with no sender from matching a permit that
        // no client owns.
        const bool owner = !GetOwner().empty() && sender == GetOwner();
        // The server's own request counts only while no client owns the permit, so it cannot use
        // this message to end a client's permit.
        const bool server = IsServerControlled() && manager && sender == manager->GetLocalName();
        if (!owner && !server) {
            Warn("PermitReplication::HandleGameplayMessage> ReleasePermit of %s from %s refused: owner is %s",
                            m_id.Text().c_str(), sender.c_str(), GetOwner().empty() ? "the server" : GetOwner().c_str());
            return;
        }
        permit->Release(true);
    }

    // A client's permit whose owner left is the server's now: it is
    // released (the copy itself goes with the host or a deletion).
    void OnOwnerChanged(const std::string& previous) override
    {
        // Requiring a previous owner leaves out copies that had none before; a permit asked for on
        // this machine is left out by the replica flag.
        if (replica && permit && !previous.empty() && IsServerControlled())
            permit->Release(true);
    }

private:
    ReplicationID m_id;
};

PermitReplication::PermitReplication(ReplicationManager* manager, Seams seams)
    : m_manager(manager), m_seams(std::move(seams))
{
}

PermitReplication::~PermitReplication()
{
    m_retired.clear();
    // Each copy's end takes its node out of m_permits.
    while (!m_replicas.empty()) {
        // Moved out and erased before the permit ends with this pass of the loop, so callbacks
        // from its destructor meet a map that no longer lists it.
        std::unique_ptr<GamePermit> gone = std::move(m_replicas.begin()->second);
        m_replicas.erase(m_replicas.begin());
    }
    // OnPermitReleased keeps the nodes of copies in this map, so those still listed are freed
    // here, after the permits they point to.
    m_permits.clear();
    m_mutexes.clear();
}

// False only for a client inside a session; a null manager must be tested first, as the other two
// conditions call it.
bool PermitReplication::HasAuthority() const
{
    return !m_manager || !m_manager->InSession() || m_manager->IsServer();
}

ReplicationID PermitReplication::MutexID(const GameMutexKey& key)
{
    // Ids of the allocated kind belong to dynamic nodes, so a mutex key of that kind could clash
    // with one. Such a mutex still works but gets no node.
    if (key.kind == 0 || key.kind == ReplicationID::kAllocated)
        return {};
    return ReplicationID{key.kind, key.number, key.extra};
}

// Returns 0 when no permit may be asked for here. Otherwise the number must be passed to
// GamePermit::Create, since OnPermitCreated finds the reserved id by it.
uint32_t PermitReplication::IssuePermitNumber(uint32_t requesterNode)
{
    // Clears out nodes of permits released earlier. As this calls into the manager, a number must
    // not be asked for from within the manager's own calls.
    Update();
    // A missing seam, or a requester without a node, passes this check; refusal needs a node for
    // which all three tests fail.
    if (m_seams.requesterNode) {
        // A requester another peer controls asks on that peer, not here.
        if (const ReplicationNode* node = m_seams.requesterNode(requesterNode))
            if (!node->IsLocallyOwned() && !node->IsServerControlled() && !node->HasAuthority())
                return 0;
    }
    ReplicationID id;
    // Without a manager the id stays null, so the number gets no entry in m_issued and its permit
    // remains local.
    if (m_manager) {
        id = m_manager->AllocateID();
        if (id.IsNull())
            return 0;
    }
    // After 4294967295 the counter wraps to 0, which callers read as a refusal, so it skips on to
    // 1.
    if (m_nextNumber == 0)
        m_nextNumber = 1;
    const uint32_t number = m_nextNumber++;
    if (!id.IsNull())
        m_issued[number] = id;
    return number;
}

void PermitReplication::PostPermitGranted(uint32_t recipientNode, uint32_t permitNumber)
{
    if (m_seams.postGranted)
        m_seams.postGranted(recipientNode, permitNumber);
}

void PermitReplication::OnMutexCreated(GameMutex& mutex)
{
    const ReplicationID id = MutexID(mutex.GetKey());
    if (!m_manager || id.IsNull() || m_mutexes.count(&mutex))
        return;
    // Two mutexes with one key would claim the same id. The first keeps it; the second gets no
    // entry in m_mutexes, so its later changes are not sent.
    if (m_manager->FindNode(id, 0)) {
        Warn("PermitReplication::OnMutexCreated> mutex %s is replicated already", id.Text().c_str());
        return;
    }
    auto node = std::make_unique<MutexNode>(mutex, id);
    // The manager is given the node itself, whose address does not change when the unique_ptr
    // moves into the map.
    m_manager->AddNode(*node, 1);
    m_mutexes[&mutex] = std::move(node);
}

void PermitReplication::OnMutexChanged(GameMutex& mutex)
{
    const auto it = m_mutexes.find(&mutex);
    if (it != m_mutexes.end())
        it->second->MarkDirty();
}

void PermitReplication::OnMutexDestroyed(GameMutex& mutex)
{
    const auto it = m_mutexes.find(&mutex);
    if (it == m_mutexes.end())
        return;
    // The node must leave the manager before the erase below frees it.
    if (m_manager)
        m_manager->RemoveNode(*it->second, 1);
    m_mutexes.erase(it);
}

void PermitReplication::OnPermitCreated(GamePermit& permit)
{
    // A copy being made takes its prepared node and skips m_issued, which holds only ids reserved
    // on this machine. m_making is cleared at once so that a second permit cannot take the same
    // node.
    if (PermitNode* making = m_making) {
        m_making = nullptr;
        making->permit = &permit;
        return;
    }
    const auto issued = m_issued.find(permit.GetIdentity());
    // No reserved id means a local permit: it gets no node, and the later callbacks for it do
    // nothing.
    if (issued == m_issued.end())
        return;
    const ReplicationID id = issued->second;
    m_issued.erase(issued);
    auto node = std::make_unique<PermitNode>(id);
    node->permit = &permit;
    PermitNode& added = *node;
    // Listed before AddNode, so a lookup made while the manager takes the node in already finds
    // it.
    m_permits[&permit] = std::move(node);
    if (m_manager)
        m_manager->AddNode(added, 2);
}

void PermitReplication::OnPermitChanged(GamePermit& permit)
{
    const auto it = m_permits.find(&permit);
    if (it != m_permits.end())
        it->second->MarkDirty();
}

void PermitReplication::OnPermitReleased(GamePermit& permit)
{
    const auto it = m_permits.find(&permit);
    if (it == m_permits.end())
        return;
    // The server's copy stays until its client lets it go: its owner must
    // still learn that it is released.
    if (it->second->replica) {
        it->second->MarkDirty();
        return;
    }
    // The permit may be destroyed right after this call while the manager still knows the node, so
    // the link is cut now and the node is kept alive in m_retired.
    it->second->permit = nullptr;
    m_retired.push_back(std::move(it->second));
    m_permits.erase(it);
}

// Nodes are detached before any is freed and before m_manager becomes null. Those of live mutexes
// and permits stay in their maps, so the later callbacks still find them; numbers already issued
// lose their ids and make local permits.
void PermitReplication::DropManager()
{
    if (!m_manager)
        return;
    for (const auto& entry : m_mutexes)
        m_manager->DetachNode(*entry.second);
    for (const auto& entry : m_permits)
        m_manager->DetachNode(*entry.second);
    for (const std::unique_ptr<PermitNode>& node : m_retired)
        m_manager->DetachNode(*node);
    m_retired.clear();
    m_issued.clear();
    m_manager = nullptr;
}

void PermitReplication::Update()
{
    // Working on a local list lets a permit released during RemoveNode join the empty m_retired
    // and wait for the next call, instead of changing the list being walked. The nodes are freed
    // when the function returns.
    std::vector<std::unique_ptr<PermitNode>> retired = std::move(m_retired);
    m_retired.clear();
    for (const std::unique_ptr<PermitNode>& node : retired)
        if (m_manager && node->GetManager() == m_manager)
            m_manager->RemoveNode(*node, 2);
}

// Changes nothing locally: the owner's machine sends the message, HandleGameplayMessage checks it
// on the server, and the new state comes back as replicated data.
void PermitReplication::RequestRelease(GamePermit& permit)
{
    const auto it = m_permits.find(&permit);
    if (it == m_permits.end())
        return;
    PermitNode& node = *it->second;
    if (node.IsLocallyOwned())
        node.SendMessage("GamePermit", "ReleasePermit", nullptr);
}

ReplicationNode* PermitReplication::CreatePermitReplica(ReplicationNode& mutexNode, const ReplicationID& id,
                                                        uint32_t mask)
{
    GameMutex* mutex = nullptr;
    // The map is keyed by mutex, so the node is searched for by address, and any other node ends
    // with null. The const_cast is sound because OnMutexCreated registers mutexes through
    // non-const references.
    for (const auto& entry : m_mutexes)
        if (entry.second.get() == &mutexNode)
            mutex = const_cast<GameMutex*>(entry.first);
    if (!mutex || !m_manager || id.IsNull())
        return nullptr;
    auto node = std::make_unique<PermitNode>(id);
    node->replica = true;
    PermitNode& made = *node;
    // Attached before the copy is queued, so that a grant at once replicates.
    m_manager->AddNode(made, 2);
    // AddNode reports no result here, so the attachment itself is checked; on failure the local
    // unique_ptr frees the node.
    if (made.GetManager() != m_manager)
        return nullptr;
    if (m_nextNumber == 0)
        m_nextNumber = 1;
    m_making = &made;
    // The copy's number comes from this machine's counter and need not equal the client's; the
    // shared id links the two. IssuePermitNumber is bypassed because it would run Update and
    // allocate another id.
    std::unique_ptr<GamePermit> permit(
        GamePermit::Create(m_nextNumber++, mutex, GamePermitHost::kNoRecipient, int32_t(mask)));
    // Cleared again in case Create ended without reaching OnPermitCreated; a stale pointer would
    // be given to the next permit made.
    m_making = nullptr;
    if (!permit) {
        m_manager->DetachNode(made);
        return nullptr;
    }
    m_permits[permit.get()] = std::move(node);
    m_replicas[&made] = std::move(permit);
    return &made;
}

bool PermitReplication::DestroyReplica(ReplicationNode& node)
{
    const auto it = m_replicas.find(&node);
    if (it == m_replicas.end())
        return false;
    std::unique_ptr<GamePermit> gone = std::move(it->second);
    m_replicas.erase(it);
    // Out of the map first: the copy's release then finds no node.
    std::unique_ptr<PermitNode> own = std::move(m_permits[gone.get()]);
    m_permits.erase(gone.get());
    // Ending the copy gives up its hold on the mutex, which can let a waiting permit be granted.
    gone.reset();
    if (m_manager && own && own->GetManager() == m_manager)
        m_manager->DetachNode(*own);
    // On return the node passed in is freed together with own, so a caller must not touch it after
    // true.
    return true;
}

ReplicationNode* PermitReplication::NodeOf(const GameMutex& mutex) const
{
    const auto it = m_mutexes.find(&mutex);
    return it == m_mutexes.end() ? nullptr : it->second.get();
}

// Null as soon as a permit asked for here is released, even though its node may still be in the
// manager until Update.
ReplicationNode* PermitReplication::NodeOf(const GamePermit& permit) const
{
    const auto it = m_permits.find(&permit);
    return it == m_permits.end() ? nullptr : it->second.get();
}

// Compares addresses, so any node may be passed; a retired node is no longer listed and gives
// null.
GamePermit* PermitReplication::PermitOf(const ReplicationNode& node) const
{
    for (const auto& entry : m_permits)
        if (entry.second.get() == &node)
            return entry.second->permit;
    return nullptr;
}
