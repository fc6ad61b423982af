#include "GSRuntimeFixture.h"

#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace gstest;

namespace {

// A node that keeps what it handles.
class RecordingNode : public GSNode
{
public:
    explicit RecordingNode(const char* name = nullptr) : m_name(name) {}
    Zel::PString GetNodeName() override { return m_name ? Zel::PString(m_name) : Zel::PString(); }
    bool HandleMessage(GSMessage* message) override
    {
        handled.push_back({message->major, message->minor, message->sourceId});
        return GSNode::HandleMessage(message);
    }
    struct Seen
    {
        uint16_t major, minor;
        uint32_t source;
    };
    std::vector<Seen> handled;

private:
    const char* m_name;
};

} // namespace

TEST(GSRouter, NamesAreInternedFrom101AndTheEmptyNameIsOne)
{
    GSContext context;
    GSRouter* router = context.router;
    EXPECT_EQ(router->InternMessageName("system"), 101);
    EXPECT_EQ(router->InternMessageName("dumpstack"), 102);
    EXPECT_EQ(router->InternMessageName("Vehicle"), 103);
    EXPECT_EQ(router->InternMessageName("Vehicle"), 103);
    EXPECT_EQ(router->InternMessageName(""), 1);
    EXPECT_EQ(router->InternMessageName(nullptr), 1);
    EXPECT_STREQ(router->GetMessageName(103).Text(), "Vehicle");
    EXPECT_STREQ(router->GetMessageName(999).Text(), "");
}

TEST(GSRouter, ADelayedPostArrivesInTheUpdateThatReachesItsDueTime)
{
    GSContext context;
    GSRouter* router = context.router;
    auto a_owned = std::make_unique<RecordingNode>("a");
    RecordingNode* a = a_owned.get();
    auto b_owned = std::make_unique<RecordingNode>("b");
    RecordingNode* b = b_owned.get();
    ASSERT_TRUE(router->AddNode(a));
    ASSERT_TRUE(router->AddNode(b));
    ASSERT_TRUE(b->SubscribeByName("Timer"));
    GSMessage* m = a->RequestMessageByName("Timer", "Late", b->nodeId, 250);
    ASSERT_NE(m, nullptr);
    a->PostMessage(m);
    m->Release();
    EXPECT_EQ(router->DelayedCount(), 1u);
    router->Update(0.125f);
    EXPECT_TRUE(b->handled.empty());
    router->Update(0.125f); // 250 ms reached: due, delivered and handled in this update
    ASSERT_EQ(b->handled.size(), 1u);
    EXPECT_EQ(b->handled[0].source, a->nodeId);
    EXPECT_EQ(router->TimeMs(), 250u);
    EXPECT_TRUE(a->handled.empty());
}

TEST(GSRouter, DeliveryFollowsSubscriptionsDirectIdsAndTheNoSubscriptionFlag)
{
    GSContext context;
    GSRouter* router = context.router;
    auto a_owned = std::make_unique<RecordingNode>();
    RecordingNode* a = a_owned.get();
    auto b_owned = std::make_unique<RecordingNode>();
    RecordingNode* b = b_owned.get();
    router->AddNode(a);
    router->AddNode(b);
    b->nodeFlags |= GSNode::kFlagNoSubscriptions;
    const uint16_t major = router->InternMessageName("Nobody");
    // A broadcast nobody subscribed to is dropped.
    GSMessage* m = a->RequestMessage(major, 1, 0, 0);
    a->PostMessage(m);
    m->Release();
    // A direct id reaches every node, flagged or not.
    m = a->RequestMessage(50, 1, 0, 0);
    a->PostMessage(m);
    m->Release();
    router->Update(0.01f);
    ASSERT_EQ(a->handled.size(), 1u);
    EXPECT_EQ(a->handled[0].major, 50);
    ASSERT_EQ(b->handled.size(), 1u);
    // Subscribed but flagged: no subscription delivery.
    b->Subscribe(major);
    m = a->RequestMessage(major, 1, 0, 0);
    a->SendMessage(m);
    m->Release();
    EXPECT_EQ(b->handled.size(), 1u);
    EXPECT_EQ(router->SubscriptionCount(b, major), 1);
    router->Unsubscribe(b, major);
    EXPECT_FALSE(router->Unsubscribe(b, major));
}

