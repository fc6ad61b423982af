#pragma once

#include "workers/HolvarWorkerCallChain.h"

#include <cstdint>
#include <mutex>

class SharedLock;

// Eight lanes on one HolvarWorker: a post goes to an idle lane, so at most
// eight posted jobs run at once, and a poster waits while all eight are busy.
class HolvarWorkerCallChainSet
{
public:
    static constexpr uint32_t kLanes = 8;

    explicit HolvarWorkerCallChainSet(HolvarWorker* worker);
    // Waits until every lane is idle.
    ~HolvarWorkerCallChainSet();
    HolvarWorkerCallChainSet(const HolvarWorkerCallChainSet&) = delete;
    HolvarWorkerCallChainSet& operator=(const HolvarWorkerCallChainSet&) = delete;

    // Queues the job on an idle lane (lane[next] first) and starts it; blocks
    // while no lane is idle. The callback gets a null argument.
    void Post(uint32_t flags, const TCXCallback& callback, SharedLock* lock = nullptr);
    // Returns when every lane is idle.
    void WaitAll();

    uint32_t Next() const { return m_next; }
    HolvarWorkerCallChain& Lane(uint32_t i) { return m_lanes[i & 7]; }

private:
    HolvarWorker* m_worker;
    HolvarWorkerCallChain m_lanes[kLanes];
    uint32_t m_next = 0;
    std::recursive_mutex m_section;
};
