/*
 * Runs a host and a client ReplicationManager against each other in one process and checks
 * joining, state transfer, ownership, creation, gameplay messages and the end of a session.
 * Packets travel through a LoopbackHub, whose log the tests read back to judge what was sent and
 * by whom. Time moves when a test advances the shared test clock, mostly through Step, which then
 * updates the host before the client. Tests usually add nodes, call Start and step until the
 * client has joined before they change anything. Extra LoopbackSession objects, some under a name
 * already in use, inject hand-built packets.
 */
#include "ReplicationTestSupport.h"

#include "streams/CXStreamDynamicBuffer.h"

#include <functional>

using namespace repltest;
using namespace ReplicationWire;

namespace {

// A host ("alice") and a client ("bob") in one process over the loopback
// service; both worlds hold the same static nodes.
class ReplicationSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is shared by the whole program, so its reading is set before the install;
        // otherwise a test would begin at whatever time an earlier one left.
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        // Worlds and managers refer to each other: the managers took their worlds in the
        // constructor, so the way back can be filled in only here.
        hostWorld.manager = &host;
        clientWorld.manager = &client;
        hub.members = {{"Alice", 3}, {"Bob", 3}};
    }
    void TearDown() override { onlinetest::TestClock().Uninstall(); }

    // Registers the same ids on both sides, numbered from 1, so index 3 is node 7-4-0. Only the
    // host's copy gets a value, 1000 + i, so finding it on the client proves that the state
    // crossed. A second call in one test would repeat the ids.
    void AddStaticNodes(size_t count, uint32_t padding)
    {
        for (size_t i = 0; i < count; ++i) {
            const ReplicationID id{7, uint32_t(i + 1), 0};
            hostNodes.push_back(std::make_unique<FakeNode>(id));
            clientNodes.push_back(std::make_unique<FakeNode>(id));
            hostNodes.back()->values[1] = uint32_t(1000 + i);
            hostNodes.back()->padding = padding;
            clientNodes.back()->padding = padding;
            host.AddNode(*hostNodes.back(), 1);
            client.AddNode(*clientNodes.back(), 1);
        }
    }

    void Start()
    {
        // The two spellings of the host's name, here and in the next call, differ in case on
        // purpose: names have to match regardless of case.
        ASSERT_TRUE(host.StartSession("Alice", true, &hostSession));
        ASSERT_TRUE(client.StartSession("ALICE", true, &clientSession));
    }

    // One frame of both worlds, 100 ms apart.
    void Step(float seconds = 0.1f)
    {
        onlinetest::TestClock().AdvanceNanos(int64_t(seconds * 1e9));
        now += seconds;
        // Entries added to the log during this step get the same time. sendTimes lines up with
        // hub.log by index only while packets are sent inside Step; a packet sent directly by a
        // test shifts the two apart.
        const size_t before = hub.log.size();
        host.Update(seconds);
        client.Update(seconds);
        for (size_t i = before; i < hub.log.size(); ++i)
            sendTimes.push_back(now);
    }

    // Tests the condition before each step and once more after the last, so a condition that
    // already holds costs no time. With the default step, 200 steps are 20 seconds of test time.
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    // State 6 is the end of the join. Only the client is asked, because a host that takes part is
    // at 6 as soon as its session starts.
    bool Joined() { return client.GetLocalState() == 6; }

    // The order of the members matters: sessions refer to the hub and managers to their worlds, so
    // those come first. The node vectors follow the managers and are destroyed before them, as a
    // node's destructor takes it out of its manager.
    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    FakeWorld hostWorld{"Alice"};
    FakeWorld clientWorld{"Bob"};
    ReplicationManager host{hostWorld};
    ReplicationManager client{clientWorld};
    std::vector<std::unique_ptr<FakeNode>> hostNodes;
    std::vector<std::unique_ptr<FakeNode>> clientNodes;
    std::vector<double> sendTimes;
    double now = 0;
    ReplicationLog log;
};

// Builds the payload of a type 9 message. The length counts the value and the padding but not the
// flag byte in front of them, so a record without padding says 4. Flag 0 marks data that is not
// compressed.
std::vector<uint8_t> StateRecord(const ReplicationID& id, uint8_t category, uint32_t value, uint32_t padding = 0)
{
    std::vector<uint8_t> record;
    PutID(record, id);
    PutU8(record, category);
    PutU32(record, 4 + padding);
    PutU8(record, 0);
    PutU32(record, value);
    for (uint32_t i = 0; i < padding; ++i)
        PutU8(record, uint8_t(i * 7 + category));
    return record;
}

