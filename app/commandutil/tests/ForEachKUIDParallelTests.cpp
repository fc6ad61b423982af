/*
 * Runs ForEachKUIDParallel and ForEachMPHelper with small jobs and checks the result, how many
 * jobs ran and how many ran at once. Kuids makes the input list, and a Meter captured by the jobs
 * of a test counts them with atomics, since they run on several threads. A job calls Enter first
 * and Leave last. The totals are read after the call or WaitAll has returned, when no job should
 * be left to change them.
 */
#include "ForEachKUIDParallel.h"

#include "time/CXClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// The KUIDs run from 900:0 to 900:count-1, so contentId is also the place in the list; the failure
// tests pick the job that fails by it.
KUIDBlockList Kuids(int32_t count)
{
    KUIDBlockList list;
    for (int32_t i = 0; i < count; ++i)
        list.Append(KUID(900, i, 0));
    return list;
}

// Counts the operations running at once and the most ever seen.
struct Meter
{
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> most{0};
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> ended{0};

    void Enter()
    {
        started.fetch_add(1);
        // fetch_add gives the value before the addition, so the job adds one to count itself.
        const int32_t now = running.fetch_add(1) + 1;
        int32_t seen = most.load();
        // A failed exchange loads the current maximum into seen, so the loop ends once now is
        // stored or another job has stored a value at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    void Leave()
    {
        // The job leaves running before it counts as ended, so a job seen in ended is no longer in
        // running.
        running.fetch_sub(1);
        ended.fetch_add(1);
    }
};

} // namespace

TEST(ForEachKUIDParallel, AnEmptyListSucceedsWithoutRunningAnything)
{
    std::atomic<int32_t> calls{0};
    // The callback would return true, so the result alone could not show that it was called; the
    // counter does.
    EXPECT_TRUE(ForEachKUIDParallel(KUIDBlockList(), [&](const KUID&) { return ++calls > 0; }, false));
    EXPECT_EQ(calls.load(), 0);
}

TEST(ForEachKUIDParallel, TenOneSecondJobsRunFourAtATimeAndEndInAboutThreeSeconds)
{
    Meter meter;
    std::mutex lock;
    std::set<KUID> seen;
    const auto start = std::chrono::steady_clock::now();
    const bool all = ForEachKUIDParallel(
        Kuids(10),
        [&](const KUID& kuid) {
            meter.Enter();
            {
                // The set is shared by the jobs and needs the lock; the sleep comes after the lock
                // is released, or the jobs would run one after another.
                std::lock_guard<std::mutex> hold(lock);
                seen.insert(kuid);
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            meter.Leave();
            return true;
        },
        true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(all);
    EXPECT_EQ(meter.ended.load(), 10);
    EXPECT_EQ(seen.size(), 10u);
    // Ten jobs at four a time make rounds of 4, 4 and 2, each about a second long, so the four
    // slots are in use together.
    EXPECT_EQ(meter.most.load(), 4);
    // Three rounds of four at most: never faster; well short of ten in a row.
    EXPECT_GE(seconds, 2.9);
    EXPECT_LT(seconds, 8.0);
}

TEST(ForEachKUIDParallel, AFailureWithContinueStillRunsEveryJobAndFails)
{
    Meter meter;
    const bool all = ForEachKUIDParallel(
        Kuids(10),
        [&](const KUID& kuid) {
            meter.Enter();
            meter.Leave();
            // Only the fourth job, index 3, fails; the count of ten below shows that the others
            // still ran.
            return kuid.contentId != 3;
        },
        true);
    EXPECT_FALSE(all);
    EXPECT_EQ(meter.ended.load(), 10);
}

TEST(ForEachKUIDParallel, AFailureWithoutContinueStopsPostingAndWaitsForThePostedJobs)
{
    Meter meter;
    // The first job fails at once; the others wait until it has been
    // counted, so no more than the four first can be posted before the stop.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    const bool all = ForEachKUIDParallel(
        Kuids(40),
        [&](const KUID& kuid) {
            meter.Enter();
            if (kuid.contentId != 0) {
                std::unique_lock<std::mutex> hold(lock);
                // The predicate lets a job that comes after the notification pass at once, and the
                // five seconds keep a missed release from hanging the test.
                released.wait_for(hold, std::chrono::seconds(5), [&] { return release; });
            } else {
                std::lock_guard<std::mutex> hold(lock);
                release = true;
                released.notify_all();
            }
            meter.Leave();
            return kuid.contentId != 0;
        },
        false);
    EXPECT_FALSE(all);
    // Every job that started had ended when the call returned.
    EXPECT_EQ(meter.running.load(), 0);
    EXPECT_EQ(meter.started.load(), meter.ended.load());
    EXPECT_LT(meter.started.load(), 40);
    EXPECT_LE(meter.most.load(), 4);
}

TEST(ForEachMPHelper, CountsSuccessesAndFailuresAndHoldsTheLimitItIsGiven)
{
    ForEachMPHelper helper(2);
    Meter meter;
    for (int i = 0; i < 12; ++i)
        helper.Post([&meter, i] {
            meter.Enter();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            meter.Leave();
            // The jobs 0, 3, 6 and 9 fail, which gives the four failures and eight successes
            // expected below.
            return i % 3 != 0;
        });
    helper.WaitAll();
    EXPECT_EQ(helper.InFlight(), 0);
    EXPECT_EQ(helper.Successes(), 8);
    EXPECT_EQ(helper.Failures(), 4);
    EXPECT_LE(meter.most.load(), 2);
}
