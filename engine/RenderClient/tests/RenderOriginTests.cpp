/*
 * Tests how a moving render origin reaches observers that live on different command threads.
 * UpdateFocus is given the cell in focus; a large enough step moves the origin cell and tells each
 * taking-part observer the offset, on its own thread if that thread runs. The server is asked to
 * hold a render fence from the shift until the threads have moved their observers. Gates made of a
 * locked mutex hold a thread at a known point, so that late, merged and dropped shift commands can
 * be produced on purpose.
 */
#include "origin/W2RenderOrigin.h"
#include "origin/W2RenderOriginObserver.h"
#include "thread/HolvarRenderCommandThread.h"

#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "TestRenderWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits, in 2 ms looks, until the predicate holds (5 s at most).
bool Eventually(const std::function<bool()>& done)
{
    // The predicate runs on the calling thread while other threads change what it reads, so it
    // should look at atomics or take a lock. It is asked before the deadline is checked, so it
    // gets at least one look.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class OriginThread : public HolvarRenderCommandThread
{
public:
    explicit OriginThread(const char* name, bool fenced = true) : HolvarRenderCommandThread(CXString(name))
    {
        SetRunMode(fenced, 1);
        SetFixedStep(0.01f);
    }
    ~OriginThread() override
    {
        // The thread must be stopped here and not in the base class: it calls ShouldRun, which
        // uses a member of this class that is destroyed once this destructor ends.
        StopFrameLoop();
        Close();
        StopAndWait();
    }
    // Runs on the thread before it decides whether to run.
    std::function<bool()> shouldRun = [] { return true; };

protected:
    bool ShouldRun() override { return shouldRun(); }
};

class ShiftProbe : public W2RenderOriginObserver
{
public:
    using W2RenderOriginObserver::W2RenderOriginObserver;
    void OnRenderOriginMoved(const Zel::Vector3& offset) override
    {
        // The count goes up last, after both entries are stored, so a test that has seen told
        // reach 1 finds offsets[0] and threads[0] filled.
        std::lock_guard<std::mutex> hold(lock);
        offsets.push_back(offset);
        threads.push_back(CXThreadCurrent());
        told.fetch_add(1);
    }
    std::mutex lock;
    std::vector<Zel::Vector3> offsets;
    std::vector<CXThread*> threads;
    std::atomic<int> told{0};
};

TEST(RenderOrigin, TwoFencedThreadsMeetAndMoveTheirObserversBehindOneFence)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    OriginThread worldThread("World");
    OriginThread other("Other");
    worldThread.Start();
    other.Start();
    ASSERT_TRUE(worldThread.IsRunning(true));
    ASSERT_TRUE(other.IsRunning(true));
    {
        // The inner block destroys the probes first and then the world, while both threads and the
        // server still exist.
        TestRenderWorld world(&worldThread);
        ShiftProbe onWorld(&worldThread, &world);
        ShiftProbe onOther(&other, &world);
        EXPECT_EQ(world.GetThreadCount(), 2u);

        // The world calls it from its own thread, once a frame.
        ASSERT_TRUE(worldThread.Post([&] {
            world.UpdateFocus({3, -3}); // within three cells: nothing
            world.UpdateFocus({4, 0});
        }));
        ASSERT_TRUE(Eventually([&] { return onWorld.told.load() == 1 && onOther.told.load() == 1; }));
        EXPECT_EQ(world.GetOriginCell(), (W2RenderCell{4, 0}));
        for (ShiftProbe* probe : {&onWorld, &onOther}) {
            std::lock_guard<std::mutex> hold(probe->lock);
            // A cell is 720 units wide and the offset runs against the move: four cells in +x give
            // -4 x 720 = -2880.
            EXPECT_EQ(probe->offsets[0].x, -2880.0f);
            EXPECT_EQ(probe->offsets[0].y, 0.0f);
            EXPECT_EQ(probe->offsets[0].z, 0.0f);
            EXPECT_EQ(probe->GetOriginCell(), (W2RenderCell{4, 0}));
        }
        EXPECT_EQ(onWorld.threads[0], &worldThread);
        EXPECT_EQ(onOther.threads[0], &other);
        EXPECT_EQ(world.GetWorldObserver()->GetOriginCell(), (W2RenderCell{4, 0}));
        // Released once both threads moved their observers.
        ASSERT_TRUE(Eventually([&] { return server.Count("RemoveRenderFence RenderOrigin") == 1; }));
        // Two threads took part, yet one fence covers the whole shift.
        EXPECT_EQ(server.Count("InsertRenderFence RenderOrigin"), 1u);
    }
}

