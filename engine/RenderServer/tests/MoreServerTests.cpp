/*
 * Runs the null back end's server, its monitor and its thread manager on real threads and checks
 * what they report. One fixture brings a server up to its loaded state and shuts it down
 * afterwards; the other covers a thread manager that has neither server nor stages. The work
 * happens on other threads, so results are polled for within a bounded time, and data written by
 * callbacks is read under the mutex that guards it. The slot table is checked without any fixture.
 */
#include "events/ZelEventThreadManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "server/ServerInterfaceMain.h"
#include "server/ServerSlots.h"
#include "stages/RenderWorkStageManager.h"
#include "system/ZelParamList.h"
#include "threads/RenderServerMonitor.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

using E2::RenderServerManagerNull;
using E2::RenderThreadManager;

// Polls f up to 400 times, 5 ms apart, so a condition that stays false costs about two seconds
// before the wait gives up. A lock that f takes is dropped before the sleep, which lets the other
// thread make progress.
template <typename F>
bool Eventually(F f)
{
    for (int i = 0; i < 400; ++i) {
        if (f())
            return true;
        Zel::Sleep(5);
    }
    // One last look, for a change that came during the final sleep.
    return f();
}

// The settings are declared before the server that is given their address, so they are destroyed
// after it.
class RunningServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp; gtest then skips the test body but still calls
        // TearDown.
        ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(10000));
        ASSERT_EQ(server.GetLoadState(), E2::RenderServerManager::kLoadReady);
    }
    void TearDown() override
    {
        // The server is stopped first, while the shared event-thread manager its threads may use
        // still exists.
        EXPECT_TRUE(server.Shutdown());
        Zel::EventThreadManager::DeleteExisting();
    }
    Zel::ParamList settings;
    RenderServerManagerNull server;
};

TEST_F(RunningServerTest, TheQueueFrameCallbackSeesEveryPassAndTheBlockTag)
{
    struct Seen
    {
        std::mutex lock;
        int before = 0;
        int afterTagged = 0;
        bool beforeTagWasMinusOne = true;
    };
    // Shared with the callback, which the queue stage keeps until the server goes.
    auto shared = std::make_shared<Seen>();
    Seen& seen = *shared;
    // The callback captures the shared pointer by value, so the counters stay alive however long
    // the server keeps it. It goes in before the block request, since a pass that ran earlier
    // would leave the tag 42 unseen.
    server.GetInterface()->SetQueueFrameCallback([shared](bool before, uint32_t, int32_t tag) {
        Seen& seen = *shared;
        std::lock_guard<std::mutex> hold(seen.lock);
        if (before) {
            // Passes that end with another tag are not counted, so idle frames do not disturb the
            // total.
            ++seen.before;
            seen.beforeTagWasMinusOne = seen.beforeTagWasMinusOne && tag == -1;
        } else if (tag == 42) {
            ++seen.afterTagged;
        }
    });
    server.GetInterface()->RequestQueueBlock(42);
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> hold(seen.lock);
        return seen.afterTagged == 1 && seen.before >= 2;
    }));
    // The server is still running and may call back at this moment, so the final reads need the
    // lock too.
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_TRUE(seen.beforeTagWasMinusOne);
    EXPECT_EQ(seen.afterTagged, 1); // the tag is reported by the one pass that ran it
}

TEST_F(RunningServerTest, DrawThreadFunctionsRunOnTheDrawThreadInOrder)
{
    std::mutex lock;
    std::vector<int> order;
    std::atomic<uint32_t> ranOn{0};
    for (int i = 0; i < 3; ++i)
        server.RunOnDrawThread([&, i] {
            // The lock covers both the push and the store. A poll that sees three entries
            // therefore also comes after the third store, and ranOn can be read without a further
            // wait.
            std::lock_guard<std::mutex> hold(lock);
            order.push_back(i);
            ranOn.store(Zel::GetCurrentThreadIndex());
        });
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> hold(lock);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    E2::RenderThread* draw = nullptr;
    // The thread manager is searched by type, as the draw thread's place in the list is not relied
    // on.
    for (E2::RenderThread* t : server.GetThreadManager()->Threads())
        if (t->GetType() == E2::RenderThread::kDraw)
            draw = t;
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(ranOn.load(), draw->GetEngineThreadIndex());
}

