/*
 * Runs posted function objects on the thread that calls Execute, with one condition variable
 * guarding both the deque and the closed flag. Post and Close change that state and wake waiters;
 * Execute takes records from the front and gives up the lock while each one runs. Closing only
 * stops new posts, so Execute answers true until the closed queue is empty as well.
 */
#include "tasks/ThreadCommandQueue.h"

#include "time/CXClockWait.h"
#include "time/CXTime.h"
#include "time/CXTimingScope.h"
#include "system/VoskLog.h"

#include <algorithm>

ThreadCommandQueue::~ThreadCommandQueue()
{
    // Nobody else may be inside an operation from here on.
    m_condition.Lock();
    std::deque<Record> dropped;
    dropped.swap(m_commands);
    m_condition.Unlock();
}

bool ThreadCommandQueue::Post(Command command, const void* owner)
{
    if (!command) {
        VoskLog::LogToCurrent(3, "ThreadCommandQueue::Post> empty command refused");
        return false;
    }
    Zel::ConditionVariable::Hold hold(m_condition);
    if (m_closed)
        return false;
    m_commands.push_back(Record{std::move(command), owner});
    m_condition.NotifyOne();
    return true;
}

void ThreadCommandQueue::Close()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    m_closed = true;
    m_condition.NotifyAll();
}

void ThreadCommandQueue::RemoveOwner(const void* owner)
{
    if (!owner)
        return;
    std::deque<Record> removed;
    {
        Zel::ConditionVariable::Hold hold(m_condition);
        // A command that Execute has already taken off is not found here and may still be running
        // when this returns.
        auto keep = std::stable_partition(m_commands.begin(), m_commands.end(),
                                          [owner](const Record& r) { return r.owner != owner; });
        removed.insert(removed.end(), std::make_move_iterator(keep), std::make_move_iterator(m_commands.end()));
        m_commands.erase(keep, m_commands.end());
    }
    // The withdrawn function objects are destroyed outside the lock.
}

bool ThreadCommandQueue::Execute(int64_t deadline, CXTimingScope* timing)
{
    Zel::ConditionVariable::Hold hold(m_condition);
    // The count is fixed at entry, so with a deadline of 0 a command that posts itself again runs
    // once per call.
    uint64_t batch = m_commands.size();
    for (;;) {
        if (timing)
            timing->Begin();
        // The deque is tested as well, since RemoveOwner may shrink it while the lock is released.
        for (uint64_t i = 0; i < batch && !m_commands.empty(); ++i) {
            Command command = std::move(m_commands.front().command);
            m_commands.pop_front();
            // The lock is taken back however the command ends, so that a
            // command that throws leaves the hold owning what it releases.
            struct Relock
            {
                Zel::ConditionVariable& condition;
                ~Relock() { condition.Lock(); }
            };
            m_condition.Unlock();
            Relock relock{m_condition};
            // Declared after relock and so destroyed before it: the command's captured objects die
            // while the lock is still free.
            Command running = std::move(command);
            running();
        }
        if (timing)
            timing->End();
        if (deadline == 0)
            break;
        bool more = false;
        for (;;) {
            const int64_t now = CXFileTimeNow();
            if (now >= deadline)
                break;
            if (!m_commands.empty()) {
                more = true;
                break;
            }
            if (m_closed)
                break;
            // Adding 9999 rounds a part of a millisecond up: 1 unit left becomes 10000, a full
            // millisecond, not a wait of zero.
            const int64_t slice = CXClockWaitSliceMillis(CXTimeSpanToMillis(deadline - now + 9999));
            m_condition.WaitUntil(Zel::ConditionVariable::SystemTimeNow() + static_cast<uint64_t>(slice) * 10000);
        }
        if (!more)
            break;
        batch = 1;
    }
    return !(m_closed && m_commands.empty());
}

bool ThreadCommandQueue::IsClosed()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    return m_closed;
}

uint64_t ThreadCommandQueue::QueuedCount()
{
    Zel::ConditionVariable::Hold hold(m_condition);
    return m_commands.size();
}
