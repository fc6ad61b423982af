// Packets other players send a replication peer, as any machine could make
// them: join messages, records of every kind, gameplay messages. A host and a
// client take them from three senders (the host, the client, a third player).
// Whatever arrives, the join states stay their documented values, progress
// stays within 0 and 1, no node appears that the world did not make and what
// peers can make a manager hold stays bounded.
#include "FuzzSupport.h"
#include "containers/BCSRawData.h"
#include "replication/ReplicationManager.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "time/CXTestClock.h"

#include <deque>
#include <memory>

// Builds two replication managers, host and client, each with its own stub world, session and four
// static nodes, and plays the input to them as packets. A packet is queued in the receiving side's
// inbox, where its manager can fetch it through NextMessage; nodes created on the way belong to
// the world, not to the manager. Both sides are updated and checked after every packet. At the end
// the host's saved node list is loaded into the client, once the client's session is over.
VFUZZ_QUIET_INITIALIZE()

namespace {

class Node : public ReplicationNode
{
public:
    Node(ReplicationID id, uint32_t kind) : m_id(id), m_kind(kind) {}
    bool HasReplicationData(uint32_t, uint32_t category, ReplicationPeer*) override { return category < 12; }
    bool GetReplicationData(uint32_t, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        stream.Write(&m_values[category % 12], 4);
        return true;
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        if (mode != ReplicationMode::kServerToClient && mode != ReplicationMode::kServerToOwner &&
            mode != ReplicationMode::kOwnerToServer)
            return false;
        if (category == ReplicationCategory::kCreation) {
            uint8_t raw[6];
            if (stream.ReadBytes(raw, 6) != 6)
                return false;
            // Bytes 1 and 2 form the middle field, low byte first; bytes 3 and 4 are read and
            // dropped. For example 07 02 01 00 00 05 gives {7, 258, 5}. A short read has already
            // returned and kept the old ID, but a null ID is stored before it is refused.
            m_id = ReplicationID{raw[0], uint32_t(raw[1]) | uint32_t(raw[2]) << 8, raw[5]};
            return !m_id.IsNull();
        }
        return stream.ReadBytes(&m_values[category % 12], 4) == 4;
    }
    ReplicationID GetReplicationID() const override { return m_id; }
    uint32_t GetCreationKind() const override { return m_kind; }

private:
    ReplicationID m_id;
    uint32_t m_kind;
    uint32_t m_values[12] = {};
};

class World : public ReplicationWorld
{
public:
    static constexpr size_t kMostMade = 32;
    explicit World(std::string name) : m_name(std::move(name)) {}
    std::string OnlineName() override { return m_name; }
    bool HasDriverModule() override { return true; }
    bool IsDriverModuleReady() override { return true; }
    ReplicationNode* CreateTrain() override
    {
        // With 32 nodes alive the next request gets null, until Erase frees a place.
        if (made.size() >= kMostMade)
            return nullptr;
        made.push_back(std::make_unique<Node>(ReplicationID{}, ReplicationKind::kTrain));
        Node* node = made.back().get();
        // The ID is still null here, so the node waits until a creation record sets it and Check
        // can add it.
        pendingAttach.push_back(node);
        return node;
    }
    void DeleteCreated(ReplicationNode* node) override { Erase(node); }
    void DestroyObject(ReplicationNode& node, bool) override { Erase(&node); }
    void Erase(ReplicationNode* node)
    {
        // The raw pointer has to go along with its owner, since Check dereferences each entry of
        // pendingAttach. A node this world did not make, such as a static one, matches neither
        // list and nothing changes.
        std::erase(pendingAttach, node);
        std::erase_if(made, [&](const auto& n) { return n.get() == node; });
    }
    std::vector<std::unique_ptr<Node>> made;
    std::vector<Node*> pendingAttach;

private:
    std::string m_name;
};

class Session : public ReplicationSession
{
public:
    // Drops what a manager sends, so the two sides never hear each other: the inbox is filled from
    // the input alone.
    int32_t SendToUser(const std::string&, const TagContainer&) override { return 0; }
    bool NextMessage(std::string& sender, TagContainer& message) override
    {
        if (inbox.empty())
            return false;
        sender = inbox.front().first;
        message = inbox.front().second;
        inbox.pop_front();
        return true;
    }
    uint32_t EndpointState() override { return 7; }
    bool IsQueueBusy() override { return false; }
    int32_t FragmentMode() override { return 1; }
    bool HasGroup() override { return true; }
    bool IsGroupOpen() override { return true; }
    bool HasMemberList() override { return true; }
    std::vector<Member> Members() override { return {{"alice", 3}, {"bob", 3}, {"mallory", 3}}; }
    std::string GroupName() override { return "g"; }
    void SetNativeHandlerMode(bool) override {}
    void PostGroupMessage(const char*, const char*) override {}
    std::deque<std::pair<std::string, TagContainer>> inbox;
};

struct Side
{
    explicit Side(const char* name) : world(name), manager(world) {}
    // Declared before the manager and so built first, since the manager's constructor is handed
    // it.
    World world;
    ReplicationManager manager;
    Session session;
    std::vector<std::unique_ptr<Node>> statics;
};

void Check(Side& side)
{
    // Nodes the world made join once their creation data named them.
    for (Node* node : side.world.pendingAttach)
        if (!node->GetManager() && !node->GetReplicationID().IsNull())
            side.manager.AddNode(*node, 2);
    const uint32_t state = side.manager.GetLocalState();
    VFUZZ_CHECK(state <= 4 || state == 6);
    const float progress = side.manager.GetLoadProgress();
    // A NaN fails here too, as both comparisons are false for it.
    VFUZZ_CHECK(progress >= 0.0f && progress <= 1.0f);
    // The count may be lower, because a node whose ID is still null has not been added.
    VFUZZ_CHECK(side.manager.CountDynamicNodes() <= side.world.made.size());
    VFUZZ_CHECK(side.manager.CountStaticNodes() == side.statics.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // Made on the first call and never deleted, so the installed clock outlives each input; its
    // time runs on from one input to the next.
    static CXTestClock* clock = [] {
        auto* c = new CXTestClock();
        c->Install();
        return c;
    }();
    Side host("alice");
    Side client("bob");
    for (Side* side : {&host, &client}) {
        for (uint32_t i = 1; i <= 4; ++i) {
            // Both sides hold the same four IDs, so a record naming one of them can find a node on
            // either side.
            side->statics.push_back(std::make_unique<Node>(ReplicationID{7, i, 0}, ReplicationKind::kStatic));
            side->manager.AddNode(*side->statics.back(), 1);
        }
    }
    if (!host.manager.StartSession("alice", true, &host.session) ||
        !client.manager.StartSession("alice", true, &client.session))
        return 0;
    // The last name is absent from Session::Members, which lets a packet come from outside the
    // group.
    static const char* const kSenders[] = {"alice", "bob", "mallory", "nobody"};
    // Packets one after another: a byte choosing receiver and sender, a
    // length byte pair, then the packet.
    size_t at = 0;
    while (at + 3 <= size) {
        // Bit 0 picks the receiver, bits 1 and 2 the sender: route 5 goes to the client from
        // kSenders[2], "mallory".
        const uint8_t route = data[at];
        const size_t length = (size_t(data[at + 1]) << 8 | data[at + 2]) % 4096;
        at += 3;
        // A length beyond the input is cut to what remains, possibly zero, which still queues an
        // empty packet.
        const size_t take = std::min(length, size - at);
        Side& to = (route & 1) ? client : host;
        TagContainer message = TagContainer::MakeNew();
        message.SetRawData(TagContainer::MakeTagName("data"), BCSRawData::CreateCopy(data + at, take));
        to.session.inbox.emplace_back(kSenders[(route >> 1) % 4], message);
        at += take;
        // Keeps the installed clock in step with the 0.1 seconds passed to both updates.
        clock->AdvanceMillis(100);
        host.manager.Update(0.1f);
        client.manager.Update(0.1f);
        Check(host);
        Check(client);
    }
    CXStreamDynamicBuffer saved;
    host.manager.SaveNodeList(saved, true);
    saved.Seek(0, 0);
    client.manager.EndSession();
    client.manager.LoadNodeList(saved, true);
    Check(client);
    return 0;
}
