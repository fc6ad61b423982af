/*
 * Each call passes the current thread's lock owner, so a take and its release must run under the
 * same owner; with the unlimited wait (-1), LockNoDeadlock reads a refusal as a deadlock.
 */
#include "locks/HolvarTaskLock.h"

#include "sync/HolvarLockOwner.h"
#include "locks/HolvarRecursiveSharedLock.h"
#include "log/ZelLogChannel.h"

bool HolvarTaskLock::LockNoDeadlock(HolvarRecursiveSharedLock& lock, bool exclusive)
{
    if (lock.Lock(LockOwnerForCurrentThread(), exclusive, -1, true))
        return true;
    Zel::LogWarning("HolvarTaskLock::LockNoDeadlock> deadlock detected, abandoning lock attempt!");
    return false;
}

bool HolvarTaskLock::TryLock(HolvarRecursiveSharedLock& lock, bool exclusive)
{
    return lock.Lock(LockOwnerForCurrentThread(), exclusive, 0, true);
}

bool HolvarTaskLock::Unlock(HolvarRecursiveSharedLock& lock)
{
    return lock.Unlock(LockOwnerForCurrentThread());
}
