#include "thread/HolvarRenderCommandThread.h"

#include "EngineLogCapture.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Fence = E2::RenderIface::RenderFence;

// A command thread that records its updates; tests wait on what it records.
class ProbeThread : public HolvarRenderCommandThread
{
public:
    struct Update
    {
        bool inFence;
        float step;
        uint32_t frame;
        uint32_t fenceStatus; // of the fence in use, inside an in-fence update
    };

    explicit ProbeThread(bool fenced = true, uint32_t budget = 1) : HolvarRenderCommandThread(CXString("Probe"))
    {
        SetRunMode(fenced, budget);
    }
    ~ProbeThread() override { End(); }

    void End()
    {
        StopFrameLoop();
        Close();
        StopAndWait();
    }

    // True once the predicate holds, looked at whenever the thread records
    // and every 2 ms. The predicate runs without the probe's lock.
    bool WaitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<Update> Updates()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_updates;
    }
    size_t CountInFence() const { return m_inFence.load(); }
    size_t CountUpdates() const { return m_count.load(); }
    // Posts a command and waits until it has run.
    bool RunCommand()
    {
        std::atomic<bool> ran{false};
        if (!Post([&ran] { ran = true; }))
            return false;
        return WaitUntil([&] { return ran.load(); });
    }
    void Note(const std::function<void()>& change)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        change();
        m_changed.notify_all();
    }

    std::atomic<bool> shouldRun{true};
    std::atomic<int> exits{0};

