#pragma once

#include <cstdint>
#include <map>
#include <mutex>

class HolvarRecursiveSharedLock;

// The published lock waits: every owner that waits on a
// HolvarRecursiveSharedLock with deadlock checking records what it waits on,
// so that a waiter can walk from lock to holder to the lock that holder waits
// on and see a cycle. One table serves the process; tests make their own.
//
// Lock order: the table's section first, then (one at a time, briefly) the
// sections of the locks inspected.
class HolvarLockWaits
{
public:
    struct Wait
    {
        HolvarRecursiveSharedLock* lock;
        uint64_t thread; // the thread that actually waits
        int64_t start;   // Unix milliseconds at publication
    };

    HolvarLockWaits() = default;
    HolvarLockWaits(const HolvarLockWaits&) = delete;
    HolvarLockWaits& operator=(const HolvarLockWaits&) = delete;

    static HolvarLockWaits& Process();

    // A second publication for one owner is logged and replaces the first.
    void Publish(HolvarRecursiveSharedLock* lock, uint64_t owner);
    void Unpublish(HolvarRecursiveSharedLock* lock, uint64_t owner);
    // Walks the waits from the lock; logs the chain when it finds a deadlock.
    // A lock held by another process counts as one after 50 attempts, 100 ms
    // apart (on the kernel clock).
    bool HasDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive);
    void LogDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive);
    // Writes every published wait, the first time only.
    void LogAllLockStates();

    bool IsPublished(uint64_t owner);
    HolvarRecursiveSharedLock* WaitedLock(uint64_t owner);
    uint64_t Count();

private:
    void LogAllLockStatesLocked();
    void LogDeadlockLocked(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive);

    std::recursive_mutex m_section;
    std::map<uint64_t, Wait> m_waits;
    bool m_loggedAll = false;
};

// The process-wide table's operations.
void PublishLockWait(HolvarRecursiveSharedLock* lock, uint64_t owner);
void UnpublishLockWait(HolvarRecursiveSharedLock* lock, uint64_t owner);
bool HasDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive);
void LogDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive);
void LogAllLockStates();
