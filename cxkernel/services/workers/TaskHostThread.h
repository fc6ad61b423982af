#pragma once

#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"

#include <atomic>
#include <cstdint>

// A thread that owns a task host and pumps it: turn after turn until asked to
// stop, one pump, then (in idle mode 1) a sleep of the sleep time.
class TaskHostThread : public CXThread, public CXTaskHost
{
public:
    TaskHostThread();
    // Stops the thread before the host's tasks are detached.
    ~TaskHostThread() override;

    void Run() override;

    uint32_t SleepMillis() const { return m_sleepMillis.load(); }
    void SetSleepMillis(uint32_t millis) { m_sleepMillis.store(millis); }

private:
    std::atomic<uint32_t> m_sleepMillis{5};
};