TEST_F(RunningServerTest, TheMonitorChecksAndStopsPromptly)
{
    E2::RenderServerMonitor monitor(&server, server.GetThreadManager());
    EXPECT_EQ(monitor.GetServer(), &server);
    ASSERT_TRUE(monitor.Start());
    ASSERT_TRUE(Eventually([&] { return monitor.GetChecks() >= 1; }));
    // Timed from after the first check, when the monitor has gone on to wait for the next one.
    const int64_t start = Zel::GetMilliseconds();
    EXPECT_TRUE(monitor.Stop()); // inside its one-second wait: the event ends it
    EXPECT_LT(Zel::GetMilliseconds() - start, 900);
    EXPECT_TRUE(monitor.Stop()); // no thread left
}

// The valid numbers run from 0 to 144, so -1 and 145 are the nearest ones outside. The three kinds
// must add up to the whole table, and the three slots without an operation are the ones listed
// below: 17, 75 and 128.
TEST(ServerSlots, OneTableOfAllOperations)
{
    EXPECT_EQ(E2::GetServerSlot(-1), nullptr);
    EXPECT_EQ(E2::GetServerSlot(145), nullptr);
    EXPECT_EQ(E2::CountServerSlots(E2::kQueued) + E2::CountServerSlots(E2::kDirect) + E2::CountServerSlots(E2::kNone),
              E2::kServerSlotCount);
    EXPECT_EQ(E2::CountServerSlots(E2::kNone), 3);
    struct Case
    {
        int32_t number;
        const char* name;
        E2::ServerSlotKind kind;
    };
    const Case cases[] = {
        {4, "SetServerSwitch", E2::kQueued},
        {5, "RequestQueueBlock", E2::kQueued},
        {6, "SetQueueFrameCallback", E2::kQueued},
        {10, "RegisterClientObject", E2::kDirect},
        {12, "ReleaseServerObject", E2::kQueued},
        {17, "SetObjectDebugName", E2::kNone},
        {38, "SetRenderOptions", E2::kDirect},
        {44, "LoadUniformBuffer", E2::kQueued},
        {75, "Reserved75", E2::kNone},
        {128, "Reserved128", E2::kNone},
        {133, "AddUIComponent", E2::kQueued},
        {138, "InsertRenderFence", E2::kQueued},
        {139, "RemoveRenderFence", E2::kQueued},
        {140, "Initialize", E2::kDirect},
        {144, "GetServerObject", E2::kDirect},
    };
    for (const Case& c : cases) {
        const E2::ServerSlot* slot = E2::GetServerSlot(c.number);
        ASSERT_NE(slot, nullptr) << c.number;
        EXPECT_STREQ(slot->name, c.name) << c.number;
        EXPECT_EQ(slot->kind, c.kind) << c.name;
        EXPECT_EQ(E2::FindServerSlot(c.name), slot) << c.name;
    }
    EXPECT_EQ(E2::FindServerSlot("NoSuchOperation"), nullptr);
    for (int32_t i = 0; i < E2::kServerSlotCount; ++i) {
        EXPECT_EQ(E2::GetServerSlot(i)->number, i);
        // A lookup by name that found an earlier slot of the same name would return a smaller
        // number than i.
        EXPECT_EQ(E2::FindServerSlot(E2::GetServerSlot(i)->name)->number, i); // names are unique
    }
}

} // namespace

