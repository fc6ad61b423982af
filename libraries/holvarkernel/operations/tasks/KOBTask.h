#pragma once

#include "results/ResultsLog.h"
#include "text/CXString.h"
#include "threads/ZelThread.h"

#include <atomic>
#include <cstdint>

class KOBTaskThread;

// The observable side of a long asset-database job: its result messages (a
// ResultsLog), the cancel and running flags and the thread that runs it.
// Observers poll IsRunning, ask for a stop with RequestCancel and wait with
// KOBWaitForTask. The hooks from SetProgress to SetComplete run on the job's
// thread; an override that touches the interface hands the work over itself.
// SetComplete may be called more than once per run.
//
// Both flags are written by one side and read by the other, so they are
// atomics. The thread link is changed only by the controlling thread.
class KOBTask : public ResultsLog
{
public:
    KOBTask();
    // Cancels a running job, waits for its thread without a limit and
    // deletes it.
    ~KOBTask() override;
    KOBTask(const KOBTask&) = delete;
    KOBTask& operator=(const KOBTask&) = delete;

    virtual void SetProgress(float fraction) { (void)fraction; }
    virtual void ClearProgress() {}
    virtual void SetTitle(const char* text) { (void)text; }
    virtual void SetStatusText(const char* text) { (void)text; }
    virtual void SetComplete() {}

    // Asks the job to stop at its next check; returns at once.
    void RequestCancel() { m_cancelRequested.store(true); }
    bool IsCancelRequested() const { return m_cancelRequested.load(); }
    bool IsRunning() const { return m_running.load(); }
    KOBTaskThread* GetThread() const { return m_thread.load(); }

private:
    friend class KOBTaskThread;
    friend bool KOBStartTask(KOBTaskThread* thread, KOBTask* task);
    friend void KOBWaitForTask(KOBTask* task);

    // Waits for the attached thread, deletes it and clears the link.
    void DeleteThread();

    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_running{false};
    std::atomic<KOBTaskThread*> m_thread{nullptr};
};

// The work of a job on its own named thread. Subclasses override Run and
// poll their task's cancel flag between steps. A thread that is deleted
// without having been started ends without running Run.
class KOBTaskThread : public Zel::Thread
{
public:
    static constexpr uint64_t kMinimumFreeBytes = 104857600;

    explicit KOBTaskThread(const char* name);
    // Stops and waits for the OS thread.
    ~KOBTaskThread() override;

    virtual void Run() {}
    // Free-space check before a job starts; overrides tell the user when it fails.
    virtual bool CanStart(const CXString& folder) { return CanStartOnVolume(folder); }
    // More than 100 MiB available to the user on the folder's volume; a
    // volume that cannot be read counts as 0 bytes.
    static bool CanStartOnVolume(const CXString& folder);

    KOBTask* GetTask() const { return m_task.load(); }
    // The OS thread id running Run, -1 when none.
    int64_t GetRunningThreadId() const { return m_runningThreadId.load(); }

    // Bytes available on a path's volume (0 when unknown); tests inject one.
    using FreeSpaceQuery = uint64_t (*)(const CXString& path);
    static void SetFreeSpaceQuery(FreeSpaceQuery query);
    static uint64_t FreeBytes(const CXString& path);

private:
    friend bool KOBStartTask(KOBTaskThread* thread, KOBTask* task);
    friend void KOBRunTaskInCurrentThread(KOBTaskThread* thread, KOBTask* task);

    static int32_t Body(void* self);

    std::atomic<int64_t> m_runningThreadId{-1};
    std::atomic<KOBTask*> m_task{nullptr};
};

// Waits for and deletes the task's previous thread, clears the cancel flag,
// sets running, links both and starts the thread. True.
bool KOBStartTask(KOBTaskThread* thread, KOBTask* task);
// Runs the job on the calling thread; the task's own thread link and running
// flag stay untouched. The caller deletes both afterwards.
void KOBRunTaskInCurrentThread(KOBTaskThread* thread, KOBTask* task);
// Blocks until the task's thread has finished, keeping the main-thread
// services running when called on the main thread; then deletes the thread.
// Returns at once, leaving the thread attached, when the task is not running.
// Never call it on the task's own thread.
void KOBWaitForTask(KOBTask* task);
// At least bytes available to the caller on the path's volume.
bool KOBHasFreeDiskSpace(const CXString& path, uint64_t bytes);

// What KOBWaitForTask keeps running on the main thread beyond the database's
// idle step (downloads, the account service, queued main-thread work, window
// paints); the program installs it. Called once per 10 ms pass.
using KOBTaskWaitPump = void (*)();
void KOBSetTaskWaitPump(KOBTaskWaitPump pump);
