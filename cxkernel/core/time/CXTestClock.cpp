/*
 * Holds two clock readings that move only when told to, and takes the place of the kernel's clock
 * source between Install() and Uninstall().
 */
#include "time/CXTestClock.h"

#include <thread>

CXTestClock::CXTestClock()
    : m_realtime(CXClock::System().RealtimeNanos()), m_monotonic(CXClock::System().MonotonicNanos())
{
}

CXTestClock::~CXTestClock()
{
    Uninstall();
}

void CXTestClock::Install()
{
    if (m_installed)
        return;
    m_previous = CXClock::SetSource(this);
    m_installed = true;
}

void CXTestClock::Uninstall()
{
    if (!m_installed)
        return;
    // Puts back the source that Install() replaced, so nested test clocks must be uninstalled in
    // reverse order.
    CXClock::SetSource(m_previous);
    m_previous = nullptr;
    m_installed = false;
}

void CXTestClock::SleepNanos(int64_t nanos)
{
    m_sleeps.fetch_add(1);
    if (nanos > 0 && m_sleepsAdvance.load()) {
        m_slept.fetch_add(nanos);
        AdvanceNanos(nanos);
    }
    // Lets the threads a polling rule waits for make progress.
    std::this_thread::yield();
}

void CXTestClock::AdvanceNanos(int64_t nanos)
{
    if (nanos <= 0)
        return;
    // Both readings move before the notification, so whoever it reaches reads the new time.
    m_realtime.fetch_add(nanos);
    m_monotonic.fetch_add(nanos);
    if (m_installed)
        CXClock::NotifyMoved();
}
