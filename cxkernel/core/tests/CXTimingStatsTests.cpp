#include "time/CXTestClock.h"
#include "time/CXTime.h"
#include "time/CXTimingScope.h"
#include "time/CXTimingStats.h"

#include <gtest/gtest.h>

namespace {

class CXTimingStatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.Install();
        // The elapsed clock's epoch is taken at its first reading.
        CXTimeNanoseconds();
        m_clock.AdvanceNanos(1000000000);
        CXTimingStats::Clear();
    }
    void TearDown() override { CXTimingStats::Clear(); }

    static CXTimingStatsEntry Entry(const char* name)
    {
        CXTimingStats::Table table;
        CXTimingStats::Snapshot(table);
        auto it = table.find(CXString(name));
        return it == table.end() ? CXTimingStatsEntry{} : it->second;
    }

    CXTestClock m_clock;
};

TEST_F(CXTimingStatsTest, NestedLevelsRecordOneIntervalFromTheOutermostBegin)
{
    CXTimingScope scope("E2 | Render | Main");
    scope.Begin();
    m_clock.AdvanceNanos(1000000);
    scope.Begin();
    m_clock.AdvanceNanos(500000);
    scope.End();
    EXPECT_EQ(Entry("E2 | Render | Main").count, 0u);
    m_clock.AdvanceNanos(1000000);
    scope.End();

    const CXTimingStatsEntry entry = Entry("E2 | Render | Main");
    EXPECT_EQ(entry.count, 1u);
    EXPECT_EQ(entry.total, 2500000u);
    EXPECT_EQ(entry.minimum, 2500000u);
    EXPECT_EQ(entry.maximum, 2500000u);
    EXPECT_EQ(entry.sumOfSquares, 4u);
    EXPECT_EQ(entry.lastEnd - entry.firstStart, 2500000u);
}

TEST_F(CXTimingStatsTest, DestroyedScopeClosesEveryLevelOnce)
{
    {
        CXTimingScope scope("E2 | RenderBufferWait", true);
        scope.Begin();
        m_clock.AdvanceNanos(7000000);
    }
    const CXTimingStatsEntry entry = Entry("E2 | RenderBufferWait");
    EXPECT_EQ(entry.count, 1u);
    EXPECT_EQ(entry.total, 7000000u);
    EXPECT_EQ(entry.sumOfSquares, 49u);

    CXTimingScope idle("idle");
    idle.End(); // unbalanced: nothing recorded
    EXPECT_EQ(Entry("idle").count, 0u);
}

TEST_F(CXTimingStatsTest, MinimumMaximumAndTotals)
{
    const CXString name("step");
    m_clock.AdvanceNanos(5000000);
    CXTimingStats::Record(name, 3000000);
    m_clock.AdvanceNanos(10000000);
    CXTimingStats::Record(name, 1000000);
    const CXTimingStatsEntry entry = Entry("step");
    EXPECT_EQ(entry.count, 2u);
    EXPECT_EQ(entry.minimum, 1000000u);
    EXPECT_EQ(entry.maximum, 3000000u);
    EXPECT_EQ(entry.total, 4000000u);
    EXPECT_EQ(entry.sumOfSquares, 9u + 1u);
    EXPECT_EQ(entry.lastEnd - entry.firstStart, 13000000u);
}

TEST_F(CXTimingStatsTest, SnapshotReplacesTheTargetTable)
{
    CXTimingStats::Record(CXString("a"), 1);
    CXTimingStats::Table table;
    table[CXString("stale")].count = 9;
    CXTimingStats::Snapshot(table);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->first.View(), "a");

    CXTimingStats::Snapshot(CXTimingStats::ProcessTable());
    EXPECT_EQ(Entry("a").count, 1u);
    CXTimingStats::Clear();
    CXTimingStats::Snapshot(table);
    EXPECT_TRUE(table.empty());
}

} // namespace
