/*
 * Counts jobs in and out under one condition variable, so that at most kMaxRunning are queued or
 * running. Add takes a slot and queues the job, Finished books the result and wakes the waiters,
 * and Wait returns when the count is zero.
 */
#include "tasks/ParallelJobGroup.h"

#include "workers/CXWorkerHost.h"

namespace {

// A bound on each wait, so a group whose worker was lost is looked at again.
constexpr uint64_t kWaitSlice = 100ull * 10000ull; // 100 ms in 100-ns units

} // namespace

ParallelJobGroup::~ParallelJobGroup()
{
    Wait();
}

void ParallelJobGroup::Add(std::function<bool()> job)
{
    {
        Zel::ConditionVariable::Hold hold(m_condition);
        while (m_running >= kMaxRunning)
            m_condition.WaitUntil(Zel::ConditionVariable::SystemTimeNow() + kWaitSlice);
        // The slot is taken before queueing, so jobs that have not begun count too and a Wait
        // right after Add cannot miss one.
        ++m_running;
    }
    // An empty function counts as failed.
    CXWorkerHost::Get().QueueJob(this, [this, job = std::move(job)]() { Finished(job ? job() : false); });
}

void ParallelJobGroup::WaitForRoom()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    while (m_running >= kMaxRunning)
        m_condition.WaitUntil(Zel::ConditionVariable::SystemTimeNow() + kWaitSlice);
}

void ParallelJobGroup::Finished(bool succeeded)
{
    Zel::ConditionVariable::Hold hold(m_condition);
    if (succeeded)
        ++m_succeeded;
    else
        ++m_failed;
    --m_running;
    // Wakes Add, WaitForRoom and Wait alike; each tests its own condition again.
    m_condition.NotifyAll();
}

void ParallelJobGroup::Wait()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    while (m_running > 0)
        m_condition.WaitUntil(Zel::ConditionVariable::SystemTimeNow() + kWaitSlice);
}

int32_t ParallelJobGroup::GetRunning()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    return m_running;
}

int32_t ParallelJobGroup::GetSucceeded()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    return m_succeeded;
}

int32_t ParallelJobGroup::GetFailed()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    return m_failed;
}
