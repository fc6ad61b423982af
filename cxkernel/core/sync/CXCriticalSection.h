#pragma once

#include "memory/CXNonCopyable.h"

#include <mutex>

// Re-entrant lock: the owning thread may enter it again (each Enter needs its
// Leave), so code that holds one stripe may still touch objects that hash to it.
class CXCriticalSection : private CXNonCopyable
{
public:
    CXCriticalSection() = default;

    CXCriticalSection* Init() { return this; }
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // Holds the section for the scope.
    class Guard
    {
    public:
        explicit Guard(CXCriticalSection& section) : m_section(section) { m_section.Enter(); }
        ~Guard() { m_section.Leave(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CXCriticalSection& m_section;
    };

private:
    std::recursive_mutex m_mutex;
};
