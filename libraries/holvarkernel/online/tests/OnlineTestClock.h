#pragma once

#include "time/CXTestClock.h"

namespace onlinetest {

// One test clock for the whole program: the operation log's trim thread may
// read the kernel clock after a test has ended, so the clock is never freed.
// Tests install it and uninstall it again.
inline CXTestClock& TestClock()
{
    static CXTestClock* clock = new CXTestClock();
    return *clock;
}

// The shared clock set back to the system's readings, sleeps advancing, for a
// test whose object took its epoch from the real clock before the install:
// an earlier test may have left the clock at a reading of its own (seconds
// after boot, say), which would put that epoch hours in the future. Call it
// only while the clock is not installed.
inline CXTestClock& TestClockFromNow()
{
    CXTestClock& clock = TestClock();
    clock.SetMonotonicNanos(CXClock::MonotonicNanos());
    clock.SetRealtimeNanos(CXClock::RealtimeNanos());
    clock.SetSleepsAdvance(true);
    return clock;
}

} // namespace onlinetest
