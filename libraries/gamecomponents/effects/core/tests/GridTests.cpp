/*
 * Checks how a world coordinate, a cell number plus an offset, becomes a grid square, and how
 * rectangles, view rays and fades build on that. The expected values put a square at 20 units and
 * a cell at 36 squares, or 720 units. In the fade test the focus and the ray are both set before a
 * fade is asked for, because the result depends on both.
 */
#include "grid/GridRect.h"
#include "grid/SpatialViewpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

WorldCoordinate At(int16_t cx, int16_t cy, float x, float y)
{
    return WorldCoordinate(cx, cy, x, y, 0.0f, true);
}

} // namespace

TEST(SpatialGrid, SquaresTruncateTowardZeroInsideTheirCell)
{
    struct Case
    {
        WorldCoordinate at;
        int32_t column, row;
    };
    // A column is the cell times 36 plus the offset over 20, cut toward zero: 2 * 36 + 0 = 72 for
    // 19.99 and 73 for 20.0. An offset of -0.5 also cuts to 0, so it stays in 72 and does not fall
    // to 71.
    const Case cases[] = {
        {At(2, -1, 19.99f, 0.0f), 72, -36},
        {At(2, -1, 20.0f, 40.5f), 73, -34},
        {At(2, -1, -0.5f, -0.5f), 72, -36},
        {At(0, 0, 730.0f, 0.0f), 36, 0}, // taken as given: a whole square more
    };
    for (const Case& c : cases) {
        int32_t column, row;
        GridIndexOf(c.at, column, row);
        EXPECT_EQ(column, c.column) << c.at.x;
        EXPECT_EQ(row, c.row) << c.at.y;
    }
    SpatialViewpoint view;
    view.SetFocus(At(0, 0, 730.0f, 21.0f));
    EXPECT_EQ(view.GetFocusColumn(), 36);
    EXPECT_EQ(view.GetFocusRow(), 1);
}

TEST(SpatialGrid, ClampingSnapsToSquareCornersAndTheFarEdge)
{
    const GridRect rect{0, 10, 12, -40, -38};
    struct Case
    {
        float x, y;
        int16_t cellX;
        float clampedX;
        int16_t cellY;
        float clampedY;
    };
    // Row -40 starts at -40 * 20 = -800, which is cell -2 (-1440) plus 640. A far edge is the
    // start of the next square: 13 * 20 = 260, and -37 * 20 = -740, or 700 into cell -2.
    const Case cases[] = {
        {225.0f, -5000.0f, 0, 220.0f, -2, 640.0f}, // inside: the square's near corner; before: the first row's
        {0.0f, -1430.0f, 0, 200.0f, -2, 640.0f},   // before the first column: its near corner
        {245.0f, 0.0f, 0, 260.0f, -2, 700.0f},     // at the last column, past the last row: their far edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const WorldCoordinate clamped = rect.ClampCoordinate(At(0, 0, c.x, c.y));
        EXPECT_TRUE(clamped.normalised);
        EXPECT_EQ(clamped.z, 0.0f);
        EXPECT_EQ(clamped.cellX, c.cellX);
        EXPECT_EQ(clamped.x, c.clampedX);
        EXPECT_EQ(clamped.cellY, c.cellY);
        EXPECT_EQ(clamped.y, c.clampedY);
    }
    // Negative columns give a negative cell and an offset in [0, 720).
    const GridRect west{0, -3, -1, 0, 0};
    // Column -36 + 5 = -31 lies before column -3, so x snaps to -60, which is -720 + 660.
    const WorldCoordinate w = west.ClampCoordinate(At(-1, 0, 100.0f, 5.0f));
    EXPECT_EQ(w.cellX, -1);
    EXPECT_EQ(w.x, 660.0f);
}

TEST(SpatialGrid, AViewRayNeedsADirectionOfSomeLength)
{
    SpatialViewRay ray;
    // The z of 9 does not count toward the length: 0.05 squared twice is 0.005, below the 0.01
    // limit.
    ray.Set(At(1, 1, 10.0f, 10.0f), WorldCoordinate::Vector{0.05f, 0.05f, 9.0f});
    EXPECT_TRUE(ray.noDirection);
    EXPECT_EQ(ray.direction.z, 0.0f);
    ray.Set(At(1, 1, 10.0f, 10.0f), WorldCoordinate::Vector{0.1f, 0.0f, 0.0f});
    EXPECT_FALSE(ray.noDirection) << "0.01 is not below 0.01";
    EXPECT_FLOAT_EQ(ray.farPoint.x, 110.0f);
    EXPECT_FALSE(ray.farPoint.normalised);
}

TEST(SpatialGrid, FadeFallsWithTheDistanceInSquaresAndBehindTheViewer)
{
    SpatialViewpoint view;
    view.SetFocus(At(0, 0, 10.0f, 10.0f)); // square (0, 0)
    view.Ray().Set(At(0, 0, 10.0f, 10.0f), WorldCoordinate::Vector{1.0f, 0.0f, 0.0f});
    const GridRect ahead{0, 3, 5, -1, 1}; // nearest square three columns on
    struct Case
    {
        float distance;
        float fade;
    };
    // Three squares are 60 units, so 120 gives 1 - 60 / 120 = 0.5 and 60 gives 0. At 20 the result
    // is -0.5, not 1 - 60 / 20 = -2, so short distances follow another scale, and a fade may be
    // negative.
    const Case cases[] = {{60.0f, 0.0f}, {120.0f, 0.5f}, {20.0f, -0.5f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(view.GetFade(ahead, c.distance, false), c.fade) << c.distance;
        EXPECT_FLOAT_EQ(view.GetFade(ahead, c.distance, true), c.fade) << c.distance;
    }
    const GridRect behind{0, -5, -3, -1, 1};
    EXPECT_EQ(view.GetFade(behind, 120.0f, true), -1.0f);
    EXPECT_FLOAT_EQ(view.GetFade(behind, 120.0f, false), 0.5f) << "the test off never gives -1";
    const GridRect holding{0, -1, 1, -1, 1};
    EXPECT_EQ(view.GetFade(holding, 120.0f, true), 1.0f);
    view.Ray().Set(At(0, 0, 10.0f, 10.0f), WorldCoordinate::Vector{0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(view.GetFade(behind, 120.0f, true), 0.5f) << "no direction: no direction test";
}
