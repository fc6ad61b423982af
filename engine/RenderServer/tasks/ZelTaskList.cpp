/*
 * Steps the engine's tasks from one pump. New tasks and flag changes wait in a pending queue; Run
 * takes in those from other threads, initialises and links or unlinks the pending ones, then pops
 * tasks from the front, steps them and pushes them to the back until the sentinel comes up.
 * StopList empties the run list and shuts registered tasks down, newest first. EngineStartup and
 * EngineShutdown create and destroy the list with the services around it.
 */
#include "tasks/ZelTaskList.h"

#include "events/EventCompletionQueue.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "paths/CXFileSystem.h"
#include "system/ZelParamList.h"
#include "tasks/ZelTask.h"
#include "text/ZelPStringPool.h"
#include "system/ZelProcessorInfo.h"
#include "threads/ZelDynamicLibrary.h"
#include "threads/ZelThread.h"

#include <algorithm>
#include <limits>
#include <strings.h>

namespace Zel {

namespace {

TaskList* g_list = nullptr;
std::mutex g_listLock;
LogTask* g_logTask = nullptr;
bool g_engineStarted = false;

// The sentinel that ends every pump.
class FrameEndTask final : public Task
{
public:
    // The largest finite priority keeps it last; a task of equal priority is still inserted in
    // front of it.
    FrameEndTask() : Task(PString("Frame End"), std::numeric_limits<float>::max(), true) {}
};

} // namespace

TaskList& TaskList::Get()
{
    std::lock_guard<std::mutex> hold(g_listLock);
    if (!g_list)
        g_list = new TaskList;
    return *g_list;
}

void TaskList::Destroy()
{
    TaskList* list;
    {
        std::lock_guard<std::mutex> hold(g_listLock);
        list = g_list;
    }
    if (!list)
        return;
    // Called without g_listLock, which is not recursive: stopping destroys the sentinel, whose
    // destructor calls Get and would deadlock.
    list->StopList();
    delete list;
    std::lock_guard<std::mutex> hold(g_listLock);
    g_list = nullptr;
}

TaskList::~TaskList()
{
    // Tasks still registered outlive the list; they must not reach it again.
    m_frameEnd.reset();
}

void TaskList::AddTask(Task* task)
{
    if (!IsMainThread()) {
        std::lock_guard<std::mutex> hold(m_crossThreadLock);
        m_crossThread.push_back(task);
        return;
    }
    m_registry.push_back(task);
    // Init has to wait for a pump: this call comes from the base constructor, where the derived
    // class's overrides are not yet in effect.
    m_pending.push_back(task);
    m_flags |= kChangesPending;
}

void TaskList::RemoveTask(Task* task)
{
    {
        std::lock_guard<std::mutex> hold(m_crossThreadLock);
        m_crossThread.erase(std::remove(m_crossThread.begin(), m_crossThread.end(), task), m_crossThread.end());
    }
    m_registry.erase(std::remove(m_registry.begin(), m_registry.end(), task), m_registry.end());
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), task), m_pending.end());
    if (task->IsActive()) {
        Unlink(task);
        task->SetInRunList(false);
    }
}

void TaskList::ScheduleChange(Task* task)
{
    // Before the first start nothing is lost, as registration has already queued the task and its
    // flag is read when the change is applied.
    if (!IsStarted())
        return;
    m_pending.push_back(task);
    m_flags |= kChangesPending;
}

void TaskList::StartList(ParamList* settings)
{
    if (IsStarted())
        return;
    m_settings = settings;
    m_stopRequested = false;
    if (!Start())
        m_flags &= uint8_t(~kStarted);
}

bool TaskList::Start()
{
    m_flags |= kStarted;
    if (!m_frameEnd) {
        // Cannot be made while Get is creating the list, because the Task constructor calls Get,
        // whose mutex would still be held.
        m_frameEnd.reset(new FrameEndTask);
        // The sentinel goes straight into the run list, not through the pending changes.
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), m_frameEnd.get()), m_pending.end());
    }
    if (!m_frameEnd->IsActive()) {
        InsertByPriority(m_frameEnd.get());
        m_frameEnd->SetInRunList(true);
    }
    LoadWaveServer();
    if (EventThreadManager* manager = EventThreadManager::Existing())
        manager->SetSettings(m_settings);
    return true;
}

void TaskList::TakeInCrossThreadAdditions()
{
    std::lock_guard<std::mutex> hold(m_crossThreadLock);
    for (Task* task : m_crossThread) {
        m_registry.push_back(task);
        m_pending.push_back(task);
        m_flags |= kChangesPending;
    }
    m_crossThread.clear();
}

bool TaskList::ApplyPendingChanges()
{
    // The front is read afresh each round because Init may queue more tasks. A task queued twice
    // is linked once: the second round finds its flags already in agreement.
    while (!m_pending.empty()) {
        Task* task = m_pending.front();
        if (!task->IsInitialised() && !task->Init(m_settings))
            return false; // the rest stay pending
        m_pending.erase(m_pending.begin());
        if (task->IsEnabled() && !task->IsActive()) {
            InsertByPriority(task);
            task->SetInRunList(true);
        } else if (!task->IsEnabled() && task->IsActive()) {
            Unlink(task);
            task->SetInRunList(false);
        }
    }
    m_flags &= uint8_t(~kChangesPending);
    return true;
}

