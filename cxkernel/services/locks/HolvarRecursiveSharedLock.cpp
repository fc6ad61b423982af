#include "locks/HolvarRecursiveSharedLock.h"

#include "time/CXClock.h"
#include "threads/CXThread.h"
#include "locks/HolvarLockWaits.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPStringPool.h"
#include "system/ZelThreadId.h"

#include <algorithm>
#include <atomic>
#include <mutex>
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

constexpr uint64_t kOwnerMask = 0xFFFFFFFFull;
constexpr uint64_t kOneHold = 1ull << 32;
constexpr uint64_t kHoldMask = 0x3FFFFFFFull << 32;
constexpr uint64_t kExclusiveBit = 1ull << 62;
constexpr uint64_t kInflatedBit = 1ull << 63;

bool FitsWord(uint64_t owner)
{
    return owner != 0 && owner <= kOwnerMask;
}

} // namespace

HolvarRecursiveSharedLock::HolvarRecursiveSharedLock(const char*) {}

void HolvarRecursiveSharedLock::SetMainThreadRetryHook(MainThreadRetryHook hook)
{
    g_mainThreadRetryHook.store(hook);
}

bool HolvarRecursiveSharedLock::TryFast(uint64_t owner, bool exclusive)
{
    if (!FitsWord(owner))
        return false;
    uint64_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t next;
        if (word == 0) {
            // A free word means nobody waits: a waiting writer inflates first.
            next = owner | kOneHold | (exclusive ? kExclusiveBit : 0);
        } else if ((word & kInflatedBit) || (word & kOwnerMask) != owner) {
            return false;
        } else if (exclusive && !(word & kExclusiveBit)) {
            return false; // an upgrade: refused and logged under the section
        } else if ((word & kHoldMask) == kHoldMask) {
            return false;
        } else {
            next = word + kOneHold;
        }
        if (m_word.compare_exchange_weak(word, next, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
}

bool HolvarRecursiveSharedLock::TryFastUnlock(uint64_t owner, bool& freed)
{
    if (!FitsWord(owner))
        return false;
    uint64_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
        if (word == 0 || (word & kInflatedBit) || (word & kOwnerMask) != owner)
            return false;
        const bool last = (word & kHoldMask) == kOneHold;
        const uint64_t next = last ? 0 : word - kOneHold;
        if (m_word.compare_exchange_weak(word, next, std::memory_order_release, std::memory_order_relaxed)) {
            freed = last;
            return true;
        }
    }
}

void HolvarRecursiveSharedLock::Inflate()
{
    uint64_t word = m_word.load(std::memory_order_acquire);
    while (!(word & kInflatedBit)) {
        if (m_word.compare_exchange_weak(word, kInflatedBit, std::memory_order_acq_rel, std::memory_order_acquire)) {
            if (word != 0) {
                const int32_t holds = static_cast<int32_t>((word & kHoldMask) >> 32);
                m_holds = holds;
                m_exclusive = (word & kExclusiveBit) != 0;
                m_owners.Get(word & kOwnerMask) = holds;
            }
            return;
        }
    }
}

void HolvarRecursiveSharedLock::Deflate()
{
    if (m_waitingExclusive != 0)
        return;
    if (m_holds == 0) {
        m_exclusive = false;
        m_word.store(0, std::memory_order_release);
        return;
    }
    if (m_owners.Size() != 1)
        return;
    const uint64_t owner = m_owners.First();
    if (!FitsWord(owner) || uint64_t(m_holds) >= (kHoldMask >> 32))
        return;
    const uint64_t word = owner | (uint64_t(m_holds) << 32) | (m_exclusive ? kExclusiveBit : 0);
    m_owners.Remove(owner);
    m_holds = 0;
    m_exclusive = false;
    m_word.store(word, std::memory_order_release);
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
    if (TryFast(owner, exclusive))
        return true;
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const bool granted = TryLockLocked(owner, exclusive, ignoreWaitingExclusive);
    Deflate();
    return granted;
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
        Inflate(); // a waiting writer keeps new readers on the section's path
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
        Deflate();
    }
    return granted;
}

bool HolvarRecursiveSharedLock::LockCurrent(bool exclusive, int32_t timeoutMs)
{
    return Lock(Zel::GetCurrentThreadId(), exclusive, timeoutMs, false);
}

bool HolvarRecursiveSharedLock::Unlock(uint64_t owner)
{
    bool freed = false;
    if (TryFastUnlock(owner, freed))
        return freed;
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const bool result = UnlockLocked(owner);
    Deflate();
    return result;
}

bool HolvarRecursiveSharedLock::UnlockLocked(uint64_t owner)
{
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
    Inflate();
    const auto answer = m_owners.First();
    Deflate();
    return answer;
}

bool HolvarRecursiveSharedLock::IsExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_exclusive;
    Deflate();
    return answer;
}

int32_t HolvarRecursiveSharedLock::Holds()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_holds;
    Deflate();
    return answer;
}

int32_t HolvarRecursiveSharedLock::HoldsOf(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_owners.Contains(owner) ? m_owners.Get(owner) : 0;
    Deflate();
    return answer;
}

int32_t HolvarRecursiveSharedLock::WaitingExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_waitingExclusive;
    Deflate();
    return answer;
}

bool HolvarRecursiveSharedLock::IsHeldBy(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_owners.Contains(owner);
    Deflate();
    return answer;
}