namespace {

// There is no server here to shut down, but the manager's threads may have created the shared
// event-thread manager, so it is still removed after each test.
class ThreadManagerAloneTest : public ::testing::Test
{
protected:
    void TearDown() override { Zel::EventThreadManager::DeleteExisting(); }
};

// Without a server or stages: the machine alone drives six threads.
TEST_F(ThreadManagerAloneTest, ModesMasksAndABoundedTermination)
{
    RenderThreadManager threads(nullptr);
    EXPECT_TRUE(threads.Terminate()); // nothing started: nothing to wait for
    EXPECT_EQ(threads.GetState(), RenderThreadManager::TM_Undefined);
    ASSERT_TRUE(threads.Initialize(nullptr));
    EXPECT_EQ(threads.Threads().size(), 6u);
    EXPECT_EQ(threads.GetState(), RenderThreadManager::TM_Initializing);
    ASSERT_TRUE(threads.SetThreadMode(RenderThreadManager::GTM_SingleThreadMode));
    EXPECT_EQ(threads.GetModeMask(), RenderThreadManager::kMaskSingle);
    // Single mode runs the draw (2), aux cull (6) and loaders (0x8006); not queue-update or cull (4).
    struct Case
    {
        int32_t mask;
        bool active;
    };
    // The results agree with a test for a shared bit: 6 and 0x8006 contain the 2 that single mode
    // has, while 4 and 0x8000 do not.
    for (const Case& c : {Case{4, false}, Case{2, true}, Case{6, true}, Case{0x8006, true}, Case{0x8000, false}})
        EXPECT_EQ(threads.IsModeActive(c.mask), c.active) << c.mask;
    ASSERT_TRUE(Eventually([&] { return threads.GetBusySet() != 0; }));

    ASSERT_TRUE(threads.SetThreadMode(RenderThreadManager::GTM_MultiThreadMode));
    // SetThreadMode only asks for the change; the state follows once the threads have gone along,
    // so it is polled for.
    ASSERT_TRUE(Eventually([&] { return threads.GetState() == RenderThreadManager::TM_MultiThread; }));
    EXPECT_EQ(threads.GetModeMask(), RenderThreadManager::kMaskMulti);
    ASSERT_TRUE(threads.SetThreadMode(RenderThreadManager::GTM_IdleThreadMode));
    ASSERT_TRUE(Eventually([&] { return threads.GetState() == RenderThreadManager::TM_Idle; }));
    // A thread may still be finishing its work when the state turns idle, so the busy set gets its
    // own wait.
    EXPECT_TRUE(Eventually([&] { return threads.GetBusySet() == 0; }));
    EXPECT_FALSE(threads.IsModeActive(0x8006)); // idle parks everything

    const int64_t start = Zel::GetMilliseconds();
    EXPECT_TRUE(threads.Terminate());
    EXPECT_LT(Zel::GetMilliseconds() - start, 3000);
    EXPECT_EQ(threads.GetState(), RenderThreadManager::TM_Undefined);
    EXPECT_TRUE(threads.Threads().empty());
}

TEST_F(ThreadManagerAloneTest, DestroyingARunningManagerEndsItsThreads)
{
    // Made on the heap so that the destructor can be timed while the threads run, with no
    // Terminate before it.
    auto* threads = new RenderThreadManager(nullptr);
    ASSERT_TRUE(threads->Initialize(nullptr));
    ASSERT_TRUE(threads->SetThreadMode(RenderThreadManager::GTM_MultiThreadMode));
    const int64_t start = Zel::GetMilliseconds();
    delete threads;
    EXPECT_LT(Zel::GetMilliseconds() - start, 3000);
    EXPECT_EQ(RenderThreadManager::GetPublished(), nullptr);
}

TEST_F(ThreadManagerAloneTest, AbortTakesEveryStateToError)
{
    RenderThreadManager threads(nullptr);
    ASSERT_TRUE(threads.Initialize(nullptr));
    ASSERT_TRUE(threads.SetThreadMode(RenderThreadManager::GTM_SingleThreadMode));
    threads.Abort();
    EXPECT_EQ(threads.GetState(), RenderThreadManager::TM_Error);
    // Two answers pass after an abort: the call is refused, or it returns true and the state stays
    // TM_Error. What fails is a call that succeeds and leads out of the error state.
    EXPECT_FALSE(threads.SetThreadMode(RenderThreadManager::GTM_MultiThreadMode) &&
                 threads.GetState() != RenderThreadManager::TM_Error);
    // The threads notice the abort in their own time, and either end state will do.
    EXPECT_TRUE(Eventually([&] {
        for (E2::RenderThread* t : threads.Threads())
            if (t->GetState() != E2::RenderThread::Aborted && t->GetState() != E2::RenderThread::Terminated)
                return false;
        return true;
    }));
}

} // namespace
