#pragma once

#include "tasks/ZelTask.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace Zel {
class Thread;
}

namespace E2 {

// One piece of client-side loading: its load runs once on the load thread;
// it is done when every completion callback has said so (1; 2 is "not yet").
class AssetLoadRequest
{
public:
    using Completion = int32_t (*)(void* context);
    virtual ~AssetLoadRequest() = default;
    virtual bool Load() = 0;

    void AddCompletion(Completion callback, void* context);
    // Walks the callbacks in order, dropping each that says 1; the first other
    // answer is the status. 1 when none is left.
    int32_t GetStatus();
    bool Succeeded() const { return m_success; }
    void SetSuccess(bool ok) { m_success = ok; }

private:
    std::mutex m_lock;
    std::vector<std::pair<Completion, void*>> m_callbacks;
    bool m_success = false;
};

// Runs load requests off the main thread on "E2::AssetLoadThread"; requests
// whose completions are not yet satisfied wait on the pending list, which the
// task's step polls. The manager takes ownership of the requests it is given.
//
// Locks: the queue lock and the list lock are never held together; a
// request's own lock is taken inside the list lock.
class AssetLoadManager : public Zel::Task
{
public:
    AssetLoadManager();
    ~AssetLoadManager() override;

    static AssetLoadManager* Get();

    // Starts the load thread.
    bool StartThread();
    // Queues a request (taken over); false, and the request freed, once stopped.
    bool AddRequest(std::unique_ptr<AssetLoadRequest> request);
    // Polls the pending list; kFinished once the manager has stopped.
    int32_t Step(float elapsedSeconds) override;
    // Stops accepting, wakes the thread and waits for it to end, without a
    // limit: the manager is deleted right after, and a thread still inside
    // a load must not outlive it.
    void Stop();

    bool IsAccepting() const;
    size_t GetPendingCount();

private:
    static int32_t ThreadEntry(void* self);
    std::unique_ptr<AssetLoadRequest> NextRequest();
    void RequestDone();

    mutable std::mutex m_listLock;
    bool m_accepting = true;
    std::unique_ptr<AssetLoadRequest> m_current;
    std::list<std::unique_ptr<AssetLoadRequest>> m_pending;

    std::mutex m_queueLock;
    std::condition_variable m_queueEvent;
    std::deque<std::unique_ptr<AssetLoadRequest>> m_queue;
    bool m_threadRuns = true;

    std::unique_ptr<Zel::Thread> m_thread;
};

// Makes the published manager and starts its thread; true.
bool CreateAssetLoadManager();
// Stops and deletes the published manager.
void DestroyAssetLoadManager();

} // namespace E2
