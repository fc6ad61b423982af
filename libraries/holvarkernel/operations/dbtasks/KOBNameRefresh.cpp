#include "dbtasks/KOBNameRefresh.h"

#include "dbtasks/KOBRefreshLocalisedNames.h"
#include "tasks/KOBTask.h"

#include <memory>
#include <mutex>

namespace {

// Guards the slot; never held while anything but the slot's own task is
// waited for.
std::mutex& SlotLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<KOBTask>& Slot()
{
    static std::unique_ptr<KOBTask> task;
    return task;
}

} // namespace

bool KOBStartLocalisedNameRefresh()
{
    std::lock_guard<std::mutex> hold(SlotLock());
    std::unique_ptr<KOBTask>& task = Slot();
    if (task && task->IsRunning())
        return true;
    // The finished thread is deleted by the next start on the same task.
    if (!task)
        task = std::make_unique<KOBTask>();
    return KOBStartTask(new KOBTaskRefreshLocalisedAssetNames, task.get());
}

bool KOBIsLocalisedNameRefreshRunning()
{
    std::lock_guard<std::mutex> hold(SlotLock());
    return Slot() && Slot()->IsRunning();
}

void KOBStopLocalisedNameRefresh()
{
    std::unique_ptr<KOBTask> task;
    {
        std::lock_guard<std::mutex> hold(SlotLock());
        task = std::move(Slot());
    }
    if (!task)
        return;
    task->RequestCancel();
    KOBWaitForTask(task.get());
}
