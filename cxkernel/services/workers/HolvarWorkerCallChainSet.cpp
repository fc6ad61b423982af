/*
 * Spreads jobs over the lanes: Post gives lane m_next up to 100 ms to become idle, then scans the
 * others, and repeats until it finds one. m_section stays held throughout, so other posters and
 * WaitAll wait their turn.
 */
#include "workers/HolvarWorkerCallChainSet.h"

HolvarWorkerCallChainSet::HolvarWorkerCallChainSet(HolvarWorker* worker) : m_worker(worker) {}

HolvarWorkerCallChainSet::~HolvarWorkerCallChainSet()
{
    WaitAll();
}

void HolvarWorkerCallChainSet::Post(uint32_t flags, const TCXCallback& callback, SharedLock* lock)
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    uint32_t lane = m_next;
    while (!m_lanes[lane].IsIdle(100)) {
        bool found = false;
        for (uint32_t i = 0; i < kLanes && !found; ++i) {
            if (m_lanes[i].IsIdle(0)) {
                lane = i;
                found = true;
            }
        }
        if (found)
            break;
        lane = m_next;
    }
    m_next = lane;
    m_lanes[lane].Enqueue(flags, callback, lock);
    m_lanes[lane].Start(m_worker);
    // The next post starts one lane further on; after lane 7 that is lane 0.
    m_next = (m_next + 1) & 7;
}

void HolvarWorkerCallChainSet::WaitAll()
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    for (HolvarWorkerCallChain& lane : m_lanes)
        lane.WaitIdle();
}
