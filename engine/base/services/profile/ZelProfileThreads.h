#pragma once

#include <cstdint>

#include "text/ZelPString.h"

namespace Zel {

// The profiler's three recorders. Each gives every recording thread a small
// index of its own, kept in a named thread-local slot: 1-based, 0 while none
// was assigned, -1 when none could be (the thread is then never recorded by
// that recorder).
enum ProfileRecorder : int32_t
{
    ProfileRecorderPoints = 0, // timing points, 32 threads ("ProfilePtIndex")
    ProfileRecorderTrace = 1,  // trace markers, 32 threads ("ProfileTraceIndex")
    ProfileRecorderRender = 2, // render markers, 6 threads ("ProfileRenderIndex")
    ProfileRecorderCount = 3
};

inline constexpr int32_t ProfileMaxThreads = 32;
inline constexpr int32_t ProfileMaxRenderThreads = 6;

int32_t ProfileThreadLimit(ProfileRecorder recorder);

// The calling thread's index for the recorder whose thread-local slot this is
// (an index from the thread-slot registry), assigning one when the slot is
// empty; -1 for a slot that is no recorder's.
int32_t ProfileThreadIndex(uint32_t slot);
int32_t ProfileThreadIndexFor(ProfileRecorder recorder);
// Assigns the calling thread its three indexes where it has none yet.
void ProfileRegisterThread();
// Releases the calling thread's three indexes (the oldest released index is
// the next to be handed out again once all are in use) and forgets its name.
void ProfileThreadExit();

// Records the calling thread's name.
void ProfileSetThreadName(const char* name);
// The calling thread's recorded name; a thread that has none is
// "external-NN", numbered in order of first request from 00.
PString ProfileThreadName();

// The thread start/end hook for kernel and engine threads (event 1: start,
// with the thread's name; 0: end).
void ProfileThreadHook(int32_t event, const char* name);

// How many indexes of the recorder have been handed out, and the display name
// of a 1-based index (the null handle for one not handed out).
int32_t ProfileThreadCount(ProfileRecorder recorder);
PString ProfileThreadDisplayName(ProfileRecorder recorder, int32_t index);

} // namespace Zel
