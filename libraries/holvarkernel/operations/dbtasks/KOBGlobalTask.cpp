/*
 * Runs at most one repair at a time, held in a single slot under one recursive lock. Starting a
 * repair first cancels and waits out the one before, then fills the slot; progress queries read
 * the task through the same slot.
 */
#include "dbtasks/KOBGlobalTask.h"

#include "maintenance/KOBRepairDatabase.h"
#include "tasks/KOBTask.h"

#include <memory>
#include <mutex>

namespace {

// The repair's own thread: the task it runs carries level and flag.
class GlobalRepairThread : public KOBTaskThread
{
public:
    GlobalRepairThread(int32_t level, bool userRequested)
        : KOBTaskThread("KOBGlobalRepair"), m_level(level), m_userRequested(userRequested)
    {
    }
    void Run() override
    {
        // The cast relies on KOBStartDatabaseRepair, which starts this thread only with a
        // KOBTaskRepairDatabase.
        if (auto* repair = static_cast<KOBTaskRepairDatabase*>(GetTask()))
            repair->Run(m_level, m_userRequested);
    }

private:
    const int32_t m_level;
    const bool m_userRequested;
};

std::recursive_mutex& GlobalTaskLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The slot; the task owns its thread once started.
std::unique_ptr<KOBTaskRepairDatabase>& GlobalTask()
{
    static std::unique_ptr<KOBTaskRepairDatabase> task;
    return task;
}

} // namespace

void KOBStopGlobalTask()
{
    std::lock_guard<std::recursive_mutex> hold(GlobalTaskLock());
    std::unique_ptr<KOBTaskRepairDatabase>& task = GlobalTask();
    if (!task)
        return;
    // The lock stays held during the wait, so code on the repair's thread must not call the
    // functions here: it would wait for the lock while this waits for it. The task is deleted only
    // after the wait, as its thread uses it until then.
    task->RequestCancel();
    KOBWaitForTask(task.get());
    task.reset();
}

bool KOBStartDatabaseRepair(int32_t level, bool userRequested, ResultsLog* extraLog)
{
    std::lock_guard<std::recursive_mutex> hold(GlobalTaskLock());
    KOBStopGlobalTask();
    auto task = std::make_unique<KOBTaskRepairDatabase>(extraLog);
    // The slot is filled only after a successful start. On failure the new task is deleted here
    // and the slot stays empty, the earlier repair being already stopped.
    if (!KOBStartTask(new GlobalRepairThread(level, userRequested), task.get()))
        return false;
    GlobalTask() = std::move(task);
    return true;
}

bool KOBStartGlobalRepair(int32_t level, bool userRequested, ResultsLog* extraLog)
{
    return KOBStartDatabaseRepair(level, userRequested, extraLog);
}

bool KOBGetRepairProgress(float& progress, CXString& status)
{
    progress = 0.0f;
    status = CXString();
    std::lock_guard<std::recursive_mutex> hold(GlobalTaskLock());
    KOBTaskRepairDatabase* task = GlobalTask().get();
    // A finished repair stays in the slot until the next stop or start, so a task being there does
    // not mean it is running.
    if (!task || !task->IsRunning())
        return false;
    progress = task->GetProgress();
    status = task->GetStatus();
    return true;
}
