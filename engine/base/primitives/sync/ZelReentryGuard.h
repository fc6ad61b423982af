#pragma once

#include "system/ZelThreadCountTable.h"

#include <mutex>

namespace Zel {

// Tells code whether the calling thread is already inside it: each Enter
// raises the thread's count, the scope's end lowers it again.
class ReentryGuard
{
public:
    class Scope
    {
    public:
        Scope(Scope&& other) noexcept : m_wasInside(other.m_wasInside), m_guard(other.m_guard)
        {
            other.m_guard = nullptr;
        }
        ~Scope()
        {
            if (m_guard)
                m_guard->Leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;

        // Whether the thread was already inside when it entered.
        bool WasInside() const { return m_wasInside; }

    private:
        friend class ReentryGuard;
        Scope(bool wasInside, ReentryGuard* guard) : m_wasInside(wasInside), m_guard(guard) {}

        bool m_wasInside;
        ReentryGuard* m_guard;
    };

    ReentryGuard() = default;
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

    [[nodiscard]] Scope Enter();
    void Leave();

    // The table under the guard's lock, for inspection.
    uint32_t InlineUsed();
    ThreadCountTable::Key OwnerAt(uint64_t i);

private:
    std::mutex m_mutex;
    ThreadCountTable m_table;
};

} // namespace Zel