void TaskList::InsertByPriority(Task* task)
{
    // Before the first task of greater or equal priority: newcomers go first among equals.
    Task* at = m_head;
    while (at && at->GetPriority() < task->GetPriority())
        at = at->m_next;
    // With priorities 1 and 3 in the list, a newcomer of 3 stops at the old 3 and gives 1, new 3,
    // old 3.
    task->m_next = at;
    task->m_previous = at ? at->m_previous : m_tail;
    if (task->m_previous)
        task->m_previous->m_next = task;
    else
        m_head = task;
    if (at)
        at->m_previous = task;
    else
        m_tail = task;
    ++m_count;
}

void TaskList::Unlink(Task* task)
{
    if (task->m_previous)
        task->m_previous->m_next = task->m_next;
    else if (m_head == task)
        m_head = task->m_next;
    if (task->m_next)
        task->m_next->m_previous = task->m_previous;
    else if (m_tail == task)
        m_tail = task->m_previous;
    task->m_next = task->m_previous = nullptr;
    if (m_count > 0)
        --m_count;
}

Task* TaskList::PopFront()
{
    Task* task = m_head;
    if (task)
        Unlink(task);
    return task;
}

void TaskList::PushBack(Task* task)
{
    task->m_next = nullptr;
    task->m_previous = m_tail;
    if (m_tail)
        m_tail->m_next = task;
    else
        m_head = task;
    m_tail = task;
    ++m_count;
}

bool TaskList::Run(float elapsedSeconds)
{
    if (!IsStarted() || m_stopRequested) {
        // The request lasts until StartList clears it, which needs a list that is not started;
        // after a task has stopped everything, StopList must come first.
        m_stopRequested = true;
        return false;
    }
    TakeInCrossThreadAdditions();
    if ((m_flags & kChangesPending) && !ApplyPendingChanges())
        m_stopRequested = true;
    Task* task = PopFront();
    while (task && !m_stopRequested && task != m_frameEnd.get()) {
        const int32_t result = task->Step(elapsedSeconds);
        if (result == Task::kStopAll) {
            PushBack(task);
            m_stopRequested = true;
            // Already pushed back, so the code after the loop must not link it a second time.
            task = nullptr;
            break;
        }
        // A finished task stays registered and keeps its enabled flag; calling Enable again queues
        // it for the run list.
        if (result == Task::kFinished)
            task->SetInRunList(false);
        else
            PushBack(task);
        task = PopFront();
    }
    // Tasks A, B and the sentinel E rotate to B, E, A and then E, A, B; E is popped, ends the loop
    // and goes to the back here, restoring A, B, E.
    if (task)
        PushBack(task);
    return !m_stopRequested;
}

void TaskList::StopList()
{
    if (!IsStarted())
        return;
    Stop();
    m_flags &= uint8_t(~kStarted);
}

void TaskList::Stop()
{
    UnloadWaveServer();
    TakeInCrossThreadAdditions();
    while (Task* task = PopFront())
        task->SetInRunList(false);
    // Registered tasks are not queued again by a restart; each needs another Enable to run.
    m_pending.clear();
    m_flags &= uint8_t(~kChangesPending);
    EventThreadManager* manager = EventThreadManager::Existing();
    if (manager) {
        manager->Flush();
    }
    // A copy, so a Shutdown that changes the registry does not upset the walk; it must not delete
    // a task still to be visited. The copy includes the sentinel, which is therefore destroyed
    // only afterwards.
    const std::vector<Task*> registered = m_registry;
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        (*it)->Shutdown();
    if (manager && manager->ShutdownEventSystem())
        EventThreadManager::DeleteExisting();
    if (EventCompletionQueue* completions = EventCompletionQueue::Existing())
        completions->Drain();
    m_frameEnd.reset();
}

std::vector<Task*> TaskList::RunOrder() const
{
    std::vector<Task*> order;
    for (Task* at = m_head; at; at = at->m_next)
        order.push_back(at);
    return order;
}

// Ignores letter case and returns the first registered match, active or not; tasks still waiting
// from other threads are not found.
Task* TaskList::FindTask(const char* name) const
{
    for (Task* task : m_registry)
        if (task->GetName().Text() && strcasecmp(task->GetName().Text(), name) == 0)
            return task;
    return nullptr;
}

void TaskList::LoadWaveServer()
{
    if (FindTask("WaveServerTask"))
        return;
    String value;
    if (!m_settings || !m_settings->GetString("WaveServer", value) || !value.Text() ||
        strcasecmp(value.Text(), "On") != 0)
        return;
    // The plug-in comes from the installation folder only, never from a search path.
    const CXString folder = CXGetInstallationFolder();
    auto library = std::make_unique<DynamicLibrary>();
    // With no installation folder or a failed load, m_waveServer stays empty and the list starts
    // without the plug-in.
    if (!folder.IsEmpty() && library->Load("WaveServer_11c64.dll", false, folder.Text()))
        m_waveServer = std::move(library);
}

void TaskList::UnloadWaveServer()
{
    if (Task* wave = FindTask("WaveServerTask"))
        wave->Shutdown();
    m_waveServer.reset();
}

void EngineStartup()
{
    if (g_engineStarted)
        return;
    g_engineStarted = true;
    if (GetMainThreadIndex() == 0)
        SetMainThread();
    PStringPool::CreateGlobal();
    EnsureProcessorInfo();
    E2::InternRenderEventNames();
    TaskList::Get();
    g_logTask = new LogTask;
    EventCompletionQueue::Create();
}

void EngineShutdown()
{
    try {
        EventCompletionQueue::Release();
        // Goes before the list: its destructor calls Get, which would create a new list if the old
        // one were gone.
        delete g_logTask;
        g_logTask = nullptr;
        TaskList::Destroy();
    } catch (...) {
    }
    // Reached even when the teardown throws, so EngineStartup can run again.
    g_engineStarted = false;
}

} // namespace Zel