std::vector<uint8_t> CreationRecord(const ReplicationID& id, uint32_t kind, uint32_t extra)
{
    std::vector<uint8_t> record;
    PutID(record, id);
    PutU8(record, 0);
    // Counts what follows: kind (4), the id again (6) and extra (4). It has to change if one of
    // these fields does.
    PutU32(record, 14);
    PutU32(record, kind);
    PutID(record, id);
    PutU32(record, extra);
    return record;
}

} // namespace

TEST_F(ReplicationSessionTest, HostAndClientJoinThroughHelloByteReadyProgressAndComplete)
{
    AddStaticNodes(150, 20);
    Start();
    EXPECT_TRUE(host.IsServer());
    EXPECT_EQ(host.GetLocalState(), 6u);
    EXPECT_EQ(client.GetLocalState(), 1u);
    EXPECT_EQ(client.GetOwnByte(), 0u);
    // A null id is the answer until the host has given a byte, since the byte is part of each id
    // the client allocates.
    EXPECT_EQ(client.AllocateID(), ReplicationID{}) << "no ids before the host gives a byte";
    EXPECT_TRUE(hostWorld.noPause);
    EXPECT_TRUE(clientWorld.noPause);
    EXPECT_EQ(clientSession.handlerModes, std::vector<bool>{true});

    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 200));

    // The order of the join messages on each side.
    std::vector<uint32_t> fromClient;
    std::vector<uint32_t> fromHost;
    size_t hostPackets = 0;
    for (const Sent& sent : hub.log) {
        // A packet can hold several messages, so the order is taken message by message and kept
        // apart by sender.
        for (uint32_t type : MessageTypes(sent.packet)) {
            if (type == 5)
                continue; // pings run beside the join
            (sent.from == "bob" ? fromClient : fromHost).push_back(type);
        }
        hostPackets += sent.from == "alice";
    }
    // The client's whole part in the join is a hello (0) and a ready (2); the host opens with the
    // byte (1) and closes with complete (4).
    EXPECT_EQ(fromClient, (std::vector<uint32_t>{0, 2}));
    ASSERT_FALSE(fromHost.empty());
    EXPECT_EQ(fromHost.front(), 1u);
    EXPECT_EQ(fromHost.back(), 4u);
    EXPECT_GT(std::count(fromHost.begin(), fromHost.end(), 3u), 1) << "progress after every step";
    EXPECT_GT(std::count(fromHost.begin(), fromHost.end(), 9u), 3) << "150 nodes cross in several steps";
    EXPECT_GT(hostPackets, 4u);

    EXPECT_EQ(clientSession.posts, (std::vector<std::string>{"MultiplayerGame.ConnectionEstablished",
                                                             "MultiplayerGame.ClientLoading",
                                                             "MultiplayerGame.ClientReady"}));
    EXPECT_EQ(hostSession.posts, std::vector<std::string>{"MultiplayerGame.ClientReady"});
    EXPECT_EQ(ReplicationLog::Count("Finished initialising client bob"), 1u);
    EXPECT_EQ(client.GetOwnByte(), 2u);
    // The first id after the join: serial 1, ending in the client's own byte, 2.
    EXPECT_EQ(client.AllocateID(), (ReplicationID{13, 1, 2}));
    EXPECT_FLOAT_EQ(client.GetLoadProgress(), 1.0f);
    EXPECT_FLOAT_EQ(host.GetClientLoadProgress("BOB"), 1.0f);
    for (size_t i = 0; i < clientNodes.size(); ++i)
        ASSERT_EQ(clientNodes[i]->values[1], 1000 + i) << i;

    // The host never ran ahead of 4000 bytes a second plus 1000 a packet.
    double charged = 0;
    double first = -1;
    for (size_t i = 0; i < hub.log.size(); ++i) {
        if (hub.log[i].from != "alice")
            continue;
        if (first < 0)
            first = sendTimes[i];
        EXPECT_LE(charged, 4000 * (sendTimes[i] - first) + 1) << "packet " << i;
        EXPECT_LE(hub.log[i].packet.size(), 1197u);
        charged += double(hub.log[i].packet.size()) + 1000;
    }
}

