#pragma once

#include <cstdint>

// Frame pacing shared between the render server's frame callback and the
// render-command threads of the world and the spec manager.
//
// The frame counter and the ring of the last four frame durations sit under
// one frame lock (AppAdvanceFrame, AppFrameDuration). The frame report values
// are written by the callback on the render server's frame path, which takes
// no lock: they are atomics, so a reader may see a slightly stale value but
// never a torn one. Times come from the kernel clock (CXClock), so tests
// drive them with a CXTestClock.

// The world's frame start: shifts the duration ring, marks the newest slot
// unfixed and answers the new frame counter.
int32_t AppAdvanceFrame();
// The duration of frame `frame` in seconds when it directly follows
// `previousFrame` and is one of the last four frames; fixed (from the last
// mark) on the first ask, the same value after. Otherwise `defaultValue`.
float AppFrameDuration(int32_t frame, int32_t previousFrame, float defaultValue);
// The render server's frame-complete report. Nothing when `failed`.
void AppRendererFrameCallback(bool failed, int32_t frameValue, int32_t completedFrame);

struct AppFrameReport
{
    double lastReportTime = 0.0;   // monotonic seconds, 0 before the first report
    float smoothedInterval = 0.0f; // seconds, exponentially averaged
    int32_t frameValue = 0;
    int32_t completedFrame = 0;    // the last positive one reported
};
AppFrameReport AppGetFrameReport();
int32_t AppGetFrameCounter();

// For tests: the counter, the ring, the mark and the report back to the start.
void AppResetFramePacingForTests();
