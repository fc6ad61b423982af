#pragma once

#include "memory/CXNonCopyable.h"
#include "sync/ZelConditionVariable.h"

#include <cstdint>
#include <deque>
#include <functional>

class CXTimingScope;

// The locked command queue of a command thread: any thread posts function
// objects, the owning thread executes them in order, one at a time, with the
// lock released around each call (a command may post to its own queue).
class ThreadCommandQueue : private CXNonCopyable
{
public:
    using Command = std::function<void()>;

    ThreadCommandQueue() = default;
    // Drops the queued commands unrun.
    virtual ~ThreadCommandQueue();

    // False when the queue is closed, or for an empty command (logged).
    bool Post(Command command, const void* owner = nullptr);
    // Refuses further posts and wakes every waiter; queued commands stay.
    void Close();
    // Withdraws every queued command of the owner; the rest keep their order.
    // A null owner withdraws nothing.
    void RemoveOwner(const void* owner);

    // Runs the commands queued at entry; then, until the deadline (system time
    // in 100-ns units, CXFileTimeNow; 0 = do not wait), runs later commands
    // one at a time, testing the deadline between them. False when the queue
    // is closed and empty. The timing scope, when given, measures each batch.
    bool Execute(int64_t deadline, CXTimingScope* timing = nullptr);

    bool IsClosed();
    uint64_t QueuedCount();

private:
    struct Record
    {
        Command command;
        const void* owner;
    };

    Zel::ConditionVariable m_condition;
    std::deque<Record> m_commands;
    bool m_closed = false;
};