TEST_F(ReplicationSessionTest, AStateChangeOnTheHostReachesTheClientAndUnchangedStateIsNotResent)
{
    AddStaticNodes(3, 0);
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    // Lets whatever the join left in the queues drain, so that the steps counted afterwards show
    // the idle state.
    for (int i = 0; i < 10; ++i)
        Step();
    const size_t quiet = hub.log.size();
    for (int i = 0; i < 3; ++i)
        Step();
    for (size_t i = quiet; i < hub.log.size(); ++i)
        if (hub.log[i].from == "alice") {
            for (uint32_t type : MessageTypes(hub.log[i].packet))
                EXPECT_NE(type, 9u) << "nothing changed, nothing marked";
        }

    hostNodes[1]->values[1] = 4242;
    hostNodes[1]->MarkDirty();
    clientNodes[1]->MarkDirty(); // not owned on the client: nothing goes back
    EXPECT_TRUE(StepUntil([&] { return clientNodes[1]->values[1] == 4242; }, 20));
    EXPECT_EQ(hostNodes[1]->modes.size(), 0u) << "the client sent the host no state";
    EXPECT_EQ(clientNodes[1]->modes.back(), ReplicationMode::kServerToClient);
}

// Works through what a third player may do at each stage: posing as the host to a client, sending
// before a hello, and after it. Refusals are checked by values that stay as they were, so each
// attempt carries a number of its own.
TEST_F(ReplicationSessionTest, DataTakesEffectOnlyFromTheHostOrFromTheNodesOwner)
{
    AddStaticNodes(2, 0);
    // Added before Start so that both managers know mallory as a peer; the refusals below then
    // depend on its role and not on an unknown name.
    hub.members.push_back({"Mallory", 3});
    LoopbackSession mallory(hub, "mallory");
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    ASSERT_NE(client.FindPeer("mallory"), nullptr);
    hub.inboxes["mallory"].clear();

    // Another client poses as the host to a client.
    std::vector<uint8_t> byte;
    PutU8(byte, 9);
    PutU32(byte, 100);
    std::vector<uint8_t> progress;
    PutF32(progress, 0.5f);
    // State, byte, progress and complete in one packet: accepting one of them would show in the
    // node's value, in the byte or in a further post.
    mallory.SendToUser("bob", Packet({{9, StateRecord({7, 1, 0}, 1, 666)}, {1, byte}, {3, progress}, {4, {}}}));
    Step();
    EXPECT_EQ(clientNodes[0]->values[1], 1000u);
    EXPECT_EQ(client.GetOwnByte(), 2u);
    EXPECT_EQ(clientSession.posts.size(), 3u);

    // To the host, before any hello: nothing counts.
    mallory.SendToUser("alice", Packet({{9, StateRecord({7, 1, 0}, 1, 667)}}));
    Step();
    EXPECT_EQ(hostNodes[0]->values[1], 1000u);
    EXPECT_TRUE(hostNodes[0]->modes.empty());

    // Greeted, it still may not set a node it does not own.
    mallory.SendToUser("alice", Packet({{0, {}}}));
    Step();
    // Bob holds 2, so the next player to greet the host gets 3.
    const uint8_t malloryByte = host.FindPeer("mallory")->byte;
    EXPECT_EQ(malloryByte, 3u);
    mallory.SendToUser("alice", Packet({{9, StateRecord({7, 1, 0}, 1, 668)}}));
    Step();
    EXPECT_EQ(hostNodes[0]->values[1], 1000u);
    // A count of 1 also tells that the refusals of 666 on the client and 667 before the hello did
    // not write this line.
    EXPECT_EQ(ReplicationLog::Count("Replication data received from unauthorised source"), 1u);

    // Creations: only its own byte, in serial order.
    const size_t before = hostWorld.created.size();
    // The first id carries bob's byte; the second has the right byte but serial 2 while serial 1
    // is still to come. Both are refused, and serial 1 is then accepted, so a refusal does not use
    // up a serial.
    mallory.SendToUser("alice", Packet({{7, CreationRecord({13, 1, 2}, 1, 0)}}));
    mallory.SendToUser("alice", Packet({{7, CreationRecord({13, 2, malloryByte}, 1, 0)}}));
    Step();
    EXPECT_EQ(hostWorld.created.size(), before);
    mallory.SendToUser("alice", Packet({{7, CreationRecord({13, 1, malloryByte}, 1, 0)}}));
    Step();
    ASSERT_EQ(hostWorld.created.size(), before + 1);
    FakeNode& train = *hostWorld.created.back();
    EXPECT_EQ(train.GetOwner(), "mallory");
    EXPECT_EQ(host.FindNode(train.id, 2), &train);
    mallory.SendToUser("alice", Packet({{7, CreationRecord({13, 1, malloryByte}, 1, 0)}}));
    Step();
    EXPECT_EQ(hostWorld.created.size(), before + 1) << "a serial is taken once";

    // Its own train takes its state; the node of another byte cannot be deleted.
    std::vector<uint8_t> deletion;
    PutID(deletion, {7, 1, 0});
    PutU32(deletion, 0);
    // The two messages share a packet, so refusing the deletion must not undo or block the state
    // beside it.
    mallory.SendToUser("alice", Packet({{9, StateRecord(train.id, 1, 55)}, {8, deletion}}));
    Step();
    EXPECT_EQ(train.values[1], 55u);
    EXPECT_EQ(train.modes.back(), ReplicationMode::kOwnerToServer);
    EXPECT_EQ(hostWorld.destroyed, 0);

    // A player without a peer.
    LoopbackSession stranger(hub, "nobody");
    stranger.SendToUser("alice", Packet({{0, {}}}));
    Step();
    EXPECT_EQ(ReplicationLog::Count("Network message recived from unknown client (nobody)"), 1u);
}

