/*
 * Runs a server and a client in one process and checks that permits are granted, refused, released
 * and cleaned up across them. Each machine has its own manager, world and PermitReplication, and
 * simulated time moves only through Step. A typical test calls Join, asks for permits through
 * ClientPermit or HostPermit, then uses StepUntil to wait for the other side. Other tests feed raw
 * records or messages straight to a node, or use a PermitReplication without a manager.
 */
#include "PermitReplication.h"
#include "ReplicationTestSupport.h"

#include "replication/ReplicationManager.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using repltest::LoopbackHub;
using repltest::LoopbackSession;
using repltest::ReplicationLog;

// The two masks differ in their low bits. Permits with the same mask are held together, while one
// with the other mask waits, as the first test shows.
constexpr int32_t kEast = int32_t(0x80000001u);
constexpr int32_t kWest = int32_t(0x80000002u);
const GameMutexKey kLine{8, 4, 0};

// A world whose permit copies and their ends go to its permit host.
class PermitWorld : public repltest::FakeWorld
{
public:
    using repltest::FakeWorld::FakeWorld;
    // Null until SetUp, because the worlds are built before the permit hosts; the overrides below
    // allow for that.
    PermitReplication* permits = nullptr;
    ReplicationNode* CreatePermit(ReplicationNode& mutex, const ReplicationID& id, uint32_t mask) override
    {
        return permits ? permits->CreatePermitReplica(mutex, id, mask) : nullptr;
    }
    void DeleteCreated(ReplicationNode* node) override
    {
        // DestroyReplica answers false for a node that is no permit copy, and the base class then
        // handles it. After true the node is already freed, so the base must not see it.
        if (!permits || !node || !permits->DestroyReplica(*node))
            repltest::FakeWorld::DeleteCreated(node);
    }
    void DestroyObject(ReplicationNode& node, bool keep) override
    {
        if (!permits || !permits->DestroyReplica(node))
            repltest::FakeWorld::DestroyObject(node, keep);
    }
};

// The "Granted" messages one machine posted: recipient and permit number.
struct Grants
{
    std::vector<std::pair<uint32_t, uint32_t>> posted;
    bool To(uint32_t recipient) const
    {
        for (const auto& p : posted)
            if (p.first == recipient)
                return true;
        return false;
    }
};

// A host and a client world, each with a manager and a permit host, the
// same track line's mutex on both, joined over the loopback session.
class PermitReplicationTest : public ::testing::Test
{
protected:
    // The mutexes are made last: their constructors call back into the permit hosts, which add the
    // mutex nodes before any session starts.
    void SetUp() override
    {
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        hostWorld.manager = &host;
        clientWorld.manager = &client;
        hostWorld.permits = &hostPermits;
        clientWorld.permits = &clientPermits;
        hub.members = {{"Alice", 3}, {"Bob", 3}};
        hostMutex = std::make_unique<GameMutex>(&hostPermits, 0, kLine);
        clientMutex = std::make_unique<GameMutex>(&clientPermits, 0, kLine);
    }
    // Permits go before their mutex and both before the permit hosts, since each calls back into
    // its host as it ends.
    void TearDown() override
    {
        clientOwn.clear();
        hostOwn.clear();
        clientMutex.reset();
        hostMutex.reset();
        onlinetest::TestClock().Uninstall();
    }

