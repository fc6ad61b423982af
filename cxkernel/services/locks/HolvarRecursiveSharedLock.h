#pragma once

#include "system/ZelThreadCountTable.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A recursive shared/exclusive lock keyed by an owner identity (a 64-bit
// number, normally a thread id; a worker running a call for a waiting caller
// acts as that caller's owner). An owner that holds the lock may re-enter it
// shared in any mode, and exclusively while it is the only owner of an
// exclusive hold; a shared hold is never upgraded. Lock can wait with a
// time-out and, when asked, checks the published lock waits for a deadlock
// while it waits.
//
// Owner 0 means nobody; owner ~0 (-1) stands for another process.
//
// While one owner whose id fits in 32 bits holds the lock alone and nobody
// waits, the whole state lives in one atomic word, so its takes and releases
// are one atomic operation each. A second owner, a waiting writer or any
// query folds the word into the fields under the section ("inflates"); the
// lock returns to the word when it is free again or held by one owner alone.
class HolvarRecursiveSharedLock
{
public:
    static constexpr uint64_t kNobody = 0;
    static constexpr uint64_t kOtherProcess = ~0ULL;

    // The name is for readers of the code; it is not kept.
    explicit HolvarRecursiveSharedLock(const char* name = nullptr);
    HolvarRecursiveSharedLock(const HolvarRecursiveSharedLock&) = delete;
    HolvarRecursiveSharedLock& operator=(const HolvarRecursiveSharedLock&) = delete;

    bool TryLock(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive = false);
    // Timeout in ms: negative waits without limit, 0 tries once (publishing
    // nothing). False on time-out or a detected deadlock.
    bool Lock(uint64_t owner, bool exclusive, int32_t timeoutMs, bool checkDeadlock);
    bool LockCurrent(bool exclusive, int32_t timeoutMs);
    // Releases one hold of the owner; true when no hold is left on the lock.
    // An owner that holds nothing is refused (false) and logged: the holds of
    // the others stay as they are.
    bool Unlock(uint64_t owner);
    bool UnlockCurrent();

    // The owner at position 0 of the owner table, 0 when free.
    uint64_t FirstHolder();
    bool IsExclusive();
    int32_t Holds();
    int32_t HoldsOf(uint64_t owner);
    int32_t WaitingExclusive();
    bool IsHeldBy(uint64_t owner);

    // The main thread's extra duties while it waits on any such lock: every
    // retry runs the worker bookkeeping; every 15 s it lets its shared request
    // overtake waiting writers and sweeps one bucket of the interned strings.
    using MainThreadRetryHook = void (*)();
    static void SetMainThreadRetryHook(MainThreadRetryHook hook);

private:
    bool TryLockLocked(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive);
    bool UnlockLocked(uint64_t owner);
    // One-word take and release for a lone owner; false: the section decides.
    bool TryFast(uint64_t owner, bool exclusive);
    bool TryFastUnlock(uint64_t owner, bool& freed);
    // Under the section: moves the word's state into the fields, and back.
    void Inflate();
    void Deflate();

    // Bits 0-31 the lone owner, 32-61 its holds, 62 exclusive, 63 inflated
    // (the fields below hold the state); 0 is a free lock.
    std::atomic<uint64_t> m_word{0};
    int32_t m_holds = 0;
    bool m_exclusive = false;
    int32_t m_waitingExclusive = 0;
    std::mutex m_section;
    Zel::ThreadCountTable m_owners;
};
