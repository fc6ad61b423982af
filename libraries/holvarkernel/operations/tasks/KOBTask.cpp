/*
 * Runs a job on its own thread or on the caller's and keeps the task's flags in step with it.
 * KOBStartTask links task and thread and starts Body, which waits for the database, calls Run and
 * reports completion; KOBWaitForTask polls the running flag, then joins and deletes the thread.
 * The flag falls on the job's thread, while the thread link is cleared by the controlling one.
 */
#include "tasks/KOBTask.h"

#include "database/KOBDatabase.h"
#include "helpers/KOBTextHelpers.h"
#include "workers/CXWorkerHost.h"
#include "workers/HolvarWorker.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<KOBTaskThread::FreeSpaceQuery> s_freeSpace{nullptr};
std::atomic<KOBTaskWaitPump> s_waitPump{nullptr};

int64_t CurrentOSThreadId()
{
    return int64_t(::syscall(SYS_gettid));
}

} // namespace

KOBTask::KOBTask() = default;

KOBTask::~KOBTask()
{
    if (m_thread.load()) {
        // The cancel flag goes up before the unlimited wait; without it the destructor would sit
        // out the whole job.
        m_cancelRequested.store(true);
        DeleteThread();
    }
}

void KOBTask::DeleteThread()
{
    KOBTaskThread* thread = m_thread.exchange(nullptr);
    if (!thread)
        return;
    thread->WaitForExit(-1);
    delete thread;
}

KOBTaskThread::KOBTaskThread(const char* name)
    : Zel::Thread(Zel::PString(name ? name : "KOBTaskThread"), &KOBTaskThread::Body, this, false)
{
}

KOBTaskThread::~KOBTaskThread()
{
    Stop(-1);
}

int32_t KOBTaskThread::Body(void* self)
{
    auto* thread = static_cast<KOBTaskThread*>(self);
    // A thread deleted before it was started is stopped before it ran.
    if (!thread->IsStopRequested()) {
        thread->m_runningThreadId.store(CurrentOSThreadId());
        // Jobs see a loaded, quiet database.
        KOBWaitForDatabaseLoad();
        thread->Run();
        thread->m_runningThreadId.store(-1);
    }
    if (KOBTask* task = thread->m_task.load()) {
        // The hook comes before the running flag falls, so whoever sees IsRunning turn false finds
        // SetComplete already done.
        task->SetComplete();
        task->m_running.store(false);
    }
    return 0;
}

void KOBTaskThread::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    s_freeSpace.store(query);
}

uint64_t KOBTaskThread::FreeBytes(const CXString& path)
{
    if (FreeSpaceQuery query = s_freeSpace.load())
        return query(path);
    return GetFreeDiskSpace(path);
}

bool KOBTaskThread::CanStartOnVolume(const CXString& folder)
{
    // Strictly more: exactly 104857600 free bytes refuse the start, while KOBHasFreeDiskSpace
    // accepts an exact match.
    return FreeBytes(folder) > kMinimumFreeBytes;
}

bool KOBHasFreeDiskSpace(const CXString& path, uint64_t bytes)
{
    return KOBTaskThread::FreeBytes(path) >= bytes;
}

bool KOBStartTask(KOBTaskThread* thread, KOBTask* task)
{
    if (!thread || !task)
        return false;
    task->DeleteThread();
    task->m_cancelRequested.store(false);
    // Set before Start, so that a KOBWaitForTask straight after it does not take the task for
    // finished and return.
    task->m_running.store(true);
    thread->m_task.store(task);
    task->m_thread.store(thread);
    thread->Start();
    return true;
}

void KOBRunTaskInCurrentThread(KOBTaskThread* thread, KOBTask* task)
{
    if (!thread)
        return;
    thread->m_runningThreadId.store(CurrentOSThreadId());
    thread->m_task.store(task);
    thread->Run();
    thread->m_runningThreadId.store(-1);
    if (task)
        task->SetComplete();
    thread->m_task.store(nullptr);
}

void KOBSetTaskWaitPump(KOBTaskWaitPump pump)
{
    s_waitPump.store(pump);
}

void KOBWaitForTask(KOBTask* task)
{
    if (!task || !task->m_thread.load() || !task->m_running.load())
        return;
    const bool mainThread = Zel::IsMainThread();
    while (KOBTaskThread* thread = task->m_thread.load()) {
        if (!task->m_running.load())
            break;
        if (mainThread) {
            // The main thread does not block in WaitForExit: the job may itself be waiting for
            // work that is run here.
            HolvarWorker::WaitMainThreadEvent(10);
            KOBDatabaseIdle();
            if (CXWorkerHost::Exists())
                while (CXWorkerHost::Get().RunOneMainThreadJob()) {
                }
            if (KOBTaskWaitPump pump = s_waitPump.load())
                pump();
        } else {
            // Bounded: the thread's end wakes this at once.
            thread->WaitForExit(10);
            if (HolvarWorker* worker = HolvarWorker::Singleton())
                worker->InternalCallTask2(4);
        }
    }
    task->DeleteThread();
}
