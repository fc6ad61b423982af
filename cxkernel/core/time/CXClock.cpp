#include "time/CXClock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

class SystemClock final : public CXClockSource
{
public:
    int64_t RealtimeNanos() override { return Read(CLOCK_REALTIME); }
    int64_t MonotonicNanos() override { return Read(CLOCK_MONOTONIC); }
    void SleepNanos(int64_t nanos) override
    {
        if (nanos <= 0)
            return;
        timespec left{static_cast<time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
        // A signal interrupts nanosleep; the rest of the time is still owed.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }

private:
    static int64_t Read(clockid_t id)
    {
        timespec now{};
        clock_gettime(id, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
};

// Never destroyed: a thread still running while the process exits (a
// worker finishing its job, a log trimmer) may read the clock after the
// statics are gone.
SystemClock& SystemInstance()
{
    static SystemClock* clock = new SystemClock();
    return *clock;
}

std::atomic<CXClockSource*> g_source{nullptr};

CXClockSource& Current()
{
    CXClockSource* source = g_source.load(std::memory_order_acquire);
    return source ? *source : SystemInstance();
}

} // namespace

int64_t CXClock::RealtimeNanos()
{
    return Current().RealtimeNanos();
}

int64_t CXClock::MonotonicNanos()
{
    return Current().MonotonicNanos();
}

void CXClock::SleepNanos(int64_t nanos)
{
    Current().SleepNanos(nanos);
}

void CXClock::SleepMillis(int64_t millis)
{
    if (millis > 0)
        Current().SleepNanos(millis * 1000000);
}

CXClockSource* CXClock::SetSource(CXClockSource* source)
{
    return g_source.exchange(source, std::memory_order_acq_rel);
}

CXClockSource* CXClock::Source()
{
    return &Current();
}

CXClockSource& CXClock::System()
{
    return SystemInstance();
}

namespace {
std::atomic<CXClock::MovedHook> g_movedHook{nullptr};
} // namespace

CXClock::MovedHook CXClock::SetMovedHook(MovedHook hook)
{
    return g_movedHook.exchange(hook, std::memory_order_acq_rel);
}

void CXClock::NotifyMoved()
{
    if (MovedHook hook = g_movedHook.load(std::memory_order_acquire))
        hook();
}
