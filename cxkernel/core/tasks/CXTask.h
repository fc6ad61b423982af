#pragma once

#include <atomic>
#include <vector>

class CXTaskHost;

// A named unit of periodic work: every pump of the host it is attached to
// calls Step once. Sub-tasks follow their parent into and out of hosts and are
// each stepped on their own.
class CXTask
{
public:
    // The name is static text ("CXMessagePostTask", "CXWorkerHost", ...).
    explicit CXTask(const char* name);
    // Leaves the parent and the host; sub-tasks are not destroyed.
    virtual ~CXTask();

    CXTask(const CXTask&) = delete;
    CXTask& operator=(const CXTask&) = delete;

    virtual void Step() {}

    CXTaskHost* Host() const { return m_host.load(std::memory_order_acquire); }
    CXTask* Parent() const { return m_parent; }
    const char* Name() const { return m_name; }
    const std::vector<CXTask*>& SubTasks() const { return m_subTasks; }

    // Adds a sub-task; when this task has a host the child is attached too.
    // A child that already has a parent is left alone.
    void AddSubTask(CXTask* child);
    // Takes the child out of the list (and out of the host) and clears its
    // parent; called by the child's destructor.
    void RemoveSubTask(CXTask* child);

    bool m_flag = false;

private:
    friend class CXTaskHost;

    std::atomic<CXTaskHost*> m_host{nullptr};
    CXTask* m_parent = nullptr;
    std::vector<CXTask*> m_subTasks;
    const char* m_name;
};
