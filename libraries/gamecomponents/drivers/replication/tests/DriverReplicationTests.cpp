/*
 * Runs a server and a client machine in one process, over a loopback session and a clock moved by
 * hand. Each Machine wires a drivers' world, its list, a manager and the host under test, so a
 * driver added to the list reaches the host through the world's AddReplicationNode. Tests that
 * need the session change the server's side and step both machines until the client shows the
 * result. Two tests also call SetReplicationData directly, to feed in records that must be
 * refused.
 */
#include "DriverReplication.h"

#include "ReplicationTestSupport.h"

#include "commands/DriverCommandList.h"
#include "driver/DriverScript.h"
#include "items/WorldList.h"
#include "replication/ReplicationManager.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using repltest::LoopbackHub;
using repltest::LoopbackSession;

// First field of a driver's replication id, so driver 5 is node {11, 5, 0}.
constexpr uint8_t kDriverList = 11;
const KUID kDriverAsset{700001, 600, 0};

// The drivers' world of one machine: no vehicles; its replication answers
// from its host.
class DriversWorld : public DriverWorld
{
public:
    DriverReplication* host = nullptr;
    ReplicationManager* manager = nullptr;
    std::vector<std::string> posted;

    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    bool IsMultiplayerConnected() const override { return manager && manager->InSession(); }
    bool IsServer() const override { return manager && manager->IsServer(); }
    void AddReplicationNode(DriverScript& d) override
    {
        if (host)
            host->Add(d);
    }
    void RemoveReplicationNode(DriverScript& d) override
    {
        if (host)
            host->Remove(d);
    }
    bool HasReplicationManager() const override { return manager != nullptr; }
    bool HasAuthority(const DriverScript&) const override { return !host || host->HasAuthority(); }
    void PostScriptMessage(DriverScript& d, const char* major, const char* minor) override
    {
        posted.push_back(d.GetName() + " " + major + " " + minor);
    }
};

// The manager's world: copies of drivers are made and ended by the host.
class ManagerWorld : public repltest::FakeWorld
{
public:
    using repltest::FakeWorld::FakeWorld;
    DriverReplication* drivers = nullptr;
    ReplicationNode* CreateDriver(uint32_t id) override { return drivers ? drivers->CreateDriver(id) : nullptr; }
    // The host gets the first say. It returns false for a node it did not make, which then falls
    // to the base world.
    void DeleteCreated(ReplicationNode* node) override
    {
        if (!drivers || !node || !drivers->DestroyCopy(*node))
            repltest::FakeWorld::DeleteCreated(node);
    }
    void DestroyObject(ReplicationNode& node, bool keep) override
    {
        if (!drivers || !drivers->DestroyCopy(node))
            repltest::FakeWorld::DestroyObject(node, keep);
    }
};

// One player's machine. The members are declared in order of dependence: host is built last, from
// manager, world and list, and is destroyed first.
struct Machine
{
    explicit Machine(const char* name) : managerWorld(name)
    {
        world.manager = &manager;
        world.host = &host;
        managerWorld.drivers = &host;
    }
    ~Machine()
    {
        // Drivers are deleted while world and host are still joined, so that their nodes can leave
        // through Remove. Only then does the host drop its manager and the links are cut.
        list.DeleteItems(0, 0);
        host.DropManager();
        world.host = nullptr;
        managerWorld.drivers = nullptr;
    }
    DriverScript* Find(uint32_t id) { return dynamic_cast<DriverScript*>(list.GetItem(id)); }

    DriversWorld world;
    WorldList list{nullptr, 9, kDriverList};
    ManagerWorld managerWorld;
    ReplicationManager manager{managerWorld};
    DriverReplication host{&manager, world, list};
};

class DriverReplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        hub.members = {{"Alice", 3}, {"Bob", 3}};
    }
    void TearDown() override
    {
        // Both machines go before the clock is uninstalled and before the sessions given to their
        // managers, which are fixture members.
        client.reset();
        server.reset();
        onlinetest::TestClock().Uninstall();
    }
    void Join()
    {
        ASSERT_TRUE(server->manager.StartSession("Alice", true, &hostSession));
        // The client's ALICE has to reach the session the server started as Alice. Joining may
        // take up to 300 steps, which is 30 seconds of test time.
        ASSERT_TRUE(client->manager.StartSession("ALICE", true, &clientSession));
        ASSERT_TRUE(StepUntil([&] { return client->manager.GetLocalState() == 6; }, 300));
    }
    void Step()
    {
        // 100000000 ns is the same 0.1 s that both managers are told, so clock and updates advance
        // together.
        onlinetest::TestClock().AdvanceNanos(100000000);
        server->manager.Update(0.1f);
        client->manager.Update(0.1f);
    }
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        // The condition is tested before each step, so one that already holds costs none, and
        // again at the end, so one met by the last step counts.
        for (int i = 0; i < steps && !done(); ++i)
            Step();
        return done();
    }
    // The list takes the driver: ~Machine deletes what is still in it, and a test that removes a
    // driver must delete it itself.
    DriverScript* ServerDriver(uint32_t id, const char* name)
    {
        auto* driver = new DriverScript(server->world, kDriverAsset, name);
        EXPECT_TRUE(server->list.AddWithId(driver, id));
        return driver;
    }

    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    std::unique_ptr<Machine> server = std::make_unique<Machine>("Alice");
    std::unique_ptr<Machine> client = std::make_unique<Machine>("Bob");
};

} // namespace

// A driver in the world's list is a dynamic node under the list's key and
// its id; it leaves the manager as it leaves the list.
TEST_F(DriverReplicationTest, ADriverIsADynamicNodeWhileInItsList)
{
    DriverScript* driver = ServerDriver(5, "Ada");
    // No session has been started. Being in the list is enough for the node to exist, and outside
    // a session this machine has the authority.
    ReplicationNode* node = server->manager.FindNode(ReplicationID{kDriverList, 5, 0}, 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, server->host.NodeOf(*driver));
    EXPECT_EQ(node->GetCreationKind(), ReplicationKind::kDriver);
    EXPECT_TRUE(server->host.HasAuthority());
    server->list.Remove(driver);
    EXPECT_EQ(server->manager.CountDynamicNodes(), 0u);
    delete driver;
}

// A joining client gets a copy of the server's driver under the same id,
// with its asset and name; the owner the server gives it reaches the copy;
// the server's driver going deletes the copy.
TEST_F(DriverReplicationTest, TheServersDriverReachesAJoiningClientAsACopyThatGoesWithIt)
{
    DriverScript* driver = ServerDriver(5, "Ada");
    Join();
    ASSERT_TRUE(StepUntil([&] { return client->Find(5) != nullptr; }, 300));
    DriverScript* copy = client->Find(5);
    EXPECT_EQ(client->host.CountCopies(), 1u);
    EXPECT_EQ(copy->GetName(), "Ada");
    EXPECT_EQ(copy->GetAssetKUID(), kDriverAsset);
    EXPECT_FALSE(client->host.HasAuthority());

    // The owner is given as Bob but reads back as bob on both machines. Comparing the whole posted
    // vector below shows that the copy's script was told exactly once.
    ASSERT_TRUE(server->manager.SetNodeOwner(*server->host.NodeOf(*driver), "Bob"));
    EXPECT_EQ(driver->GetOwnerName(), "bob");
    EXPECT_TRUE(StepUntil([&] { return copy->GetOwnerName() == "bob"; }, 300));
    EXPECT_EQ(client->world.posted, std::vector<std::string>{"Ada DriverCharacter OwnerChanged"});

    // Deleting the server's driver also ends its node, and the client then deletes its own copy,
    // so copy must not be used once the wait is over.
    delete driver;
    EXPECT_TRUE(StepUntil([&] { return client->Find(5) == nullptr; }, 300));
    EXPECT_EQ(client->host.CountCopies(), 0u);
    EXPECT_EQ(client->manager.CountDynamicNodes(), 0u);
}

// A creation record for an id the client's list already holds makes no copy.
TEST_F(DriverReplicationTest, ACopyNeverDisplacesADriverTheClientHolds)
{
    ServerDriver(5, "Ada");
    auto* local = new DriverScript(client->world, kDriverAsset, "Local");
    client->host.DropManager(); // the local driver is no node of the client's manager
    ASSERT_TRUE(client->list.AddWithId(local, 5));
    repltest::ReplicationLog log;
    ReplicationNode* node = client->host.CreateDriver(5);
    // Eight bytes fill the two 4-byte asset fields, and the id was already given to CreateDriver.
    // The record therefore gets as far as the id check, which refuses it because the list holds
    // driver 5.
    std::vector<uint8_t> record{0, 0, 0, 0, 0, 0, 0, 0};
    CXStreamStaticBuffer in;
    in.Attach(record.data(), record.size(), record.size());
    EXPECT_FALSE(node->SetReplicationData(ReplicationMode::kServerToClient, ReplicationCategory::kCreation, in));
    EXPECT_EQ(log.Count("driver 5 exists already"), 1u);
    // The refused node is still pending, so DestroyCopy finds it and ends it without touching the
    // local driver.
    EXPECT_TRUE(client->host.DestroyCopy(*node));
    EXPECT_EQ(client->Find(5), local);
}

