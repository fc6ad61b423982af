/*
 * Checks the order in which DelayedInitManager runs client stages, and how adding, removing or
 * finishing a client changes it. A test client appends its name and stage number to a shared trace
 * and then runs an optional hook, which lets a test act on the manager in the middle of a pass.
 * The fixture empties the trace before each test.
 */
#include "init/DelayedInitClient.h"
#include "init/DelayedInitManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;

class Client : public DelayedInitClient
{
public:
    explicit Client(std::string name) : name(std::move(name)) {}
    void DelayedInitStage1() override { Run(kStage1Done, "1", onStage1); }
    void DelayedInitStage2() override { Run(kStage2Done, "2", onStage2); }
    void DelayedInitStage3() override { Run(kStage3Done, "3", onStage3); }

    std::string name;
    std::function<void()> onStage1, onStage2, onStage3;

private:
    void Run(uint8_t bit, const char* stage, const std::function<void()>& then)
    {
        // The stage marks itself done, and its entry is written before the hook runs, so "a1"
        // precedes whatever the hook causes.
        initFlags |= bit;
        g_trace.push_back(name + stage);
        if (then)
            then();
    }
};

class DelayedInit : public ::testing::Test
{
protected:
    void SetUp() override { g_trace.clear(); }
    DelayedInitManager manager;
};

TEST_F(DelayedInit, EveryClientGetsEachStageBeforeAnyGetsTheNext)
{
    Client a("a"), b("b"), c("c");
    manager.AddClient(&a);
    manager.AddClient(&b);
    manager.AddClient(&b); // queued once
    manager.AddClient(&c);
    EXPECT_EQ(manager.GetPendingCount(), 3u);
    manager.InitAll();
    // Three clients give nine entries, grouped by stage and, within a stage, in the order of
    // queueing.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "c2", "a3", "b3", "c3"}));
    EXPECT_EQ(manager.GetPendingCount(), 0u);
    EXPECT_FALSE(a.initFlags & DelayedInitClient::kQueued);
    // All done: not queued again.
    manager.AddClient(&a);
    EXPECT_EQ(manager.GetPendingCount(), 0u);
}

TEST_F(DelayedInit, ClientsAddedDuringInitAllWaitForTheNextOne)
{
    Client a("a"), late("late");
    // This hook runs in the last pass, so late has missed all three. The inner InitAll must return
    // without running it, which leaves one client pending.
    a.onStage3 = [&] {
        manager.AddClient(&late);
        manager.InitAll(); // no nesting
    };
    manager.AddClient(&a);
    manager.InitAll();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_EQ(manager.GetPendingCount(), 1u);
    manager.InitAll();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a1", "a2", "a3", "late1", "late2", "late3"}));
}

TEST_F(DelayedInit, AClientRemovedAfterPassOneGetsNoLaterStage)
{
    Client a("a"), b("b");
    // b is queued ahead of a, so its stage 1 has already run when this hook removes it: b1 is in
    // the trace, b2 and b3 are not.
    a.onStage1 = [&] { manager.RemoveClient(&b); };
    manager.AddClient(&b);
    manager.AddClient(&a);
    manager.InitAll();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"b1", "a1", "a2", "a3"}));
    EXPECT_FALSE(b.initFlags & DelayedInitClient::kQueued);
    EXPECT_EQ(manager.GetPendingCount(), 0u);
}

TEST_F(DelayedInit, FinishAndRemainingStagesRunOnlyWhatIsLeft)
{
    Client a("a");
    // With stage 1 marked done beforehand, FinishClient has only two stages left to run.
    a.initFlags |= DelayedInitClient::kStage1Done;
    manager.AddClient(&a);
    manager.FinishClient(&a);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a2", "a3"}));
    EXPECT_EQ(manager.GetPendingCount(), 0u);
    EXPECT_FALSE(a.initFlags & DelayedInitClient::kQueued);

    Client skipped("s");
    // This client is never queued; its stages are run directly. A last entry of s1 shows that
    // stages 2 and 3 did not follow.
    skipped.SkipLaterStages();
    skipped.RunRemainingStages();
    EXPECT_EQ(g_trace.back(), "s1");
    EXPECT_TRUE(skipped.initFlags & DelayedInitClient::kSkipLaterStages);
    // Removing a client that is not queued changes nothing.
    manager.RemoveClient(&skipped);
    EXPECT_EQ(manager.GetPendingCount(), 0u);
}

} // namespace
