/*
 * Draws lines, rectangles, circles, triangles and tiles into small bitmaps and compares the pixels
 * with expected pictures, colours or geometric rules. Most tests start from a zeroed canvas, draw
 * in one opaque colour and turn the result into rows of text, so a failure can be read as a
 * picture. Others compare a clipped drawing with the same drawing made whole, or use coordinates
 * near the ends of the int range. Rectangles are given as x, y, width and height, so the last
 * column drawn is x + width - 1.
 */
#include "image/ZelBitmap.h"
#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using bitmaptest::Pixel32;
using bitmaptest::SetPixel32;
using Zel::Bitmap;
using Zel::Point;
using Zel::Rect;
using Zel::Size;

namespace {

// Opaque, so a drawn pixel can never be mistaken for the zero of a cleared canvas.
constexpr uint32_t kInk = 0xFF0000FFu;

// One text line per row: '.' for an untouched (zero) pixel, '#' for ink.
std::vector<std::string> Picture(const Bitmap& b)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint32_t v = Pixel32(b, x, y);
            // Any third value shows as '?', so a wrong or blended colour fails the comparison
            // instead of passing for ink.
            row += v == 0 ? '.' : v == kInk ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// A bitmap with its pixels set to zero, the state that Picture shows as '.' and that the tests
// take as untouched.
struct Canvas
{
    explicit Canvas(int32_t w, int32_t h) : bitmap(Size{w, h}, Bitmap::ARGB32) { bitmap.Clear(); }
    Bitmap bitmap;
    Rect All() const { return bitmap.Bounds(); }
};

} // namespace

TEST(ZelBitmapDraw, ClipLineMovesEndsOntoEdges)
{
    // Both ends are changed in place. The clip is 8 wide, so the right end stops at column 7, not
    // 8.
    Point a{-10, 5}, b{10, 5};
    Bitmap::ClipLine(a, b, Rect{0, 0, 8, 8});
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 5);
    EXPECT_EQ(b.x, 7);
    EXPECT_EQ(b.y, 5);

    Point c{-4, -4}, d{11, 11};
    Bitmap::ClipLine(c, d, Rect{0, 0, 8, 8});
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(d.x, 7);
    EXPECT_EQ(d.y, 7);

    // The line lies wholly above the clip. An x of -1 in both points is the mark for nothing left
    // to draw.
    Point e{1, -3}, f{6, -1};
    Bitmap::ClipLine(e, f, Rect{0, 0, 8, 8});
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(f.x, -1);

    // Far-off ends saturate instead of wrapping.
    Point g{-2000000000, 3}, h{2000000000, 3};
    // The ends are 4000000000 apart, more than a 32-bit int can hold, so the distance has to be
    // formed in a wider type.
    Bitmap::ClipLine(g, h, Rect{0, 0, 8, 8});
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(h.x, 7);
    EXPECT_EQ(g.y, 3);
}

