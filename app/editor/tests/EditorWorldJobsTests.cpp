// Jobs the editor runs on a world's thread: the body runs there and the call
// waits for it; a job that cannot start within its limit never runs its body,
// so the caller's references it holds are never used after the call gave up.

#include "EditorWorldJobs.h"

#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace editorworldjobstests
{

TEST(RunOnWorld, TheBodyRunsOnTheWorldsThreadAndTheCallWaitsForIt)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("jobs"));
    std::thread::id ran;
    int value = 0;
    ASSERT_TRUE(RunOnWorld(
        world,
        [&] {
            ran = std::this_thread::get_id();
            value = 7;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(value, 7);
    EXPECT_NE(ran, std::this_thread::get_id());
}

TEST(RunOnWorld, AJobThatCannotStartInTimeNeverRunsItsBody)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("jobs"));
    // The world's thread is held by a job until the test lets it go.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    ASSERT_TRUE(world.PostJob([released] { released.wait_for(std::chrono::seconds(20)); }));
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        bool local = false; // gone once the call returns
        EXPECT_FALSE(RunOnWorld(
            world,
            [&local, ran] {
                local = true;
                ran->store(true);
            },
            std::chrono::milliseconds(200)));
    }
    release->set_value();
    ASSERT_TRUE(RunOnWorld(world, [] {}, std::chrono::seconds(20)));
    EXPECT_FALSE(ran->load()) << "the late job left its body alone";
}

} // namespace editorworldjobstests