protected:
    bool ShouldRun() override { return shouldRun.load(); }
    void OnThreadExit() override
    {
        Note([&] { exits.fetch_add(1); });
    }
    void UpdateInFence(float step, uint32_t frame) override
    {
        const uint32_t status = IsFenced() ? GetFence(GetFenceIndex())->GetStatus() : 0;
        Note([&] {
            m_updates.push_back({true, step, frame, status});
            m_inFence.fetch_add(1);
            m_count.fetch_add(1);
        });
    }
    void UpdateOutsideFence(float step, uint32_t frame) override
    {
        Note([&] {
            m_updates.push_back({false, step, frame, 0});
            m_count.fetch_add(1);
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Update> m_updates;
    std::atomic<size_t> m_inFence{0};
    std::atomic<size_t> m_count{0};
};

TEST(CommandThread, RunModeAndFixedStepFollowTheirRules)
{
    ProbeThread thread;
    EXPECT_TRUE(thread.IsFenced());
    EXPECT_EQ(thread.GetCommandBudget(), 1u);
    EXPECT_EQ(thread.GetFixedStep(), -1.0f);
    EXPECT_EQ(thread.GetTimeScale(), 1.0f);

    thread.SetRunMode(false, 0);
    EXPECT_FALSE(thread.IsFenced());
    EXPECT_EQ(thread.GetCommandBudget(), 1u);
    thread.SetRunMode(true, 16);
    EXPECT_EQ(thread.GetCommandBudget(), 16u);

    struct Case
    {
        float given;
        float kept;
    };
    const Case cases[] = {{0.1f, 0.1f}, {2.5f, 0.1f}, {2.0f, 2.0f}, {0.0f, 0.0f}, {-1.0f, -1.0f}};
    for (const Case& c : cases) {
        thread.SetFixedStep(c.given);
        EXPECT_EQ(thread.GetFixedStep(), c.kept) << c.given;
    }
    EXPECT_FALSE(thread.IsRunning(false));
}

TEST(CommandThread, TenFencedUpdatesCycleTheRingThenOneStallRunsOnlyCommands)
{
    RecordingServerInterface server; // fences wait for CompleteFences
    ScriptedFrameClock clock;
    EngineLogCapture log;
    ProbeThread thread;
    thread.SetFixedStep(0.1f);
    thread.Start();
    ASSERT_TRUE(thread.IsRunning(true));

    // Every fence of the ring is held by the server after ten updates.
    ASSERT_TRUE(thread.WaitUntil([&] { return log.Count("FENCE STALL") >= 1; }));
    EXPECT_EQ(thread.CountInFence(), 10u);
    EXPECT_EQ(thread.GetFenceIndex(), 0);
    EXPECT_EQ(thread.GetFence(0)->GetStatus(), Fence::kStatusAwaitingServer);
    // Stalled turns still run commands, and the stall is told once however many turns it lasts.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(thread.RunCommand());
    EXPECT_EQ(thread.CountInFence(), 10u);
    EXPECT_EQ(log.Count("FENCE STALL"), 1u);

    const std::vector<ProbeThread::Update> updates = thread.Updates();
    ASSERT_EQ(updates.size(), 20u);
    for (size_t i = 0; i < updates.size(); ++i) {
        EXPECT_EQ(updates[i].inFence, i % 2 == 0) << i;
        EXPECT_FLOAT_EQ(updates[i].step, 0.1f) << i;
        if (updates[i].inFence) {
            EXPECT_EQ(updates[i].fenceStatus, Fence::kStatusClientInside) << i;
        }
    }
    EXPECT_EQ(server.Count("InsertRenderFence"), 10u);
    EXPECT_EQ(server.Count("RemoveRenderFence"), 10u);

    // The server finishes the fences: updates resume with the first fence again.
    // (Fence 0's finished status is not read here: the thread may already be
    // inside it again by the time the test looks.)
    EXPECT_EQ(server.CompleteFences(), 20u);
    ASSERT_TRUE(thread.WaitUntil([&] { return thread.CountInFence() >= 11; }));
    const std::vector<ProbeThread::Update> resumed = thread.Updates();
    ASSERT_GE(resumed.size(), 21u);
    EXPECT_TRUE(resumed[20].inFence);
    EXPECT_EQ(resumed[20].fenceStatus, Fence::kStatusClientInside);
    EXPECT_GE(server.Count("InsertRenderFence"), 11u);
    thread.End();
}

TEST(CommandThread, AFencedThreadWaitsForTheServerToAcknowledgeItsFrame)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    clock.acknowledged = 0;
    ProbeThread thread;
    thread.SetFixedStep(0.1f);
    thread.Start();

    // Frame 0 is acknowledged; frame 1 is not yet.
    ASSERT_TRUE(thread.WaitUntil([&] { return thread.CountUpdates() >= 2; }));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(thread.RunCommand());
    EXPECT_EQ(thread.CountInFence(), 1u);

    clock.acknowledged = 1;
    ASSERT_TRUE(thread.WaitUntil([&] { return thread.CountUpdates() >= 4; }));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(thread.RunCommand());
    EXPECT_EQ(thread.CountInFence(), 2u);
    thread.End();
}

TEST(CommandThread, FencedStepsAreTheSharedFrameDurationClamped)
{
    struct Case
    {
        float duration;
        float step;
    };
    const Case cases[] = {{3.0f, 0.5f}, {2.0f, 2.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        RecordingServerInterface server;
        server.SetAutoFences(true);
        ScriptedFrameClock clock;
        clock.duration = c.duration;
        ProbeThread thread;
        thread.Start();
        ASSERT_TRUE(thread.WaitUntil([&] { return thread.CountInFence() >= 3; })) << c.duration;
        thread.End();
        for (const auto& u : thread.Updates())
            EXPECT_FLOAT_EQ(u.step, c.step) << c.duration;
        EXPECT_GE(clock.durationAsks.load(), 3);
    }
}

TEST(CommandThread, AnUnfencedThreadUpdatesEveryTurnWithItsOwnStep)
{
    struct Case
    {
        float fixed;
        uint32_t renderFrame;
        uint32_t seen;
    };
    // A zero step hands the updates the render frame one lower, never below 0.
    const Case cases[] = {{0.1f, 5, 5}, {0.0f, 5, 4}, {0.0f, 0, 0}};
    for (const Case& c : cases) {
        RecordingServerInterface server;
        ScriptedFrameClock clock;
        clock.acknowledged = 0; // the gate is the fenced threads' alone
        clock.renderFrame = c.renderFrame;
        ProbeThread thread(false);
        thread.SetFixedStep(c.fixed);
        thread.Start();
        ASSERT_TRUE(thread.WaitUntil([&] { return thread.CountUpdates() >= 6; }));
        thread.End();
        const auto updates = thread.Updates();
        for (size_t i = 0; i < updates.size(); ++i) {
            // In-fence then outside, each turn.
            EXPECT_EQ(updates[i].inFence, i % 2 == 0) << c.fixed << " " << i;
            EXPECT_FLOAT_EQ(updates[i].step, c.fixed);
            EXPECT_EQ(updates[i].frame, c.seen);
        }
        EXPECT_EQ(server.Count("InsertRenderFence"), 0u);
    }
}

TEST(CommandThread, StopCloseAndDrainRunEveryCommandThenTheExit)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    ProbeThread thread;
    thread.SetFixedStep(0.1f);
    thread.Start();
    ASSERT_TRUE(thread.WaitUntil([&] { return thread.CountInFence() >= 1; }));

    thread.StopFrameLoop();
    EXPECT_FALSE(thread.IsRunning(false));
    const size_t updates = thread.Updates().size();
    // The loop has ended; posted commands still run until the queue closes.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(thread.RunCommand());
    EXPECT_EQ(thread.Updates().size(), updates);
    EXPECT_EQ(thread.exits.load(), 0);

    std::atomic<int> late{0};
    ASSERT_TRUE(thread.Post([&] { late.fetch_add(1); }));
    thread.Close();
    EXPECT_FALSE(thread.Post([] {}));
    ASSERT_TRUE(thread.WaitUntil([&] { return thread.exits.load() == 1; }));
    EXPECT_EQ(late.load(), 1);
    thread.StopAndWait();
    EXPECT_FALSE(thread.CXThread::IsRunning());
}

TEST(CommandThread, ARendererThatFailsOrAThreadThatShouldNotRunEndsAtOnce)
{
    for (const bool rendererFails : {true, false}) {
        RecordingServerInterface server;
        ScriptedFrameClock clock;
        clock.ready = !rendererFails;
        ProbeThread thread;
        thread.shouldRun = false;
        std::atomic<bool> ran{false};
        ASSERT_TRUE(thread.Post([&] { ran = true; }));
        thread.Start();
        EXPECT_FALSE(thread.IsRunning(true));
        thread.StopFrameLoop(); // returns: both signals are set
        thread.Close();
        thread.StopAndWait();
        EXPECT_FALSE(ran.load());
        EXPECT_EQ(thread.exits.load(), 0);
        EXPECT_TRUE(thread.Updates().empty());
    }
}

TEST(CommandThread, DestroyingARunningThreadEndsIt)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    // The base alone: no subclass update can run while it is torn down.
    auto* thread = new HolvarRenderCommandThread(CXString("Bare"));
    thread->Start();
    ASSERT_TRUE(thread->IsRunning(true));
    std::atomic<bool> ran{false};
    ASSERT_TRUE(thread->Post([&] { ran = true; }));
    while (!ran.load())
        std::this_thread::yield();
    // Neither stopped nor closed: the destructor must end the thread, not wait forever.
    delete thread;
    EXPECT_TRUE(ran.load());
}

} // namespace
