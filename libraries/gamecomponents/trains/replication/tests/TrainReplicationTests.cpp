/*
 * Runs a server, Alice, and a client, Bob, in one process and checks how trains travel between
 * them. Each Machine has its own track, world, train list, manager and host, and a loopback hub
 * joins the two sessions. Time is a test clock that Step advances together with both managers, so
 * tests wait for an effect with StepUntil instead of sleeping. The tests cover a game without a
 * session, a copy's life on the client, and ownership with the owner's requests.
 */
#include "TrainReplication.h"

#include "HarnessConsist.h"
#include "ReplicationTestSupport.h"
#include "TrainTrackFixture.h"

#include "containers/TagContainer.h"
#include "replication/ReplicationManager.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using repltest::LoopbackHub;
using repltest::LoopbackSession;

constexpr KUID kLoco{700001, 500, 0};
constexpr KUID kWagon{700001, 501, 0};

// The trains' world of one machine: its multiplayer answers from its host.
class ReplicatedWorld : public HarnessWorld
{
public:
    // Both pointers are null until Machine sets them, and host is null again during teardown, so
    // each override also has an answer without them.
    TrainReplication* host = nullptr;
    ReplicationManager* manager = nullptr;

    bool IsMultiplayerConnected() const override { return manager && manager->InSession(); }
    bool IsServer() const override { return manager && manager->IsServer(); }
    bool IsLocallyOwned(const TrainControls& t) const override { return !host || host->IsLocallyOwned(t); }
    bool IsServerControlled(const TrainControls& t) const override { return !host || host->IsServerControlled(t); }
    bool HasAuthority(const TrainControls& t) const override { return !host || host->HasAuthority(t); }
    bool IsRegisteredForReplication(const TrainControls& t) const override { return host && host->IsRegistered(t); }
    void SetReplicationOwner(TrainControls& t, const std::string& owner) override
    {
        if (host)
            host->SetOwner(t, owner);
    }
    bool SenderOwnsTrain(const TrainControls& t, const std::string& sender) const override
    {
        return host && host->SenderOwnsTrain(t, sender);
    }
    void SendToServer(TrainControls& t, const char* major, const char* minor, const TagContainer& data) override
    {
        if (host)
            host->SendToServer(t, major, minor, data);
    }
    void OnTrainEntersList(TrainControls& t) override
    {
        if (host)
            host->Add(t);
    }
    void OnTrainLeavesList(TrainControls& t) override
    {
        // Also reached when a train is deleted while still in its list, which is how the tests see
        // its node disappear.
        if (host)
            host->Remove(t);
    }
};

// The manager's world: client copies of trains are made and ended by the host.
class ManagerWorld : public repltest::FakeWorld
{
public:
    using repltest::FakeWorld::FakeWorld;
    TrainReplication* trains = nullptr;
    ReplicationNode* CreateTrain() override { return trains ? trains->CreateTrain() : nullptr; }
    void DeleteCreated(ReplicationNode* node) override
    {
        // DestroyCopy has already deleted the node and its train when it returns true, so the base
        // may only be called when it returns false or the node is null.
        if (!trains || !node || !trains->DestroyCopy(*node))
            repltest::FakeWorld::DeleteCreated(node);
    }
    void DestroyObject(ReplicationNode& node, bool keep) override
    {
        // For a train copy the keep flag plays no part; it is passed on only for other objects.
        if (!trains || !trains->DestroyCopy(node))
            repltest::FakeWorld::DestroyObject(node, keep);
    }
};

// One machine: its track, trains world, train list, manager and host.
struct Machine
{
    // All members exist before this body runs, so their addresses can be handed round here. It
    // must happen before the first train is made, or the train would enter the list without a
    // host.
    explicit Machine(const char* name) : managerWorld(name)
    {
        world.cel = &track.cel;
        world.trainList = &list;
        world.vehicleKinds.push_back({kLoco, "loco", 80000.0, true, 10.0f, 10.0f, nullptr});
        world.vehicleKinds.push_back({kWagon, "wagon", 30000.0, false, 7.5f, 7.5f, nullptr});
        world.manager = &manager;
        world.host = &host;
        managerWorld.trains = &host;
    }
    ~Machine()
    {
        // Order matters: the trains leave first, while the host and manager can still take their
        // nodes out. Then the host lets go of the manager, and last the worlds forget the host,
        // which is destroyed before them.
        list.RemoveAll();
        host.DropManager();
        world.host = nullptr;
        managerWorld.trains = nullptr;
    }
    // Puts a loco and a wagon in the list, and so gives the train its node through
    // OnTrainEntersList. Tests rely on there being two vehicles with the loco, number 4021, at
    // index 0.
    TrainControls* MakeTrain(float frontX)
    {
        std::vector<TrainConsistEntry> entries = {{kLoco, "4021", true}, {kWagon, "", false}};
        return list.CreateTrain(entries, track.At(frontX), 0, false);
    }
    // A null item stays null through the cast, so tests can poll for a train that has not arrived
    // or is already gone.
    TrainControls* Find(uint32_t id) { return dynamic_cast<TrainControls*>(list.GetItem(id)); }

