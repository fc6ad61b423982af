#include "ForEachKUIDParallel.h"

#include "workers/CXWorkerHost.h"

#include <chrono>

namespace {

// Waits re-check their condition at least this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

} // namespace

void ForEachMPHelper::Post(std::function<bool()> job)
{
    {
        std::unique_lock<std::mutex> hold(m_lock);
        while (m_inFlight >= m_mostInFlight)
            m_changed.wait_for(hold, kWaitSlice);
        ++m_inFlight;
    }
    CXWorkerHost::Get().QueueJob(this, [this, job = std::move(job)] { RunJob(job); });
}

void ForEachMPHelper::RunJob(const std::function<bool()>& job)
{
    const bool done = job ? job() : false;
    // Waiters are woken with the lock still held: the last job's wake-up is
    // the worker's last touch of this object, which its waiter may destroy
    // as soon as it sees nothing in flight.
    std::lock_guard<std::mutex> hold(m_lock);
    if (done)
        ++m_successes;
    else
        ++m_failures;
    --m_inFlight;
    m_changed.notify_all();
}

void ForEachMPHelper::WaitAll()
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (m_inFlight > 0)
        m_changed.wait_for(hold, kWaitSlice);
}

int32_t ForEachMPHelper::InFlight()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_inFlight;
}

int32_t ForEachMPHelper::Successes()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_successes;
}

int32_t ForEachMPHelper::Failures()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failures;
}

bool ForEachKUIDParallel(const KUIDBlockList& kuids, const UtilKUIDOperation& operation, bool continueAfterFailure)
{
    ForEachMPHelper helper;
    bool stopped = false;
    kuids.ForEach([&](const KUID& kuid) {
        if (stopped)
            return;
        helper.Post([&operation, kuid] { return operation ? operation(kuid) : false; });
        if (!continueAfterFailure && helper.Failures() > 0)
            stopped = true;
    });
    helper.WaitAll();
    return helper.Failures() == 0;
}