    void Join()
    {
        ASSERT_TRUE(host.StartSession("Alice", true, &hostSession));
        // The session name is given in another case on purpose: ALICE must find the session
        // started as Alice.
        ASSERT_TRUE(client.StartSession("ALICE", true, &clientSession));
        ASSERT_TRUE(StepUntil([&] { return client.GetLocalState() == 6; }, 200));
    }
    // One step is 100 ms: 100000000 ns on the clock and 0.1 s for the managers. The permit hosts
    // update last, outside the managers' calls, so a permit released by a message in this step
    // leaves its manager in the same step.
    void Step()
    {
        onlinetest::TestClock().AdvanceNanos(100000000);
        host.Update(0.1f);
        client.Update(0.1f);
        hostPermits.Update();
        clientPermits.Update();
    }
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        // The condition is tested before each step, so one that already holds costs no time, and
        // once more at the end to count the last step. A limit of 100 steps is 10 simulated
        // seconds.
        for (int i = 0; i < steps && !done(); ++i)
            Step();
        return done();
    }
    GamePermit* ClientPermit(uint32_t recipient, int32_t mask)
    {
        // The number is issued first because Create looks up the id reserved under it. The list
        // owns the permit, so the returned pointer stays valid after a release, until clientOwn is
        // cleared.
        clientOwn.emplace_back(
            GamePermit::Create(clientPermits.IssuePermitNumber(recipient), clientMutex.get(), recipient, mask));
        return clientOwn.back().get();
    }
    GamePermit* HostPermit(uint32_t recipient, int32_t mask)
    {
        hostOwn.emplace_back(
            GamePermit::Create(hostPermits.IssuePermitNumber(recipient), hostMutex.get(), recipient, mask));
        return hostOwn.back().get();
    }
    // The server's copy of a client's permit.
    GamePermit* CopyOf(const GamePermit* permit)
    {
        // Both machines know the permit by the same id, so the path is client permit, client node,
        // id, server node, server copy. Null at any point gives null, for instance once the
        // client's permit is released.
        const ReplicationNode* node = permit ? clientPermits.NodeOf(*permit) : nullptr;
        ReplicationNode* copy = node ? host.FindNode(node->GetReplicationID(), 2) : nullptr;
        return copy ? hostPermits.PermitOf(*copy) : nullptr;
    }

    // Members are destroyed in reverse order, so each must come after what it refers to: sessions
    // after the hub, managers after the worlds, permit hosts after the managers and the grant
    // lists.
    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    PermitWorld hostWorld{"Alice"};
    PermitWorld clientWorld{"Bob"};
    ReplicationManager host{hostWorld};
    ReplicationManager client{clientWorld};
    Grants hostGrants, clientGrants;
    // The second seam is null, so IssuePermitNumber skips its check of who controls the requester.
    PermitReplication hostPermits{&host, {[this](uint32_t r, uint32_t n) { hostGrants.posted.emplace_back(r, n); },
                                          nullptr}};
    PermitReplication clientPermits{&client,
                                    {[this](uint32_t r, uint32_t n) { clientGrants.posted.emplace_back(r, n); },
                                     nullptr}};
    std::unique_ptr<GameMutex> hostMutex, clientMutex;
    std::vector<std::unique_ptr<GamePermit>> hostOwn, clientOwn;
    ReplicationLog log;
};

TEST_F(PermitReplicationTest, AClientsSharedPermitsAreGrantedByTheServerAndTheOtherDirectionWaits)
{
    // The mutex node is there before any session, added when SetUp built the mutex.
    ASSERT_NE(host.FindNode(PermitReplication::MutexID(kLine), 1), nullptr);
    Join();
    GamePermit* first = ClientPermit(20, kEast);
    GamePermit* second = ClientPermit(21, kEast);
    ASSERT_TRUE(first && second);
    // Nothing is granted on the client: it has no authority.
    EXPECT_EQ(first->GetState(), GamePermit::State::Pending);
    EXPECT_FALSE(clientMutex->IsHeld());

    // Each grant takes a round trip: the creation record goes to the server, the copy is granted
    // there, and its state returns.
    ASSERT_TRUE(StepUntil([&] { return second->IsGranted() && first->IsGranted(); }, 100));
    EXPECT_EQ(hostPermits.CountReplicas(), 2u);
    EXPECT_TRUE(CopyOf(first) && CopyOf(first)->IsGranted());
    EXPECT_TRUE(clientGrants.To(20));
    EXPECT_TRUE(clientGrants.To(21));
    EXPECT_TRUE(hostGrants.posted.empty()); // the copies have no recipient on the server
    // The mask arrives through the mutex's own node, apart from the permits' states, so it is
    // waited for separately.
    ASSERT_TRUE(StepUntil([&] { return clientMutex->GetGrantedMask() == kEast; }, 100));
    EXPECT_TRUE(clientMutex->IsHeld());

    // The server has the authority, yet its permit must queue too, because the copies hold the
    // mutex with kEast.
    GamePermit* west = HostPermit(30, kWest);
    ASSERT_TRUE(west);
    EXPECT_EQ(west->GetState(), GamePermit::State::Pending);

    // The client's releases are requests: nothing changes until the server's state arrives.
    first->Release(false);
    second->Release(false);
    EXPECT_EQ(first->GetState(), GamePermit::State::Granted);
    EXPECT_EQ(second->GetState(), GamePermit::State::Granted);
    EXPECT_EQ(west->GetState(), GamePermit::State::Pending);
    // Granted only after both copies are released; one remaining kEast holder would keep kWest
    // waiting.
    ASSERT_TRUE(StepUntil([&] { return west->IsGranted(); }, 100));
    EXPECT_TRUE(hostGrants.To(30));
    // The released states and the new mask travel in separate records, so the wait covers all
    // three.
    ASSERT_TRUE(StepUntil([&] {
        return first->GetState() == GamePermit::State::Released && second->GetState() == GamePermit::State::Released &&
               clientMutex->GetGrantedMask() == kWest;
    }, 100));
    EXPECT_EQ(first->GetMutex(), nullptr);
    EXPECT_EQ(clientMutex->CountPermits(), 0u);
    // Released permits leave the manager, and the server's copies go with them.
    EXPECT_EQ(clientPermits.NodeOf(*first), nullptr);
    ASSERT_TRUE(StepUntil([&] { return hostPermits.CountReplicas() == 0; }, 100));
    // Two copies and the server's permit make three dynamic nodes; with the copies gone, one is
    // left.
    EXPECT_EQ(host.CountDynamicNodes(), 1u); // the server's own permit
}

