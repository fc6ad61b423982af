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

} // namespace onlinetest