    // Members are built in this order and destroyed in reverse. The list needs the world, the
    // manager needs managerWorld, and the host needs both the manager and the world, so it comes
    // last.
    trains_test::StraightTrack track;
    ReplicatedWorld world;
    TrainList list{world};
    ManagerWorld managerWorld;
    ReplicationManager manager{managerWorld};
    TrainReplication host{&manager, world};
};

class TrainReplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock starts at 1 s and afterwards moves only in Step.
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        hub.members = {{"Alice", 3}, {"Bob", 3}};
    }
    void TearDown() override
    {
        // Both machines go while the test clock is still installed and the sessions they used
        // still exist.
        client.reset();
        server.reset();
        onlinetest::TestClock().Uninstall();
    }
    // The two sides give the server's name in different letter case, so joining also covers that.
    // A failed ASSERT here ends Join only; the calling test goes on.
    void Join()
    {
        ASSERT_TRUE(server->manager.StartSession("Alice", true, &hostSession));
        ASSERT_TRUE(client->manager.StartSession("ALICE", true, &clientSession));
        ASSERT_TRUE(StepUntil([&] { return client->manager.GetLocalState() == 6; }, 300));
    }
    void Step()
    {
        // 100000000 ns is 0.1 s, the same step both managers are given, so clock and updates stay
        // together.
        onlinetest::TestClock().AdvanceNanos(100000000);
        server->manager.Update(0.1f);
        client->manager.Update(0.1f);
    }
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        // The condition is tested before each step, so one that already holds costs none, and once
        // more after the last. A limit of 300 steps is 30 s of test time.
        for (int i = 0; i < steps && !done(); ++i)
            Step();
        return done();
    }

    // Declared before the sessions, which are built on it, and so destroyed after them.
    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    std::unique_ptr<Machine> server = std::make_unique<Machine>("Alice");
    std::unique_ptr<Machine> client = std::make_unique<Machine>("Bob");
};

} // namespace

// A game of one: each train is a dynamic node under its list id, owned and
// decided here; a train not replicated stays out; a train that leaves its
// list leaves the manager.
TEST_F(TrainReplicationTest, ATrainIsADynamicNodeUnderItsListIdAndDecidedHereWithoutASession)
{
    TrainControls* train = server->MakeTrain(600.0f);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(server->manager.CountDynamicNodes(), 1u);
    ReplicationNode* node = server->manager.FindNode(ReplicationID{2, train->GetId(), 0}, 2);
    ASSERT_NE(node, nullptr);
    // The manager and the host must agree on one and the same node, and TrainOf must lead back
    // from it.
    EXPECT_EQ(node, server->host.NodeOf(*train));
    EXPECT_EQ(server->host.TrainOf(*node), train);
    EXPECT_EQ(node->GetCreationKind(), ReplicationKind::kTrain);
    // No session was started, so ownership and authority hold without asking the node.
    // Registration does depend on it: the node has to be in the manager.
    EXPECT_TRUE(server->world.IsLocallyOwned(*train));
    EXPECT_TRUE(server->world.HasAuthority(*train));
    EXPECT_TRUE(server->world.IsRegisteredForReplication(*train));

    TrainControls* quiet = server->MakeTrain(1600.0f);
    ASSERT_NE(quiet, nullptr);
    // MakeTrain has already given this train a node. Leaving the list takes the node away again,
    // and from then on the test must delete the train itself.
    server->list.Remove(quiet);
    quiet->SetNotReplicated(true);
    EXPECT_FALSE(server->host.Add(*quiet));
    delete quiet;
    EXPECT_EQ(server->manager.CountDynamicNodes(), 1u);

    // A vehicle finds its train's node through the host of the train's world.
    EXPECT_EQ(TrainReplication::NodeOfVehicle(train->GetVehicles()[1]), node);
    EXPECT_EQ(TrainReplication::NodeOfVehicle(nullptr), nullptr);

    // Deleting the train takes it out of its list, and the host's Remove then takes its node out
    // of the manager.
    delete train;
    EXPECT_EQ(server->manager.CountDynamicNodes(), 0u);
    EXPECT_EQ(server->host.NodeOf(*train), nullptr);
}

