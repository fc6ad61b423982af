#pragma once

#include <cstdint>

#include "profile/ZelProfileThreads.h"

namespace Zel {

// Named instants stamped per thread into the current frame of a ring of 128
// frames: trace markers (32 threads, 512 events per thread and frame) and
// render markers with a value (6 threads, 20 events). Marker 0 is the frame
// start ("START_FRAME" with the frame-start flag; "ProfileThread" of kind 0
// for render markers): marking it advances the ring. Further events of a full
// frame are dropped. Nothing is allocated while recording.
inline constexpr int32_t ProfileMaxMarkers = 128;
inline constexpr int32_t ProfileMarkerFrames = 128;
inline constexpr int32_t ProfileTraceEventsPerFrame = 512;
inline constexpr int32_t ProfileRenderEventsPerFrame = 20;
// The answer of a registration when 128 markers exist; marking it does nothing.
inline constexpr int32_t ProfileMarkerRefused = -337;

// Call sites keep the identifier in a static that starts negative and
// register on first use. The name must outlive the process's use of it.
int32_t ProfileRegisterMarker(const char* name, uint32_t groupMask, bool frameStart);
void ProfileMark(int32_t identifier);
int32_t ProfileRegisterRenderMarker(const char* name, int32_t kind);
void ProfileRenderMark(int32_t identifier, int64_t value);

// The request queue's render-marker kinds.
inline constexpr int32_t ProfileRenderKindWaitForRequest = 2;
inline constexpr int32_t ProfileRenderKindEndWaitForRequest = 3;

// Reading the recorded data (recorder: ProfileRecorderTrace or
// ProfileRecorderRender; thread: 0-based index).
struct ProfileMarkerInfo
{
    const char* name;
    int32_t groupMask;
    bool frameStart;
    int32_t kind;
    // Bit t: thread t recorded the marker.
    uint32_t seenBy;
};

struct ProfileMarkerEvent
{
    int32_t marker;
    int64_t time;
    int64_t value;
};

int32_t ProfileMarkerCount(ProfileRecorder recorder);
bool ProfileMarkerAt(ProfileRecorder recorder, int32_t identifier, ProfileMarkerInfo* info);
int32_t ProfileCurrentFrame(ProfileRecorder recorder);
uint32_t ProfileEventCount(ProfileRecorder recorder, int32_t thread, int32_t frame);
bool ProfileEventAt(ProfileRecorder recorder, int32_t thread, int32_t frame, uint32_t index, ProfileMarkerEvent* event);

} // namespace Zel
