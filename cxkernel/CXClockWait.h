#pragma once

#include "cxkernel/CXClock.h"

#include <algorithm>
#include <cstdint>

// How long one blocking wait may last when a wait is bounded by a deadline on
// the kernel clock. On the system clock the whole span; on a test clock, whose
// time moves only when a test moves it, a short real slice, after which the
// caller re-reads the clock (so a test that advances time is noticed at once
// and no test waits out a rule's period).
inline int64_t CXClockWaitSliceMillis(int64_t remainingMillis)
{
    if (remainingMillis <= 0)
        return 0;
    if (CXClock::Source() == &CXClock::System())
        return remainingMillis;
    return std::min<int64_t>(remainingMillis, 2);
}
