#pragma once

#include "sync/ZelMutex.h"

#include <atomic>
#include <cstdint>

// An engine mutex (re-entrant per thread) with a count of its holds.
class CountedMutex
{
public:
    CountedMutex() = default;
    CountedMutex(const CountedMutex&) = delete;
    CountedMutex& operator=(const CountedMutex&) = delete;

    void Lock();
    bool TryLock();
    // False (and logged) when the calling thread does not hold the mutex; the
    // count is left as it was.
    bool Unlock();

    int32_t Holds() const { return m_holds.load(std::memory_order_relaxed); }

private:
    Zel::Mutex m_mutex;
    std::atomic<int32_t> m_holds{0};
};
