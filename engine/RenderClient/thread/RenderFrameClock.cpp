/*
 * Keeps the installed clock in one atomic pointer that Install swaps in a single exchange; while
 * it is null, Get answers a function-local static base.
 */
#include "thread/RenderFrameClock.h"

#include <atomic>

namespace {

std::atomic<RenderFrameClock*> g_installedFrameClock{nullptr};

RenderFrameClock& BaseFrameClock()
{
    static RenderFrameClock base;
    return base;
}

} // namespace

RenderFrameClock& RenderFrameClock::Get()
{
    RenderFrameClock* clock = g_installedFrameClock.load();
    return clock ? *clock : BaseFrameClock();
}

RenderFrameClock* RenderFrameClock::Install(RenderFrameClock* clock)
{
    return g_installedFrameClock.exchange(clock);
}
