#include "tasks/CXTask.h"

#include "tasks/CXTaskHost.h"

#include <algorithm>
#include <mutex>

CXTask::CXTask(const char* name) : m_name(name) {}

CXTask::~CXTask()
{
    if (m_parent)
        m_parent->RemoveSubTask(this);
    if (CXTaskHost* host = Host())
        host->Detach(this);
    // The sub-tasks live on; none may keep a pointer to this one.
    for (CXTask* child : m_subTasks)
        child->m_parent = nullptr;
}

void CXTask::AddSubTask(CXTask* child)
{
    if (!child || child == this || child->m_parent)
        return;
    CXTaskHost* host = Host();
    {
        // The host's step lock keeps the list still while a detach walks it.
        std::unique_lock<std::recursive_mutex> step;
        if (host)
            step = std::unique_lock<std::recursive_mutex>(host->m_stepLock);
        m_subTasks.push_back(child);
        child->m_parent = this;
    }
    if (host)
        host->Attach(child);
}

void CXTask::RemoveSubTask(CXTask* child)
{
    CXTaskHost* host = Host();
    std::unique_lock<std::recursive_mutex> step;
    if (host)
        step = std::unique_lock<std::recursive_mutex>(host->m_stepLock);
    auto it = std::find(m_subTasks.begin(), m_subTasks.end(), child);
    if (it != m_subTasks.end())
        m_subTasks.erase(it);
    child->m_parent = nullptr;
    if (host)
        host->Detach(child);
}