TEST_F(ReplicationSessionTest, MalformedPacketsAreDroppedAndEarlierMessagesStay)
{
    AddStaticNodes(2, 0);
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    // A second session under the host's name: the client takes its packets as coming from the
    // host, so what is refused below is refused for its form and not for its sender.
    LoopbackSession fakeHost(hub, "alice");

    std::vector<uint8_t> packet;
    const std::vector<uint8_t> good = StateRecord({7, 1, 0}, 1, 31);
    // Written by hand because the second message's length has to be wrong. The first is complete
    // and must take effect (31) although the packet breaks off after it.
    PutU32(packet, 9);
    PutU32(packet, uint32_t(good.size()));
    packet.insert(packet.end(), good.begin(), good.end());
    PutU32(packet, 9);
    PutU32(packet, 5000); // runs past the end
    packet.push_back(1);
    TagContainer message = TagContainer::MakeNew();
    message.SetRawData(TagContainer::MakeTagName("data"), BCSRawData::CreateCopy(packet.data(), packet.size()));
    fakeHost.SendToUser("bob", message);

    // Records cut short, a compressed payload that does not expand, a huge text.
    std::vector<uint8_t> cut = StateRecord({7, 2, 0}, 1, 32);
    // Leaves two of the value's four bytes while the record still claims 4.
    cut.resize(cut.size() - 2);
    std::vector<uint8_t> bad;
    PutID(bad, {7, 2, 0});
    PutU8(bad, 1);
    PutU32(bad, 8);
    // Flag 1 marks compressed data and 900 is the size it claims to expand to; the bytes behind it
    // do not expand, which gives the logged "from 8 to 900".
    PutU8(bad, 1);
    PutU32(bad, 900);
    PutU32(bad, 0xFFFFFFFF);
    std::vector<uint8_t> owner;
    PutID(owner, {7, 2, 0});
    // A text length of 0x7FFFFFFF with no text behind it; the owner has to stay empty.
    PutU32(owner, 0x7FFFFFFF);
    std::vector<uint8_t> gameplay;
    PutID(gameplay, {});
    PutU32(gameplay, 3);
    // These messages are framed correctly, so the reader gets through the whole packet and each
    // handler has to refuse its own bad content.
    fakeHost.SendToUser("bob", Packet({{9, cut}, {9, bad}, {10, owner}, {11, gameplay}, {12, {1, 2}}}));
    Step();
    EXPECT_EQ(clientNodes[0]->values[1], 31u);
    EXPECT_EQ(clientNodes[1]->values[1], 1001u);
    EXPECT_EQ(ReplicationLog::Count("Failed to decompress node data from 8 to 900 bytes!"), 1u);
    EXPECT_EQ(clientNodes[1]->GetOwner(), "");
    EXPECT_TRUE(clientWorld.scriptMessages.empty());
}

