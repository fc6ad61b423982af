#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDBlockList.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// Runs one slow, independent asset operation (a commit, a download and
// install) for every KUID of a list on the process-wide worker pool, never
// more than four of one call at once, and waits until all have ended. The
// operation reports into a results log bound to it by the caller; it runs on
// worker threads, so what it logs through the thread's own log context stays
// on the worker.
using UtilKUIDOperation = std::function<bool(const KUID&)>;

// True when every operation returned true. With continueAfterFailure false,
// no job is posted once a failure has been counted; jobs already posted
// still end before the call returns.
bool ForEachKUIDParallel(const KUIDBlockList& kuids, const UtilKUIDOperation& operation, bool continueAfterFailure);

// The jobs in flight of one call, their successes and failures. Four at
// once for the per-asset runner; an installer's folder jobs take eight.
class ForEachMPHelper
{
public:
    static constexpr int32_t kMostInFlight = 4;

    explicit ForEachMPHelper(int32_t mostInFlight = kMostInFlight) : m_mostInFlight(mostInFlight < 1 ? 1 : mostInFlight)
    {
    }
    ~ForEachMPHelper() { WaitAll(); }
    ForEachMPHelper(const ForEachMPHelper&) = delete;
    ForEachMPHelper& operator=(const ForEachMPHelper&) = delete;

    // Waits for a free slot, counts the job and queues it on the pool.
    void Post(std::function<bool()> job);
    // The body a worker runs: the job, then its count.
    void RunJob(const std::function<bool()>& job);
    // Returns once no job is in flight.
    void WaitAll();

    int32_t InFlight();
    int32_t Successes();
    int32_t Failures();

private:
    const int32_t m_mostInFlight;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int32_t m_inFlight = 0;
    int32_t m_successes = 0;
    int32_t m_failures = 0;
};