TEST(RenderOrigin, TheShiftRuleAndItsOffsets)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    // A fenced thread that never runs: its observers move on the shifting thread.
    OriginThread idle("Idle");
    TestRenderWorld world;
    ShiftProbe probe(&idle, &world);

    // Five cells in -y give +5 x 720 = 3600 on y and nothing on x.
    world.UpdateFocus({0, -5});
    ASSERT_EQ(probe.told.load(), 1);
    EXPECT_EQ(probe.offsets[0].x, 0.0f);
    EXPECT_EQ(probe.offsets[0].y, 3600.0f);
    EXPECT_EQ(probe.threads[0], nullptr); // the test's own thread, no command thread
    EXPECT_EQ(server.Count("InsertRenderFence RenderOrigin"), 1u);
    EXPECT_EQ(server.Count("RemoveRenderFence RenderOrigin"), 1u);

    clock.loadingSuspended = true;
    // Far beyond the three cells that are tolerated, but while loading is suspended the origin
    // stays where it is.
    world.UpdateFocus({40, 40});
    EXPECT_EQ(world.GetOriginCell(), (W2RenderCell{0, -5}));
    clock.loadingSuspended = false;

    // An observer made after a shift takes the new cell and hears nothing of it.
    ShiftProbe late(&idle, &world);
    EXPECT_EQ(late.GetOriginCell(), (W2RenderCell{0, -5}));
    EXPECT_EQ(late.told.load(), 0);

    // An unfenced thread's observers never take part.
    OriginThread loose("Loose", false);
    ShiftProbe unfenced(&loose, &world);
    // From {0, -5} this is four cells in -x, so 2880 on x. The late observer hears of this shift
    // alone, with the offset counted from the cell it started in.
    world.UpdateFocus({-4, -5});
    EXPECT_EQ(late.told.load(), 1);
    EXPECT_EQ(late.offsets[0].x, 2880.0f);
    EXPECT_EQ(unfenced.told.load(), 0);
}

TEST(RenderOrigin, AnEmptyRegistryMovesTheCellWithoutAFence)
{
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    TestRenderWorld world;
    // There is no observer to move and so nothing to wait for: the cell changes within the call.
    world.UpdateFocus({7, 0});
    EXPECT_EQ(world.GetOriginCell(), (W2RenderCell{7, 0}));
    EXPECT_EQ(server.Count("InsertRenderFence"), 0u);
}

TEST(RenderOrigin, TwoShiftsBeforeAThreadRunsGiveItOneOffset)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    OriginThread thread("Busy");
    thread.Start();
    ASSERT_TRUE(thread.IsRunning(true));
    TestRenderWorld world;
    ShiftProbe probe(&thread, &world);

    std::mutex gate;
    // The test holds the gate, so the command posted below blocks the thread, and both shift
    // commands queue up behind it.
    std::unique_lock<std::mutex> held(gate);
    std::atomic<bool> blocked{false};
    ASSERT_TRUE(thread.Post([&] {
        blocked = true;
        std::lock_guard<std::mutex> wait(gate);
    }));
    ASSERT_TRUE(Eventually([&] { return blocked.load(); }));
    world.UpdateFocus({4, 0});
    world.UpdateFocus({8, 0});
    held.unlock();
    // Both shifts get their fence removed, but the probe is told once, with the sum: 8 x 720 =
    // 5760 against the move.
    ASSERT_TRUE(Eventually([&] { return server.Count("RemoveRenderFence RenderOrigin") == 2; }));
    ASSERT_EQ(probe.told.load(), 1);
    EXPECT_EQ(probe.offsets[0].x, -5760.0f);
}

TEST(RenderOrigin, AThreadWhoseShiftCommandIsDroppedUnrunIsWithdrawn)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    OriginThread worldThread("World");
    worldThread.Start();
    ASSERT_TRUE(worldThread.IsRunning(true));
    TestRenderWorld world(&worldThread);
    ShiftProbe onWorld(&worldThread, &world);

    // A thread that is running but will end without running a command.
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    std::atomic<bool> deciding{false};
    auto* dying = new OriginThread("Dying");
    // Set before Start, as the new thread reads it. It reports that the thread has got this far,
    // waits for the gate, then answers false, so the thread ends without touching its queue.
    dying->shouldRun = [&] {
        deciding = true;
        std::lock_guard<std::mutex> wait(gate);
        return false;
    };
    ShiftProbe onDying(dying, &world);
    dying->Start();
    ASSERT_TRUE(Eventually([&] { return deciding.load(); }));

    ASSERT_TRUE(worldThread.Post([&] { world.UpdateFocus({0, 4}); }));
    // The shift's command waits in the dying thread's queue; the world's
    // thread waits at the barrier for it.
    ASSERT_TRUE(Eventually([&] { return dying->QueuedCount() == 1; }));
    // The gate has to open before the delete, because the destructor waits for a thread that is
    // itself waiting for the gate.
    held.unlock();
    delete dying; // its queued shift command goes unrun: the thread is withdrawn
    ASSERT_TRUE(Eventually([&] { return onWorld.told.load() == 1; }));
    EXPECT_EQ(onDying.told.load(), 1); // moved where the withdrawal happened
    // Four cells in +y give -2880; the world's own observer moves although the other thread
    // dropped its command, and the fence is still removed.
    EXPECT_EQ(onWorld.offsets[0].y, -2880.0f);
    ASSERT_TRUE(Eventually([&] { return server.Count("RemoveRenderFence RenderOrigin") == 1; }));
}

} // namespace