TEST_F(ReplicationSessionTest, GameplayMessagesCarryTheSenderAndReachNodesOrScripts)
{
    AddStaticNodes(1, 0);
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));

    TagContainer soup = TagContainer::MakeNew();
    // The client names "alice" as the sender, but the host must report "bob": the sender comes
    // from the session and replaces what the soup says.
    soup.SetString(TagContainer::MakeTagName("__sender"), Zel::PString("alice"));
    soup.SetInt(TagContainer::MakeTagName("dir"), 2);
    // With a node given, the message goes to that node; without one, as in the next call, it goes
    // to the scripts. The wait is for the later message, so the earlier one has arrived by then
    // too.
    client.SendGameplayMessageToServer("Junction", "Set", &soup, clientNodes[0].get());
    client.SendGameplayMessageToServer("Game", "Hello", nullptr, nullptr);
    EXPECT_TRUE(StepUntil([&] { return !hostWorld.scriptMessages.empty(); }, 20));
    EXPECT_EQ(hostNodes[0]->messages, std::vector<std::string>{"Junction.Set:bob"});
    EXPECT_EQ(hostWorld.scriptMessages, std::vector<std::string>{"Game.Hello:bob"});

    // To one's own name: delivered here.
    host.SendGameplayMessageToClient("ALICE", "Game", "Self", nullptr, nullptr);
    // Checked without a step: a message to oneself does not pass through the hub.
    EXPECT_EQ(hostWorld.scriptMessages.back(), "Game.Self:alice");
    host.BroadcastGameplayMessage("Game", "All", nullptr, nullptr);
    EXPECT_TRUE(StepUntil([&] { return !clientWorld.scriptMessages.empty(); }, 20));
    EXPECT_EQ(clientWorld.scriptMessages, std::vector<std::string>{"Game.All:alice"});
}

TEST_F(ReplicationSessionTest, SessionsStartOnlyAsTheirRolesAllow)
{
    EXPECT_FALSE(client.StartSession("alice", false, &clientSession)) << "a client must take part";
    EXPECT_FALSE(client.InSession());
    EXPECT_FALSE(host.StartSession("alice", true, nullptr));
    hostWorld.loadSaveBusy = true;
    EXPECT_FALSE(host.StartSession("alice", true, &hostSession));
    hostWorld.loadSaveBusy = false;
    ASSERT_TRUE(host.StartSession("alice", false, &hostSession));
    // Hosting without taking part leaves the state at 0, where a host that plays is at 6. Such a
    // host still lets clients join, as the rest of the test shows.
    EXPECT_EQ(host.GetLocalState(), 0u) << "a host that only hosts";
    EXPECT_EQ(host.GetGameChatChannel(), "#mpc_railgroup");

    ASSERT_TRUE(client.StartSession("alice", true, &clientSession));
    ASSERT_TRUE(StepUntil([&] { return client.GetLocalState() == 6; }, 100));
    // A second start is refused while the session runs, and the refusal must leave that session
    // alone.
    EXPECT_FALSE(client.StartSession("alice", true, &clientSession)) << "the client holds the host's byte";
    EXPECT_TRUE(client.InSession());
}

TEST_F(ReplicationSessionTest, TheHostLeavingEndsEveryClientsSessionOnce)
{
    AddStaticNodes(1, 0);
    // Carol is a member without a session: she never says hello, yet the host can make her the
    // owner of a node.
    hub.members.push_back({"Carol", 3});
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    // Carol's nodes lose their owner when she leaves.
    ASSERT_TRUE(host.SetNodeOwner(*hostNodes[0], "Carol"));
    EXPECT_EQ(hostNodes[0]->GetOwner(), "carol");
    EXPECT_TRUE(StepUntil([&] { return clientNodes[0]->GetOwner() == "carol"; }, 20));
    hub.members.pop_back();
    Step();
    EXPECT_EQ(hostNodes[0]->GetOwner(), "");
    EXPECT_EQ(clientNodes[0]->GetOwner(), "");
    // Recorded as the old owner, ">" and the new one, which is empty here.
    EXPECT_EQ(hostNodes[0]->ownerChanges.back(), "carol>");

    // Without Alice in the list the client sees its host gone. The second step is there to show
    // that the shutdown is not repeated: one post and one log line.
    hub.members = {{"Bob", 3}};
    Step();
    Step();
    EXPECT_FALSE(client.InSession());
    EXPECT_EQ(std::count(clientSession.posts.begin(), clientSession.posts.end(), "MultiplayerGame.ServerLost"), 1);
    EXPECT_EQ(ReplicationLog::Count("Server player has left, shutting down"), 1u);
    // Neither the 2 held during the session nor the 0 that a joining client starts with.
    EXPECT_EQ(client.GetOwnByte(), 1u);
    EXPECT_EQ(clientSession.handlerModes, (std::vector<bool>{true, false}));
    // A world whose session is over pauses again.
    EXPECT_FALSE(clientWorld.noPause);
    EXPECT_EQ(hostWorld.noPause, host.InSession());
}

