/*
 * Repeats a step on its own thread, with an interruptible wait between runs.
 */
#include "AppPeriodicThread.h"

#include "time/CXTime.h"

#include <utility>

AppPeriodicThread::AppPeriodicThread(const char* name, int64_t periodMillis, std::function<void()> step)
    : CXThread(name), m_periodMillis(periodMillis), m_step(std::move(step))
{
    m_wake.Create();
}

AppPeriodicThread::~AppPeriodicThread()
{
    // Before the event goes: the body may still be waiting on it.
    StopAndWait();
}

void AppPeriodicThread::Run()
{
    while (!IsStopRequested()) {
        if (m_step)
            m_step();
        if (IsStopRequested())
            break;
        m_wake.WaitUntil(CXFileTimeNow() + CXMillisToTimeSpan(m_periodMillis));
    }
}

void AppPeriodicThread::StopAndWait()
{
    // The flag is set before the event, so a body woken from its wait finds the stop request and
    // leaves the loop.
    RequestStop();
    m_wake.Set();
    CXThread::StopAndWait();
}
