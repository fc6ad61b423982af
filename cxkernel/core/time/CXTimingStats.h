#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <map>

// Per name: the intervals recorded under it, in nanoseconds of the elapsed
// clock (CXTimeNanoseconds).
struct CXTimingStatsEntry
{
    uint64_t count = 0;
    uint64_t maximum = 0;
    uint64_t minimum = 0;
    uint64_t total = 0;
    // Sum of (interval in whole milliseconds) squared.
    uint64_t sumOfSquares = 0;
    // Clock value at which the first recorded interval began.
    uint64_t firstStart = 0;
    // Clock value at which the latest interval was recorded.
    uint64_t lastEnd = 0;
};

// The process-wide table of named intervals, for the profiler window. Names
// are levels joined by " | " ("E2 | Render | Main"). Any thread may record;
// the table is serialised by one lock, taken after the clock is read.
class CXTimingStats
{
public:
    using Table = std::map<CXString, CXTimingStatsEntry>;

    static void Record(const CXString& name, uint64_t interval);
    static void Clear();
    // Empties the target and copies every entry into it.
    static void Snapshot(Table& target);

    // The table itself, for the snapshot's no-copy-onto-itself rule.
    static Table& ProcessTable();
};