TEST_F(ReplicationSessionTest, AClientsOwnCreationReachesTheHostWhichOwnsItForTheClient)
{
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    FakeNode permitLike(client.AllocateID(), ReplicationKind::kTrain, 0);
    permitLike.values[7] = 9;
    // Adding a dynamic node during a session makes the client its owner without a separate call.
    client.AddNode(permitLike, 2);
    EXPECT_EQ(permitLike.GetOwner(), "bob");
    ASSERT_TRUE(StepUntil([&] { return !hostWorld.created.empty(); }, 20));
    FakeNode& replica = *hostWorld.created.back();
    // The replica keeps the id the client allocated, which is how the later removal finds it on
    // the host.
    EXPECT_EQ(replica.id, (ReplicationID{13, 1, 2}));
    EXPECT_EQ(replica.values[7], 9u);
    EXPECT_EQ(replica.GetOwner(), "bob");

    // Its removal on the client removes it on the host.
    client.RemoveNode(permitLike, 2);
    EXPECT_TRUE(StepUntil([&] { return hostWorld.destroyed == 1; }, 20));
    EXPECT_EQ(host.CountDynamicNodes(), 0u);
}

TEST_F(ReplicationSessionTest, StateArrivingBeforeItsNodeIsAppliedWhenTheNodeIsAdded)
{
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    LoopbackSession fakeHost(hub, "alice");
    // No node has this id yet, so the client must keep the record. The second replaces the first:
    // the node is given 12, and its single mode entry shows that one record was applied and not
    // both in turn.
    fakeHost.SendToUser("bob", Packet({{9, StateRecord({9, 4, 0}, 1, 11)}}));
    fakeHost.SendToUser("bob", Packet({{9, StateRecord({9, 4, 0}, 1, 12)}}));
    Step();
    FakeNode late({9, 4, 0});
    client.AddNode(late, 1);
    EXPECT_EQ(late.values[1], 12u) << "the later record replaced the earlier";
    EXPECT_EQ(late.modes, std::vector<uint32_t>{ReplicationMode::kServerToClient});
}

TEST(ReplicationNodes, AuthorityFollowsTheSessionAndTheOwner)
{
    FakeWorld world("Alice");
    LoopbackHub hub;
    hub.members = {{"Alice", 3}};
    LoopbackSession session(hub, "alice");
    ReplicationManager manager(world);
    // A node without a manager has authority over itself and counts as controlled by the server,
    // but has no local owner.
    FakeNode detached({7, 1, 0});
    EXPECT_TRUE(detached.HasAuthority());
    EXPECT_FALSE(detached.IsLocallyOwned());
    EXPECT_TRUE(detached.IsServerControlled());

    FakeNode nullId({0, 0, 0});
    // A null id is not registered, and removing such a node afterwards must do no harm.
    manager.AddNode(nullId, 1);
    EXPECT_EQ(nullId.GetManager(), nullptr);
    manager.RemoveNode(nullId, 0);

    FakeNode node({7, 1, 0});
    manager.AddNode(node, 1);
    FakeNode twin({7, 1, 0});
    // Refused although it is added under 2 and the first node under 1: ids are unique across
    // static and dynamic nodes.
    manager.AddNode(twin, 2);
    EXPECT_EQ(twin.GetManager(), nullptr) << "an id is registered once";
    EXPECT_EQ(manager.FindNode({7, 1, 0}, 0), &node);
    EXPECT_TRUE(node.HasAuthority());
    EXPECT_FALSE(node.IsLocallyOwned());
    ASSERT_TRUE(manager.SetNodeOwner(node, "$System"));
    EXPECT_TRUE(node.IsLocallyOwned());
    EXPECT_TRUE(node.IsServerControlled());
    manager.MarkNodeDirty(node); // no session: nothing

    ASSERT_TRUE(manager.StartSession("alice", true, &session));
    EXPECT_TRUE(node.IsServerControlled());
    // The same node was locally owned before the session; starting one ends that but leaves it
    // under the server's control.
    EXPECT_FALSE(node.IsLocallyOwned());
    EXPECT_EQ(manager.GetStatistics(1).current, 1u);
    // The parts are written in hexadecimal: 13 is D and 0x1F is 1F.
    EXPECT_EQ(ReplicationID({13, 0x1F, 2}).Text(), "D-1F-2");
    {
        FakeNode shortLived({7, 2, 0});
        manager.AddNode(shortLived, 1);
        EXPECT_EQ(manager.CountStaticNodes(), 2u);
    }
    EXPECT_EQ(manager.CountStaticNodes(), 1u) << "a node leaves with its destructor";
}

