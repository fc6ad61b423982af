#include "Win32Clock.h"

#include <atomic>
#include <chrono>

#include "WindowManager.h"

namespace win32 {

namespace {

std::atomic<Clock*> g_clock{nullptr};

} // namespace

void Clock::Install(Clock* clock)
{
    g_clock.store(clock);
    NotifyChanged();
}

uint64_t Clock::Now()
{
    if (Clock* c = g_clock.load())
        return c->NowMs();
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void Clock::NotifyChanged()
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    wm.WakeAll();
}

} // namespace win32
