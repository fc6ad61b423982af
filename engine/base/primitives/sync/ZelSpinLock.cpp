#include "sync/ZelSpinLock.h"

#include "system/ZelProcessorInfo.h"

#include <chrono>
#include <thread>

namespace Zel {

namespace {

constexpr int kSpinCount = 1000;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

SpinLock::SpinLock()
{
    // Decided once for the process, at the first spin lock.
    static const bool severalProcessors = EnsureProcessorInfo().usableProcessors > 1;
    if (!severalProcessors)
        m_fallback = std::make_unique<CriticalSection>();
}

SpinLock::SpinLock(uint32_t usableProcessors)
{
    if (usableProcessors <= 1)
        m_fallback = std::make_unique<CriticalSection>();
}

SpinLock::~SpinLock() = default;

bool SpinLock::LockSlow(int32_t timeoutMs)
{
    if (m_fallback)
        return m_fallback->Lock(timeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // At least one try, so that a poll takes a free lock.
    do {
        for (int i = 0; i < kSpinCount && m_word.load(std::memory_order_relaxed) != 0; ++i)
            CpuRelax();
        if (m_word.fetch_add(1, std::memory_order_acquire) == 0)
            return true;
        m_word.fetch_sub(1, std::memory_order_relaxed);
        std::this_thread::yield();
    } while (timeoutMs < 0 || std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace Zel