TEST_F(ReplicationSessionTest, APeerFloodingPingsFillsOnlyItsOwnBoundedQueue)
{
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    LoopbackSession flooder(hub, "bob");
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pings;
    std::vector<uint8_t> ping;
    PutF64(ping, 1.0);
    for (int i = 0; i < 1000; ++i)
        pings.emplace_back(5, ping);
    const TagContainer packet = Packet(pings);
    // 25 packets of 1000 pings, each ping 8 bytes plus its 8-byte header, come to 400,000 bytes
    // for one update to handle.
    for (int i = 0; i < 25; ++i)
        flooder.SendToUser("alice", packet);
    Step();
    const ReplicationPeer* bob = host.FindPeer("bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_LE(bob->channel.TotalSize(), ReplicationManager::kMaxQueuedBytes);
    // The lower bound shows that the queue really filled; an empty queue would pass the upper
    // bound as well.
    EXPECT_GT(bob->channel.TotalSize(), ReplicationManager::kMaxQueuedBytes / 2);
    // Logged once, not for each message dropped, or a flood would fill the log too.
    EXPECT_EQ(ReplicationLog::Count("Queue to bob is full, messages dropped"), 1u);
}

TEST_F(ReplicationSessionTest, LargeNodesCrossOnePerPacketAndOneTooLargeForAnyIsLeftOut)
{
    // Records of about 600 bytes: at most one fits a packet's room after another.
    AddStaticNodes(6, 600);
    // The join must step over this node and still complete. Index 3 is node 7-4-0 in the log line,
    // and the client's copy keeps its initial 0.
    hostNodes[3]->padding = 1300; // alone larger than a packet
    clientNodes[3]->padding = 1300;
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 300));
    for (const Sent& sent : hub.log)
        EXPECT_LE(sent.packet.size(), 1197u);
    for (size_t i = 0; i < clientNodes.size(); ++i) {
        if (i != 3) {
            EXPECT_EQ(clientNodes[i]->values[1], 1000 + i) << i;
        }
    }
    EXPECT_EQ(clientNodes[3]->values[1], 0u);
    EXPECT_EQ(ReplicationLog::Count("Node 7-4-0 is too large for a packet, left out"), 1u);
}

TEST_F(ReplicationSessionTest, ALoadingScreenHoldsTheClientAfterItsByteWithOnlyPingsLeaving)
{
    AddStaticNodes(2, 0);
    clientWorld.loadingScreen = true;
    Start();
    ASSERT_TRUE(StepUntil([&] { return client.GetLocalState() == 3; }, 50));
    const size_t mark = hub.log.size();
    // 30 steps are 3 seconds, long enough for at least two pings while the client stays in state
    // 3.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_EQ(client.GetLocalState(), 3u);
    size_t pings = 0;
    for (size_t i = mark; i < hub.log.size(); ++i) {
        if (hub.log[i].from != "bob")
            continue;
        for (uint32_t type : MessageTypes(hub.log[i].packet)) {
            EXPECT_EQ(type, 5u);
            ++pings;
        }
    }
    EXPECT_GE(pings, 2u);
    clientWorld.loadingScreen = false;
    EXPECT_TRUE(StepUntil([&] { return Joined(); }, 50));
}

