/*
 * Runs a host and a client ReplicationManager in one process over a loopback hub and checks that
 * product transfers are decided on the host. Each Machine attaches its two queues to its manager
 * under the same IDs, so both sides speak of the same nodes. Tests that need a session call Join,
 * then StepUntil, which moves the test clock and updates both managers by hand. Requests come
 * either from the client's own queue or from Request, delivered straight to the host so that a
 * test can choose the sender and the length field.
 */
#include "QueueReplication.h"
#include "ReplicationTestSupport.h"

#include "LogContextCapture.h"
#include "SpecAssetDatabase.h"
#include "containers/BCSRawData.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "products/ProductAssetSpec.h"
#include "replication/ReplicationManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using repltest::LoopbackHub;
using repltest::LoopbackSession;
using repltest::ReplicationLog;

constexpr KUID kSyncCoal{400, 511, 0};
const ReplicationID kStock{20, 1, 0}; // an industry's queue
const ReplicationID kWagon{20, 2, 0}; // a wagon's load

// One machine's two queues: the stock (8 coal of 10) and an empty wagon.
struct Machine
{
    explicit Machine(ReplicationManager& manager, GSOProductQueueSpec& stock, GSOProductQueueSpec& wagon)
        : replication(&manager)
    {
        // Both queues are initialised from their specs before Attach sees them.
        stockQueue.Init(stock, nullptr);
        wagonQueue.Init(wagon, nullptr);
        EXPECT_TRUE(replication.Attach(stockQueue, kStock, false));
        EXPECT_TRUE(replication.Attach(wagonQueue, kWagon, true));
    }
    ~Machine()
    {
        // The queues are detached while they and the replication object are still alive; members
        // are destroyed after this body.
        replication.Detach(wagonQueue);
        replication.Detach(stockQueue);
    }
    GSOProductQueue stockQueue, wagonQueue;
    QueueReplication replication;
};

class QueueReplicationTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
            std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/scriptapi/tests/data",
            {"bulkgoods", "crates", "coal", "gravel", "parcels"}, [](SpecsManager& manager) {
                RegisterMapKindSpecFactories(manager);
                RegisterSpecFactories(manager);
            });
        ASSERT_TRUE(database.Ready());
    }

protected:
    void SetUp() override
    {
        // One second in nanoseconds; StepUntil moves the clock on from there.
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        hostWorld.manager = &host;
        clientWorld.manager = &client;
        hub.members = {{"Alice", 3}, {"Bob", 3}};
        coal = FindProductSpec(kSyncCoal);
        ASSERT_TRUE(coal);
        // Both queues hold up to 10 and accept coal, so a transfer between them is not stopped by
        // size or filter.
        for (GSOProductQueueSpec* spec : {&stockSpec, &wagonSpec}) {
            spec->Init(TagContainer::MakeNew(), spec == &stockSpec ? "stock" : "load");
            spec->size = 10;
            spec->filter.AddProduct(coal);
        }
        stockSpec.product = kSyncCoal;
        stockSpec.initialCount = 8;
        // Host and client are built from the same specs and so start equal, with 8 in stock and an
        // empty wagon.
        hostSide = std::make_unique<Machine>(host, stockSpec, wagonSpec);
        clientSide = std::make_unique<Machine>(client, stockSpec, wagonSpec);
    }
    void TearDown() override
    {
        // The machines detach from managers that are fixture members and so still exist here.
        clientSide.reset();
        hostSide.reset();
        onlinetest::TestClock().Uninstall();
    }
    void Join()
    {
        ASSERT_TRUE(host.StartSession("Alice", true, &hostSession));
        // The host's name is given in other letter case, so joining also relies on a match that
        // ignores case.
        ASSERT_TRUE(client.StartSession("ALICE", true, &clientSession));
        ASSERT_TRUE(StepUntil([&] { return client.GetLocalState() == 6; }, 200));
    }
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        // The condition is tested before each step, so one that already holds costs no step.
        for (int i = 0; i < steps && !done(); ++i) {
            // 100000000 ns is the same 0.1 s that both updates are given; 200 steps make 20 s of
            // test time.
            onlinetest::TestClock().AdvanceNanos(100000000);
            host.Update(0.1f);
            client.Update(0.1f);
        }
        return done();
    }
    // A request as a client sends it, for the server to hear from anyone.
    TagContainer Request(int32_t count, int32_t len)
    {
        const std::vector<uint8_t> record =
            hostSide->wagonQueue.TransferRecord(hostSide->stockQueue, nullptr, count);
        TagContainer message = TagContainer::MakeNew();
        // A negative len writes the record's true size; other values go in as they are and may
        // disagree with the buffer.
        message.SetInt(TagContainer::MakeTagName("len"), len < 0 ? int32_t(record.size()) : len);
        message.SetRawData(TagContainer::MakeTagName("buf"), BCSRawData::CreateCopy(record.data(), record.size()));
        return message;
    }

    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    repltest::FakeWorld hostWorld{"Alice"};
    repltest::FakeWorld clientWorld{"Bob"};
    ReplicationManager host{hostWorld};
    ReplicationManager client{clientWorld};
    SpecReference coal;
    GSOProductQueueSpec stockSpec, wagonSpec;
    std::unique_ptr<Machine> hostSide, clientSide;
    ReplicationLog log;
};

} // namespace

