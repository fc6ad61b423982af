#pragma once

class HolvarRecursiveSharedLock;

// The asset database's use of a recursive shared lock: the owner is the
// calling thread's lock owner (which a worker running a call for a waiting
// caller borrows), and every attempt checks for deadlock.
class HolvarTaskLock
{
public:
    // Waits without limit; false (with a warning) on a detected deadlock.
    static bool LockNoDeadlock(HolvarRecursiveSharedLock& lock, bool exclusive);
    // One try.
    static bool TryLock(HolvarRecursiveSharedLock& lock, bool exclusive);
    // True when no hold is left on the lock.
    static bool Unlock(HolvarRecursiveSharedLock& lock);
};
