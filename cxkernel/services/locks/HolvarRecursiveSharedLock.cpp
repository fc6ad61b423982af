#include "locks/HolvarRecursiveSharedLock.h"

#include "time/CXClock.h"
#include "threads/CXThread.h"
#include "locks/HolvarLockWaits.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPStringPool.h"
#include "system/ZelThreadId.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<HolvarRecursiveSharedLock::MainThreadRetryHook> g_mainThreadRetryHook{nullptr};

// The system's wrapping millisecond timer.
uint32_t TimerMillis()
{
    return static_cast<uint32_t>(CXClock::MonotonicMillis());
}

// Whether a is past b on the wrapping timer.
bool TimerPast(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

} // namespace

HolvarRecursiveSharedLock::HolvarRecursiveSharedLock(const char*) {}

void HolvarRecursiveSharedLock::SetMainThreadRetryHook(MainThreadRetryHook hook)
{
    g_mainThreadRetryHook.store(hook);
}

bool HolvarRecursiveSharedLock::TryLockLocked(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive)
{
    if (m_holds == 0) {
        if (!exclusive && m_waitingExclusive != 0)
            return false;
    } else if (m_owners.Contains(owner)) {
        if (exclusive) {
            if (m_owners.Size() != 1)
                return false;
            if (!m_exclusive) {
                Zel::LogWarning("HolvarRecursiveSharedLock::TryLock> upgrading from shared-lock to exclusive-lock "
                                "would cause deadlock");
                return false;
            }
        }
    } else {
        if (exclusive || m_exclusive)
            return false;
        if (m_waitingExclusive != 0 && !ignoreWaitingExclusive)
            return false;
    }
    ++m_holds;
    if (exclusive)
        m_exclusive = true;
    ++m_owners.Get(owner);
    return true;
}

bool HolvarRecursiveSharedLock::TryLock(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive)
{
    std::lock_guard<std::mutex> hold(m_section);
    return TryLockLocked(owner, exclusive, ignoreWaitingExclusive);
}

bool HolvarRecursiveSharedLock::Lock(uint64_t owner, bool exclusive, int32_t timeoutMs, bool checkDeadlock)
{
    if (TryLock(owner, exclusive, false))
        return true;
    if (timeoutMs == 0)
        return false;

    const bool mainThread = CXIsMainThread();
    uint32_t start = TimerMillis();
    if (exclusive) {
        std::lock_guard<std::mutex> hold(m_section);
        ++m_waitingExclusive;
    }
    bool ignoreWaitingExclusive = false;
    bool published = false;
    bool granted = false;
    for (int32_t n = 1;; ++n) {
        if (TryLock(owner, exclusive, ignoreWaitingExclusive)) {
            granted = true;
            break;
        }
        if (checkDeadlock) {
            if (!published) {
                PublishLockWait(this, owner);
                published = true;
            }
            if (HasDeadlock(this, owner, exclusive))
                break;
        }
        // The first 110 retries only give up the time slice; then the pause
        // grows by 1 ms every 10 retries up to 20 ms.
        const int32_t pause = std::max(0, std::min(20, (n - 101) / 10));
        if (pause == 0)
            std::this_thread::yield();
        else
            CXClock::SleepMillis(pause);
        const uint32_t now = TimerMillis();
        if (timeoutMs > 0 && TimerPast(now, start + static_cast<uint32_t>(timeoutMs)))
            break;
        if (mainThread) {
            if (TimerPast(now, start + 15000)) {
                ignoreWaitingExclusive = true;
                start = now;
                if (Zel::PStringPool* pool = Zel::PStringPool::Global())
                    pool->Sweep();
            }
            if (MainThreadRetryHook hook = g_mainThreadRetryHook.load())
                hook();
        }
    }
    if (published)
        UnpublishLockWait(this, owner);
    if (exclusive) {
        std::lock_guard<std::mutex> hold(m_section);
        --m_waitingExclusive;
    }
    return granted;
}

bool HolvarRecursiveSharedLock::LockCurrent(bool exclusive, int32_t timeoutMs)
{
    return Lock(Zel::GetCurrentThreadId(), exclusive, timeoutMs, false);
}

bool HolvarRecursiveSharedLock::Unlock(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    if (!m_owners.Contains(owner)) {
        // Lowering another owner's holds would free the lock under them.
        Zel::LogWarning("HolvarRecursiveSharedLock::Unlock> owner %llu holds no lock; unlock refused",
                        static_cast<unsigned long long>(owner));
        return false;
    }
    --m_holds;
    int32_t& count = m_owners.Get(owner);
    if (--count <= 0)
        m_owners.Remove(owner);
    if (m_holds == 0) {
        m_exclusive = false;
        return true;
    }
    return false;
}

bool HolvarRecursiveSharedLock::UnlockCurrent()
{
    return Unlock(Zel::GetCurrentThreadId());
}

uint64_t HolvarRecursiveSharedLock::FirstHolder()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_owners.First();
}

bool HolvarRecursiveSharedLock::IsExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_exclusive;
}

int32_t HolvarRecursiveSharedLock::Holds()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_holds;
}

int32_t HolvarRecursiveSharedLock::HoldsOf(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_owners.Contains(owner) ? m_owners.Get(owner) : 0;
}

int32_t HolvarRecursiveSharedLock::WaitingExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_waitingExclusive;
}

bool HolvarRecursiveSharedLock::IsHeldBy(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    return m_owners.Contains(owner);
}
