/*
 * Counts frames and measures how long they lasted, and separately averages the interval between
 * frame-complete reports. AppAdvanceFrame opens a slot in a four-entry ring, and the first
 * AppFrameDuration call for that frame fills it with the time since the previous fill, so later
 * callers get the same number. Counter, ring and mark share one mutex, while
 * AppRendererFrameCallback passes its values to AppGetFrameReport through atomics and takes no
 * lock.
 */
#include "pacing/AppFramePacing.h"

#include <atomic>
#include <mutex>

#include "time/CXClock.h"

namespace {

constexpr int kRing = 4;

struct FrameState
{
    std::mutex lock;
    int32_t counter = 0;
    float durations[kRing] = {-1.0f, -1.0f, -1.0f, -1.0f}; // oldest first
    double mark = 0.0;
};

FrameState& Frames()
{
    static FrameState state;
    return state;
}

// Written by the frame callback only; read anywhere without a lock.
std::atomic<double> g_lastReportTime{0.0};
std::atomic<float> g_smoothedInterval{0.0f};
std::atomic<int32_t> g_reportedFrame{0};
std::atomic<int32_t> g_completedFrame{0};

// Monotonic seconds with millisecond resolution.
double NowSeconds()
{
    return static_cast<double>(CXClock::MonotonicMillis()) / 1000.0;
}

} // namespace

int32_t AppAdvanceFrame()
{
    FrameState& frames = Frames();
    std::lock_guard<std::mutex> hold(frames.lock);
    for (int i = 0; i + 1 < kRing; ++i)
        frames.durations[i] = frames.durations[i + 1];
    frames.durations[kRing - 1] = -1.0f;
    // Unsigned step: the counter wraps instead of overflowing.
    frames.counter = static_cast<int32_t>(static_cast<uint32_t>(frames.counter) + 1u);
    return frames.counter;
}

float AppFrameDuration(int32_t frame, int32_t previousFrame, float defaultValue)
{
    // The successor is computed unsigned, so INT32_MAX is directly followed by INT32_MIN without
    // signed overflow.
    if (frame != static_cast<int32_t>(static_cast<uint32_t>(previousFrame) + 1u))
        return defaultValue;
    FrameState& frames = Frames();
    std::lock_guard<std::mutex> hold(frames.lock);
    // The newest slot is the counter's frame, the oldest counter - 3.
    const int64_t back = static_cast<int64_t>(frames.counter) - static_cast<int64_t>(frame);
    // With counter 10, frame 9 gives back 1 and slot 2; frame 6 gives 4 and falls out, as does a
    // frame that has not started yet.
    if (back < 0 || back >= kRing)
        return defaultValue;
    float& slot = frames.durations[kRing - 1 - back];
    // -1 can't be a measured duration, because a negative elapsed time is stored as 0.
    if (slot == -1.0f) {
        const double now = NowSeconds();
        const double elapsed = now - frames.mark;
        slot = elapsed > 0.0 ? static_cast<float>(elapsed) : 0.0f;
        // Moves only when a slot is filled, so the next fill measures from here.
        frames.mark = now;
    }
    return slot;
}

void AppRendererFrameCallback(bool failed, int32_t frameValue, int32_t completedFrame)
{
    if (failed)
        return;
    const double now = NowSeconds();
    const double last = g_lastReportTime.load(std::memory_order_relaxed);
    // The first report has no predecessor and only sets the time. With an average of 0.020 s, an
    // interval of 0.030 s gives 0.003 + 0.018 = 0.021 s.
    if (last != 0.0 && last < now) {
        const float interval = static_cast<float>(now - last) * 0.1f +
                               g_smoothedInterval.load(std::memory_order_relaxed) * 0.9f;
        g_smoothedInterval.store(interval, std::memory_order_relaxed);
    }
    g_lastReportTime.store(now, std::memory_order_relaxed);
    g_reportedFrame.store(frameValue, std::memory_order_relaxed);
    if (completedFrame > 0)
        g_completedFrame.store(completedFrame, std::memory_order_relaxed);
}

AppFrameReport AppGetFrameReport()
{
    AppFrameReport report;
    // Four separate loads: a callback running in between can leave values of two reports in one
    // result.
    report.lastReportTime = g_lastReportTime.load(std::memory_order_relaxed);
    report.smoothedInterval = g_smoothedInterval.load(std::memory_order_relaxed);
    report.frameValue = g_reportedFrame.load(std::memory_order_relaxed);
    report.completedFrame = g_completedFrame.load(std::memory_order_relaxed);
    return report;
}

int32_t AppGetFrameCounter()
{
    FrameState& frames = Frames();
    std::lock_guard<std::mutex> hold(frames.lock);
    return frames.counter;
}

void AppResetFramePacingForTests()
{
    FrameState& frames = Frames();
    {
        std::lock_guard<std::mutex> hold(frames.lock);
        frames.counter = 0;
        for (float& slot : frames.durations)
            slot = -1.0f;
        frames.mark = 0.0;
    }
    g_lastReportTime.store(0.0);
    g_smoothedInterval.store(0.0f);
    g_reportedFrame.store(0);
    g_completedFrame.store(0);
}
