#pragma once

#include "memory/CXAutoReference.h"
#include "tasks/CXMessage.h"
#include "memory/CXSafePointer.h"
#include "tasks/CXTask.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class CXMessageTarget;

// Delivers messages posted from any thread on the main thread: the task is
// attached to CXMainTaskHost, and each step hands every due record to its
// target. The queue holds a weak link to each target, so a target destroyed
// before its message is due never sees it; the record and its keep-alive
// reference are still released.
//
// Lock order: the queue lock, then the kernel mutex.
class CXMessagePostTask final : public CXTask
{
public:
    using KeepAlive = CXAutoReference<DynamicReferenceCount>;

    // The process-wide task, made once on first use (also when first uses
    // race) and destroyed at exit with its pending records undelivered.
    static CXMessagePostTask& Get();

    // Due times are Unix milliseconds (CXUnixTimeMillis): now for immediate
    // delivery, now + delay for later; one in the past is delivered at the
    // next step. Records with equal due times keep their posting order. The
    // queue owns the message from here on. A null target or message is refused.
    bool Post(CXMessageTarget* target, std::unique_ptr<CXMessage> message, const KeepAlive& keepAlive,
              int64_t dueMillis);
    // As Post, but at delivery the message goes to the source's listeners.
    bool PostToListeners(CXMessageTarget* source, std::unique_ptr<CXMessage> message, const KeepAlive& keepAlive,
                         int64_t dueMillis);
    // Immediate posts of a message by name, about the target itself.
    bool PostNow(CXMessageTarget* target, const char* name);

    // Delivers the records due now, at most as many as were pending when the
    // step began. Main thread only.
    void Step() override;

    uint64_t PendingCount();

    CXMessagePostTask();
    ~CXMessagePostTask() override;

private:
    struct Pending
    {
        CXSafePointer<CXMessageTarget> target;
        std::unique_ptr<CXMessage> message;
        KeepAlive keepAlive;
        bool toListeners = false;
    };

    bool Insert(CXMessageTarget* target, std::unique_ptr<CXMessage> message, const KeepAlive& keepAlive,
                int64_t dueMillis, bool toListeners);

    std::multimap<int64_t, Pending> m_queue;
    std::recursive_mutex m_queueLock;
};
