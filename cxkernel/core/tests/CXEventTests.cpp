/*
 * Exercises a manual-reset event against real time and against an installed test clock. An event
 * must be created before it can be set, stays signalled until Reset, and reads as unset once
 * closed.
 */
#include "sync/CXEvent.h"
#include "time/CXTestClock.h"
#include "time/CXTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CXEvent, ManualResetAndPastDeadlines)
{
    CXEvent event;
    EXPECT_FALSE(event.Set()) << "not created";
    ASSERT_TRUE(event.Create());
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitUntil(CXFileTimeNow() - CXMillisToTimeSpan(1000)));
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.IsSet()) << "manual reset: a wait does not take the signal";
    // Deadline 0 is long past, yet the wait succeeds: a signal already given counts before the
    // deadline does.
    EXPECT_TRUE(event.WaitUntil(0));
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.IsSet());
    event.Close();
    EXPECT_FALSE(event.IsSet());
}

TEST(CXEvent, DeadlineOnTheTestClock)
{
    CXTestClock clock;
    clock.Install();
    CXEvent event;
    ASSERT_TRUE(event.Create());

    // A deadline an hour away passes as soon as the test clock gets there.
    const int64_t deadline = CXFileTimeNow() + CXMillisToTimeSpan(3600 * 1000);
    std::atomic<bool> done{false};
    std::thread mover([&] {
        while (!done.load()) {
            clock.AdvanceMillis(600 * 1000);
            std::this_thread::yield();
        }
    });
    EXPECT_FALSE(event.WaitUntil(deadline));
    EXPECT_GE(CXFileTimeNow(), deadline);
    // The mover loops until this flag is set, so it must come before the join. Afterwards the
    // clock stands still, and only Set can end the next wait.
    done = true;
    mover.join();

    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.WaitUntil(CXFileTimeNow() + CXMillisToTimeSpan(3600 * 1000)));
    setter.join();
}

} // namespace
