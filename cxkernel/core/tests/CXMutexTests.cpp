/*
 * Checks that CXMutex counts nested locks for the thread that owns it, turns other threads away,
 * and refuses to lock once closed, with short-lived threads joined on the spot acting as the
 * others.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sync/CXMutex.h"
#include "sync/ZelWaitHandle.h"

namespace {

TEST(CXMutex, ReentrantForItsOwnerAndPolledByOthers)
{
    CXMutex mutex;
    EXPECT_TRUE(mutex.Create()); // already made: nothing changes
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock());
    // Both flags start as true, so the false expected below must come from the worker.
    bool polled = true;
    bool released = true;
    std::thread([&] {
        polled = CXHandle::IsSignalled(mutex.Get());
        released = mutex.Unlock();
    }).join();
    EXPECT_FALSE(polled);
    EXPECT_FALSE(released); // not the owner
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    // Two locks take two unlocks; a third finds nothing held and fails.
    EXPECT_FALSE(mutex.Unlock());

    std::thread([&] {
        polled = mutex.IsSignalled(); // a poll that finds it free takes it
        released = mutex.Unlock();
    }).join();
    EXPECT_TRUE(polled);
    EXPECT_TRUE(released);

    {
        CXMutex::Hold hold(mutex);
        std::thread([&] { polled = mutex.IsSignalled(); }).join();
        EXPECT_FALSE(polled);
    }
    EXPECT_TRUE(mutex.IsSignalled());
    mutex.Unlock();

    EXPECT_TRUE(CXHandle::IsSignalled(nullptr)); // a failed wait reads as signalled
    mutex.Close();
    EXPECT_EQ(mutex.Get(), nullptr);
    EXPECT_FALSE(mutex.Lock());
}

} // namespace
