/*
 * Holds one process-wide pointer to the installed scroll-bar handler, atomic so that threads may
 * set and read it concurrently.
 */
#include "WindowScrollBars.h"

#include <atomic>

namespace win32 {

namespace {

std::atomic<WindowScrollBars*> g_bars{nullptr};

} // namespace

void WindowScrollBars::Install(WindowScrollBars* bars)
{
    g_bars.store(bars);
}

WindowScrollBars* WindowScrollBars::Current()
{
    return g_bars.load();
}

} // namespace win32
