/*
 * Makes the window layer read its time from CXClock and wakes its waiters when that clock is
 * moved.
 */
#include "AppWindowClock.h"

#include "Win32Clock.h"
#include "time/CXClock.h"

namespace {

class KernelClockForWindows final : public win32::Clock
{
public:
    uint64_t NowMs() const override { return static_cast<uint64_t>(CXClock::MonotonicMillis()); }
};

KernelClockForWindows g_clock;

void WakeWindowWaiters()
{
    win32::Clock::NotifyChanged();
}

} // namespace

void AppJoinWindowClock()
{
    win32::Clock::Install(&g_clock);
    CXClock::SetMovedHook(&WakeWindowWaiters);
}

// Undoes the joining in reverse, dropping the hook before the clock.
void AppLeaveWindowClock()
{
    CXClock::SetMovedHook(nullptr);
    win32::Clock::Install(nullptr);
}
