#include "time/CXTimingStats.h"

#include "time/CXTime.h"

#include <algorithm>
#include <mutex>

namespace {

// The table and its lock are never destroyed: a world's thread still running
// as the process ends (the precache world's) records into them after the
// static destructors have run.
std::mutex& TableLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

} // namespace

CXTimingStats::Table& CXTimingStats::ProcessTable()
{
    static Table* const table = new Table;
    return *table;
}

void CXTimingStats::Record(const CXString& name, uint64_t interval)
{
    const uint64_t now = CXTimeNanoseconds();
    const uint64_t millis = interval / 1000000;
    std::lock_guard<std::mutex> guard(TableLock());
    CXTimingStatsEntry& entry = ProcessTable()[name];
    if (entry.count == 0) {
        entry.firstStart = now - std::min(now, interval);
        entry.minimum = interval;
    }
    entry.lastEnd = now;
    entry.count += 1;
    entry.maximum = std::max(entry.maximum, interval);
    entry.minimum = std::min(entry.minimum, interval);
    entry.total += interval;
    entry.sumOfSquares += millis * millis;
}

void CXTimingStats::Clear()
{
    std::lock_guard<std::mutex> guard(TableLock());
    ProcessTable().clear();
}

void CXTimingStats::Snapshot(Table& target)
{
    std::lock_guard<std::mutex> guard(TableLock());
    Table& table = ProcessTable();
    if (&target == &table)
        return;
    target = table;
}
