/*
 * Pins down positions made of a cell number and an offset within a 720-unit cell, the boxes built
 * on them, and the index that files items by the cells their boxes touch. Coordinates carry a flag
 * that says whether the offset has been folded into the cell; boxes and grid lookups rely on it
 * and may change the caller's coordinate. The index tests insert fake items, then collect query
 * results with a count per item. Many expected values are exact, because small changes in rounding
 * would move points to another cell.
 */
#include "coordinates/SpatialCellIndex.h"
#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "items/WorldListItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <map>
#include <vector>

namespace {

TEST(WorldCoordinate, NormaliseTable)
{
    struct Case
    {
        float in;
        int16_t cells;
        float out;
    };
    // The fold happens slightly before the edge: 719.9 stays in its cell, while 719.93 goes to the
    // next one with an offset of about -0.07. Negative offsets go down at least one cell: -0.05
    // becomes cell -1 with 719.95, and -1000 becomes cell -2 with 440.
    const Case cases[] = {
        {719.9f, 0, 719.9f},
        {719.93f, 1, 719.93f - 720.0f},
        {720.0f, 1, 0.0f},
        {1000.0f, 1, 280.0f},
        {-0.05f, -1, 719.95f},
        {-720.0f, -1, 0.0f},
        {-720.05f, -1, -720.05f + 720.0f},
        {-720.08f, -2, 719.92f},
        {-1000.0f, -2, 440.0f},
        {719.95f, 1, 719.95f - 720.0f},
        {0.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // The same value goes into x and y to show that both axes follow one rule; z has no cells
        // and must come through unchanged.
        WorldCoordinate p(0, 0, c.in, c.in, 5.0f);
        p.Normalise();
        EXPECT_EQ(p.cellX, c.cells) << c.in;
        EXPECT_EQ(p.cellY, c.cells) << c.in;
        EXPECT_FLOAT_EQ(p.x, c.out) << c.in;
        EXPECT_FLOAT_EQ(p.y, c.out) << c.in;
        EXPECT_EQ(p.z, 5.0f);
        EXPECT_TRUE(p.normalised);
    }
}

// Stored worlds depend on the biased band: normalising twice moves the point
// back. Anything that normalises on demand must look at the flag first.
TEST(WorldCoordinate, NormaliseIsNotIdempotentInTheBiasedBandAndOnDemandCallersNormaliseOnce)
{
    WorldCoordinate p(0, 0, 719.95f, 10.0f, 0.0f);
    p.Normalise();
    EXPECT_EQ(p.cellX, 1);
    EXPECT_NEAR(p.x, -0.05f, 1e-4f);
    p.Normalise();
    EXPECT_EQ(p.cellX, 0);
    EXPECT_NEAR(p.x, 719.95f, 1e-3f);

    WorldCoordinate q(0, 0, 719.95f, 10.0f, 0.0f);
    WorldBox box;
    box.InitAtPosition(q);
    // The first InitAtPosition normalises q itself and sets its flag. The calls that follow get
    // the same object, so each has to see the flag and leave it alone; a second fold would put q
    // back in cell 0.
    EXPECT_EQ(q.cellX, 1);
    box.InitAtPosition(q);
    box.Extend(q);
    int32_t gx, gy;
    uint32_t key;
    q.GridIndex(20.0f, gx, gy, key);
    EXPECT_EQ(q.cellX, 1) << "an already normalised coordinate must not be normalised again";
    EXPECT_EQ(box.cellX, 1);
    EXPECT_EQ(key, PackedCellKey(1, 0));
    // The offset is about -0.05 after normalising, and rounding it down on a grid of 20 gives -1,
    // although the key names cell 1.
    EXPECT_EQ(gx, -1);
}

TEST(WorldCoordinate, CellArithmeticWraps)
{
    // The x offset pushes the largest cell number up by one and the y offset pushes the smallest
    // down by one, so both wrap to the other end of the 16-bit range.
    WorldCoordinate p(32767, -32768, 719.99f, -0.01f, 0.0f);
    p.Normalise();
    EXPECT_EQ(p.cellX, -32768);
    EXPECT_EQ(p.cellY, 32767);
    WorldCoordinate a(32767, 0, 0, 0, 0), b(-32768, 0, 10, 0, 0);
    // With wrapping, b lies one cell after a. Its offset of 10 puts it 730 ahead, hence -730 from
    // a's side, and the cell offset of -65535 is read as 1.
    EXPECT_FLOAT_EQ(a.Difference(b).x, -730.0f);
    EXPECT_EQ(b.CellOffset(a).x, 1);
}

TEST(WorldCoordinate, NormaliseOfHugeOrNanOffsetsDoesNotOverflow)
{
    WorldCoordinate p(0, 0, 3.0e38f, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    p.Normalise();
    // Converting such a float to an integer is undefined in C++, so no cells may be moved here.
    // The flag is still set, which keeps later callers from trying again.
    EXPECT_EQ(p.cellX, 0);
    EXPECT_EQ(p.cellY, 0);
    EXPECT_TRUE(p.normalised);
}

TEST(WorldCoordinate, ComparisonsRebaseIntoTheFirstCell)
{
    const WorldCoordinate a(1, 2, 10.0f, 20.0f, 3.0f, true);
    // The same point as a, written from one cell lower on both axes: 730 is 720 + 10 and 740 is
    // 720 + 20. Equals sees through this, whereas SameCell compares the cell numbers as they
    // stand.
    const WorldCoordinate same(0, 1, 730.0f, 740.0f, 3.0f);
    EXPECT_TRUE(a.Equals(same));
    EXPECT_FALSE(a.SameCell(same));
    EXPECT_TRUE(a.OtherCell(same));
    const WorldCoordinate nan(1, 2, std::numeric_limits<float>::quiet_NaN(), 20.0f, 3.0f);
    EXPECT_FALSE(nan.Equals(nan));
    const auto d = a.Difference(WorldCoordinate(2, 2, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(d.x, 10.0f - 720.0f);
    EXPECT_FLOAT_EQ(d.y, 20.0f);
    EXPECT_FLOAT_EQ(d.z, 2.0f);
    EXPECT_FALSE(a.GreaterYXZ(same));
    EXPECT_FALSE(same.GreaterYXZ(a));
    // Y decides first, then x, then z. Here 20 beats 19 although x and z are smaller; in the next
    // line y ties and x loses with 10 against 11; in the third, y and x tie and z wins with 3
    // against 2.
    EXPECT_TRUE(a.GreaterYXZ(WorldCoordinate(1, 2, 50.0f, 19.0f, 9.0f)));
    EXPECT_FALSE(a.GreaterYXZ(WorldCoordinate(1, 2, 11.0f, 20.0f, 0.0f)));
    EXPECT_TRUE(a.GreaterYXZ(WorldCoordinate(1, 2, 10.0f, 20.0f, 2.0f)));
    const auto cells = a.AddCells(WorldCoordinate(3, -4, 0, 0, 0));
    EXPECT_EQ(cells, (WorldCoordinate::CellPair{4, -2}));
}

TEST(WorldCoordinate, LerpRotateSnapAndTranslate)
{
    const WorldCoordinate a(0, 0, 700.0f, 0.0f, 0.0f, true);
    const WorldCoordinate b(1, 0, 20.0f, 10.0f, 4.0f, true);
    // b is taken into a's cell first, so its x is 740 and the midpoint 720. The result keeps a's
    // cell and is left unnormalised, even though 720 belongs to the next cell.
    const WorldCoordinate m = WorldCoordinate::Lerp(a, b, 0.5f);
    EXPECT_EQ(m.cellX, 0);
    EXPECT_FLOAT_EQ(m.x, 720.0f);
    EXPECT_FLOAT_EQ(m.y, 5.0f);
    EXPECT_FLOAT_EQ(m.z, 2.0f);
    EXPECT_FALSE(m.normalised);

    // Seen from the pivot's cell, x is 730 - 720 = 10. A quarter turn moves that onto y, the
    // result stays in the pivot's cell, and z is kept and not taken from the pivot.
    WorldCoordinate r(0, 0, 730.0f, 0.0f, 7.0f, true);
    r.RotateAbout(WorldCoordinate(1, 0, 0.0f, 0.0f, 0.0f), 1.5707963f);
    EXPECT_EQ(r.cellX, 1);
    EXPECT_NEAR(r.x, 0.0f, 1e-4f);
    EXPECT_NEAR(r.y, 10.0f, 1e-4f);
    EXPECT_EQ(r.z, 7.0f);
    EXPECT_FALSE(r.normalised);

    WorldCoordinate s(0, 0, 33.0f, -1.0f, 0.0f, true);
    s.SnapFloor(10.0f);
    EXPECT_EQ(s.x, 30.0f);
    // Rounds down and not towards zero, which would give 0. SnapFloor keeps the normalised flag,
    // while SnapRound below clears it, since rounding up can reach the cell edge.
    EXPECT_EQ(s.y, -10.0f);
    EXPECT_TRUE(s.normalised);
    WorldCoordinate t(0, 0, 35.0f, 34.9f, 0.0f, true);
    t.SnapRound(10.0f);
    EXPECT_EQ(t.x, 40.0f);
    EXPECT_EQ(t.y, 30.0f);
    EXPECT_FALSE(t.normalised);
    t.TranslateXYZ(1, 2, 3);
    EXPECT_EQ(t.x, 41.0f);
    EXPECT_EQ(t.z, 3.0f);
}

TEST(WorldBox, ExtendMergeAndContainment)
{
    WorldCoordinate p(0, 0, 725.0f, 5.0f, 1.0f);
    WorldBox box;
    EXPECT_TRUE(box.IsEmpty());
    box.Extend(p);
    EXPECT_TRUE(p.normalised) << "the caller's coordinate is normalised in place";
    EXPECT_EQ(p.cellX, 1);
    EXPECT_EQ(box.cellX, 1);
    EXPECT_FALSE(box.IsEmpty());
    // The box stays in the cell of its first point, so 700 in cell 0 is stored as -20 in cell 1.
    // The area is then 25 by 10.
    WorldCoordinate q(0, 0, 700.0f, 15.0f, -1.0f, true);
    box.Extend(q);
    EXPECT_FLOAT_EQ(box.minX, -20.0f);
    EXPECT_FLOAT_EQ(box.maxX, 5.0f);
    EXPECT_FLOAT_EQ(box.minY, 5.0f);
    EXPECT_FLOAT_EQ(box.maxY, 15.0f);
    EXPECT_FLOAT_EQ(box.minZ, -1.0f);
    EXPECT_FLOAT_EQ(box.maxZ, 1.0f);
    EXPECT_FLOAT_EQ(box.AreaXY(), 250.0f);

    const WorldBox before = box;
    // An empty box adds nothing, not even its cell; the bytewise comparison also catches changes
    // to fields that are not checked by name. In the other direction, an empty box takes over the
    // cell of the box merged into it.
    box.Merge(WorldBox());
    EXPECT_EQ(std::memcmp(&before, &box, sizeof box), 0);
    WorldBox copy;
    copy.Merge(box);
    EXPECT_EQ(copy.cellX, 1);
    EXPECT_EQ(copy.minX, box.minX);

    // Sharing only a face counts as meeting.
    WorldCoordinate c0(0, 0, 0, 0, 0, true), c1(0, 0, 10, 10, 10, true), c2(0, 0, 10, 0, 0, true),
        c3(0, 0, 20, 10, 10, true);
    WorldBox a, b;
    a.InitSpanning(c0, c1);
    b.InitSpanning(c2, c3);
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_TRUE(a.ContainsXY(c2));
    EXPECT_FALSE(a.Intersects(WorldBox()));
    EXPECT_FALSE(WorldBox().ContainsXY(c0));
    EXPECT_FALSE(a.ContainsBoxXY(b));
    WorldBox inner = a;
    inner.Inflate(-1.0f);
    EXPECT_TRUE(a.ContainsBoxXY(inner));
    EXPECT_FALSE(a.Contains(WorldCoordinate(0, 0, 5, 5, 11, true)));

    // With an empty box there is nothing to clamp to, so the point comes back as it was, with its
    // cell and its cleared flag.
    const WorldCoordinate odd(3, 3, 1.0f, 2.0f, 3.0f, false);
    const WorldCoordinate same = WorldBox().ClampPoint(odd);
    EXPECT_EQ(same.cellX, 3);
    EXPECT_FALSE(same.normalised);
    // One cell up with y at -730 is -10 in the box's own cell, so y is clamped to 0. Clamping
    // without that change of cell would look at the wrong value.
    const WorldCoordinate clamped = a.ClampPoint(WorldCoordinate(0, 1, 50.0f, -730.0f, 99.0f, true));
    EXPECT_EQ(clamped.x, 10.0f);
    EXPECT_EQ(clamped.y, 0.0f);
    EXPECT_EQ(clamped.z, 10.0f);
}

// The box is public so that a test can move an item without telling the index, which is how
// outdated registrations are produced.
class BoxItem : public WorldListItem
{
public:
    explicit BoxItem(const WorldBox& box) : m_box(box) {}
    void GetBounds(WorldBox& box) const override { box = m_box; }
    WorldBox m_box;
};

// Fills the fields directly, without normalising, so bounds may run past 720 and reach into
// further cells. The empty mark has to be cleared by hand. Z is fixed at 0 to 10, which makes
// boxes from here overlap in height.
WorldBox BoxAt(int16_t cx, int16_t cy, float x0, float y0, float x1, float y1)
{
    WorldBox box;
    box.empty = 0;
    box.cellX = cx;
    box.cellY = cy;
    box.minX = x0;
    box.maxX = x1;
    box.minY = y0;
    box.maxY = y1;
    box.minZ = 0;
    box.maxZ = 10;
    return box;
}

// Counts how often each item is delivered, because an item may come more than once. The query
// lives inside this function, so it counts as open during the walk and must be gone once the
// caller looks at OpenQueries.
std::map<WorldListItem*, int> RunQuery(SpatialCellIndex& index, const WorldBox& box, bool* walked = nullptr)
{
    std::map<WorldListItem*, int> seen;
    SpatialBoxQuery q(index, box);
    if (walked)
        *walked = q.WalkedOccupiedCells();
    EXPECT_EQ(index.OpenQueries(), 1);
    for (; q.IsValid(); q.Next())
        ++seen[q.Current()];
    return seen;
}

TEST(SpatialCellIndex, SixteenAndSeventeenCellQueriesAgree)
{
    SpatialCellIndex index;
    std::vector<std::unique_ptr<BoxItem>> items;
    // One item in each of 36 cells. Rows and columns -2 and -1 lie outside both queries, so the
    // walk over occupied cells has something to reject.
    for (int cy = -2; cy <= 3; ++cy)
        for (int cx = -2; cx <= 3; ++cx)
            items.push_back(std::make_unique<BoxItem>(BoxAt(int16_t(cx), int16_t(cy), 100, 100, 200, 200)));
    for (auto& item : items)
        index.Insert(item.get());
    EXPECT_EQ(index.CellCount(), 36u);

    // 4 x 4 cells looked up directly; 4 x 4 plus a sliver that touches a fifth
    // column walks the occupied cells; the extra column holds nothing the box meets.
    const WorldBox sixteen = BoxAt(0, 0, 150, 150, 3 * 720 + 150, 3 * 720 + 150);
    WorldBox seventeen = sixteen;
    seventeen.maxX = 4 * 720 + 50;
    // Both flags start with the opposite of the expected value, so a query that failed to report
    // its path would be noticed.
    bool walked16 = true, walked17 = false;
    const auto a = RunQuery(index, sixteen, &walked16);
    const auto b = RunQuery(index, seventeen, &walked17);
    EXPECT_FALSE(walked16);
    EXPECT_TRUE(walked17);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(index.OpenQueries(), 0);
}

TEST(SpatialCellIndex, ItemAcrossACellEdgeComesOnceForEachCellAndRemovalIgnoresMovedBounds)
{
    SpatialCellIndex index;
    // 700 to 740 crosses the edge at 720, so the item is filed in cells 0 and 1. The query covers
    // both cells and delivers it twice; whoever needs an item once has to drop the repeats.
    BoxItem across(BoxAt(0, 0, 700, 10, 740, 20));
    BoxItem other(BoxAt(5, 5, 10, 10, 20, 20));
    index.Insert(&across);
    index.Insert(&other);
    index.Insert(nullptr);
    WorldBox query = BoxAt(0, 0, 0, 0, 1439, 700);
    query.SetUnboundedZ();
    const auto seen = RunQuery(index, query);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.at(&across), 2);

    across.m_box = BoxAt(9, 9, 1, 1, 2, 2);
    // By now the item reports cell 9, 9, so removal cannot go by its present bounds. It has to use
    // the cells recorded at insertion, or stale pointers would stay in cells 0 and 1.
    index.Remove(&across);
    EXPECT_EQ(index.CellAt(0, 0), nullptr);
    EXPECT_EQ(index.CellAt(1, 0), nullptr);
    EXPECT_EQ(index.CellCount(), 1u);
    index.Update(&across);
    EXPECT_NE(index.CellAt(9, 9), nullptr);
    EXPECT_TRUE(RunQuery(index, query).empty());
}

// Removal visits the cells the item was registered in: a neighbour sharing
// a cell stays, an item inserted again after moving leaves both its old and
// new cells, and an item never inserted changes nothing.
TEST(SpatialCellIndex, RemovalLeavesSharedCellsTheirOtherItems)
{
    SpatialCellIndex index;
    BoxItem mover(BoxAt(0, 0, 10, 10, 20, 20));
    BoxItem neighbour(BoxAt(0, 0, 30, 30, 40, 40));
    BoxItem stranger(BoxAt(0, 0, 10, 10, 20, 20));
    index.Insert(&mover);
    index.Insert(&neighbour);
    mover.m_box = BoxAt(2, 3, 10, 10, 20, 20);
    // No Remove comes before this, so the mover is now filed under its old cell and its new one,
    // and a single Remove has to clear both.
    index.Insert(&mover);
    EXPECT_EQ(index.CellCount(), 2u);
    index.Remove(&stranger);
    EXPECT_EQ(index.CellCount(), 2u);
    index.Remove(&mover);
    EXPECT_EQ(index.CellAt(2, 3), nullptr);
    ASSERT_NE(index.CellAt(0, 0), nullptr);
    EXPECT_EQ(*index.CellAt(0, 0), SpatialCellIndex::CellSet{&neighbour});
    // The mover is already out, so this second removal must do nothing. Taking out the neighbour
    // then empties cell 0, 0, and an emptied cell is dropped from the count.
    index.Remove(&mover);
    index.Remove(&neighbour);
    EXPECT_EQ(index.CellCount(), 0u);
    index.Insert(&mover);
    EXPECT_NE(index.CellAt(2, 3), nullptr) << "an item removed may come back";
}

} // namespace
