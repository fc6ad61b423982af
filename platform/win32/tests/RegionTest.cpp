/*
 * Checks regions at two levels: the Region class and the HRGN calls. Combined regions are compared
 * pixel by pixel with a plain rule on the source rectangles, and their rectangle lists are checked
 * for overlaps, so both the set of points and its stored form are covered. The stored form matters
 * because equal sets must come out with equal rectangles however they were built. The handle test
 * reuses one output region from step to step, so the order of its steps counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Win32.h"
#include "gdi/Region.h"

using win32::Region;

namespace {

// Every pixel of a small grid, inside or not, for comparing a region with a rule.
std::vector<bool> Pixels(const Region& r)
{
    std::vector<bool> out;
    // Runs from -2 to 21 both ways, 24 by 24 pixels, so shapes between 0 and 20 have a margin on
    // each side where stray pixels would show.
    for (int y = -2; y < 22; ++y) {
        for (int x = -2; x < 22; ++x)
            out.push_back(r.Contains(x, y));
    }
    return out;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: {0, 0, 10, 10}
// holds pixel 9,9 but not 10,10. Touching rectangles therefore share no pixel.
bool InRect(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// Tries each pair of rectangles with each operation and takes the truth for every pixel from the
// two rectangles alone.
TEST(Region, CombineMatchesThePixelRuleForEveryOperation)
{
    struct Case
    {
        RECT a;
        RECT b;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}},  // overlapping corners
        {{0, 0, 10, 10}, {2, 2, 4, 4}},    // one inside the other
        {{0, 0, 4, 4}, {10, 10, 14, 14}},  // apart
        {{0, 0, 20, 5}, {5, 0, 10, 20}},   // a cross
        {{0, 0, 10, 10}, {10, 0, 20, 10}}, // touching sides
        {{0, 0, 10, 10}, {0, 0, 10, 10}},  // equal
    };
    const Region::Op ops[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor, Region::Op::Diff};
    for (const Case& c : cases) {
        const Region a(c.a), b(c.b);
        for (Region::Op op : ops) {
            const Region r = Region::Combine(a, b, op);
            for (int y = -2; y < 22; ++y) {
                for (int x = -2; x < 22; ++x) {
                    const bool ia = InRect(c.a, x, y), ib = InRect(c.b, x, y);
                    // The last arm is the difference: in a and not in b. It is not symmetric, so
                    // the order of a and b matters there.
                    const bool want = op == Region::Op::And   ? ia && ib
                                      : op == Region::Op::Or  ? ia || ib
                                      : op == Region::Op::Xor ? ia != ib
                                                              : ia && !ib;
                    // Stops at the first wrong pixel instead of reporting hundreds from one faulty
                    // combination.
                    ASSERT_EQ(r.Contains(x, y), want) << "op " << int(op) << " at " << x << "," << y;
                }
            }
            // Banded and merged: rectangles never overlap and the box bounds them.
            const RECT box = r.Box();
            for (size_t i = 0; i < r.Rects().size(); ++i) {
                const RECT& ri = r.Rects()[i];
                EXPECT_TRUE(ri.left >= box.left && ri.right <= box.right && ri.top >= box.top &&
                            ri.bottom <= box.bottom);
                // Starts after i so that each pair is compared once and no rectangle is compared
                // with itself. Rectangles that only touch pass, since IntersectRect finds nothing
                // common to them.
                for (size_t j = i + 1; j < r.Rects().size(); ++j) {
                    RECT o;
                    EXPECT_FALSE(IntersectRect(&o, &ri, &r.Rects()[j]));
                }
            }
        }
    }
}

TEST(Region, EqualSetsHaveEqualRectanglesWhicheverWayTheyWereBuilt)
{
    // An L shape built from two different splits.
    Region tall = Region(RECT{0, 0, 5, 10}).Union(Region(RECT{5, 5, 10, 10}));
    // Both builds cover x 0 to 5 in the upper half and x 0 to 10 in the lower. The first is cut
    // down the side and the second across the middle, so they are equal only if the result is
    // brought to one common form.
    Region wide = Region(RECT{0, 0, 5, 5}).Union(Region(RECT{0, 5, 10, 10}));
    EXPECT_TRUE(tall == wide);
    EXPECT_EQ(Pixels(tall), Pixels(wide));
    EXPECT_EQ(tall.Kind(), COMPLEXREGION);
    // Two halves merge back into one rectangle.
    Region whole = Region(RECT{0, 0, 5, 10}).Union(Region(RECT{5, 0, 10, 10}));
    EXPECT_EQ(whole.Kind(), SIMPLEREGION);
    EXPECT_EQ(whole.Rects().size(), 1u);
    EXPECT_EQ(Region().Kind(), NULLREGION);
    // Left equals right, so there is no width and no pixel, whatever the height.
    EXPECT_TRUE(Region(RECT{5, 5, 5, 9}).IsEmpty());
}

TEST(Region, HandleCallsCombineOffsetAndReportKinds)
{
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // A rectangle without area is accepted and makes an empty region to receive results, unlike
    // the reversed corners refused further down.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    ASSERT_TRUE(a && b && out);
    struct Case
    {
        int mode;
        int kind;
        RECT box;
    };
    // The kind depends on whether one rectangle is enough. The difference is an L, so it is
    // complex although its box is still the whole of a. RGN_COPY takes the first source and pays
    // no heed to the second.
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},  {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}}, {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
        RECT box;
        EXPECT_EQ(GetRgnBox(out, &box), c.kind);
        EXPECT_TRUE(EqualRect(&box, &c.box)) << c.mode;
    }
    // Works on what the last row of the table left in out, the copy of a. Moved by 3,-2, the box
    // 0,0,10,10 becomes 3,-2,13,8; another row at the end of the table would change this result.
    EXPECT_EQ(OffsetRgn(out, 3, -2), SIMPLEREGION);
    RECT box;
    GetRgnBox(out, &box);
    const RECT moved{3, -2, 13, 8};
    EXPECT_TRUE(EqualRect(&box, &moved));
    EXPECT_TRUE(PtInRegion(out, 3, -2));
    // The right edge at 13 is outside, while the left and top edges checked just before are
    // inside.
    EXPECT_FALSE(PtInRegion(out, 13, 0));
    // An empty result is NULLREGION with an empty box.
    HRGN far = CreateRectRgn(100, 100, 110, 110);
    EXPECT_EQ(CombineRgn(out, a, far, RGN_AND), NULLREGION);
    EXPECT_EQ(GetRgnBox(out, &box), NULLREGION);
    EXPECT_TRUE(IsRectEmpty(&box));
    // Bad input is refused with the failure value.
    EXPECT_EQ(CreateRectRgn(10, 0, 0, 10), nullptr);
    EXPECT_EQ(CreateRectRgn(0, 10, 10, 0), nullptr);
    EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_AND), ERROR);
    EXPECT_EQ(CombineRgn(out, a, b, 9), ERROR);
    EXPECT_EQ(GetRgnBox(reinterpret_cast<HRGN>(0x1234), &box), ERROR);
    for (HRGN r : {a, b, out, far})
        EXPECT_TRUE(DeleteObject(r));
    // The loop has already deleted this region, so its handle must no longer be accepted.
    EXPECT_FALSE(DeleteObject(a));
}
