#include "tasks/CXTaskHost.h"

#include "tasks/CXTask.h"

#include <algorithm>

CXTaskHost::~CXTaskHost()
{
    // Detach(task) edits both lists, so take one task at a time.
    for (;;) {
        CXTask* task = nullptr;
        {
            std::lock_guard<std::recursive_mutex> step(m_stepLock);
            if (!m_stepList.empty())
                task = m_stepList.back();
        }
        if (!task) {
            std::lock_guard<std::recursive_mutex> staging(m_stagingLock);
            if (!m_staging.empty())
                task = *m_staging.begin();
        }
        if (!task)
            break;
        Detach(task);
    }
}

void CXTaskHost::AttachOne(CXTask* task)
{
    std::lock_guard<std::recursive_mutex> staging(m_stagingLock);
    CXTaskHost* none = nullptr;
    if (!task->m_host.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        return;
    m_staging.insert(task);
}

void CXTaskHost::Attach(CXTask* task)
{
    if (!task || task->Host())
        return;
    AttachOne(task);
    for (size_t i = 0; i < task->m_subTasks.size(); ++i)
        Attach(task->m_subTasks[i]);
}

void CXTaskHost::Detach(CXTask* task)
{
    if (!task)
        return;
    {
        std::lock_guard<std::recursive_mutex> staging(m_stagingLock);
        CXTaskHost* self = this;
        task->m_host.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
        m_staging.erase(task);
    }
    {
        std::lock_guard<std::recursive_mutex> step(m_stepLock);
        auto it = std::find(m_stepList.begin(), m_stepList.end(), task);
        if (it != m_stepList.end())
            m_stepList.erase(it);
    }
    for (size_t i = task->m_subTasks.size(); i > 0; --i)
        Detach(task->m_subTasks[i - 1]);
}

void CXTaskHost::Pump()
{
    if (IsPumping())
        return;
    std::lock_guard<std::recursive_mutex> step(m_stepLock);
    // Another thread may have pumped between the test and the lock; a pump
    // still never nests in another pump of this host.
    if (IsPumping())
        return;
    {
        std::lock_guard<std::recursive_mutex> staging(m_stagingLock);
        m_stepList.insert(m_stepList.end(), m_staging.begin(), m_staging.end());
        m_staging.clear();
    }
    m_stepPosition.store(0, std::memory_order_release);
    for (;;) {
        const int32_t position = m_stepPosition.load(std::memory_order_relaxed);
        if (position < 0 || static_cast<size_t>(position) >= m_stepList.size())
            break;
        CXTask* task = m_stepList[static_cast<size_t>(position)];
        m_stepPosition.store(position + 1, std::memory_order_release);
        task->Step();
    }
    m_stepPosition.store(-1, std::memory_order_release);
}

size_t CXTaskHost::ListedCount()
{
    std::lock_guard<std::recursive_mutex> step(m_stepLock);
    return m_stepList.size();
}

size_t CXTaskHost::StagedCount()
{
    std::lock_guard<std::recursive_mutex> staging(m_stagingLock);
    return m_staging.size();
}

CXTaskHost& CXMainTaskHost()
{
    static CXTaskHost host;
    return host;
}
