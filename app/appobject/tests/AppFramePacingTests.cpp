/*
 * Drives the frame counter, the duration given to each frame and the renderer's frame reports on a
 * clock that the tests advance by hand. Durations run from a time mark that the previous duration
 * query left, so the order of advancing, querying and moving the clock decides the expected
 * values. The last test runs all three from separate threads.
 */
#include "pacing/AppFramePacing.h"

#include <atomic>
#include <thread>
#include <vector>

#include "time/CXTestClock.h"

#include <gtest/gtest.h>

namespace {

class AppFramePacingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test clock is in place before the first reset and stays until after the last one, so
        // both resets run under it.
        clock.Install();
        AppResetFramePacingForTests();
    }
    void TearDown() override
    {
        AppResetFramePacingForTests();
        clock.Uninstall();
    }
    CXTestClock clock;
};

TEST_F(AppFramePacingTest, AFrameDurationIsFixedOnceAndOnlyForTheSuccessor)
{
    ASSERT_EQ(AppAdvanceFrame(), 1);
    AppFrameDuration(1, 0, 0.0f); // sets the mark
    ASSERT_EQ(AppAdvanceFrame(), 2);
    clock.AdvanceMillis(40);
    // The 40 ms since frame 1's query. The default of -5 can't be a measured duration, so a
    // fallback is easy to tell apart.
    EXPECT_FLOAT_EQ(AppFrameDuration(2, 1, -5.0f), 0.040f);
    clock.AdvanceMillis(100);
    // Asked again: the same value, not the new elapsed time.
    EXPECT_FLOAT_EQ(AppFrameDuration(2, 1, -5.0f), 0.040f);

    struct Case
    {
        int32_t frame;
        int32_t previous;
        float expected;
    };
    // Not a successor, or not among the last four frames: the default.
    const std::vector<Case> cases = {{2, 0, -5.0f}, {3, 2, -5.0f}, {2, 2, -5.0f}, {-2, -3, -5.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AppFrameDuration(c.frame, c.previous, -5.0f), c.expected) << c.frame << " after " << c.previous;
}

TEST_F(AppFramePacingTest, TheRingKeepsTheLastFourFrames)
{
    AppAdvanceFrame();
    AppFrameDuration(1, 0, 0.0f);
    for (int32_t frame = 2; frame <= 6; ++frame) {
        ASSERT_EQ(AppAdvanceFrame(), frame);
        // Each frame gets its own length, 20 ms for frame 2 up to 60 ms for frame 6, so an answer
        // taken from the wrong frame would show.
        clock.AdvanceMillis(10 * frame);
        EXPECT_FLOAT_EQ(AppFrameDuration(frame, frame - 1, -1.0f), 0.010f * static_cast<float>(frame));
    }
    // Frames 3 to 6 are kept, 2 has left the ring.
    EXPECT_FLOAT_EQ(AppFrameDuration(3, 2, -7.0f), 0.030f);
    EXPECT_FLOAT_EQ(AppFrameDuration(2, 1, -7.0f), -7.0f);
    // A frame still in the ring but never asked for is fixed from the last mark.
    AppAdvanceFrame();
    AppAdvanceFrame();
    clock.AdvanceMillis(25);
    // Frames 7 and 8 both began before the clock moved. The first query takes the whole 25 ms
    // since frame 6's mark and moves the mark, which leaves 0 for frame 8.
    EXPECT_FLOAT_EQ(AppFrameDuration(7, 6, -1.0f), 0.025f);
    EXPECT_FLOAT_EQ(AppFrameDuration(8, 7, -1.0f), 0.0f);
}

TEST_F(AppFramePacingTest, FrameReportsSmoothTheInterval)
{
    AppRendererFrameCallback(false, 10, 5);
    AppFrameReport first = AppGetFrameReport();
    EXPECT_NE(first.lastReportTime, 0.0);
    // The first report has no earlier one to measure from, so the interval stays 0.
    EXPECT_FLOAT_EQ(first.smoothedInterval, 0.0f);
    EXPECT_EQ(first.frameValue, 10);
    EXPECT_EQ(first.completedFrame, 5);

    clock.AdvanceMillis(100);
    AppRendererFrameCallback(false, 11, 0);
    AppFrameReport second = AppGetFrameReport();
    // A new interval weighs a tenth and the old value nine tenths: 0.1 s * 0.1 + 0 * 0.9 = 0.01.
    EXPECT_NEAR(second.smoothedInterval, 0.01f, 1e-6f);
    EXPECT_EQ(second.frameValue, 11);
    EXPECT_EQ(second.completedFrame, 5); // 0 keeps the previous completed frame

    clock.AdvanceMillis(50);
    AppRendererFrameCallback(false, 12, 9);
    AppFrameReport third = AppGetFrameReport();
    // 0.005 + 0.009 = 0.014.
    EXPECT_NEAR(third.smoothedInterval, 0.05f * 0.1f + 0.01f * 0.9f, 1e-6f);
    EXPECT_EQ(third.completedFrame, 9);

    // A failed frame changes nothing.
    clock.AdvanceMillis(50);
    AppRendererFrameCallback(true, 99, 99);
    AppFrameReport fourth = AppGetFrameReport();
    EXPECT_EQ(fourth.frameValue, 12);
    EXPECT_EQ(fourth.completedFrame, 9);
    EXPECT_EQ(fourth.lastReportTime, third.lastReportTime);
}

TEST_F(AppFramePacingTest, ReportsAndFramesRaceSafely)
{
    std::atomic<bool> stop{false};
    std::thread render([&] {
        for (int i = 1; i <= 500; ++i)
            AppRendererFrameCallback(false, i, i);
    });
    std::thread world([&] {
        for (int i = 0; i < 500; ++i)
            AppAdvanceFrame();
    });
    std::thread specs([&] {
        int32_t previous = 0;
        // The reader runs until both writers have been joined, so its checks overlap their work.
        // The counter may not step back between two reads.
        while (!stop.load()) {
            const int32_t now = AppGetFrameCounter();
            const float duration = AppFrameDuration(now, now - 1, 0.0f);
            EXPECT_GE(duration, 0.0f);
            EXPECT_GE(AppGetFrameReport().frameValue, 0);
            EXPECT_GE(now, previous);
            previous = now;
        }
    });
    render.join();
    world.join();
    stop.store(true);
    specs.join();
    EXPECT_EQ(AppGetFrameCounter(), 500);
    EXPECT_EQ(AppGetFrameReport().completedFrame, 500);
}

} // namespace