TEST(ZelBitmapDraw, Lines)
{
    struct Case
    {
        const char* name;
        Point from;
        Point to;
        Rect clip;
        std::vector<std::string> picture;
    };
    const Rect all{0, 0, 8, 4};
    // The x-major line from (0,0) to (7,2) shows how runs are shared out: 8 pixels over 3 rows
    // become 2, 4 and 2, with the short runs at the ends. Swapping the end points must give the
    // same picture. A clip larger than the bitmap is cut down to the bitmap.
    const Case cases[] = {
        {"clipped horizontal", {-10, 2}, {10, 2}, all, {"........", "........", "########", "........"}},
        {"one pixel", {2, 1}, {2, 1}, all, {"........", "..#.....", "........", "........"}},
        {"above the clip", {0, -5}, {7, -1}, all, {"........", "........", "........", "........"}},
        {"vertical", {3, 3}, {3, 0}, all, {"...#....", "...#....", "...#....", "...#...."}},
        {"diagonal down right", {0, 0}, {3, 3}, all, {"#.......", ".#......", "..#.....", "...#...."}},
        {"diagonal down left", {7, 0}, {4, 3}, all, {".......#", "......#.", ".....#..", "....#..."}},
        {"x-major", {0, 0}, {7, 2}, all, {"##......", "..####..", "......##", "........"}},
        {"x-major reversed", {7, 2}, {0, 0}, all, {"##......", "..####..", "......##", "........"}},
        {"x-major leftward", {0, 2}, {7, 0}, all, {"......##", "..####..", "##......", "........"}},
        {"y-major", {1, 0}, {2, 3}, all, {".#......", ".#......", "..#.....", "..#....."}},
        {"clip inside the bitmap", {0, 1}, {7, 1}, {2, 0, 3, 4}, {"........", "..###...", "........", "........"}},
        {"clip beyond the bitmap",
         {-3, 3},
         {12, 3},
         {-5, -5, 30, 30},
         {"........", "........", "........", "########"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(8, 4);
        canvas.bitmap.DrawLine(c.from, c.to, kInk, 0, c.clip);
        EXPECT_EQ(Picture(canvas.bitmap), c.picture);
    }
}

TEST(ZelBitmapDraw, LongLinesCoverEveryStepOnce)
{
    // A run-length line visits exactly one pixel per step along its longer
    // extent and never leaves its bounding box.
    const Point ends[][2] = {{{0, 0}, {31, 5}}, {{30, 1}, {2, 7}}, {{5, 0}, {9, 31}}, {{0, 31}, {31, 29}}};
    for (const auto& e : ends) {
        Canvas canvas(32, 32);
        canvas.bitmap.DrawLine(e[0], e[1], kInk, 0, canvas.All());
        // For (30,1) to (2,7) the extents are 28 and 6, so 29 pixels are expected. The count is of
        // distinct pixels, so a gap in the line shows up as a number too small.
        const int32_t dx = std::abs(e[1].x - e[0].x);
        const int32_t dy = std::abs(e[1].y - e[0].y);
        int32_t count = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                if (Pixel32(canvas.bitmap, x, y) != 0) {
                    ++count;
                    EXPECT_GE(x, std::min(e[0].x, e[1].x));
                    EXPECT_LE(x, std::max(e[0].x, e[1].x));
                    EXPECT_GE(y, std::min(e[0].y, e[1].y));
                    EXPECT_LE(y, std::max(e[0].y, e[1].y));
                }
        EXPECT_EQ(count, std::max(dx, dy) + 1);
        EXPECT_EQ(Pixel32(canvas.bitmap, e[0].x, e[0].y), kInk);
        EXPECT_EQ(Pixel32(canvas.bitmap, e[1].x, e[1].y), kInk);
    }
}

TEST(ZelBitmapDraw, BlendedLine)
{
    Canvas canvas(4, 1);
    canvas.bitmap.Fill(0xFF000000u);
    canvas.bitmap.DrawLine(Point{0, 0}, Point{1, 0}, 0x80FF0000u, Bitmap::DrawBlend, canvas.All());
    // Half-transparent red over opaque black gives red 0x80 and leaves alpha at 0xFF. A pixel
    // blended twice would come out brighter, so this also shows that each end is drawn once.
    EXPECT_EQ(Pixel32(canvas.bitmap, 0, 0), 0xFF800000u);
    EXPECT_EQ(Pixel32(canvas.bitmap, 1, 0), 0xFF800000u);
    EXPECT_EQ(Pixel32(canvas.bitmap, 2, 0), 0xFF000000u);
}

TEST(ZelBitmapDraw, AntiAliasedLineCoverage)
{
    // Slope 1/2: the accumulator's high byte alternates 128 and 0.
    Canvas canvas(5, 4);
    canvas.bitmap.DrawLine(Point{0, 0}, Point{4, 2}, 0xFF123456u, Bitmap::DrawAntiAliased, canvas.All());
    // Alpha values by row, with -1 for a pixel that must stay zero. The end points are fully
    // covered. Between them each step writes two pixels, one above the other: 125 and 127 where
    // the high byte is 128, 253 and 0 where it is 0. The 0 at column 2 differs from -1, because
    // the colour is stored there with an alpha of zero.
    const int32_t expected[4][5] = {
        {255, 125, -1, -1, -1},
        {-1, 127, 253, 125, -1},
        {-1, -1, 0, 127, 255},
        {-1, -1, -1, -1, -1},
    };
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint32_t v = Pixel32(canvas.bitmap, x, y);
            if (expected[y][x] < 0)
                EXPECT_EQ(v, 0u) << x << "," << y;
            else
                EXPECT_EQ(v, (uint32_t(expected[y][x]) << 24) | 0x123456u) << x << "," << y;
        }

    // A shallow line's first interior step has a high byte of 0.
    Canvas flat(301, 2);
    // The slope is 1/300, and 256 / 300 is below one, so the high byte is still 0 after the first
    // step. The upper pixel gets 253, and the lower one gets the bare colour with no alpha.
    flat.bitmap.DrawLine(Point{0, 0}, Point{300, 1}, 0xFF000001u, Bitmap::DrawAntiAliased, flat.All());
    EXPECT_EQ(Pixel32(flat.bitmap, 1, 0) >> 24, 253u);
    EXPECT_EQ(Pixel32(flat.bitmap, 1, 1), 0x00000001u);
}

TEST(ZelBitmapDraw, Rectangles)
{
    struct Case
    {
        const char* name;
        Rect rect;
        int32_t flags;
        Rect clip;
        std::vector<std::string> picture;
    };
    const Rect all{0, 0, 6, 4};
    // A height of two leaves no rows between top and bottom, so no sides are drawn. In the cut
    // outline the rectangle covers columns -2 to 2: its left side is outside and is not moved to
    // the clip's edge, which is why the middle row has only the right side at column 2.
    const Case cases[] = {
        {"one row outline", {0, 1, 6, 1}, 0, all, {"......", "######", "......", "......"}},
        {"two row outline has no sides", {1, 0, 4, 2}, 0, all, {".####.", ".####.", "......", "......"}},
        {"outline", {0, 0, 5, 4}, 0, all, {"#####.", "#...#.", "#...#.", "#####."}},
        {"outline cut by the clip", {-2, 1, 5, 3}, 0, all, {"......", "###...", "..#...", "###..."}},
        {"zero width", {1, 1, 0, 3}, 0, all, {"......", "......", "......", "......"}},
        {"filled", {1, 1, 3, 2}, Bitmap::DrawFilled, all, {"......", ".###..", ".###..", "......"}},
        {"filled and clipped",
         {-1, -1, 4, 9},
         Bitmap::DrawFilled,
         {0, 0, 2, 3},
         {"##....", "##....", "##....", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 4);
        canvas.bitmap.DrawRect(c.rect, kInk, c.flags, c.clip);
        EXPECT_EQ(Picture(canvas.bitmap), c.picture);
    }

    Canvas blend(2, 1);
    blend.bitmap.Fill(0xFF000000u);
    blend.bitmap.DrawRect(Rect{0, 0, 2, 1}, 0x80FF0000u, Bitmap::DrawFilled | Bitmap::DrawBlend, blend.All());
    EXPECT_EQ(Pixel32(blend.bitmap, 1, 0), 0xFF800000u);
}

TEST(ZelBitmapDraw, Circles)
{
    struct Case
    {
        const char* name;
        Point centre;
        int32_t radius;
        int32_t flags;
        std::vector<std::string> picture;
    };
    // A radius r spans 2r + 1 pixels, so radius 3 fills the 7 columns of the canvas exactly, and
    // radius 0 is the centre pixel alone.
    const Case cases[] = {
        {"radius 0", {3, 3}, 0, 0, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {"outline", {3, 3}, 3, 0, {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}},
        {"filled",
         {3, 3},
         3,
         Bitmap::DrawFilled,
         {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
        {"cut by the bitmap",
         {0, 0},
         3,
         0,
         {"...#...", "...#...", "..#....", "##.....", ".......", ".......", "......."}},
        {"outside",
         {20, 20},
         3,
         Bitmap::DrawFilled,
         {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(7, 7);
        canvas.bitmap.DrawCircle(c.centre, c.radius, kInk, c.flags, canvas.All());
        EXPECT_EQ(Picture(canvas.bitmap), c.picture);
    }
}

TEST(ZelBitmapDraw, FilledCircleIsSolidAndSymmetric)
{
    // Each row of a filled circle is one run, mirrored about the centre, and
    // the fill lies inside the outline's extent.
    for (int32_t r : {1, 2, 5, 9, 14}) {
        SCOPED_TRACE(r);
        Canvas filled(31, 31);
        filled.bitmap.DrawCircle(Point{15, 15}, r, kInk, Bitmap::DrawFilled, filled.All());
        Canvas outline(31, 31);
        outline.bitmap.DrawCircle(Point{15, 15}, r, kInk, 0, outline.All());
        for (int32_t y = 0; y < 31; ++y) {
            const std::string row = Picture(filled.bitmap)[y];
            const std::string ring = Picture(outline.bitmap)[y];
            const size_t first = row.find('#');
            // The fill and the outline must occupy the same rows; rows that hold neither are
            // skipped below, as there is no run to measure.
            EXPECT_EQ(first == std::string::npos, ring.find('#') == std::string::npos) << "row " << y;
            if (first == std::string::npos)
                continue;
            const size_t last = row.rfind('#');
            // The first gap after the run starts must come right after its last pixel, or not
            // exist when the run reaches the right edge. That rules out holes.
            EXPECT_EQ(row.find('.', first), last + 1 == row.size() ? std::string::npos : last + 1) << "row " << y;
            // The centre is column 15, so a run from 15 - k to 15 + k has ends that add up to 30.
            EXPECT_EQ(first + last, 30u) << "row " << y;
            EXPECT_EQ(first, ring.find('#')) << "row " << y;
            EXPECT_EQ(Picture(filled.bitmap)[30 - y], row);
        }
    }
}

TEST(ZelBitmapDraw, AntiAliasedCircleEdge)
{
    Canvas canvas(21, 21);
    canvas.bitmap.DrawCircle(Point{10, 10}, 6, 0xFF00FF00u, Bitmap::DrawAntiAliased, canvas.All());
    // The four axis points of the first step are half covered, inside and out.
    for (const Point& p : {Point{10, 4}, Point{10, 16}, Point{4, 10}, Point{16, 10}, Point{10, 3}, Point{17, 10}})
        EXPECT_EQ(Pixel32(canvas.bitmap, p.x, p.y), 0x7F00FF00u) << p.x << "," << p.y;
    EXPECT_EQ(Pixel32(canvas.bitmap, 10, 10), 0u);
    // Symmetric under the eight reflections.
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 21; ++x) {
            const uint32_t v = Pixel32(canvas.bitmap, x, y);
            // Mirroring left to right and swapping x with y are enough: combined, these two give
            // the eight reflections. The centre is at 10, so column x is mirrored to 20 - x.
            EXPECT_EQ(v, Pixel32(canvas.bitmap, 20 - x, y));
            EXPECT_EQ(v, Pixel32(canvas.bitmap, y, x));
        }
}

TEST(ZelBitmapDraw, Triangles)
{
    struct Case
    {
        const char* name;
        Point a, b, c;
        int32_t flags;
        Rect clip;
        std::vector<std::string> picture;
    };
    const Rect all{0, 0, 7, 5};
    // A fill takes the whole columns between the exact edges, while an outline rounds to the
    // nearest pixel. In row 1 of the first triangle the edges are at 2.25 and 3.75: the fill has
    // column 3 only, the outline columns 2 and 4. An outline can therefore reach a pixel outside
    // the fill. Three points on one line have no area but still draw that line.
    const Case cases[] = {
        {"filled, middle left",
         {3, 0},
         {0, 4},
         {6, 4},
         Bitmap::DrawFilled,
         all,
         {"...#...", "...#...", "..###..", ".#####.", "#######"}},
        {"filled, middle right",
         {0, 0},
         {6, 2},
         {0, 4},
         Bitmap::DrawFilled,
         all,
         {"#......", "####...", "#######", "####...", "#......"}},
        {"filled, flat top",
         {0, 0},
         {6, 0},
         {3, 3},
         Bitmap::DrawFilled,
         all,
         {"#######", ".#####.", "..###..", "...#...", "......."}},
        {"outline", {3, 0}, {0, 4}, {6, 4}, 0, all, {"...#...", "..#.#..", ".#...#.", ".#...#.", "#######"}},
        {"collinear draws the line",
         {0, 0},
         {2, 2},
         {4, 4},
         Bitmap::DrawFilled,
         all,
         {"#......", ".#.....", "..#....", "...#...", "....#.."}},
        {"clipped",
         {3, 0},
         {0, 4},
         {6, 4},
         Bitmap::DrawFilled,
         {0, 2, 3, 3},
         {".......", ".......", "..#....", ".##....", "###...."}},
        {"covering the whole clip",
         {-100, -100},
         {100, -100},
         {0, 100},
         Bitmap::DrawFilled,
         {1, 1, 3, 2},
         {".......", ".###...", ".###...", ".......", "......."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(7, 5);
        // The clip comes before the colour and flags here, unlike in the other drawing calls.
        canvas.bitmap.DrawTriangle(c.a, c.b, c.c, c.clip, kInk, c.flags);
        EXPECT_EQ(Picture(canvas.bitmap), c.picture);
    }
}

// Coordinates at the ends of the int range: every edge and product is formed
// wide enough, and what falls inside the bitmap is still drawn.
TEST(ZelBitmapDraw, FarOffCoordinatesNeverOverflow)
{
    Canvas canvas(8, 8);
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    // One edge is 4294967295 long in x and in y, beyond 32 bits, and the product of two such
    // lengths is beyond signed 64 bits. The shared edge runs along x + y = -1, so it passes right
    // beside pixel (0,0).
    canvas.bitmap.DrawTriangle(Point{hi, lo}, Point{lo, hi}, Point{lo, lo}, canvas.All(), kInk, Bitmap::DrawFilled);
    canvas.bitmap.DrawTriangle(Point{hi, lo}, Point{lo, hi}, Point{hi, hi}, canvas.All(), kInk, Bitmap::DrawFilled);
    EXPECT_EQ(Picture(canvas.bitmap), std::vector<std::string>(8, "########")) << "two halves cover everything";
    canvas.bitmap.Clear();
    canvas.bitmap.DrawTriangle(Point{hi, lo}, Point{lo, hi}, Point{lo, lo}, canvas.All(), kInk, 0);
    // The rectangles are chosen so that position plus size leaves the int range or lands just
    // short of zero: hi + 5 overflows, while lo + hi is -1. No picture is compared after the
    // clear; these calls only have to return.
    canvas.bitmap.DrawRect(Rect{3, hi, 2, 5}, kInk, 0, canvas.All());
    canvas.bitmap.DrawRect(Rect{lo, lo, hi, hi}, kInk, 0, canvas.All());
    canvas.bitmap.DrawRect(Rect{hi, hi, hi, hi}, kInk, Bitmap::DrawFilled, canvas.All());
    canvas.bitmap.DrawRect(Rect{lo, 2, hi, 3}, kInk, 0, canvas.All());
}

// Drawn through a small clip, a circle gives exactly the pixels of the whole
// circle inside that clip, for every kind of circle and wherever the clip lies.
TEST(ZelBitmapDraw, ACircleThroughAClipIsTheWholeCircleCut)
{
    const int32_t flagSets[] = {0, Bitmap::DrawFilled, Bitmap::DrawAntiAliased,
                                Bitmap::DrawFilled | Bitmap::DrawAntiAliased};
    for (const int32_t radius : {0, 1, 2, 5, 23, 64, 97, 150}) {
        // The circle spans 2 * radius + 1 pixels, so it fits with a margin of 4 on the left and
        // top and 3 on the right and bottom. The uncut drawing is then complete and can serve as
        // the reference.
        const int32_t side = 2 * radius + 8;
        const Point centre{radius + 4, radius + 4};
        for (const int32_t flags : flagSets) {
            Canvas whole(side, side);
            whole.bitmap.DrawCircle(centre, radius, 0x80FF00FFu, flags, whole.All());
            // The clip moves in steps of a fifth of the side, at least 1. For radius 150 the side
            // is 308 and the step 61, which gives 6 by 6 positions, some of them hanging over the
            // edge of the bitmap.
            for (int32_t cy = 0; cy < side; cy += std::max(1, side / 5)) {
                for (int32_t cx = 0; cx < side; cx += std::max(1, side / 5)) {
                    const Rect clip{cx, cy, 6, 5};
                    Canvas cut(side, side);
                    cut.bitmap.DrawCircle(centre, radius, 0x80FF00FFu, flags, clip);
                    for (int32_t y = 0; y < side; ++y)
                        for (int32_t x = 0; x < side; ++x) {
                            const bool inside = clip.Contains(Point{x, y});
                            // Pixels outside the clip must still be zero, so a stray write fails
                            // as surely as a missing one. The first mismatch ends the test, which
                            // keeps the output short.
                            ASSERT_EQ(Pixel32(cut.bitmap, x, y), inside ? Pixel32(whole.bitmap, x, y) : 0u)
                                << "radius " << radius << " flags " << flags << " clip " << cx << "," << cy << " at "
                                << x << "," << y;
                        }
                }
            }
        }
    }
}

// A circle far larger than the bitmap costs only its visible part (each of
// these took seconds to minutes when every step was walked).
TEST(ZelBitmapDraw, HugeCirclesDrawOnlyWhatIsVisible)
{
    Canvas canvas(64, 64);
    for (int round = 0; round < 20; ++round) {
        // Centre minus radius is 40, so the top of the circle is visible, but centre plus radius
        // is 2147483686, past the largest int. The bottom therefore has to be worked out in a
        // wider type.
        canvas.bitmap.DrawCircle(Point{32, INT32_MAX / 2 + 40}, INT32_MAX / 2, kInk, 0, canvas.All());
        canvas.bitmap.DrawCircle(Point{32, INT32_MAX / 2 + 40}, INT32_MAX / 2, kInk, Bitmap::DrawFilled, canvas.All());
        // The right edge of this circle is at column 20, so it looks like an upright line there
        // and stays away from column 32, where the checks below read.
        canvas.bitmap.DrawCircle(Point{-100000000 + 20, 20}, 100000000, kInk, Bitmap::DrawAntiAliased, canvas.All());
    }
    // The arc's top passes through row 40; the filled disc covers every row below it.
    EXPECT_EQ(Pixel32(canvas.bitmap, 32, 40), kInk);
    EXPECT_EQ(Pixel32(canvas.bitmap, 32, 63), kInk);
    EXPECT_EQ(Pixel32(canvas.bitmap, 32, 30), 0u);
}

TEST(ZelBitmapDraw, TileBlitRepeatsTheTile)
{
    Bitmap tile(Size{2, 2}, Bitmap::ARGB32);
    SetPixel32(tile, 0, 0, 0xFF000001u);
    SetPixel32(tile, 1, 0, 0xFF000002u);
    SetPixel32(tile, 0, 1, 0xFF000003u);
    SetPixel32(tile, 1, 1, 0xFF000004u);
    struct Case
    {
        Rect area;
        Rect clip;
    };
    // The pattern is anchored at the corner of the area, not at the bitmap or the clip. With the
    // area at x = -1, column 0 shows tile column 1; with the clip starting at 3 and the area at 0,
    // column 3 also shows tile column 1.
    const Case cases[] = {
        {{0, 0, 7, 3}, {0, 0, 9, 5}},
        {{1, 1, 7, 3}, {0, 0, 9, 5}},
        {{-1, 0, 7, 3}, {0, 0, 9, 5}}, // the area starts left of the bitmap
        {{0, 0, 9, 5}, {3, 1, 5, 3}},  // the clip cuts into the pattern
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.x << "," << c.area.y << " clip " << c.clip.x);
        Bitmap dst(Size{9, 5}, Bitmap::ARGB32);
        dst.Clear();
        dst.TileBlit(tile, c.area, tile.Bounds(), 0, c.clip);
        const Rect inside = Rect::Intersect(c.area, c.clip);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                uint32_t expected = 0;
                if (inside.Contains(Point{x, y})) {
                    const int32_t u = ((x - c.area.x) % 2 + 2) % 2;
                    const int32_t v = ((y - c.area.y) % 2 + 2) % 2;
                    expected = Pixel32(tile, u, v);
                }
                ASSERT_EQ(Pixel32(dst, x, y), expected) << x << "," << y;
            }
    }
}

TEST(ZelBitmapDraw, NothingWithoutPixels)
{
    Bitmap none;
    none.DrawLine(Point{0, 0}, Point{5, 5}, kInk, 0, Rect{0, 0, 8, 8});
    none.DrawRect(Rect{0, 0, 4, 4}, kInk, Bitmap::DrawFilled, Rect{0, 0, 8, 8});
    none.DrawCircle(Point{2, 2}, 2, kInk, Bitmap::DrawFilled, Rect{0, 0, 8, 8});
    none.DrawTriangle(Point{0, 0}, Point{4, 0}, Point{0, 4}, Rect{0, 0, 8, 8}, kInk, Bitmap::DrawFilled);
    // This bitmap has a size but no pixel memory, so checking for an empty size is not enough;
    // drawing must also stop on null pixels.
    Bitmap header(Size{8, 8}, Bitmap::ARGB32, Bitmap::HeaderOnly());
    header.DrawLine(Point{0, 0}, Point{5, 5}, kInk, 0, Rect{0, 0, 8, 8});
    header.DrawCircle(Point{2, 2}, 2, kInk, 0, Rect{0, 0, 8, 8});
    EXPECT_EQ(header.Pixels(), nullptr);
}
