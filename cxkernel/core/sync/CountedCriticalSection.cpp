/*
 * Counts the holds on an engine critical section, changing the count only while the section is
 * held, so relaxed atomics suffice.
 */
#include "sync/CountedCriticalSection.h"

#include "sync/ZelWaitHandle.h"

void CountedCriticalSection::Enter()
{
    m_section.Lock(Zel::kInfinite);
    m_holds.fetch_add(1, std::memory_order_relaxed);
}

void CountedCriticalSection::Leave()
{
    m_holds.fetch_sub(1, std::memory_order_relaxed);
    m_section.Unlock();
}

bool CountedCriticalSection::IsHeldByCurrentThread()
{
    if (!m_section.Lock(0))
        return false;
    const bool held = m_holds.load(std::memory_order_relaxed) > 0;
    m_section.Unlock();
    return held;
}
