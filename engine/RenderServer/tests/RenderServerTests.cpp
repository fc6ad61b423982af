/*
 * Runs a whole render server on the null back end, from loading through thread mode changes to
 * shutdown, and checks its threads, frames and failure texts. Each test calls Initialize, then
 * WaitForLoad, then reads the load state, because the thread manager and stages are looked at only
 * once loading has ended. Mode changes and frames complete on other threads, so the tests poll for
 * them instead of reading once. Failures queue up in the server until popped, which lets a test
 * compare their texts in order. Each test ends with an explicit Shutdown.
 */
#include "deletion/DeleteQueue.h"
#include "events/ZelEventThreadManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "options/DebugController.h"
#include "options/RenderOptionsState.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderWorkStageManager.h"
#include "system/ZelParamList.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using E2::RenderServerManagerNull;
using E2::RenderThread;
using E2::RenderThreadManager;

// The configured thread mode and the event thread manager are reached through static calls and so
// outlive a test's server. TearDown resets both, or the test that loads with "Multi" could change
// the mode in which the next one starts.
class RenderServerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        RenderThreadManager::SetConfiguredThreadMode(RenderThreadManager::GTM_SingleThreadMode);
        Zel::EventThreadManager::DeleteExisting();
    }
};

// Polls a condition for at most two seconds.
template <typename F>
bool Eventually(F f)
{
    // 400 rounds of 5 ms make the two seconds; time spent inside f comes on top.
    for (int i = 0; i < 400; ++i) {
        if (f())
            return true;
        Zel::Sleep(5);
    }
    // One more look after the last sleep, so a condition met during those 5 ms still counts.
    return f();
}

// Empties the server's failure queue, oldest first as the tests expect, so a second call returns
// only what was reported since. Each popped failure carries a reference that the caller must
// release.
std::vector<std::string> Failures(E2::RenderServerManager& server)
{
    std::vector<std::string> texts;
    while (E2::RenderIface::RenderFailure* f = server.PopFailure()) {
        texts.push_back(f->summary);
        f->Release();
    }
    return texts;
}

// A thread just entering its main loop already counts as running; Idle does not.
bool Running(RenderThread* t)
{
    const int32_t s = t->GetState();
    return s == RenderThread::MainLoopWaiting || s == RenderThread::MainLoopExecuting ||
           s == RenderThread::EnteringMainLoop;
}

TEST_F(RenderServerTest, SixThreadsInSingleModeThenMultiThenIdleAndEveryThreadJoined)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    // WaitForLoad also returns true when loading failed, so the state needs its own check. The
    // streamed text is evaluated only if the assertion fails, so a good run leaves the failure
    // queue untouched here.
    ASSERT_EQ(server.GetLoadState(), E2::RenderServerManager::kLoadReady) << ::testing::PrintToString(Failures(server));
    RenderThreadManager* threads = server.GetThreadManager();
    ASSERT_NE(threads, nullptr);
    // A copy of raw pointers, used only before Shutdown, after which the server has no thread
    // manager.
    std::vector<RenderThread*> all = threads->Threads();
    ASSERT_EQ(all.size(), 6u);
    // The order matters: the checks below take 0 as queue update, 1 as cull and 2 as draw.
    const char* names[] = {"E2::QueueUpdate", "E2::Cull", "E2::Draw", "E2::AuxCull", "E2::AsyncLoad", "E2::AsyncLoad"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->GetName(), names[i]);
        EXPECT_EQ(all[i]->GetRunningIndex(), static_cast<int32_t>(i));
    }
    // The running index counts across all threads, the suffix only among threads of one name: the
    // sixth thread has running index 5 but suffix 1.
    EXPECT_EQ(all[5]->GetIndexedName(), "E2::AsyncLoad_1");
    EXPECT_EQ(threads->GetState(), RenderThreadManager::TM_SingleThread);
    EXPECT_EQ(threads->GetModeMask(), RenderThreadManager::kMaskSingle);

    // Single mode: the draw thread runs every stage; frames complete.
    E2::RenderWorkStageManager* stages = server.GetWorkStageManager();
    ASSERT_TRUE(Eventually([&] { return stages->GetLastCompletedFrame() >= 3; }));
    EXPECT_TRUE(Running(all[2]));
    EXPECT_EQ(all[0]->GetState(), RenderThread::Idle); // queue-update parked
    EXPECT_EQ(all[1]->GetState(), RenderThread::Idle); // cull parked

    // Requests reach the queue stage wherever it runs.
    std::atomic<int> ran{0};
    // The lambda holds a reference to ran, which is destroyed before the server, so the requests
    // must have run by the time Shutdown returns.
    server.RunOnQueueThread([&] { ran.fetch_add(1); });
    EXPECT_TRUE(Eventually([&] { return ran.load() == 1; }));

    ASSERT_TRUE(threads->SetThreadMode(RenderThreadManager::GTM_MultiThreadMode));
    // A true result means only that the mode was accepted; the state follows later and is polled.
    ASSERT_TRUE(Eventually([&] { return threads->GetState() == RenderThreadManager::TM_MultiThread; }));
    // Read after the switch, so the frames waited for are new ones: with 7 completed, the wait
    // ends at 10.
    const int32_t before = stages->GetLastCompletedFrame();
    ASSERT_TRUE(Eventually([&] { return stages->GetLastCompletedFrame() >= before + 3; }));
    EXPECT_TRUE(Eventually([&] { return Running(all[0]) && Running(all[1]) && Running(all[2]); }));
    server.RunOnQueueThread([&] { ran.fetch_add(1); });
    EXPECT_TRUE(Eventually([&] { return ran.load() == 2; }));

    ASSERT_TRUE(threads->SetThreadMode(RenderThreadManager::GTM_IdleThreadMode));
    ASSERT_TRUE(Eventually([&] { return threads->GetState() == RenderThreadManager::TM_Idle; }));
    // The manager's state alone does not show that each thread has parked, so one thread still
    // busy fails this poll and it is tried again.
    EXPECT_TRUE(Eventually([&] {
        for (RenderThread* t : all)
            if (t->GetState() != RenderThread::Idle)
                return false;
        return true;
    }));

    // Requests queued now are still run by the shutdown.
    server.RunOnQueueThread([&] { ran.fetch_add(1); });
    EXPECT_TRUE(server.Shutdown());
    // One request from each mode makes 3. There is no polling: the last one must have run before
    // Shutdown returned.
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(server.GetThreadManager(), nullptr);
    EXPECT_EQ(E2::DeleteQueue::GetPublished(), nullptr);
    EXPECT_TRUE(Failures(server).empty());
}

