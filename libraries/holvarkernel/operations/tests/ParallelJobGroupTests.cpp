#include "kuid/KUIDSet.h"
#include "packages/KOBExportPackages.h"
#include "tasks/ParallelJobGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Jobs that stay running until the test lets them go, so the group's bound
// can be seen.
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    int32_t running = 0;
    int32_t most = 0;
    bool open = false;

    bool Enter(bool result)
    {
        std::unique_lock<std::mutex> hold(lock);
        ++running;
        most = std::max(most, running);
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return open; });
        --running;
        return result;
    }
    bool WaitForRunning(int32_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return running >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST(ParallelJobGroup, RunsAtMostFourAtATimeAndCountsHowTheyEnd)
{
    Gate gate;
    ParallelJobGroup group;
    for (int32_t i = 0; i < ParallelJobGroup::kMaxRunning; ++i)
        group.Add([&gate, i] { return gate.Enter(i != 2); });
    ASSERT_TRUE(gate.WaitForRunning(ParallelJobGroup::kMaxRunning));
    EXPECT_EQ(group.GetRunning(), ParallelJobGroup::kMaxRunning);

    // A fifth job waits for a free place; the gate opening frees them all.
    std::atomic<bool> added{false};
    std::thread adder([&] {
        group.Add([&gate] { return gate.Enter(true); });
        added = true;
    });
    EXPECT_FALSE(added.load());
    gate.Open();
    adder.join();
    group.Wait();
    EXPECT_TRUE(added.load());
    EXPECT_EQ(gate.most, ParallelJobGroup::kMaxRunning);
    EXPECT_EQ(group.GetRunning(), 0);
    EXPECT_EQ(group.GetSucceeded(), 4);
    EXPECT_EQ(group.GetFailed(), 1);
}

TEST(ParallelJobGroup, ForEachKUIDStopsQueuingAfterAFailureUnlessToldToGoOn)
{
    KUIDSet kuids;
    for (int32_t i = 0; i < 40; ++i)
        kuids.Insert(KUID(1, i, 0));
    for (const bool goOn : {true, false}) {
        std::atomic<int32_t> ran{0};
        const bool ok = KOBRunForEachKUID(
            kuids,
            [&](const KUID& kuid) {
                ++ran;
                return kuid.contentId != 0;
            },
            goOn);
        EXPECT_FALSE(ok) << goOn;
        if (goOn)
            EXPECT_EQ(ran.load(), 40);
        else
            EXPECT_LT(ran.load(), 40);
    }
    std::atomic<int32_t> all{0};
    EXPECT_TRUE(KOBRunForEachKUID(kuids, [&](const KUID&) { return ++all > 0; }, false));
    EXPECT_EQ(all.load(), 40);
}
