/*
 * Keeps the interface's time in one atomic double, so threads can read and move it without a lock.
 */
#include "clock/AppClock.h"

#include <atomic>

namespace AppClockDetail {
std::atomic<double> g_seconds{0.0};
}

double AppClock::Get() { return AppClockDetail::g_seconds.load(); }

void AppClock::Set(double seconds) { AppClockDetail::g_seconds.store(seconds); }

void AppClock::Advance(double seconds)
{
    double now = AppClockDetail::g_seconds.load();
    // A failed exchange loads the current value into now, so the sum is formed afresh and no other
    // thread's step is lost.
    while (!AppClockDetail::g_seconds.compare_exchange_weak(now, now + seconds)) {
    }
}

void AppClock::RaiseTo(double seconds)
{
    double now = AppClockDetail::g_seconds.load();
    while (now < seconds && !AppClockDetail::g_seconds.compare_exchange_weak(now, seconds)) {
    }
}
