/*
 * Admits readers by counts kept under m_state and serialises writers with the recursive
 * m_exclusive. A writer first raises m_writers, which holds back new readers, then waits for
 * m_readers to reach 0 and only then takes m_exclusive. Read counts per thread let a thread that
 * already reads in again past waiting writers.
 */
#include "sync/ZelReadWriteLock.h"

#include "system/ZelThreadId.h"

namespace Zel {

ReadWriteLock::ReadWriteLock() = default;
ReadWriteLock::~ReadWriteLock() = default;

// Needs m_state held. The pointer is good only until the next removal, which may move or erase the
// entry.
int32_t* ReadWriteLock::FindReaderLocked(uint32_t thread)
{
    for (int32_t i = 0; i < m_inlineUsed; ++i) {
        if (m_inline[i].thread == thread)
            return &m_inline[i].count;
    }
    auto it = m_moreReaders.find(thread);
    return it != m_moreReaders.end() ? &it->second : nullptr;
}

void ReadWriteLock::AddReaderLocked(uint32_t thread)
{
    ++m_readers;
    if (int32_t* count = FindReaderLocked(thread)) {
        ++*count;
    } else if (m_inlineUsed < kInlineReaders) {
        m_inline[m_inlineUsed++] = {thread, 1};
    } else {
        m_moreReaders[thread] = 1;
    }
}

void ReadWriteLock::RemoveReaderLocked(uint32_t thread)
{
    --m_readers;
    for (int32_t i = 0; i < m_inlineUsed; ++i) {
        if (m_inline[i].thread == thread) {
            // The last entry fills the gap to keep the used ones contiguous: emptying slot 0 of 3
            // moves slot 2 there and leaves 2 used.
            if (--m_inline[i].count == 0)
                m_inline[i] = m_inline[--m_inlineUsed];
            return;
        }
    }
    auto it = m_moreReaders.find(thread);
    if (it != m_moreReaders.end() && --it->second == 0)
        m_moreReaders.erase(it);
}

void ReadWriteLock::LeaveWriterLocked()
{
    if (--m_writers == 0)
        m_changed.notify_all();
}

void ReadWriteLock::LockShared()
{
    const uint32_t self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lk(m_state);
    // Without the reader test, a thread that already reads would wait for a writer that is waiting
    // for it.
    m_changed.wait(lk, [&] { return m_writers == 0 || m_owner == self || FindReaderLocked(self) != nullptr; });
    AddReaderLocked(self);
}

bool ReadWriteLock::TryLockShared()
{
    const uint32_t self = GetCurrentThreadId();
    std::lock_guard<std::mutex> g(m_state);
    if (m_writers != 0 && m_owner != self && !FindReaderLocked(self))
        return false;
    AddReaderLocked(self);
    return true;
}

void ReadWriteLock::UnlockShared()
{
    std::lock_guard<std::mutex> g(m_state);
    RemoveReaderLocked(GetCurrentThreadId());
    if (m_readers == 0 && m_writers != 0)
        m_changed.notify_all();
}

void ReadWriteLock::LockExclusive()
{
    const uint32_t self = GetCurrentThreadId();
    {
        std::unique_lock<std::mutex> lk(m_state);
        ++m_writers;
        // The owner's own shared holds are the only readers left while it holds
        // the lock exclusive, so it does not wait for them.
        if (m_owner != self)
            m_changed.wait(lk, [&] { return m_readers == 0; });
    }
    // Taken without m_state, because the current holder needs m_state in Unlock before it can free
    // m_exclusive.
    m_exclusive.lock();
    std::lock_guard<std::mutex> g(m_state);
    m_owner = self;
    ++m_ownerDepth;
}

bool ReadWriteLock::TryLockExclusive()
{
    const uint32_t self = GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> g(m_state);
        if (m_readers != 0 && m_owner != self)
            return false;
        // Counted before the try, so that no new reader slips in between the test and the lock.
        ++m_writers;
    }
    if (m_exclusive.try_lock()) {
        std::lock_guard<std::mutex> g(m_state);
        m_owner = self;
        ++m_ownerDepth;
        return true;
    }
    std::lock_guard<std::mutex> g(m_state);
    LeaveWriterLocked();
    return false;
}

void ReadWriteLock::Unlock(bool exclusive)
{
    if (!exclusive) {
        UnlockShared();
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_state);
        // The owner is cleared while m_exclusive is still held; done later, it could wipe out the
        // next writer's entry.
        if (--m_ownerDepth == 0)
            m_owner = kNoOwner;
    }
    m_exclusive.unlock();
    std::lock_guard<std::mutex> g(m_state);
    LeaveWriterLocked();
}

bool ReadWriteLock::IsReader(uint32_t threadId)
{
    std::lock_guard<std::mutex> g(m_state);
    return FindReaderLocked(threadId) != nullptr;
}

} // namespace Zel