TEST_F(ReplicationSessionTest, DynamicNodesWithoutCreationDataStayOutOfTheJoin)
{
    AddStaticNodes(1, 0);
    FakeNode shown({5, 1, 0}, ReplicationKind::kTrain, 0);
    FakeNode hidden({5, 2, 0}, ReplicationKind::kTrain, 0);
    hidden.creatable = false;
    host.AddNode(shown, 2);
    host.AddNode(hidden, 2);
    shown.MarkDirty(); // dynamic nodes are visited anyway; nothing is entered
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    ASSERT_EQ(clientWorld.created.size(), 1u);
    EXPECT_EQ(clientWorld.created[0]->id, (ReplicationID{5, 1, 0}));
    // The hidden node is not counted as sent, so what the host expects to deliver matches what the
    // client can create.
    EXPECT_EQ(host.FindPeer("bob")->sentCount, 2u) << "one static and one dynamic node";

    // A client ignores creations from another client.
    LoopbackSession other(hub, "mallory");
    // Making mallory a member gives the client a peer for that name, so the creation is refused
    // for its sender's role and not for an unknown name.
    hub.members.push_back({"Mallory", 3});
    Step();
    std::vector<uint8_t> creation;
    PutID(creation, {13, 1, 3});
    PutU8(creation, 0);
    PutU32(creation, 14);
    PutU32(creation, 1);
    PutID(creation, {13, 1, 3});
    PutU32(creation, 0);
    other.SendToUser("bob", Packet({{7, creation}}));
    Step();
    EXPECT_EQ(clientWorld.created.size(), 1u);
}

TEST_F(ReplicationSessionTest, AnOverdueCategoryGetsAFiveHundredByteCycleEvenWithoutRoom)
{
    AddStaticNodes(1, 0);
    Start();
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 100));
    FakeNode train({5, 1, 0}, ReplicationKind::kTrain, 0);
    train.values[1] = 1;
    host.AddNode(train, 2);
    ASSERT_TRUE(StepUntil([&] { return !clientWorld.created.empty(); }, 20));
    FakeNode& replica = *clientWorld.created[0];

    // Fill bob's queue so that no room is left, then let category 1 fall a whole interval behind.
    ReplicationPeer& bob = *host.FindPeer("bob");
    // With its header a filler takes 1008 bytes, so two cannot share a buffer of 1197 and together
    // they use up the free space.
    std::vector<uint8_t> filler(1000, 0);
    bob.channel.AppendRecord(11, filler.data(), uint32_t(filler.size()));
    bob.channel.AppendRecord(11, filler.data(), uint32_t(filler.size()));
    train.values[1] = 2;
    ASSERT_EQ(bob.channel.FreeSpace(), 0u);
    const size_t queued = bob.channel.CountBuffers();
    onlinetest::TestClock().AdvanceMillis(250);
    // Calls the host's Update directly and not Step, so the client does not run between the
    // measurements.
    host.Update(0.0f);
    // The same update may also send a buffer, so the count may stay level. At least two buffers
    // were queued, which keeps the subtraction from wrapping.
    EXPECT_GT(bob.channel.CountBuffers(), queued - 1) << "a record was produced with no room";
    EXPECT_TRUE(StepUntil([&] { return replica.values[1] == 2u; }, 50));
}

TEST_F(ReplicationSessionTest, ANodeRemovedWhereTheJoinStoppedLetsTheJoinGoOnAtTheNextOne)
{
    AddStaticNodes(150, 20);
    Start();
    ASSERT_TRUE(StepUntil(
        [&] {
            // Stops in the middle of the join: bob is in state 4, and a resume id that is not null
            // means static nodes are still to be sent.
            const ReplicationPeer* bob = host.FindPeer("bob");
            return bob && bob->state == 4 && !bob->staticResume.IsNull();
        },
        100));
    const ReplicationID resume = host.FindPeer("bob")->staticResume;
    // Node numbers start at 1 and indices at 0: a resume at 7-40-0 is index 39, and removing that
    // node has to move the resume to 7-41-0. Without the move the join would look for an id that
    // is gone.
    const size_t index = resume.number - 1;
    host.RemoveNode(*hostNodes[index], 1);
    EXPECT_EQ(host.FindPeer("bob")->staticResume, (ReplicationID{7, resume.number + 1, 0}));
    ASSERT_TRUE(StepUntil([&] { return Joined(); }, 200));
    for (size_t i = 0; i < clientNodes.size(); ++i) {
        if (i != index) {
            ASSERT_EQ(clientNodes[i]->values[1], 1000 + i) << i;
        }
    }
    // The client still has its copy of the removed node, but no state was sent for it, so the
    // value stays 0.
    EXPECT_EQ(clientNodes[index]->values[1], 0u);
    EXPECT_EQ(host.GetStatistics(1).current, 149u);
}
