#pragma once

#include "time/CXClock.h"
#include "time/CXTime.h"
#include "sync/ZelSyncObject.h"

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

// Waits for a sync object until a deadline in system time (100-ns units,
// CXFileTimeNow); true when it was signalled (or acquired) in time. A deadline
// that has passed still polls once.
inline bool CXClockWaitUntil(Zel::SyncObject& object, int64_t deadline)
{
    for (;;) {
        const int64_t remaining = CXTimeSpanToMillis(deadline - CXFileTimeNow() + 9999);
        if (remaining <= 0)
            return object.Lock(0);
        if (object.Lock(static_cast<int32_t>(std::min<int64_t>(CXClockWaitSliceMillis(remaining), 0x7fffffff))))
            return true;
    }
}

// The same for a span in milliseconds from now; negative waits without limit.
inline bool CXClockWaitFor(Zel::SyncObject& object, int64_t millis)
{
    if (millis < 0)
        return object.Lock(-1);
    return CXClockWaitUntil(object, CXFileTimeNow() + CXMillisToTimeSpan(millis));
}