// The node pass runs the scheduled nodes in the order they were attached,
// whatever their addresses: which node hears another's message first is the
// same in every run (nodes laid out against their attach order here).
TEST(GSRouter, TheNodePassRunsItsNodesInTheOrderTheyWereAttached)
{
    struct OrderNode : GSNode
    {
        void Update(float seconds) override
        {
            order->push_back(index);
            GSNode::Update(seconds);
        }
        std::vector<int>* order = nullptr;
        int index = 0;
    };
    GSContext context;
    std::vector<int> order;
    OrderNode nodes[6];
    for (int i = 5; i >= 0; --i) {
        nodes[i].order = &order;
        nodes[i].index = i;
        if (i == 2)
            nodes[i].ScheduleDelete(); // asked before it is attached: scheduled as it joins
        ASSERT_TRUE(context.router->AddNode(&nodes[i]));
    }
    for (OrderNode& node : nodes)
        node.ScheduleDelete();
    for (int pass = 0; pass < 2; ++pass) {
        order.clear();
        context.router->Update(0.0f); // no time passes: they stay scheduled
        EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0})) << pass;
    }
    // A node removed leaves the pass; one attached later runs after the rest.
    ASSERT_TRUE(context.router->RemoveNode(&nodes[3]));
    ASSERT_TRUE(context.router->AddNode(&nodes[3]));
    nodes[3].ScheduleDelete();
    order.clear();
    context.router->Update(0.0f);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 2, 1, 0, 3}));
    for (OrderNode& node : nodes)
        context.router->RemoveNode(&node);
}

TEST(GSRouter, MajorThreeDeletesTheNodeAtTheEndOfThePass)
{
    GSContext context;
    GSRouter* router = context.router;
    auto a_owned = std::make_unique<RecordingNode>();
    RecordingNode* a = a_owned.get();
    auto b_owned = std::make_unique<RecordingNode>();
    RecordingNode* b = b_owned.get();
    router->AddNode(a);
    router->AddNode(b);
    const uint32_t id = b->nodeId;
    b_owned.release(); // the router deletes it
    GSMessage* m = a->RequestMessage(GSNode::kMajorDelete, 1, id, 0);
    a->PostMessage(m);
    m->Release();
    router->Update(0.01f);
    EXPECT_EQ(router->GetNode(id), nullptr);
    EXPECT_EQ(router->NodeCount(), 1u);
}

TEST(GSRouter, NamesStayWithTheirFirstNode)
{
    GSContext context;
    GSRouter* router = context.router;
    auto a_owned = std::make_unique<RecordingNode>("same");
    RecordingNode* a = a_owned.get();
    auto b_owned = std::make_unique<RecordingNode>("same");
    RecordingNode* b = b_owned.get();
    router->AddNode(a);
    router->AddNode(b);
    EXPECT_EQ(router->FindNodeByName("same"), a);
    b_owned.reset();
    EXPECT_EQ(router->FindNodeByName("same"), a);
    a_owned.reset();
    EXPECT_EQ(router->FindNodeByName("same"), nullptr);
}

TEST(GSRouter, ClearMessagesRemovesOnlyDelayedOnes)
{
    ScriptLog log;
    GSContext context;
    GSRouter* router = context.router;
    auto a_owned = std::make_unique<RecordingNode>("a");
    RecordingNode* a = a_owned.get();
    router->AddNode(a);
    a->SubscribeByName("Tick");
    for (uint32_t delay : {0u, 100u, 200u}) {
        GSMessage* m = a->RequestMessageByName("Tick", delay == 200 ? "Other" : "One", a->nodeId, delay);
        a->PostMessage(m);
        m->Release();
    }
    router->ClearMessages(a, "Tick", "");
    EXPECT_EQ(router->DelayedCount(), 0u);
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "2 queued router messages cleared for"));
    router->Update(0.5f);
    EXPECT_EQ(a->handled.size(), 1u);
}

TEST(GSRouter, PostsFromFourThreadsArriveComplete)
{
    GSContext context;
    GSRouter* router = context.router;
    auto target_owned = std::make_unique<RecordingNode>("target");
    RecordingNode* target = target_owned.get();
    router->AddNode(target);
    target->SubscribeByName("Work");
    constexpr int kPerThread = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                GSMessage* m =
                    target->RequestMessageByName("Work", t % 2 ? "Odd" : "Even", target->nodeId, uint32_t(i % 3));
                target->PostMessage(m);
                m->Release();
            }
        });
    }
    // The driving thread keeps updating while the posts come in.
    for (int rounds = 0; target->handled.size() < size_t(4 * kPerThread) && rounds < 1000000; ++rounds) {
        router->Update(0.001f);
        std::this_thread::yield();
    }
    for (std::thread& t : posters)
        t.join();
    router->Update(0.01f);
    EXPECT_EQ(target->handled.size(), size_t(4 * kPerThread));
}
