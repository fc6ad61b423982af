#include "system/ZelProcessLiveness.h"
#include "sync/ZelReentryGuard.h"
#include "system/ZelThreadCountTable.h"
#include "system/ZelThreadId.h"

#include <gtest/gtest.h>

#include <barrier>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(ZelThreadCountTable, FourInlineThenTheMapAndRemovalRefillsFromTheLastSlot)
{
    Zel::ThreadCountTable table;
    EXPECT_EQ(table.First(), 0u);
    for (uint64_t owner : {50u, 40u, 30u, 20u, 10u, 5u})
        table.Get(owner) = static_cast<int32_t>(owner);
    EXPECT_EQ(table.InlineUsed(), 4u);
    EXPECT_EQ(table.MapSize(), 2u);
    // Inline in arrival order, then the map in key order.
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < table.Size(); ++i)
        order.push_back(table.OwnerAt(i));
    EXPECT_EQ(order, (std::vector<uint64_t>{50, 40, 30, 20, 5, 10}));
    EXPECT_EQ(table.OwnerAt(6), 0u);
    EXPECT_EQ(table.Get(10), 10);

    table.Remove(40);
    EXPECT_EQ(table.OwnerAt(1), 20u); // the last inline slot moved up
    EXPECT_EQ(table.Get(20), 20);
    EXPECT_EQ(table.InlineUsed(), 3u);
    table.Remove(5); // from the map
    EXPECT_FALSE(table.Contains(5));
    EXPECT_TRUE(table.Contains(10));
    EXPECT_EQ(table.Get(7), 0); // a free inline slot again
    EXPECT_EQ(table.InlineUsed(), 4u);
    table.Remove(999); // unknown: nothing
    EXPECT_EQ(table.Size(), 5u);
    EXPECT_EQ(table.First(), 50u);
}

TEST(ZelReentryGuard, FiveThreadsAndReentry)
{
    Zel::ReentryGuard guard;
    {
        auto outer = guard.Enter();
        auto inner = guard.Enter();
        EXPECT_FALSE(outer.WasInside());
        EXPECT_TRUE(inner.WasInside());
    }
    EXPECT_EQ(guard.InlineUsed(), 0u);

    // Threads enter one after another (each waits for the previous), so the
    // slots fill in a known order; the second leaves, the fourth moves up.
    constexpr int kThreads = 5;
    std::barrier sync(kThreads + 1);
    std::vector<uint64_t> ids(kThreads);
    std::vector<std::thread> threads;
    std::barrier<> turn(2);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = Zel::GetCurrentThreadId();
            auto scope = guard.Enter();
            EXPECT_FALSE(scope.WasInside());
            turn.arrive_and_wait(); // entered
            sync.arrive_and_wait(); // all inside
            sync.arrive_and_wait(); // main has looked
            if (t == 1) {
                auto gone = std::move(scope);
            }
            sync.arrive_and_wait(); // the second has left
            sync.arrive_and_wait(); // main has looked again
        });
        turn.arrive_and_wait();
    }
    sync.arrive_and_wait();
    EXPECT_EQ(guard.InlineUsed(), 4u);
    EXPECT_EQ(guard.OwnerAt(4), ids[4]); // the fifth went to the map
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    EXPECT_EQ(guard.OwnerAt(1), ids[3]);
    EXPECT_EQ(guard.InlineUsed(), 3u);
    sync.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(guard.InlineUsed(), 0u);
}

TEST(ZelProcessLiveness, RunningEndedAndUnknownProcesses)
{
    EXPECT_TRUE(Zel::IsProcessRunning(getpid()));
    EXPECT_FALSE(Zel::IsProcessRunning(0));
    EXPECT_FALSE(Zel::IsProcessRunning(-1));
    EXPECT_FALSE(Zel::IsProcessRunning(0x7ffffffe)); // above any pid_max
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Wait for the child to end without reaping it: a zombie is not running.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(Zel::IsProcessRunning(child));
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(Zel::IsProcessRunning(child));
}

} // namespace
