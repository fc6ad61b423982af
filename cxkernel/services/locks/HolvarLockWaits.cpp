/*
 * Records which owner waits on which lock and walks from lock to holder to that holder's lock to
 * find cycles. A waiter publishes its wait, asks HasDeadlock on each retry and unpublishes when it
 * stops waiting; HolvarRecursiveSharedLock::Lock does so through the free functions at the end.
 * One mutex guards the table and the log-once flag, and the methods ending in Locked expect it
 * held. Lock pointers are borrowed, so a lock must outlive its published waits.
 */
#include "locks/HolvarLockWaits.h"

#include "time/CXClock.h"
#include "threads/CXThread.h"
#include "time/CXTime.h"
#include "locks/HolvarRecursiveSharedLock.h"
#include "log/ZelLogChannel.h"
#include "system/ZelThreadId.h"

namespace {

// With a 100 ms pause before each attempt but the first, 50 attempts span about 4.9 seconds.
constexpr int kAttempts = 50;
constexpr int kLongestChain = 128;
constexpr int64_t kLongWaitMillis = 300000;

using ULL = unsigned long long;

} // namespace

HolvarLockWaits& HolvarLockWaits::Process()
{
    // Never destroyed: locks may still be waited on during static destruction.
    static HolvarLockWaits* waits = new HolvarLockWaits;
    return *waits;
}

void HolvarLockWaits::Publish(HolvarRecursiveSharedLock* lock, uint64_t owner)
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    if (m_waits.count(owner) != 0) {
        Zel::LogWarning("PublishLockWait> (duplicate lock)");
        LogAllLockStatesLocked();
    }
    // The key is the owner, which can differ from the calling thread recorded beside it. Replacing
    // an entry also restarts its wait time.
    m_waits[owner] = Wait{lock, Zel::GetCurrentThreadId(), CXUnixTimeMillis()};
}

void HolvarLockWaits::Unpublish(HolvarRecursiveSharedLock*, uint64_t owner)
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    auto it = m_waits.find(owner);
    if (it == m_waits.end()) {
        Zel::LogWarning("UnpublishLockWait> no lock-wait published");
        return;
    }
    // The entry is found by owner alone; the lock argument plays no part.
    m_waits.erase(it);
}

bool HolvarLockWaits::HasDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive)
{
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Sleeping before the section is taken lets other owners publish and unpublish meanwhile,
        // so each attempt walks fresh state.
        if (attempt > 1)
            CXClock::SleepMillis(100);
        std::lock_guard<std::recursive_mutex> hold(m_section);
        auto own = m_waits.find(waiter);
        if (own == m_waits.end())
            return false;
        if (CXUnixTimeMillis() - own->second.start > kLongWaitMillis)
            LogAllLockStatesLocked();
        HolvarRecursiveSharedLock* target = lock;
        bool retry = false;
        for (int step = 0;;) {
            // For a shared request the chain ends at a lock not held exclusively. The mode is the
            // first waiter's at each link, since Wait records none.
            if (!exclusive && !target->IsExclusive())
                return false;
            const uint64_t holder = target->FirstHolder();
            if (holder == HolvarRecursiveSharedLock::kNobody)
                return false;
            // Say owner 7 waits on lock A held by 9, and 9 waits on lock B held by 7: the first
            // pass moves from A to B, the second finds holder 7 and reports the cycle.
            if (holder == waiter) {
                Zel::LogWarning("HasDeadlock> target lock is waiting on us");
                LogDeadlockLocked(target, waiter, exclusive);
                return true;
            }
            if (holder == HolvarRecursiveSharedLock::kOtherProcess) {
                if (attempt < kAttempts) {
                    retry = true;
                    break;
                }
                Zel::LogWarning("HasDeadlock> target lock is waiting on an external process");
                LogDeadlockLocked(target, waiter, exclusive);
                return true;
            }
            auto next = m_waits.find(holder);
            // A holder waiting on the very lock it holds, as in an upgrade, would lead back to the
            // same target, so the walk ends there.
            if (next == m_waits.end() || next->second.lock == target)
                return false;
            target = next->second.lock;
            // Bounds cycles that bypass the waiter, such as two other owners waiting on each
            // other, which would otherwise keep the walk going; following a 129th link counts as a
            // deadlock.
            if (++step > kLongestChain) {
                Zel::LogWarning("HasDeadlock> target lock appears to be deadlocked");
                LogDeadlockLocked(target, waiter, exclusive);
                return true;
            }
        }
        if (!retry)
            return false;
    }
    return false;
}