// The swap thread comes on top of the usual six, which makes seven. The mode comes from the
// setting alone, without a SetThreadMode call, and must already hold when loading ends.
TEST_F(RenderServerTest, MultiModeFromTheSettingAndASwapThreadWhenTheBackEndSwapsApart)
{
    RenderServerManagerNull::Options options;
    options.swapThread = true;
    RenderServerManagerNull server(options);
    Zel::ParamList settings;
    settings.Set("ThreadMode", "Multi");
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ASSERT_EQ(server.GetLoadState(), E2::RenderServerManager::kLoadReady);
    RenderThreadManager* threads = server.GetThreadManager();
    EXPECT_EQ(threads->Threads().size(), 7u);
    EXPECT_EQ(threads->GetThreadCount(RenderThreadManager::kSwap), 1);
    EXPECT_EQ(threads->GetState(), RenderThreadManager::TM_MultiThread);
    E2::RenderWorkStageManager* stages = server.GetWorkStageManager();
    EXPECT_TRUE(Eventually([&] { return stages->GetLastCompletedFrame() >= 3; }));
    EXPECT_TRUE(server.Shutdown());
}

TEST_F(RenderServerTest, IllegalAndRefusedModesReportTheirTexts)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    RenderThreadManager* threads = server.GetThreadManager();
    EXPECT_FALSE(threads->SetThreadMode(0));
    EXPECT_FALSE(threads->SetThreadMode(4));
    EXPECT_EQ(threads->GetState(), RenderThreadManager::TM_SingleThread);
    EXPECT_FALSE(threads->Initialize(nullptr)); // a second initialisation is refused
    // A repeated failure is queued again, not merged, so the two refused modes give the same text
    // twice.
    EXPECT_EQ(Failures(server),
              (std::vector<std::string>{"SetThreadMode: Illegal thread mode.", "SetThreadMode: Illegal thread mode.",
                                        "Failed to initialize render threads."}));
    EXPECT_TRUE(server.Shutdown());
}

// A device that never comes up leaves no queue thread: the shutdown must not
// wait for one, and what was queued still runs.
TEST_F(RenderServerTest, AFailedDeviceShutsDownAtOnceAndDrainsTheRingOnTheCaller)
{
    RenderServerManagerNull::Options options;
    options.failGlobalDevice = true;
    RenderServerManagerNull server(options);
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    EXPECT_EQ(server.GetLoadState(), E2::RenderServerManager::kLoadFailed);
    // The cause comes first, then the step that failed because of it.
    EXPECT_EQ(Failures(server), (std::vector<std::string>{"Failed to initialize the global device.",
                                                          "Failed to initialize the renderer."}));
    EXPECT_EQ(server.GetThreadManager(), nullptr);
    std::atomic<int> ran{0};
    server.RunOnQueueThread([&] { ran.fetch_add(1); });
    // Without a thread manager nothing takes the request, so it stays queued until Shutdown.
    EXPECT_EQ(server.GetInterface()->GetQueuedCount(), 1);
    const int64_t start = Zel::GetMilliseconds();
    EXPECT_TRUE(server.Shutdown());
    EXPECT_LT(Zel::GetMilliseconds() - start, 3000);
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(RenderServerTest, AThreadWhoseContextFailsIsReportedWithItsName)
{
    RenderServerManagerNull::Options options;
    options.failContextOfKind2 = true;
    RenderServerManagerNull server(options);
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(15000));
    EXPECT_EQ(server.GetLoadState(), E2::RenderServerManager::kLoadFailed);
    std::vector<std::string> texts;
    std::string details;
    // Failures() keeps only the summaries, so this loop pops by hand to copy the details before
    // the release.
    while (E2::RenderIface::RenderFailure* f = server.PopFailure()) {
        texts.push_back(f->summary);
        if (f->summary == "Failed to initialize render thread.")
            details = f->details;
        f->Release();
    }
    // Guards the three reads below; further failures may follow them. The texts go from the thread
    // outwards to its manager.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Failed to initialize render thread.");
    // The index counts within the thread's kind: the cull thread is 0 here, though its running
    // index is 1.
    EXPECT_EQ(details, "Thread: E2::Cull\nIndex: 0");
    EXPECT_EQ(texts[1], "Failed to initialize render threads.");
    EXPECT_EQ(texts[2], "Failed to initialize render thread manager.");
    EXPECT_TRUE(server.Shutdown());
}

} // namespace
