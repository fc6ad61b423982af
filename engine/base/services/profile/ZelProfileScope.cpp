/*
 * Times one execution of a region and books it on the point's block for the running thread. The
 * constructor decides whether to record, pushes the scope on the thread's stack and starts the
 * clock; the destructor books the result and pops. Scopes must therefore end in reverse order on
 * the thread that made them, as local objects do.
 */
#include "profile/ZelProfileScope.h"

#include <atomic>

#include "threads/ZelClock.h"

namespace Zel {

namespace {

// Indexed by the thread's timing-point index; each thread touches only its own.
struct ScopeStackEntry
{
    ProfileScope* current;
    int32_t depth;
};

constinit ScopeStackEntry g_stacks[ProfileMaxThreads] = {};

void Add(int64_t& field, int64_t amount)
{
    // Only one thread writes the field, so no atomic addition is needed; the atomic store is for
    // readers on other threads.
    std::atomic_ref<int64_t>(field).store(field + amount, std::memory_order_relaxed);
}

} // namespace

ProfileScope::ProfileScope(ProfilePoint& point) : m_point(&point)
{
    if ((point.GroupMask() & ProfileEnabledGroups()) == 0 || ProfileIsPaused())
        return;
    // Indexes are 1-based and -1 means refused, so a negative result here means there is no stack
    // to use.
    const int32_t index = ProfileThreadIndexFor(ProfileRecorderPoints) - 1;
    if (index < 0)
        return;
    m_threadIndex = index;
    ScopeStackEntry& stack = g_stacks[index];
    m_parent = stack.current;
    stack.current = this;
    stack.depth += 1;
    Begin(this, m_point);
}

ProfileScope::~ProfileScope()
{
    if (m_threadIndex < 0)
        return;
    End(this, m_point);
    ScopeStackEntry& stack = g_stacks[m_threadIndex];
    stack.current = m_parent;
    stack.depth -= 1;
}

void ProfileScope::Begin(ProfileScope* scope, ProfilePoint* point)
{
    int32_t identifier = point->Identifier();
    if (identifier == ProfilePointUnregistered)
        identifier = ProfileRegisterPoint(point);
    if (identifier >= 0) {
        scope->m_childTime = 0;
        scope->m_start = GetPerformanceCounter();
    }
}

void ProfileScope::End(ProfileScope* scope, ProfilePoint* point)
{
    // A point that found the registry full is never recorded.
    if (point->Identifier() < 0 || scope->m_threadIndex < 0)
        return;
    ProfileFrameRecord* block = point->WritableBlock(scope->m_threadIndex);
    if (!block)
        return;
    // The whole execution counts in the slot current at its end, even if it began in an earlier
    // frame.
    ProfileFrameRecord& record = block[ProfileFrameSlot()];
    const int64_t elapsed = GetPerformanceCounter() - scope->m_start;
    const int64_t self = elapsed - scope->m_childTime;
    std::atomic_ref<int32_t>(record.count).store(record.count + 1, std::memory_order_relaxed);
    Add(record.selfTime, self);
    if (self > record.longest)
        std::atomic_ref<int64_t>(record.longest).store(self, std::memory_order_relaxed);
    // The parent is charged the full elapsed time, not the self time: a region of 100 ticks around
    // one of 30 records 70 for itself.
    if (scope->m_parent && ProfileNesting())
        scope->m_parent->m_childTime += elapsed;
}

ProfileScope* ProfileScope::Current()
{
    const int32_t index = ProfileThreadIndexFor(ProfileRecorderPoints) - 1;
    return index < 0 ? nullptr : g_stacks[index].current;
}

int32_t ProfileScope::Depth()
{
    const int32_t index = ProfileThreadIndexFor(ProfileRecorderPoints) - 1;
    return index < 0 ? 0 : g_stacks[index].depth;
}

} // namespace Zel
