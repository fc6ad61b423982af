/*
 * Counts entries per thread in one table under a mutex; Enter reports whether the count was
 * already above 0 and returns a scope whose end calls Leave.
 */
#include "sync/ZelReentryGuard.h"

#include "system/ZelThreadId.h"

namespace Zel {

ReentryGuard::Scope ReentryGuard::Enter()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    int32_t& count = m_table.Get(GetCurrentThreadId());
    const bool wasInside = count > 0;
    ++count;
    return Scope(wasInside, this);
}

void ReentryGuard::Leave()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    const ThreadCountTable::Key thread = GetCurrentThreadId();
    int32_t& count = m_table.Get(thread);
    // The outermost exit removes the thread's entry instead of leaving it at 0.
    if (count > 1)
        --count;
    else
        m_table.Remove(thread);
}

uint32_t ReentryGuard::InlineUsed()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_table.InlineUsed();
}

ThreadCountTable::Key ReentryGuard::OwnerAt(uint64_t i)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_table.OwnerAt(i);
}

} // namespace Zel
