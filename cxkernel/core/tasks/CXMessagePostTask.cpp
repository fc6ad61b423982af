#include "tasks/CXMessagePostTask.h"

#include "tasks/CXMessageTarget.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

#include <atomic>
#include <utility>

CXMessagePostTask& CXMessagePostTask::Get()
{
    // The host is made first, so it outlives the task at exit.
    CXMainTaskHost();
    static CXMessagePostTask task;
    return task;
}

CXMessagePostTask::CXMessagePostTask() : CXTask("CXMessagePostTask")
{
    CXMainTaskHost().Attach(this);
}

CXMessagePostTask::~CXMessagePostTask()
{
    std::lock_guard<std::recursive_mutex> hold(m_queueLock);
    m_queue.clear();
}

bool CXMessagePostTask::Insert(CXMessageTarget* target, std::unique_ptr<CXMessage> message, const KeepAlive& keepAlive,
                               int64_t dueMillis, bool toListeners)
{
    if (!target || !message)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_queueLock);
    // A multimap inserts after the records with the same key: posting order.
    auto it = m_queue.emplace(std::piecewise_construct, std::forward_as_tuple(dueMillis), std::forward_as_tuple());
    Pending& pending = it->second;
    pending.target.Set(target);
    pending.message = std::move(message);
    pending.keepAlive = keepAlive;
    pending.toListeners = toListeners;
    return true;
}

bool CXMessagePostTask::Post(CXMessageTarget* target, std::unique_ptr<CXMessage> message, const KeepAlive& keepAlive,
                             int64_t dueMillis)
{
    return Insert(target, std::move(message), keepAlive, dueMillis, false);
}

bool CXMessagePostTask::PostToListeners(CXMessageTarget* source, std::unique_ptr<CXMessage> message,
                                        const KeepAlive& keepAlive, int64_t dueMillis)
{
    return Insert(source, std::move(message), keepAlive, dueMillis, true);
}

bool CXMessagePostTask::PostNow(CXMessageTarget* target, const char* name)
{
    return Post(target, std::make_unique<CXMessage>(name, target), KeepAlive(), CXUnixTimeMillis());
}

uint64_t CXMessagePostTask::PendingCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_queueLock);
    return m_queue.size();
}

void CXMessagePostTask::Step()
{
    size_t pending;
    {
        std::lock_guard<std::recursive_mutex> hold(m_queueLock);
        pending = m_queue.size();
    }
    for (size_t i = 0; i < pending; ++i) {
        const int64_t now = CXUnixTimeMillis();
        CXSafePointer<CXMessageTarget> target;
        std::unique_ptr<CXMessage> message;
        KeepAlive keepAlive;
        bool toListeners;
        {
            std::lock_guard<std::recursive_mutex> hold(m_queueLock);
            auto first = m_queue.begin();
            if (first == m_queue.end() || first->first > now)
                return;
            target = first->second.target;
            message = std::move(first->second.message);
            keepAlive = first->second.keepAlive;
            toListeners = first->second.toListeners;
            m_queue.erase(first);
        }
        // Handlers run with no kernel lock held, so they may post.
        if (CXMessageTarget* destination = target.Get()) {
            if (toListeners) {
                destination->BroadcastToListeners(*message);
            } else {
                CXResult result = CXResultOK;
                destination->HandleMessage(result, *message);
            }
        }
    }
}
