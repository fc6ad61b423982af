/*
 * Hands refresh requests between threads through a lock-free flag and stamp, and masks event bits
 * for game windows.
 */
#include "upkeep/AppContentRefresh.h"

#include <atomic>


namespace {

std::atomic<bool> g_requested{false};
std::atomic<double> g_stamp{0.0};

} // namespace

void AppContentRefresh::Request(double applicationClock)
{
    // The stamp first, so a step that sees the flag sees its stamp.
    g_stamp.store(applicationClock, std::memory_order_relaxed);
    g_requested.store(true, std::memory_order_release);
}

bool AppContentRefresh::TakeRequest()
{
    // Reading and clearing in one step merges earlier requests into one true and keeps a later one
    // for the next call.
    return g_requested.exchange(false, std::memory_order_acq_rel);
}

bool AppContentRefresh::IsRequested() { return g_requested.load(std::memory_order_acquire); }
double AppContentRefresh::RequestStamp() { return g_stamp.load(std::memory_order_relaxed); }

void AppContentRefresh::ResetForTests()
{
    g_requested.store(false);
    g_stamp.store(0.0);
}

uint32_t AppGameWindowEventFlags(uint32_t flags)
{
    // 0xC1 becomes 0x81, and 0x40 alone becomes 0.
    return flags & ~kAppEventNotForGameWindows;
}
