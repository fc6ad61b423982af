#pragma once

#include "text/CXString.h"

#include <cstdint>

// Measures the time between its outermost Begin and End and records it in
// CXTimingStats under its name. Nested begins are counted, not timed, so a
// re-entered stretch is measured once. A scope belongs to one thread.
class CXTimingScope
{
public:
    explicit CXTimingScope(const CXString& name, bool startNow = false);
    explicit CXTimingScope(const char* name, bool startNow = false) : CXTimingScope(CXString(name), startNow) {}
    // Closes every open level, recording once.
    ~CXTimingScope();
    CXTimingScope(const CXTimingScope&) = delete;
    CXTimingScope& operator=(const CXTimingScope&) = delete;

    void Begin();
    void End();

    const CXString& Name() const { return m_name; }
    int32_t Nesting() const { return m_nesting; }

private:
    CXString m_name;
    uint64_t m_start = 0;
    int32_t m_nesting = 0;
};
