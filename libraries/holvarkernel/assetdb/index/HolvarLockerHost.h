#pragma once

#include "index/KeyedTaskLock.h"
#include "locks/HolvarTaskLock.h"

#include <algorithm>
#include <mutex>
#include <vector>

// Per-key locks made on demand: a key's lock object exists while anybody
// holds it, waits for it or has operations queued on it, and is pooled (up to
// 8) for reuse afterwards. Operations can be deferred until the last user of
// a key lets go. The waiting, shared and exclusive rules and the deadlock
// check are the kernel's task lock's.
//
// Lock order: a key's task lock, then (in the owner) the index lock, then the
// host lock. Nobody waits for a task lock while holding the host lock.
template <typename Key>
class HolvarLockerHost
{
public:
    using Lock = KeyedTaskLock<Key>;
    using DeferredOperation = typename Lock::DeferredOperation;
    static constexpr size_t kMaxPooled = 8;

    HolvarLockerHost() = default;
    HolvarLockerHost(const HolvarLockerHost&) = delete;
    HolvarLockerHost& operator=(const HolvarLockerHost&) = delete;
    // Lock objects still active are not deleted: their holders own them.
    virtual ~HolvarLockerHost() { ClearFreeLocks(); }

    // The key's lock taken shared or exclusive; null when the kernel's
    // deadlock check refused the wait.
    Lock* AcquireKeyLock(const Key& key, bool exclusive)
    {
        Lock* lock;
        {
            std::lock_guard<std::mutex> hold(m_hostLock);
            lock = FindOrCreateKeyLock(key);
            ++lock->useCount;
        }
        if (HolvarTaskLock::LockNoDeadlock(lock->lock, exclusive))
            return lock;
        m_hostLock.lock();
        ReleaseKeyLock(lock);
        return nullptr;
    }

    // Caller holds the host lock.
    Lock* FindOrCreateKeyLock(const Key& key)
    {
        for (Lock* lock : m_active)
            if (lock->key == key)
                return lock;
        Lock* lock;
        if (!m_pool.empty()) {
            lock = m_pool.back();
            m_pool.pop_back();
            lock->key = key;
        } else {
            lock = new Lock(key);
        }
        m_active.push_back(lock);
        return lock;
    }

    // Gives one use back. Entered with the host lock held; leaves it.
    void ReleaseKeyLock(Lock* lock)
    {
        if (lock->useCount < 2 && !lock->deferred.empty()) {
            const bool took = HolvarTaskLock::TryLock(lock->lock, true);
            while (!lock->deferred.empty()) {
                const DeferredOperation operation = lock->deferred.front();
                lock->deferred.erase(lock->deferred.begin());
                const Key key = lock->key;
                m_hostLock.unlock();
                RunDeferredOperation(key, operation);
                m_hostLock.lock();
            }
            if (took)
                HolvarTaskLock::Unlock(lock->lock);
        }
        if (lock->useCount-- == 1) {
            m_active.erase(std::find(m_active.begin(), m_active.end(), lock));
            if (m_pool.size() >= kMaxPooled)
                delete lock;
            else
                m_pool.push_back(lock);
        }
        m_hostLock.unlock();
    }

    // Re-takes an already held lock shared without waiting; null when refused.
    Lock* AddUser(Lock* lock)
    {
        if (!lock || !HolvarTaskLock::TryLock(lock->lock, false))
            return nullptr;
        std::lock_guard<std::mutex> hold(m_hostLock);
        ++lock->useCount;
        return lock;
    }

    // Runs at once when nobody else uses the key, else on the thread of the
    // last user to let go.
    void QueueDeferredOperation(const Key& key, DeferredOperation operation)
    {
        m_hostLock.lock();
        Lock* lock = FindOrCreateKeyLock(key);
        ++lock->useCount;
        lock->deferred.push_back(operation);
        ReleaseKeyLock(lock);
    }

    void ClearFreeLocks()
    {
        std::lock_guard<std::mutex> hold(m_hostLock);
        for (Lock* lock : m_pool)
            delete lock;
        m_pool.clear();
    }

    // For tests and diagnostics.
    size_t ActiveCount()
    {
        std::lock_guard<std::mutex> hold(m_hostLock);
        return m_active.size();
    }
    size_t PooledCount()
    {
        std::lock_guard<std::mutex> hold(m_hostLock);
        return m_pool.size();
    }

    void EnterHostLock() { m_hostLock.lock(); }
    void LeaveHostLock() { m_hostLock.unlock(); }

protected:
    virtual void RunDeferredOperation(const Key&, DeferredOperation) {}

private:
    std::mutex m_hostLock;
    std::vector<Lock*> m_active;
    std::vector<Lock*> m_pool;
};