TEST_F(PermitReplicationTest, OnlyThePermitsOwnerMayReleaseIt)
{
    Join();
    GamePermit* mine = ClientPermit(20, 0);
    ASSERT_TRUE(StepUntil([&] { return mine->IsGranted(); }, 100));
    GamePermit* copy = CopyOf(mine);
    ASSERT_TRUE(copy);
    ReplicationNode* node = hostPermits.NodeOf(*copy);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetOwner(), "bob");

    // Another player's request, and the server's own, leave a client's permit alone.
    for (const char* sender : {"carol", "alice", ""}) {
        host.DeliverGameplayMessage(sender, "GamePermit", "ReleasePermit", nullptr, node);
        EXPECT_TRUE(copy->IsGranted()) << sender;
    }
    EXPECT_EQ(log.Count("from carol refused: owner is bob"), 1u);
    // Other messages are not releases.
    host.DeliverGameplayMessage("bob", "GamePermit", "Release", nullptr, node);
    EXPECT_TRUE(copy->IsGranted());
    // Upper case on purpose: the sender is lowered before it is compared with the owner bob.
    host.DeliverGameplayMessage("BOB", "GamePermit", "ReleasePermit", nullptr, node);
    // The copy can still be read here, since a released copy is kept until its client's node goes.
    EXPECT_EQ(copy->GetState(), GamePermit::State::Released);
    EXPECT_FALSE(hostMutex->IsHeld());

    // A permit no client owns is the server's to release.
    GamePermit* own = HostPermit(30, 0);
    // Granted at once, because bob's release just above freed the mutex.
    ASSERT_TRUE(own->IsGranted());
    ReplicationNode* ownNode = hostPermits.NodeOf(*own);
    ASSERT_TRUE(ownNode);
    host.DeliverGameplayMessage("bob", "GamePermit", "ReleasePermit", nullptr, ownNode);
    EXPECT_TRUE(own->IsGranted());
    host.DeliverGameplayMessage("alice", "GamePermit", "ReleasePermit", nullptr, ownNode);
    EXPECT_EQ(own->GetState(), GamePermit::State::Released);
}

TEST_F(PermitReplicationTest, APermitThatGoesOnTheClientTakesItsCopyOnTheServer)
{
    Join();
    GamePermit* mine = ClientPermit(20, 0);
    ASSERT_TRUE(StepUntil([&] { return mine->IsGranted(); }, 100));
    ASSERT_TRUE(StepUntil([&] { return clientMutex->IsHeld(); }, 100));
    // Both permits ask for mask 0 and do not share the mutex, so this one waits while the client's
    // copy holds it.
    GamePermit* waiting = HostPermit(30, 0);
    EXPECT_FALSE(waiting->IsGranted());
    // The permit is destroyed without a call to Release. Its node is retired, the next Update
    // removes it from the client's manager, and the server then ends the copy.
    clientOwn.clear();
    ASSERT_TRUE(StepUntil([&] { return hostPermits.CountReplicas() == 0; }, 100));
    EXPECT_TRUE(waiting->IsGranted());
    EXPECT_TRUE(hostGrants.To(30));
    EXPECT_EQ(host.CountDynamicNodes(), 1u); // the server's own permit
}

TEST_F(PermitReplicationTest, ARequesterAnotherPeerControlsGetsNoPermit)
{
    // The same id on both machines makes these two nodes one train.
    repltest::FakeNode hostTrain(ReplicationID{7, 1, 0}), clientTrain(ReplicationID{7, 1, 0});
    host.AddNode(hostTrain, 1);
    client.AddNode(clientTrain, 1);
    // A further permit host on the client's manager, with a requester seam that knows only node 5.
    PermitReplication asking(&client, {nullptr, [&](uint32_t node) -> ReplicationNode* {
                                           return node == 5 ? &clientTrain : nullptr;
                                       }});
    Join();
    EXPECT_FALSE(asking.HasAuthority());
    // The train is the server's: its permits are asked for there.
    EXPECT_EQ(asking.IssuePermitNumber(5), 0u);
    // A requester without a node of its own asks here.
    EXPECT_NE(asking.IssuePermitNumber(6), 0u);
}

