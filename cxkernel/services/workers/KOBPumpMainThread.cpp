/*
 * Keeps the application clock and serves the main thread. Each pump stamps the clock first, so the
 * worker calls and host tasks it then runs read this turn's time, and ends with the string sweep.
 */
#include "workers/KOBPumpMainThread.h"

#include "time/CXClock.h"
#include "tasks/CXTaskHost.h"
#include "workers/HolvarWorker.h"
#include "text/ZelPStringPool.h"

#include <atomic>

namespace {

std::atomic<double> g_applicationClock{0.0};
std::atomic<int64_t> g_applicationClockNanos{0};
int64_t g_firstPumpNanos = 0;
bool g_pumped = false;

} // namespace

double KOBApplicationClock()
{
    return g_applicationClock.load(std::memory_order_relaxed);
}

int64_t KOBApplicationClockNanos()
{
    return g_applicationClockNanos.load(std::memory_order_relaxed);
}

void KOBPumpMainThread()
{
    const int64_t now = CXClock::MonotonicNanos();
    if (!g_pumped) {
        g_pumped = true;
        g_firstPumpNanos = now;
    }
    g_applicationClockNanos.store(now - g_firstPumpNanos, std::memory_order_relaxed);
    g_applicationClock.store(static_cast<double>(now - g_firstPumpNanos) / 1e9, std::memory_order_relaxed);

    if (HolvarWorker* worker = HolvarWorker::Singleton()) {
        // What is left after the first call limits the turn: with n at 3 at most 3 more run, so
        // calls that queue new calls cannot keep the main thread here.
        const uint32_t n = worker->InternalCallTask2(0);
        for (uint32_t i = 0; n > 0 && i < n; ++i)
            if (worker->InternalCallTask2(0) == 0)
                break;
    }
    CXTaskHost& host = CXMainTaskHost();
    if (!host.IsPumping())
        host.Pump();
    if (Zel::PStringPool* pool = Zel::PStringPool::Global())
        pool->Sweep();
}
