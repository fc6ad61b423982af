#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

class CXTask;

// Steps its tasks once per pump, in order of entry. Tasks attached since the
// last pump are staged and join the end of the step list (in ascending address
// order) when the next pump begins; a pump never nests inside another pump of
// the same host. Attach and Detach may be called from any thread and from
// inside a step.
//
// Lock order: the step lock before the staging lock.
class CXTaskHost
{
public:
    CXTaskHost() = default;
    // Detaches every task still listed or staged.
    virtual ~CXTaskHost();

    CXTaskHost(const CXTaskHost&) = delete;
    CXTaskHost& operator=(const CXTaskHost&) = delete;

    // Nothing happens when the task already has a host.
    void Attach(CXTask* task);
    // Nothing happens for a task of another host or none.
    void Detach(CXTask* task);
    void Pump();
    bool IsPumping() const { return m_stepPosition.load(std::memory_order_acquire) != -1; }

    // Tasks in the step list, then staged tasks (for tests and diagnostics).
    size_t ListedCount();
    size_t StagedCount();

private:
    friend class CXTask;

    void AttachOne(CXTask* task);

    std::vector<CXTask*> m_stepList;
    std::set<CXTask*> m_staging;
    std::recursive_mutex m_stagingLock;
    std::atomic<int32_t> m_stepPosition{-1};
    std::recursive_mutex m_stepLock;
};

// The main thread's host, pumped by the message loop after every dispatched
// window message and by the main thread's service step. Made on first use
// (so tasks built during static initialisation find it) and destroyed at exit.
CXTaskHost& CXMainTaskHost();
