#pragma once

#include "sync/ZelConditionVariable.h"

#include <cstdint>
#include <functional>

// Runs jobs on the worker pool, at most kMaxRunning at a time, and counts how
// they end. Add blocks while the group is full; Wait blocks until no job of
// the group runs. Lock order: the group's condition is the only lock, and no
// job runs under it.
class ParallelJobGroup
{
public:
    static constexpr int32_t kMaxRunning = 4;

    ParallelJobGroup() = default;
    ParallelJobGroup(const ParallelJobGroup&) = delete;
    ParallelJobGroup& operator=(const ParallelJobGroup&) = delete;
    // Waits for the jobs still running: they count into this group.
    ~ParallelJobGroup();

    // Queues the job once fewer than kMaxRunning run; its result counts as
    // succeeded (true) or failed (false).
    void Add(std::function<bool()> job);
    // Returns once fewer than kMaxRunning jobs run (for a caller that decides
    // after the wait whether to add another).
    void WaitForRoom();
    void Wait();

    int32_t GetRunning();
    int32_t GetSucceeded();
    int32_t GetFailed();

private:
    void Finished(bool succeeded);

    Zel::ConditionVariable m_condition;
    int32_t m_running = 0;
    int32_t m_succeeded = 0;
    int32_t m_failed = 0;
};
