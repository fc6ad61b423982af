#pragma once

#include "index/KeyedTaskLock.h"
#include "locks/HolvarTaskLock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Per-key locks made on demand: a key's lock object exists while anybody
// holds it, waits for it or has operations queued on it, and is pooled (up to
// 8) for reuse afterwards. Operations can be deferred until the last user of
// a key lets go. The waiting, shared and exclusive rules and the deadlock
// check are the kernel's task lock's.
//
// The host lock is split into stripes by the key's hash, so threads working
// on different keys do not queue on one mutex: a key's lock object, its use
// count and its deferred operations are guarded by the stripe of its key.
// The pool of idle lock objects is a row of slots taken and filled with one
// atomic exchange each.
//
// Lock order: a key's task lock, then (in the owner) the index lock, then the
// key's host stripe. Nobody waits for a task lock while holding a stripe, no
// two stripes are ever held together and the pool takes no lock, so a stripe
// is always the innermost lock and cannot close a cycle.
template <typename Key>
class HolvarLockerHost
{
public:
    using Lock = KeyedTaskLock<Key>;
    using DeferredOperation = typename Lock::DeferredOperation;
    static constexpr size_t kMaxPooled = 8;
    // Enough that threads locking different keys at once rarely share one.
    static constexpr unsigned kStripeBits = 10;
    static constexpr size_t kStripes = size_t(1) << kStripeBits;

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
            std::lock_guard<std::mutex> hold(StripeOf(key).lock);
            lock = FindOrCreateKeyLock(key);
            ++lock->useCount;
        }
        if (HolvarTaskLock::LockNoDeadlock(lock->lock, exclusive))
            return lock;
        EnterHostLock(lock);
        ReleaseKeyLock(lock);
        return nullptr;
    }

    // Caller holds the key's stripe.
    Lock* FindOrCreateKeyLock(const Key& key)
    {
        std::vector<Lock*>& active = StripeOf(key).active;
        for (Lock* lock : active)
            if (lock->key == key)
                return lock;
        Lock* lock = TakePooled();
        if (lock)
            lock->key = key;
        else
            lock = new Lock(key);
        active.push_back(lock);
        return lock;
    }

    // Asks for the key's stripe to be fetched for writing, for a caller with
    // other work to do before it locks the key.
    void PrefetchKey(const Key& key) { __builtin_prefetch(&StripeOf(key), 1); }
    // Gives one use back. Entered with the lock's stripe held; leaves it.
    void ReleaseKeyLock(Lock* lock)
    {
        Stripe& stripe = StripeOf(lock->key);
        if (lock->useCount < 2 && !lock->deferred.empty()) {
            const bool took = HolvarTaskLock::TryLock(lock->lock, true);
            while (!lock->deferred.empty()) {
                const DeferredOperation operation = lock->deferred.front();
                lock->deferred.erase(lock->deferred.begin());
                const Key key = lock->key;
                stripe.lock.unlock();
                RunDeferredOperation(key, operation);
                stripe.lock.lock();
            }
            if (took)
                HolvarTaskLock::Unlock(lock->lock);
        }
        if (lock->useCount-- == 1) {
            stripe.active.erase(std::find(stripe.active.begin(), stripe.active.end(), lock));
            if (!GivePooled(lock))
                delete lock;
        }
        stripe.lock.unlock();
    }

    // Re-takes an already held lock shared without waiting; null when refused.
    Lock* AddUser(Lock* lock)
    {
        if (!lock || !HolvarTaskLock::TryLock(lock->lock, false))
            return nullptr;
        std::lock_guard<std::mutex> hold(StripeOf(lock->key).lock);
        ++lock->useCount;
        return lock;
    }

    // Runs at once when nobody else uses the key, else on the thread of the
    // last user to let go.
    void QueueDeferredOperation(const Key& key, DeferredOperation operation)
    {
        StripeOf(key).lock.lock();
        Lock* lock = FindOrCreateKeyLock(key);
        ++lock->useCount;
        lock->deferred.push_back(operation);
        ReleaseKeyLock(lock);
    }

    void ClearFreeLocks()
    {
        for (std::atomic<Lock*>& slot : m_pool)
            delete slot.exchange(nullptr, std::memory_order_acquire);
    }

    // For tests and diagnostics.
    size_t ActiveCount()
    {
        size_t count = 0;
        for (Stripe& stripe : m_stripes) {
            std::lock_guard<std::mutex> hold(stripe.lock);
            count += stripe.active.size();
        }
        return count;
    }
    size_t PooledCount()
    {
        size_t count = 0;
        for (std::atomic<Lock*>& slot : m_pool)
            count += slot.load(std::memory_order_acquire) ? 1 : 0;
        return count;
    }

    // The stripe that guards an active lock object (its key does not change
    // while it is active).
    void EnterHostLock(const Lock* lock) { StripeOf(lock->key).lock.lock(); }
    void LeaveHostLock(const Lock* lock) { StripeOf(lock->key).lock.unlock(); }

protected:
    virtual void RunDeferredOperation(const Key&, DeferredOperation) {}

private:
    struct alignas(64) Stripe
    {
        std::mutex lock;
        std::vector<Lock*> active;
    };

    Stripe& StripeOf(const Key& key)
    {
        // The key's hash mixed so that keys differing in any field spread.
        const uint64_t mixed = uint64_t(key.Hash()) * 0x9E3779B97F4A7C15ull;
        return m_stripes[size_t(mixed >> (64 - kStripeBits))];
    }

    // A thread starts at its own slot, so threads rarely touch the same one.
    static size_t FirstSlot()
    {
        static std::atomic<uint32_t> next{0};
        thread_local const size_t first = next.fetch_add(1, std::memory_order_relaxed) % kMaxPooled;
        return first;
    }
    Lock* TakePooled()
    {
        const size_t first = FirstSlot();
        for (size_t i = 0; i < kMaxPooled; ++i) {
            std::atomic<Lock*>& slot = m_pool[(first + i) % kMaxPooled];
            if (slot.load(std::memory_order_relaxed))
                if (Lock* lock = slot.exchange(nullptr, std::memory_order_acquire))
                    return lock;
        }
        return nullptr;
    }
    bool GivePooled(Lock* lock)
    {
        const size_t first = FirstSlot();
        for (size_t i = 0; i < kMaxPooled; ++i) {
            std::atomic<Lock*>& slot = m_pool[(first + i) % kMaxPooled];
            Lock* empty = nullptr;
            if (!slot.load(std::memory_order_relaxed) &&
                slot.compare_exchange_strong(empty, lock, std::memory_order_release, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    Stripe m_stripes[kStripes];
    struct alignas(64) PoolSlot : std::atomic<Lock*>
    {
        PoolSlot() : std::atomic<Lock*>(nullptr) {}
    };
    PoolSlot m_pool[kMaxPooled];
};
