#pragma once

#include <cstdint>

// The main thread's service step: sets the application clock, runs the
// queued main-thread worker calls, pumps CXMainTaskHost when no pump of it is
// under way and sweeps one bucket of the interned strings. Called on every
// turn of the message loop and while the main thread waits for background
// work.
void KOBPumpMainThread();

// The application clock: seconds since the first KOBPumpMainThread, on the
// kernel clock; 0 before. Written only by KOBPumpMainThread.
double KOBApplicationClock();
// The same clock in whole nanoseconds, for rules whose spans must compare
// exactly (seconds as doubles round differently at different readings).
int64_t KOBApplicationClockNanos();