TEST_F(PermitReplicationTest, RecordsThatAreNoStateChangeNothing)
{
    Join();
    // No step follows, so the server has not answered and the permit is still pending when the
    // records arrive.
    GamePermit* mine = ClientPermit(20, kEast);
    ReplicationNode* node = clientPermits.NodeOf(*mine);
    ASSERT_TRUE(node);
    ReplicationNode* mutexNode = clientPermits.NodeOf(*clientMutex);
    ASSERT_TRUE(mutexNode);
    // Each row: the node, the mode, the bytes, whether they are taken.
    struct Row
    {
        ReplicationNode* node;
        uint32_t mode;
        std::vector<uint8_t> bytes;
        bool taken;
    };
    // Each row fails at one check. The bytes 7, 0, 0, 0 decode to 7, which the permit does not
    // accept; 1, 0 stops after two of four bytes; the others with four bytes come in a mode the
    // node does not take.
    const std::vector<Row> rows = {
        {node, ReplicationMode::kServerToOwner, {7, 0, 0, 0}, false},    // no such state
        {node, ReplicationMode::kServerToOwner, {1, 0}, false},          // short
        {node, ReplicationMode::kServerToClient, {1, 0, 0, 0}, false},   // not to the owner
        {node, ReplicationMode::kOwnerToServer, {1, 0, 0, 0}, false},    // not from the server
        {mutexNode, ReplicationMode::kServerToClient, {0, 0}, false},    // short mask
        {mutexNode, ReplicationMode::kOwnerToServer, {0, 0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        // The rows are const, so the stream is attached to a copy that may be written to; the copy
        // must outlive the read below.
        std::vector<uint8_t> bytes = row.bytes;
        CXStreamStaticBuffer stream;
        stream.Attach(bytes.data(), bytes.size(), bytes.size());
        EXPECT_EQ(row.node->SetReplicationData(row.mode, 1, stream), row.taken);
    }
    // A refusal must also leave no trace: no new state, no held mutex and no message posted.
    EXPECT_EQ(mine->GetState(), GamePermit::State::Pending);
    EXPECT_FALSE(clientMutex->IsHeld());
    EXPECT_TRUE(clientGrants.posted.empty());
}

TEST(PermitReplicationLocalTest, WithoutASessionPermitsAreGrantedHere)
{
    Grants grants;
    // A null manager gives this machine the authority, so grants and releases below take effect
    // within the call, with no steps.
    PermitReplication none(nullptr, {[&](uint32_t r, uint32_t n) { grants.posted.emplace_back(r, n); }, nullptr});
    EXPECT_TRUE(none.HasAuthority());
    GameMutex mutex(&none, 0, kLine);
    EXPECT_EQ(none.NodeOf(mutex), nullptr);
    // Numbers start at 1, so a is 1 and b is 2; the third permit below gets 3, which the checks
    // write as b + 1.
    const uint32_t a = none.IssuePermitNumber(20), b = none.IssuePermitNumber(21);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    std::unique_ptr<GamePermit> east(GamePermit::Create(a, &mutex, 20, kEast));
    std::unique_ptr<GamePermit> again(GamePermit::Create(b, &mutex, 21, kEast));
    std::unique_ptr<GamePermit> west(GamePermit::Create(none.IssuePermitNumber(22), &mutex, 22, kWest));
    EXPECT_TRUE(east->IsGranted());
    EXPECT_TRUE(again->IsGranted());
    EXPECT_FALSE(west->IsGranted());
    // Both kEast permits must go before kWest can be granted.
    east->Release(false);
    again->Release(false);
    EXPECT_TRUE(west->IsGranted());
    // The order matters as well: the two shared grants came at creation, the third only after the
    // releases.
    EXPECT_EQ(grants.posted, (std::vector<std::pair<uint32_t, uint32_t>>{{20, a}, {21, b}, {22, b + 1}}));
    // A recipient set later hears of a granted permit at once.
    west->SetRecipient(23);
    EXPECT_EQ(grants.posted.back(), (std::pair<uint32_t, uint32_t>{23, b + 1}));
}

TEST(PermitReplicationLocalTest, MutexKeysNameStaticNodes)
{
    // The three fields are carried over unchanged, so machines that build a mutex from the same
    // key arrive at the same id without exchanging it.
    EXPECT_EQ(PermitReplication::MutexID(GameMutexKey{8, 0x1234, 2}), (ReplicationID{8, 0x1234, 2}));
    EXPECT_TRUE(PermitReplication::MutexID(GameMutexKey{0, 5, 0}).IsNull());
    EXPECT_TRUE(PermitReplication::MutexID(GameMutexKey{ReplicationID::kAllocated, 5, 0}).IsNull());
}

} // namespace
