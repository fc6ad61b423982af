// The periodic thread behind the database's idle step: it steps at once and
// then once a period, and a stop never waits out the period.

#include "AppPeriodicThread.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

TEST(AppPeriodicThread, StepsAtOnceAndStopsWithoutWaitingOutThePeriod)
{
    std::mutex lock;
    std::condition_variable stepped;
    int steps = 0;
    // An hour: a stop that waited for the next step would never come back in time.
    AppPeriodicThread thread("AppPeriodicThreadTest", 3600 * 1000, [&] {
        std::lock_guard<std::mutex> hold(lock);
        ++steps;
        stepped.notify_all();
    });
    thread.Start();
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(stepped.wait_for(hold, std::chrono::seconds(10), [&] { return steps >= 1; }));
    }
    const auto start = std::chrono::steady_clock::now();
    thread.StopAndWait();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(steps, 1);
}

TEST(AppPeriodicThread, StepsAgainEachPeriod)
{
    std::mutex lock;
    std::condition_variable stepped;
    int steps = 0;
    AppPeriodicThread thread("AppPeriodicThreadTest", 1, [&] {
        std::lock_guard<std::mutex> hold(lock);
        ++steps;
        stepped.notify_all();
    });
    thread.Start();
    {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(stepped.wait_for(hold, std::chrono::seconds(10), [&] { return steps >= 3; }));
    }
    thread.StopAndWait();
    // Destroying a thread that was never started, or is stopped, is fine.
    AppPeriodicThread idle("AppPeriodicThreadIdle", 1000, nullptr);
}

// The period is on the kernel clock: while a test clock stands still the step
// does not run again, however long the test takes; a stop still ends the wait.
TEST(AppPeriodicThread, ThePeriodIsOnTheKernelClock)
{
    CXTestClock clock;
    clock.SetSleepsAdvance(false);
    clock.Install();
    std::mutex lock;
    std::condition_variable stepped;
    int steps = 0;
    AppPeriodicThread thread("AppPeriodicThreadTest", 1000, [&] {
        std::lock_guard<std::mutex> hold(lock);
        ++steps;
        stepped.notify_all();
    });
    thread.Start();
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(stepped.wait_for(hold, std::chrono::seconds(10), [&] { return steps >= 1; }));
        // Real time passes, kernel time does not: no second step.
        EXPECT_FALSE(stepped.wait_for(hold, std::chrono::milliseconds(100), [&] { return steps >= 2; }));
    }
    clock.AdvanceMillis(1000);
    {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(stepped.wait_for(hold, std::chrono::seconds(10), [&] { return steps >= 2; }));
    }
    thread.StopAndWait();
    EXPECT_FALSE(thread.IsRunning());
    clock.Uninstall();
}

} // namespace
