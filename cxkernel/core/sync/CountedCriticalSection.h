#pragma once

#include "sync/ZelCriticalSection.h"

#include <atomic>
#include <cstdint>

// An engine critical section with a hold count kept by its users (raised
// right after entering, lowered right before leaving), so it can tell whether
// the calling thread already holds it.
class CountedCriticalSection
{
public:
    CountedCriticalSection() = default;
    CountedCriticalSection(const CountedCriticalSection&) = delete;
    CountedCriticalSection& operator=(const CountedCriticalSection&) = delete;

    void Enter();
    void Leave();
    // The section is re-entrant: entering without a wait succeeds only for a
    // holder (count above 0) or when it is free (count 0).
    bool IsHeldByCurrentThread();

    Zel::CriticalSection& Section() { return m_section; }
    int32_t Holds() const { return m_holds.load(std::memory_order_relaxed); }

private:
    Zel::CriticalSection m_section;
    std::atomic<int32_t> m_holds{0};
};
