/*
 * Pumps a task host on its own thread until a stop is requested, sleeping between turns in idle
 * mode 1 and yielding otherwise.
 */
#include "workers/TaskHostThread.h"

#include "time/CXClock.h"

#include <thread>

TaskHostThread::TaskHostThread() : CXThread("TaskHostThread") {}

TaskHostThread::~TaskHostThread()
{
    StopAndWait();
}

void TaskHostThread::Run()
{
    while (!IsStopRequested()) {
        Pump();
        if (GetIdleMode() == 1)
            CXClock::SleepMillis(m_sleepMillis.load());
        else
            std::this_thread::yield();
    }
}
