/*
 * Checks the default level table against a second copy of its numbers, then the distance formula
 * and the clamping of rows and columns. The first test walks the expected rows and probes both
 * sides of the thresholds. The other two use single cases worked out by hand.
 */
#include "DefaultLODTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every row and column, as the level picked just below and just above each
// threshold (the distance stands for distance - size / 2 with size 0).
struct LODRow
{
    uint32_t levels;
    int32_t detail;
    std::vector<float> thresholds;
    // One entry more than thresholds: picks[i] holds below threshold i, and the last entry beyond
    // them all.
    std::vector<uint32_t> picks;
};

const LODRow kRows[] = {
    {1, 2, {}, {0}},
    {1, 1, {}, {0}},
    {1, 0, {}, {0}},
    {2, 2, {50}, {0, 1}},
    {2, 1, {50}, {0, 1}},
    {2, 0, {}, {1}},
    {3, 2, {50, 200}, {0, 1, 2}},
    {3, 1, {50, 100}, {0, 1, 2}},
    {3, 0, {50}, {1, 2}},
    {4, 2, {50, 200, 500}, {0, 1, 2, 3}},
    {4, 1, {50, 100, 250}, {0, 1, 2, 3}},
    {4, 0, {50, 200}, {1, 2, 3}},
    {5, 2, {50, 200, 500, 1000}, {0, 1, 2, 3, 4}},
    {5, 1, {50, 100, 250, 500}, {0, 1, 2, 3, 4}},
    {5, 0, {50, 200, 400}, {1, 2, 3, 4}},
    {6, 2, {50, 200, 500, 1000, 1500}, {0, 1, 2, 3, 4, 5}},
    {6, 1, {50, 100, 250, 500, 1000}, {0, 1, 2, 3, 4, 5}},
    {6, 0, {50, 200, 400, 750}, {1, 2, 3, 4, 5}},
};

} // namespace

TEST(DefaultLODTable, EveryRowPicksItsLevelsBetweenItsThresholds)
{
    for (const LODRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.levels << " levels, detail " << row.detail);
        const DefaultLODCell& cell = DefaultLODTableCell(row.levels, row.detail);
        ASSERT_EQ(cell.thresholdCount, row.thresholds.size());
        // The probe starts at 0 and then sits 1 above the threshold just passed, so each range is
        // tested near its lower end as well as at its upper bound.
        float below = 0.0f;
        for (size_t i = 0; i < row.thresholds.size(); ++i) {
            EXPECT_EQ(cell.thresholds[i], row.thresholds[i]);
            EXPECT_EQ(ChooseDefaultLOD(row.levels, below, 0.0f, row.detail), row.picks[i]);
            // At a threshold the next level starts.
            EXPECT_EQ(ChooseDefaultLOD(row.levels, row.thresholds[i], 0.0f, row.detail), row.picks[i + 1]);
            below = row.thresholds[i] + 1.0f;
        }
        EXPECT_EQ(ChooseDefaultLOD(row.levels, 100000.0f, 0.0f, row.detail), row.picks.back());
    }
}

TEST(DefaultLODTable, HalfTheMeshSizeComesOffTheDistance)
{
    // v = 120 - 10 = 110.
    EXPECT_EQ(ChooseDefaultLOD(3, 120.0f, 20.0f, 2), 1u);
    // At detail 1 the thresholds are 50 and 100, both below 110, so the last level is chosen; at
    // detail 2 the second is 200 and stops at level 1.
    EXPECT_EQ(ChooseDefaultLOD(3, 120.0f, 20.0f, 1), 2u);
    EXPECT_EQ(ChooseDefaultLOD(3, 120.0f, 20.0f, 0), 2u);
    // A big mesh close by stays at the most detailed level.
    EXPECT_EQ(ChooseDefaultLOD(4, 300.0f, 600.0f, 2), 0u);
}

TEST(DefaultLODTable, OutOfRangeCountsAndDetailsUseTheNearestRowAndColumn)
{
    EXPECT_EQ(&DefaultLODTableCell(8, 2), &DefaultLODTableCell(6, 2));
    // Comparing addresses proves that both calls reach the same cell, not just one with equal
    // contents.
    EXPECT_EQ(&DefaultLODTableCell(0, 1), &DefaultLODTableCell(1, 1));
    EXPECT_EQ(&DefaultLODTableCell(4, 7), &DefaultLODTableCell(4, 2));
    EXPECT_EQ(&DefaultLODTableCell(4, -1), &DefaultLODTableCell(4, 0));
    // Two levels at detail 0 have no threshold, and their one level is 1, even at distance 0.
    EXPECT_EQ(ChooseDefaultLOD(2, 0.0f, 0.0f, 0), 1u);
    EXPECT_EQ(ChooseDefaultLOD(1, 5000.0f, 0.0f, 2), 0u);
}