// A joining client receives the server's train as a copy of its own, with
// the same id, vehicles and place; a later change on the server reaches the
// copy; the server's train going deletes the copy.
TEST_F(TrainReplicationTest, TheServersTrainReachesAJoiningClientAsACopyThatFollowsItAndGoesWithIt)
{
    // Made before the client joins, so the client has to receive a train that already exists.
    TrainControls* train = server->MakeTrain(600.0f);
    ASSERT_NE(train, nullptr);
    // Kept apart because the id is still needed after the train is deleted.
    const uint32_t id = train->GetId();
    Join();
    ASSERT_TRUE(StepUntil([&] { return client->Find(id) != nullptr; }, 300));
    TrainControls* copy = client->Find(id);
    EXPECT_EQ(client->host.CountCopies(), 1u);
    ASSERT_EQ(copy->GetVehicles().size(), 2u);
    EXPECT_EQ(copy->GetVehicles()[0]->GetVehicleId(), train->GetVehicles()[0]->GetVehicleId());
    EXPECT_EQ(static_cast<HarnessVehicle*>(copy->GetVehicles()[0])->runningNumber, "4021");
    // In a session only the server has authority, and with no owner set the train is not the
    // client's either.
    EXPECT_FALSE(client->world.HasAuthority(*copy));
    EXPECT_FALSE(client->world.IsLocallyOwned(*copy)) << "the server's train";

    train->SetHeadlightState(true);
    // The test marks the node itself after the change, then waits for the copy to show it.
    server->host.NodeOf(*train)->MarkDirty();
    EXPECT_TRUE(StepUntil([&] { return copy->GetHeadlight(); }, 300));

    delete train;
    // The copy's pointer is not used from here on; its absence is checked by id, and then the
    // host's and manager's counts must be back at 0.
    EXPECT_TRUE(StepUntil([&] { return client->Find(id) == nullptr; }, 300));
    EXPECT_EQ(client->host.CountCopies(), 0u);
    EXPECT_EQ(client->manager.CountDynamicNodes(), 0u);
}

// A train the server gives to a player is that player's on the client; the
// owner's request to turn it reaches the server, which turns it; a request
// naming another player is not honoured.
TEST_F(TrainReplicationTest, TheOwnersRequestTurnsItsTrainOnTheServerAndAnothersDoesNot)
{
    TrainControls* train = server->MakeTrain(600.0f);
    ASSERT_NE(train, nullptr);
    const uint32_t id = train->GetId();
    // Turning the train puts another vehicle first, so a changed id at index 0 shows that it has
    // turned.
    const uint32_t front = train->GetVehicles()[0]->GetVehicleId();
    Join();
    ASSERT_TRUE(StepUntil([&] { return client->Find(id) != nullptr; }, 300));
    TrainControls* copy = client->Find(id);
    EXPECT_FALSE(server->host.IsOwnedByAnotherPlayer(*train)) << "no owner yet";
    EXPECT_EQ(server->host.GetOwner(*train), "");
    // Set as "Bob" but read back as "bob" on both machines.
    server->world.SetReplicationOwner(*train, "Bob");
    ASSERT_TRUE(StepUntil([&] { return client->world.IsLocallyOwned(*copy); }, 300));
    EXPECT_EQ(server->host.GetOwner(*train), "bob");
    EXPECT_EQ(client->host.GetOwner(*copy), "bob") << "the owner's name reaches the copy";
    EXPECT_TRUE(server->world.SenderOwnsTrain(*train, "BOB"));
    EXPECT_TRUE(server->host.IsOwnedByAnotherPlayer(*train)) << "Bob's, seen by Alice";
    EXPECT_FALSE(client->host.IsOwnedByAnotherPlayer(*copy)) << "Bob's own";

    // Handed straight to the server's node without going through the client. The sender is not the
    // owner "bob", so the loco must still be in front right afterwards.
    TagContainer forged = TagContainer::MakeNew();
    forged.SetString(TagContainer::MakeTagName("__sender"), Zel::PString("mallory"));
    server->host.NodeOf(*train)->HandleGameplayMessage("ReverseTrain", "", forged);
    EXPECT_EQ(train->GetVehicles()[0]->GetVehicleId(), front) << "not the owner's request";

    // Called on the client's copy, so the turn has to travel as a request. The check looks at the
    // server's own train, where the wagon must come to the front.
    copy->Reverse(false);
    EXPECT_TRUE(StepUntil([&] { return train->GetVehicles()[0]->GetVehicleId() != front; }, 300));
}
