#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sync/ZelCriticalSection.h"

namespace Zel {

// A lock that spins and yields, for short holds. Where the process may run on
// one processor only, spinning cannot help and a critical section is used.
class SpinLock
{
public:
    SpinLock();
    // As if the process could use this many processors (0 or 1: the fallback).
    explicit SpinLock(uint32_t usableProcessors);
    virtual ~SpinLock();

    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Time-out in milliseconds, -1 without limit; 0 tries once.
    bool Lock(int32_t timeoutMs = kInfinite)
    {
        if (!m_fallback) {
            if (m_word.fetch_add(1, std::memory_order_acquire) == 0)
                return true;
            m_word.fetch_sub(1, std::memory_order_relaxed);
        }
        return LockSlow(timeoutMs);
    }
    void Unlock()
    {
        if (m_fallback) {
            m_fallback->Unlock();
        } else {
            m_word.fetch_sub(1, std::memory_order_release);
        }
    }
    bool HasFallback() const { return m_fallback != nullptr; }

private:
    bool LockSlow(int32_t timeoutMs);

    std::atomic<int32_t> m_word{0};
    std::unique_ptr<CriticalSection> m_fallback;
};

} // namespace Zel
