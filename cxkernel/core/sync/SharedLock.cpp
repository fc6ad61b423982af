/*
 * Grants a lock to several shared holders or one exclusive holder, with its state guarded by
 * m_section. TryLock and Lock both go through TryLockLocked, and Unlock wakes the waiters to try
 * again.
 */
#include "sync/SharedLock.h"

#include "system/VoskLog.h"

bool SharedLock::TryLockLocked(bool exclusive)
{
    // A waiting writer blocks new readers but not another writer.
    if (exclusive ? m_holders != 0 : (m_exclusive || m_waitingExclusive != 0))
        return false;
    ++m_holders;
    m_exclusive = exclusive;
    return true;
}

bool SharedLock::TryLock(bool exclusive)
{
    std::lock_guard<std::mutex> hold(m_section);
    return TryLockLocked(exclusive);
}

void SharedLock::Lock(bool exclusive)
{
    std::unique_lock<std::mutex> hold(m_section);
    if (TryLockLocked(exclusive))
        return;
    if (exclusive)
        ++m_waitingExclusive;
    // The predicate itself takes the hold, so a waiter that returns from here already owns the
    // lock.
    m_changed.wait(hold, [&] { return TryLockLocked(exclusive); });
    if (exclusive)
        --m_waitingExclusive;
}

void SharedLock::Unlock()
{
    {
        std::lock_guard<std::mutex> hold(m_section);
        if (m_holders <= 0) {
            VoskLog::LogToCurrent(3, "SharedLock::Unlock> the lock is not held");
            return;
        }
        --m_holders;
        m_exclusive = false;
    }
    m_changed.notify_all();
}

int32_t SharedLock::Holders()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_holders;
}

bool SharedLock::IsExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_exclusive;
}

int32_t SharedLock::WaitingExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_waitingExclusive;
}