void HolvarLockWaits::LogDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive)
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    LogDeadlockLocked(lock, waiter, exclusive);
}

void HolvarLockWaits::LogDeadlockLocked(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive)
{
    Zel::LogWarning("LogDeadlock> waiting thread %llu (actual %llu)", static_cast<ULL>(waiter),
                    static_cast<ULL>(CXGetCurrentThreadId()));
    HolvarRecursiveSharedLock* target = lock;
    // Repeats HasDeadlock's walk and reads each lock anew, so the holders logged may differ from
    // those that led to the verdict.
    for (int i = 0; i <= kLongestChain; ++i) {
        Zel::LogWarning("LogDeadlock> waiting on lock %s", "<lock>");
        if (!exclusive && !target->IsExclusive())
            break;
        const uint64_t holder = target->FirstHolder();
        if (holder == HolvarRecursiveSharedLock::kNobody)
            break;
        Zel::LogWarning("LogDeadlock> lock thread: %s", CXThreadNameForId(static_cast<uint32_t>(holder)));
        if (holder == waiter || holder == HolvarRecursiveSharedLock::kOtherProcess)
            break;
        auto next = m_waits.find(holder);
        if (next == m_waits.end() || next->second.lock == target)
            break;
        target = next->second.lock;
    }
}

void HolvarLockWaits::LogAllLockStates()
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    LogAllLockStatesLocked();
}

void HolvarLockWaits::LogAllLockStatesLocked()
{
    // One dump per table: a wait past the limit gets here on every later check and would otherwise
    // flood the log.
    if (m_loggedAll)
        return;
    m_loggedAll = true;
    Zel::LogWarning("LogAllLockStates> begins");
    const int64_t now = CXUnixTimeMillis();
    for (const auto& [owner, wait] : m_waits) {
        // A lock that is free or held shared is logged with holder 0.
        const uint64_t holder = wait.lock->IsExclusive() ? wait.lock->FirstHolder() : 0;
        Zel::LogWarning("LogAllLockStates> thread=%llu effectiveThread=%llu lock=%s wait=%f "
                        "currentLockHolderThread=%llu",
                        static_cast<ULL>(wait.thread), static_cast<ULL>(owner), "<lock>",
                        static_cast<double>(static_cast<float>(now - wait.start) / 1000.0f), static_cast<ULL>(holder));
    }
    Zel::LogWarning("LogAllLockStates> ends");
}

bool HolvarLockWaits::IsPublished(uint64_t owner)
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    return m_waits.count(owner) != 0;
}

HolvarRecursiveSharedLock* HolvarLockWaits::WaitedLock(uint64_t owner)
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    auto it = m_waits.find(owner);
    return it == m_waits.end() ? nullptr : it->second.lock;
}

uint64_t HolvarLockWaits::Count()
{
    std::lock_guard<std::recursive_mutex> hold(m_section);
    return m_waits.size();
}

void PublishLockWait(HolvarRecursiveSharedLock* lock, uint64_t owner)
{
    HolvarLockWaits::Process().Publish(lock, owner);
}

void UnpublishLockWait(HolvarRecursiveSharedLock* lock, uint64_t owner)
{
    HolvarLockWaits::Process().Unpublish(lock, owner);
}

bool HasDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive)
{
    return HolvarLockWaits::Process().HasDeadlock(lock, waiter, exclusive);
}

void LogDeadlock(HolvarRecursiveSharedLock* lock, uint64_t waiter, bool exclusive)
{
    HolvarLockWaits::Process().LogDeadlock(lock, waiter, exclusive);
}

void LogAllLockStates()
{
    HolvarLockWaits::Process().LogAllLockStates();
}