namespace {

// A driver command of an asset, as the script layer makes them.
class FakeCommand : public DriverCommand
{
public:
    explicit FakeCommand(const KUID& kuid) : m_kuid(kuid) {}
    KUID GetKUID() const override { return m_kuid; }
    bool HasScriptInstance() const override { return true; }
    // Null is enough here, as the tests compare KUIDs and schedule nothing.
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer&) override { return nullptr; }

private:
    KUID m_kuid;
};

// Keeps the list's order, so a comparison fails on a wrong order as well as on a wrong member.
std::vector<KUID> Kuids(const DriverCommandList& list)
{
    std::vector<KUID> kuids;
    for (const auto& c : list.GetCommands())
        kuids.push_back(c->GetKUID());
    return kuids;
}

} // namespace

// The world's command list is the static node {12, 0, 0}: the server's list
// and its order-list switch reach a joining client and follow each change;
// a list record arriving at the server is refused; detached, the node
// leaves the manager.
TEST_F(DriverReplicationTest, TheServersDriverCommandListReachesTheClientAndFollowsItsChanges)
{
    const auto factory = [](const KUID& kuid) { return std::make_shared<FakeCommand>(kuid); };
    DriverCommandList serverList(factory), clientList(factory);
    server->host.AttachCommandList(serverList);
    client->host.AttachCommandList(clientList);
    ReplicationNode* node = server->manager.FindNode(ReplicationID{12, 0, 0}, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, server->host.GetCommandListNode());
    EXPECT_EQ(node->GetReplicationType(), DriverReplication::kCommandListType);

    const KUID drive{700001, 700, 0}, wait{700001, 701, 0}, couple{700001, 702, 0};
    serverList.AddCommand(drive);
    serverList.AddCommand(wait);
    Join();
    EXPECT_TRUE(StepUntil([&] { return Kuids(clientList) == std::vector<KUID>{drive, wait}; }, 300));

    // Starting from {drive, wait}, removing drive and then adding couple gives {wait, couple}.
    serverList.RemoveCommand(serverList.FindCommand(drive));
    serverList.AddCommand(couple);
    serverList.SetAllowDriverOrderListReplication(false);
    EXPECT_TRUE(StepUntil([&] { return Kuids(clientList) == std::vector<KUID>{wait, couple}; }, 300));
    EXPECT_TRUE(StepUntil([&] { return !clientList.GetAllowDriverOrderListReplication(); }, 300));

    // The client's own record is no order for the server.
    CXStreamDynamicBuffer record;
    ASSERT_TRUE(clientList.WriteReplicationData(DriverCommandList::kServerToOthers, 2, record));
    std::vector<uint8_t> bytes(record.GetData(), record.GetData() + record.GetSize());
    CXStreamStaticBuffer forged;
    forged.Attach(bytes.data(), bytes.size(), bytes.size());
    repltest::ReplicationLog log;
    // The record holds {wait, couple}. Adding drive makes the server's list differ from it, so if
    // the record were taken, drive would be lost and the last comparison would fail.
    serverList.AddCommand(drive);
    // The mode is the one a client accepts, so the refusal comes from the receiver being the
    // server.
    EXPECT_FALSE(node->SetReplicationData(DriverCommandList::kServerToOthers, 2, forged));
    EXPECT_EQ(log.Count("DriverCommandList::SetReplicationData> Source not authorised"), 1u);
    EXPECT_EQ(Kuids(serverList), (std::vector<KUID>{wait, couple, drive}));

    server->host.DetachCommandList();
    EXPECT_EQ(server->manager.FindNode(ReplicationID{12, 0, 0}, 1), nullptr);
    serverList.AddCommand(KUID{700001, 703, 0}); // no node to tell
    // The lists are locals and die before TearDown runs. A host still attached by then would write
    // to a dead list when its destructor detaches.
    client->host.DetachCommandList();
}