// The client loading its own wagon asks the server; both machines then hold
// the same queues.
TEST_F(QueueReplicationTest, TwoManagersConvergeAfterAClientsTransfer)
{
    Join();
    ReplicationNode* wagonNode = hostSide->replication.NodeOf(hostSide->wagonQueue);
    ASSERT_NE(wagonNode, nullptr);
    // Ownership is set on the host, which is where the request is judged.
    ASSERT_TRUE(host.SetNodeOwner(*wagonNode, "Bob"));
    EXPECT_EQ(clientSide->wagonQueue.TransferFrom(clientSide->stockQueue, nullptr, 3, true), 3u);
    // Nothing changes on the client until the server's state comes.
    EXPECT_EQ(clientSide->stockQueue.GetCount(), 8);
    EXPECT_EQ(clientSide->wagonQueue.GetCount(), 0);
    // The host changes first, 8 - 3 = 5 left in stock, and the client follows once that state
    // reaches it.
    ASSERT_TRUE(StepUntil([&] { return hostSide->wagonQueue.GetCount() == 3; }, 100));
    EXPECT_EQ(hostSide->stockQueue.GetCount(), 5);
    ASSERT_TRUE(StepUntil(
        [&] { return clientSide->wagonQueue.GetCount() == 3 && clientSide->stockQueue.GetCount() == 5; }, 200));
    EXPECT_EQ(clientSide->wagonQueue.GetEntryProduct(0).Get(), coal.Get());
}

// A player who owns neither queue moves nothing; the owner may, and a length
// beyond the bytes sent is held to them.
TEST_F(QueueReplicationTest, OnlyAPlayerOwningOneEndMayTransfer)
{
    Join();
    ReplicationNode* wagonNode = hostSide->replication.NodeOf(hostSide->wagonQueue);
    ASSERT_NE(wagonNode, nullptr);
    // Nobody owns the wagon yet: the client's own request is refused.
    EXPECT_EQ(clientSide->wagonQueue.TransferFrom(clientSide->stockQueue, nullptr, 3, true), 3u);
    // The condition never holds, so this runs all 20 steps, 2 s of test time, for the request to
    // arrive and be refused.
    StepUntil([] { return false; }, 20);
    EXPECT_EQ(hostSide->stockQueue.GetCount(), 8);
    // The ID's first number is logged in hexadecimal: 20 is 14, so kWagon reads 14-2-0.
    EXPECT_GE(log.Count("transfer into 14-2-0 from bob refused: it owns neither queue"), 1u);

    ASSERT_TRUE(host.SetNodeOwner(*wagonNode, "Bob"));
    TagContainer request = Request(2, -1);
    // The message is handed directly to the host, so its effect can be checked without stepping.
    host.DeliverGameplayMessage("carol", "Product", "Transfer", &request, wagonNode);
    EXPECT_EQ(hostSide->wagonQueue.GetCount(), 0);
    // Other messages are no transfers.
    host.DeliverGameplayMessage("bob", "Product", "Move", &request, wagonNode);
    EXPECT_EQ(hostSide->wagonQueue.GetCount(), 0);
    // The field claims 1 << 30 bytes while the buffer holds one record; the transfer of 2 still
    // goes through, leaving 8 - 2 = 6.
    TagContainer longer = Request(2, 1 << 30);
    host.DeliverGameplayMessage("bob", "Product", "Transfer", &longer, wagonNode);
    EXPECT_EQ(hostSide->wagonQueue.GetCount(), 2);
    EXPECT_EQ(hostSide->stockQueue.GetCount(), 6);
}

// A queue's node carries its saved form to every client, owner or not, and
// only from the server.
TEST_F(QueueReplicationTest, QueueStateComesOnlyFromTheServer)
{
    // No session is joined: the nodes exist from Attach on and answer these questions locally.
    ReplicationNode* wagon = clientSide->replication.NodeOf(clientSide->wagonQueue);
    ReplicationNode* stock = clientSide->replication.NodeOf(clientSide->stockQueue);
    ASSERT_TRUE(wagon && stock);
    EXPECT_EQ(wagon->GetReplicationType(), 5u);
    EXPECT_TRUE(stock->HasReplicationData(ReplicationMode::kServerToClient, 6, nullptr));
    EXPECT_TRUE(stock->HasReplicationData(ReplicationMode::kServerToOwner, 6, nullptr));
    EXPECT_FALSE(stock->HasReplicationData(ReplicationMode::kOwnerToServer, 6, nullptr));
    EXPECT_FALSE(stock->HasReplicationData(ReplicationMode::kServerToClient, 3, nullptr));
    // A vehicle's queue is not part of saved node lists.
    EXPECT_FALSE(wagon->HasReplicationData(ReplicationMode::kServerToClient, 3, nullptr));
    // A queue that is already attached cannot be attached a second time.
    EXPECT_FALSE(clientSide->replication.Attach(clientSide->wagonQueue, kWagon, true));
}
