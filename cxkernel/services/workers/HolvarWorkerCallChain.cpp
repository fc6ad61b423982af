/*
 * Runs a lane's jobs one after another: Start posts the first, and Step, run by the HolvarWorker,
 * invokes the front job, pops it and posts the next, until RunNext finds none and signals idle.
 * m_jobs has no lock of its own, so Enqueue and Start belong to moments when the lane is idle.
 */
#include "workers/HolvarWorkerCallChain.h"

#include "time/CXClockWait.h"
#include "sync/ZelWaitHandle.h"

bool HolvarWorkerCallChain::IsIdle(int32_t timeoutMs)
{
    return CXClockWaitFor(m_idle, timeoutMs);
}

void HolvarWorkerCallChain::WaitIdle()
{
    m_idle.Lock(Zel::kInfinite);
}

void HolvarWorkerCallChain::Enqueue(uint32_t flags, const TCXCallback& callback, SharedLock* lock)
{
    HolvarWorkerCall job;
    job.callback = callback;
    job.arg = this;
    job.lock = lock;
    // kAsync makes CallTask queue the job rather than run it inside RunNext, so steps do not nest.
    job.flags = flags | HolvarWorker::kAsync;
    m_jobs.push_back(std::move(job));
}

void HolvarWorkerCallChain::Start(HolvarWorker* worker)
{
    if (m_jobs.empty())
        return;
    m_idle.Reset();
    m_running.store(true);
    m_worker = worker;
    RunNext();
}

void HolvarWorkerCallChain::RunNext()
{
    if (m_jobs.empty()) {
        m_running.store(false);
        m_idle.Set();
        return;
    }
    const HolvarWorkerCall& front = m_jobs.front();
    TCXCallback step(new TCXCallbackCPPVoidPtr<HolvarWorkerCallChain>(this, &HolvarWorkerCallChain::Step));
    m_worker->CallTask(front.flags, step, this, front.lock);
}

void HolvarWorkerCallChain::Step(void*)
{
    m_jobs.front().callback.Invoke(nullptr);
    m_jobs.pop_front();
    RunNext();
}
