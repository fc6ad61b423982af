#pragma once

#include "sync/CXEvent.h"
#include "threads/CXThread.h"

#include <cstdint>
#include <functional>

// A named thread that runs a step at once and then once a period on the
// kernel clock, until it is stopped. The wait between steps is on an event
// that StopAndWait sets, so stopping never waits out the period: whoever
// closes the service behind the step (the asset database at shutdown) goes
// on as soon as a running step has returned.
class AppPeriodicThread final : public CXThread
{
public:
    AppPeriodicThread(const char* name, int64_t periodMillis, std::function<void()> step);
    ~AppPeriodicThread() override;

    void Run() override;
    void StopAndWait() override;

private:
    const int64_t m_periodMillis;
    const std::function<void()> m_step;
    CXEvent m_wake;
};
