#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A plain shared/exclusive lock with writer preference: a waiting writer keeps
// new readers out. Not recursive and not aware of who holds it.
class SharedLock
{
public:
    SharedLock() = default;
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    bool TryLock(bool exclusive);
    // Blocks until granted.
    void Lock(bool exclusive);
    // Releases one hold; an unlock of a free lock is refused and logged.
    void Unlock();

    int32_t Holders();
    bool IsExclusive();
    int32_t WaitingExclusive();

private:
    bool TryLockLocked(bool exclusive);

    int32_t m_holders = 0;
    bool m_exclusive = false;
    int32_t m_waitingExclusive = 0;
    std::mutex m_section;
    // Every release wakes every waiter to test again.
    std::condition_variable m_changed;
};
