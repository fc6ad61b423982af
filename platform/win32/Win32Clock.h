#pragma once
// Clock seam of the window layer: message times, timers and the double-click
// rule read it, so tests can drive time by hand instead of waiting.

#include <cstdint>

namespace win32 {

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale.
    virtual uint64_t NowMs() const = 0;

    // Installs a clock (not owned; null restores the system's monotonic clock).
    static void Install(Clock* clock);
    static uint64_t Now();
    // Wakes every thread waiting for messages, so that timers made due by a
    // clock that moved by hand fire at once.
    static void NotifyChanged();
};

} // namespace win32
