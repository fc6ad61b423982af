/*
 * Answers time queries through one atomic function pointer and falls back to the monotonic kernel
 * clock while that pointer is null.
 */
#include "services/TrainsClock.h"

#include <atomic>

#include "time/CXClock.h"

namespace {

std::atomic<TrainsClock::Source> g_clockSource{nullptr};

double KernelSeconds()
{
    // Set on the first call, so that call returns about zero.
    static const int64_t start = CXClock::MonotonicNanos();
    return double(CXClock::MonotonicNanos() - start) * 1e-9;
}

} // namespace

namespace TrainsClock {

double Now()
{
    const Source source = g_clockSource.load(std::memory_order_acquire);
    return source ? source() : KernelSeconds();
}

Source Install(Source source)
{
    return g_clockSource.exchange(source, std::memory_order_acq_rel);
}

} // namespace TrainsClock
