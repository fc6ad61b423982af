#include "sync/ZelConditionVariable.h"

#include <algorithm>
#include <chrono>

namespace Zel {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsSystemTime = 116444736000000000ULL;
constexpr int64_t kLongestPassMs = 10000;

} // namespace

ConditionVariable::ConditionVariable() = default;
ConditionVariable::~ConditionVariable() = default;

uint64_t ConditionVariable::SystemTimeNow()
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochAsSystemTime + static_cast<uint64_t>(since1970 / 100);
}

int32_t ConditionVariable::GetWaiterCount()
{
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    int32_t n = 0;
    for (Waiter* w = m_first; w; w = w->next)
        ++n;
    return n;
}

void ConditionVariable::AppendLocked(Waiter& w)
{
    w.previous = m_last;
    w.next = nullptr;
    if (m_last) {
        m_last->next = &w;
    } else {
        m_first = &w;
    }
    m_last = &w;
    w.listed = true;
}

void ConditionVariable::UnlinkLocked(Waiter& w)
{
    if (!w.listed)
        return;
    if (w.previous) {
        w.previous->next = w.next;
    } else {
        m_first = w.next;
    }
    if (w.next) {
        w.next->previous = w.previous;
    } else {
        m_last = w.previous;
    }
    w.previous = w.next = nullptr;
    w.listed = false;
}

void ConditionVariable::NotifyLocked(Waiter& w)
{
    UnlinkLocked(w);
    w.notified = true;
}

void ConditionVariable::NotifyOne()
{
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (!m_first)
        return;
    NotifyLocked(*m_first);
    m_wake.notify_all();
}

void ConditionVariable::NotifyAll()
{
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (!m_first)
        return;
    while (m_first)
        NotifyLocked(*m_first);
    m_wake.notify_all();
}

void ConditionVariable::Wait()
{
    Waiter w;
    AppendLocked(w);
    // condition_variable_any releases the one hold the caller has and takes it back.
    m_wake.wait(m_mutex, [&] { return w.notified; });
    UnlinkLocked(w);
}

bool ConditionVariable::WaitUntil(uint64_t deadline)
{
    Waiter w;
    AppendLocked(w);
    for (;;) {
        const uint64_t now = SystemTimeNow();
        const int64_t leftMs = deadline > now ? static_cast<int64_t>((deadline - now) / 10000) : 0;
        if (leftMs <= 0)
            break;
        // Passes are bounded so that a change of the system time is noticed.
        if (m_wake.wait_for(m_mutex, std::chrono::milliseconds(std::min(leftMs, kLongestPassMs)),
                            [&] { return w.notified; })) {
            break;
        }
    }
    if (w.notified) {
        return true;
    }
    UnlinkLocked(w);
    return false;
}

} // namespace Zel
