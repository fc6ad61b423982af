#pragma once

#include <cstdint>

// Where the kernel's "now" and "sleep" come from. Every timed rule (retries,
// polls, periodic writes and purges, wait deadlines) reads CXClock rather than
// the system, so a test can install a CXTestClock and drive time instead of
// waiting a rule's period out.
class CXClockSource
{
public:
    virtual ~CXClockSource() = default;
    // Nanoseconds since 1970-01-01 00:00 UTC.
    virtual int64_t RealtimeNanos() = 0;
    // Nanoseconds from an arbitrary origin; never goes back.
    virtual int64_t MonotonicNanos() = 0;
    // Suspends the caller for that long (a source of test time may just
    // advance itself).
    virtual void SleepNanos(int64_t nanos) = 0;
};

class CXClock
{
public:
    static int64_t RealtimeNanos();
    static int64_t MonotonicNanos();
    static int64_t MonotonicMillis() { return MonotonicNanos() / 1000000; }
    static void SleepNanos(int64_t nanos);
    static void SleepMillis(int64_t millis);

    // Installs a source (null puts the system clocks back) and returns the one
    // it replaces. The source must outlive its installation.
    static CXClockSource* SetSource(CXClockSource* source);
    static CXClockSource* Source();
    // clock_gettime (CLOCK_REALTIME and CLOCK_MONOTONIC) and nanosleep.
    static CXClockSource& System();

    // Called after a source moved its time by hand (a test clock advancing),
    // so that layers with their own waits on the clock (the window layer's
    // timers) look again. One hook; null removes it. Returns the previous one.
    using MovedHook = void (*)();
    static MovedHook SetMovedHook(MovedHook hook);
    static void NotifyMoved();
};
