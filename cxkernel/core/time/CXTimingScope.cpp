/*
 * Counts nested Begin() calls and hands CXTimingStats one interval when the count returns to zero.
 */
#include "time/CXTimingScope.h"

#include "time/CXTime.h"
#include "time/CXTimingStats.h"

CXTimingScope::CXTimingScope(const CXString& name, bool startNow) : m_name(name)
{
    if (startNow) {
        m_nesting = 1;
        m_start = CXTimeNanoseconds();
    }
}

CXTimingScope::~CXTimingScope()
{
    if (m_nesting > 0) {
        // Collapsing the open levels to one lets the single End() below reach zero and record.
        m_nesting = 1;
        End();
    }
}

void CXTimingScope::Begin()
{
    if (m_nesting++ == 0)
        m_start = CXTimeNanoseconds();
}

void CXTimingScope::End()
{
    if (m_nesting <= 0)
        return;
    if (--m_nesting == 0) {
        const uint64_t now = CXTimeNanoseconds();
        CXTimingStats::Record(m_name, now > m_start ? now - m_start : 0);
    }
}
