#pragma once

#include "workers/HolvarWorker.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>

class SharedLock;

// One lane of a call-chain set: runs its jobs strictly one after another as
// asynchronous worker calls. Idle exactly while it is not running.
class HolvarWorkerCallChain
{
public:
    HolvarWorkerCallChain() = default;
    // Releases the callbacks of jobs still queued.
    ~HolvarWorkerCallChain() = default;
    HolvarWorkerCallChain(const HolvarWorkerCallChain&) = delete;
    HolvarWorkerCallChain& operator=(const HolvarWorkerCallChain&) = delete;

    // Waits up to the timeout (ms, on the kernel clock; negative = no limit).
    bool IsIdle(int32_t timeoutMs);
    void WaitIdle();
    bool IsRunning() const { return m_running.load(); }

private:
    friend class HolvarWorkerCallChainSet;

    void Enqueue(uint32_t flags, const TCXCallback& callback, SharedLock* lock);
    void Start(HolvarWorker* worker);
    void RunNext();
    // The lane's step, on a worker thread.
    void Step(void*);

    std::atomic<bool> m_running{false};
    std::deque<HolvarWorkerCall> m_jobs;
    Zel::WEvent m_idle{true, true};
    HolvarWorker* m_worker = nullptr;
};
