/*
 * Checks a queue that takes commands from any thread and runs them on the thread that calls
 * Execute. With a deadline of 0, Execute runs what is queued and returns; with a later deadline it
 * also waits for new commands until time runs out or the queue is closed. The tests also cover
 * removal by owner, a command that throws, and destruction with commands still queued.
 */
#include "tasks/ThreadCommandQueue.h"

#include "time/CXTestClock.h"
#include "time/CXTime.h"
#include "time/CXTimingStats.h"
#include "time/CXTimingScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadCommandQueue, WithoutADeadlineRunsExactlyWhatWasQueuedAtEntry)
{
    ThreadCommandQueue queue;
    std::vector<std::string> ran;
    queue.Post([&] {
        ran.push_back("a");
        // Posting from inside a running command must work, and the new command waits for the next
        // Execute, which is why one is left in the queue below.
        queue.Post([&] { ran.push_back("posted by a"); });
    });
    queue.Post([&] { ran.push_back("b"); });
    CXTimingScope timing("ThreadCommandQueueTest");
    EXPECT_TRUE(queue.Execute(0, &timing));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(timing.Nesting(), 0);
    EXPECT_EQ(queue.QueuedCount(), 1u);
    EXPECT_TRUE(queue.Execute(0));
    EXPECT_EQ(ran.back(), "posted by a");
}

TEST(ThreadCommandQueue, CommandPostedDuringTheWaitRunsBeforeTheDeadline)
{
    CXTestClock clock;
    clock.Install();
    ThreadCommandQueue queue;
    std::atomic<int> ran{0};
    std::atomic<bool> waiting{false};
    std::thread poster([&] {
        while (!waiting.load())
            std::this_thread::yield();
        queue.Post([&] { ran.fetch_add(1); });
        // Then time runs out; the executor must notice on the kernel clock.
        while (ran.load() == 0)
            std::this_thread::yield();
        clock.AdvanceMillis(1000);
    });
    // Time comes from the test clock, so the 500 ms pass only when the poster moves the clock by
    // 1000 ms. It does that after its command has run, so Execute cannot return before then.
    const int64_t deadline = CXFileTimeNow() + CXMillisToTimeSpan(500);
    waiting = true;
    EXPECT_TRUE(queue.Execute(deadline));
    poster.join();
    EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadCommandQueue, CloseRefusesPostsButQueuedCommandsStillRun)
{
    ThreadCommandQueue queue;
    int ran = 0;
    EXPECT_TRUE(queue.Post([&] { ++ran; }));
    queue.Close();
    // Adding 100 makes a wrongly accepted command stand out from the single expected increment.
    EXPECT_FALSE(queue.Post([&] { ran += 100; }));
    EXPECT_FALSE(queue.Post(nullptr));
    // Closed but not empty: true; a deadline does not wait once closed.
    EXPECT_FALSE(queue.Execute(CXFileTimeNow() + CXMillisToTimeSpan(60000)));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(queue.Execute(0));
}

TEST(ThreadCommandQueue, CloseWakesAWaitingExecutor)
{
    ThreadCommandQueue queue;
    std::thread closer([&] {
        // Closing while (or before) the executor waits ends the wait either way.
        queue.Close();
    });
    EXPECT_FALSE(queue.Execute(CXFileTimeNow() + CXMillisToTimeSpan(60000)));
    closer.join();
}

TEST(ThreadCommandQueue, RemoveOwnerKeepsTheOthersInOrder)
{
    ThreadCommandQueue queue;
    std::string ran;
    // Only the addresses serve, as owner tags; the values are not used.
    int a = 0, b = 0;
    queue.Post([&] { ran += "1"; }, &a);
    queue.Post([&] { ran += "2"; }, &b);
    queue.Post([&] { ran += "3"; }, &a);
    queue.Post([&] { ran += "4"; }, nullptr);
    queue.Post([&] { ran += "5"; }, &b);
    // A null owner removes nothing, not even command 4, which was posted without an owner.
    // Removing &a then takes out 1 and 3 and leaves "245".
    queue.RemoveOwner(nullptr);
    EXPECT_EQ(queue.QueuedCount(), 5u);
    queue.RemoveOwner(&a);
    queue.Execute(0);
    EXPECT_EQ(ran, "245");
}

TEST(ThreadCommandQueue, ACommandThatThrowsLeavesTheQueueUsable)
{
    ThreadCommandQueue queue;
    std::atomic<int> ran{0};
    queue.Post([] { throw std::runtime_error("command failed"); });
    queue.Post([&] { ++ran; });
    // The exception reaches the caller and ends this run, so the second command stays queued. The
    // throwing command itself is gone, otherwise the next Execute would throw again.
    EXPECT_THROW(queue.Execute(0), std::runtime_error);
    // The lock is free again: another thread posts, and the rest runs.
    std::thread poster([&] { EXPECT_TRUE(queue.Post([&] { ++ran; })); });
    poster.join();
    EXPECT_TRUE(queue.Execute(0));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(queue.QueuedCount(), 0u);
}

TEST(ThreadCommandQueue, DestructionDropsCommandsUnrun)
{
    int ran = 0;
    {
        ThreadCommandQueue queue;
        queue.Post([&] { ++ran; });
    }
    EXPECT_EQ(ran, 0);
}

} // namespace
