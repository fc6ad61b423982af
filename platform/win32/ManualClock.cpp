/*
 * Moves a test's clock and announces the change.
 */
#include "ManualClock.h"

namespace win32 {

void ManualClock::Set(uint64_t ms)
{
    now_.store(ms);
    // After the store, so that whoever reacts reads the new time.
    Clock::NotifyChanged();
}

void ManualClock::Advance(uint64_t ms)
{
    now_.fetch_add(ms);
    Clock::NotifyChanged();
}

} // namespace win32
