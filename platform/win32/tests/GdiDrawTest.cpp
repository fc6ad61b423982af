/*
 * Checks the GDI layer by drawing into small memory canvases and comparing their pixels with
 * values worked out in the test. The drawing tests cover fills, lines, rectangles, copies,
 * stretches and alpha blends; later ones cover bitmap creation, row order, stock objects and saved
 * device state. Where the drawing code handles several pixels at a time, the tests sweep widths
 * and start columns, because errors would show at the edges of a run. Blends are compared with
 * slow per-channel reference functions defined here. Objects are selected out of a device context
 * before they are deleted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GdiTestSupport.h"
#include "Win32.h"

using gditest::Canvas;
using gditest::Px;

TEST(GdiDraw, FillRectAndFrameRectFollowTheClipRegionAndTheViewport)
{
    Canvas c(20, 20);
    // The right and bottom edges are exclusive, so the clip lets columns and rows 5 to 14 through.
    HRGN clip = CreateRectRgn(5, 5, 15, 15);
    EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    const RECT want{5, 5, 15, 15};
    EXPECT_TRUE(EqualRect(&box, &want));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 20, 20};
    // The fill asks for the whole canvas, so the black border checked below can come from the clip
    // alone.
    EXPECT_EQ(FillRect(c.dc, &all, red), 1);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(c.Rgb(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    }
    // A complex clip: a hole in the middle.
    HRGN hole = CreateRectRgn(8, 8, 12, 12);
    // SelectClipRgn takes a copy of the region. Changing clip here therefore has no effect on the
    // device context until it is selected again below.
    EXPECT_EQ(CombineRgn(clip, clip, hole, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(SelectClipRgn(c.dc, clip), COMPLEXREGION);
    EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(c.dc, &all, blue);
    EXPECT_EQ(c.Rgb(6, 6), 0x0000FFu);
    // The blue fill skipped the hole, so the red of the earlier fill is still there.
    EXPECT_EQ(c.Rgb(9, 9), 0xFF0000u);
    // The viewport moves logical coordinates; the clip box is reported in them.
    SelectClipRgn(c.dc, nullptr);
    // Logical x 0 now falls on device column 10. The canvas spans device columns 0 to 20, which
    // reads as -10 to 10 in logical coordinates.
    SetViewportOrgEx(c.dc, 10, 0, nullptr);
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    const RECT moved{-10, 0, 10, 20};
    EXPECT_TRUE(EqualRect(&box, &moved));
    // With the viewport moved this frame covers device columns 10 to 14 and rows 0 to 3, one pixel
    // thick.
    const RECT frame{0, 0, 5, 4};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FrameRect(c.dc, &frame, green);
    EXPECT_EQ(c.Rgb(10, 0), 0x00FF00u);
    EXPECT_EQ(c.Rgb(14, 3), 0x00FF00u);
    EXPECT_EQ(c.Rgb(11, 1), 0u); // inside the frame stays
    EXPECT_EQ(c.Rgb(15, 0), 0u); // right edge is exclusive
    // An empty clip gives NULLREGION and draws nothing.
    HRGN none = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(SelectClipRgn(c.dc, none), NULLREGION);
    EXPECT_EQ(GetClipBox(c.dc, &box), NULLREGION);
    // The device context holds its own copy of the clip and FillRect took the brushes as
    // arguments, so none of these is still selected.
    for (HGDIOBJ o : {HGDIOBJ(clip), HGDIOBJ(hole), HGDIOBJ(none), HGDIOBJ(red), HGDIOBJ(blue), HGDIOBJ(green)})
        DeleteObject(o);
}

TEST(GdiDraw, FillRectCoversExactlyItsColumnsAtEveryWidthAndStart)
{
    // Rows are filled several pixels at a time: every width and start must
    // still end on the rectangle's own edges.
    for (int left = 0; left < 4; ++left) {
        // Width 0 belongs to the sweep: the call still returns 1 and must paint nothing. The
        // furthest right edge is 3 + 11 = 14, so columns remain on the right to show an overrun,
        // as do rows 0 and 2 above and below.
        for (int width = 0; width <= 11; ++width) {
            Canvas c(20, 3);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            const RECT r{left, 1, left + width, 2};
            EXPECT_EQ(FillRect(c.dc, &r, red), 1);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 20; ++x) {
                    const bool inside = y == 1 && x >= left && x < left + width;
                    ASSERT_EQ(c.Rgb(x, y), inside ? 0xFF0000u : 0u) << left << "+" << width << " at " << x << "," << y;
                }
            DeleteObject(red);
        }
    }
}

TEST(GdiDraw, LineToLeavesTheEndPointUnpainted)
{
    struct Case
    {
        POINT from;
        POINT to;
        int painted; // pixels drawn
    };
    // From 1, 1 to 8, 1 the line paints columns 1 to 7, which is 7 pixels. The reversed line
    // paints 8 down to 2, so it is the end point that is left out and not the right-hand one. A
    // line of no length paints nothing.
    const Case cases[] = {
        {{1, 1}, {8, 1}, 7}, {{8, 2}, {1, 2}, 7}, {{3, 0}, {3, 9}, 9}, {{0, 0}, {9, 9}, 9}, {{5, 5}, {5, 5}, 0},
    };
    for (const Case& k : cases) {
        Canvas c(12, 12);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(c.dc, pen);
        MoveToEx(c.dc, k.from.x, k.from.y, nullptr);
        EXPECT_TRUE(LineTo(c.dc, k.to.x, k.to.y));
        int painted = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x)
                painted += c.Rgb(x, y) != 0;
        }
        EXPECT_EQ(painted, k.painted);
        EXPECT_EQ(c.Rgb(k.to.x, k.to.y), 0u);
        if (k.painted) {
            EXPECT_EQ(c.Rgb(k.from.x, k.from.y), 0xFFFFFFu);
        }
        POINT pos;
        GetCurrentPositionEx(c.dc, &pos);
        // The current position moves to the end point although that pixel is unpainted, so a
        // following LineTo would start by painting it.
        EXPECT_EQ(pos.x, k.to.x);
        // The pen must be out of the device context before it is deleted.
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
}

TEST(GdiDraw, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    Canvas c(10, 10);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(c.dc, brush);
    HGDIOBJ oldPen = SelectObject(c.dc, GetStockObject(WHITE_PEN));
    // Covers 1 to 5 both ways because the far edges are exclusive: the pen takes positions 1 and
    // 5, the brush 2 to 4, and 6 stays black.
    Rectangle(c.dc, 1, 1, 6, 6);
    EXPECT_EQ(c.Rgb(1, 1), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(5, 5), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(3, 3), 0x0000FFu);
    EXPECT_EQ(c.Rgb(6, 6), 0u);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Without a pen the far edges move in by one more pixel, so 7 to 10 fills columns 7 and 8 and
    // leaves 9.
    Rectangle(c.dc, 7, 0, 10, 3);
    EXPECT_EQ(c.Rgb(7, 0), 0x0000FFu);
    EXPECT_EQ(c.Rgb(9, 0), 0u); // one pixel smaller without a pen
    // Putting the old objects back releases the brush, so that DeleteObject can succeed.
    SelectObject(c.dc, oldBrush);
    SelectObject(c.dc, oldPen);
    DeleteObject(brush);
}

TEST(GdiDraw, BitBltRasterOperationsPerPixel)
{
    struct Case
    {
        DWORD rop;
        // Gives the expected pixel from source and destination. The lambdas capture nothing, which
        // lets them convert to this plain function pointer.
        uint32_t (*expect)(uint32_t s, uint32_t d);
    };
    const Case cases[] = {
        {SRCCOPY, [](uint32_t s, uint32_t) { return s; }},
        {SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
        {SRCAND, [](uint32_t s, uint32_t d) { return s & d; }},
        {SRCINVERT, [](uint32_t s, uint32_t d) { return s ^ d; }},
        {NOTSRCCOPY, [](uint32_t s, uint32_t) { return ~s; }},
        {SRCERASE, [](uint32_t s, uint32_t d) { return s & ~d; }},
        {DSTINVERT, [](uint32_t, uint32_t d) { return ~d; }},
        {BLACKNESS, [](uint32_t, uint32_t) { return 0u; }},
    };
    for (const Case& k : cases) {
        Canvas src(4, 4), dst(6, 6);
        // Distinct source and destination values make a pixel taken from the wrong place show up
        // as well as a wrong operation.
        for (int i = 0; i < 16; ++i)
            src.bits[i] = 0x00102030u * uint32_t(i + 1);
        for (int i = 0; i < 36; ++i)
            dst.bits[i] = 0x00F0A050u + uint32_t(i);
        // Taken before the blit, since operations that read the destination also overwrite it.
        std::vector<uint32_t> before(dst.bits, dst.bits + 36);
        ASSERT_TRUE(BitBlt(dst.dc, 1, 2, 3, 3, src.dc, 1, 0, k.rop)) << std::hex << k.rop;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The block starts at 1, 2 in the target and 1, 0 in the source, so target x, y
                // reads source x, y - 2. The top byte is masked out of the comparison because it
                // carries no colour.
                const bool inside = x >= 1 && x < 4 && y >= 2 && y < 5;
                const uint32_t d = before[size_t(y * 6 + x)];
                const uint32_t want = inside ? k.expect(src.At(x, y - 2), d) : d;
                ASSERT_EQ(dst.At(x, y) & 0x00FFFFFF, want & 0x00FFFFFF) << std::hex << k.rop << " " << x << "," << y;
            }
        }
    }
}

TEST(GdiDraw, BitBltWithinOneSurfaceReadsThePixelsAsTheyWere)
{
    Canvas c(8, 1);
    for (int i = 0; i < 8; ++i)
        c.bits[i] = uint32_t(i + 1);
    // Source and target overlap by four pixels. A plain left-to-right copy would read pixels it
    // had just written and give 1 2 1 2 1 2 1 2.
    BitBlt(c.dc, 2, 0, 6, 1, c.dc, 0, 0, SRCCOPY);
    const uint32_t want[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c.At(i, 0), want[i]);
}

TEST(GdiDraw, StretchBltSamplesTheNearestSourcePixelAndMirrors)
{
    Canvas src(2, 2), dst(4, 4);
    src.bits[0] = 0x11;
    src.bits[1] = 0x22;
    src.bits[2] = 0x33;
    src.bits[3] = 0x44;
    // The return value is the previous mode, which is BLACKONWHITE on a new device context.
    // COLORONCOLOR picks pixels without mixing them, so the results can be compared exactly.
    EXPECT_EQ(SetStretchBltMode(dst.dc, COLORONCOLOR), BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.At(x, y), src.At(x / 2, y / 2)) << x << "," << y;
    }
    // A negative width mirrors.
    ASSERT_TRUE(StretchBlt(dst.dc, 4, 0, -4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
    // Starting at 4 with width -4 covers columns 0 to 3 from right to left, so column 0 gets the
    // source's right pixel.
    EXPECT_EQ(dst.At(0, 0), 0x22u);
    EXPECT_EQ(dst.At(3, 0), 0x11u);
    // Shrinking keeps every other pixel.
    Canvas small(1, 1);
    StretchBlt(small.dc, 0, 0, 1, 1, dst.dc, 0, 0, 4, 4, SRCCOPY);
    // The centre of the one target pixel maps to 0.5 * 4 = 2 in both directions. Row 2 was not
    // touched by the mirrored stretch, so it still holds the first result.
    EXPECT_EQ(small.At(0, 0), dst.At(2, 2));
}

namespace {

// Rounds to the nearest whole number. The divisor is odd, so a whole product never lands exactly
// on a half.
uint32_t Round255(double v)
{
    return uint32_t(std::lround(v / 255.0));
}

// Source over destination for premultiplied pixels, as documented.
uint32_t Premultiplied(uint32_t s, uint32_t d, uint32_t constant)
{
    uint32_t sc[4], out = 0;
    // The constant scales the source alpha too. All four channels must be ready before the next
    // loop, which uses the scaled alpha sc[3] for each of them.
    for (int i = 0; i < 4; ++i)
        sc[i] = Round255(double((s >> (8 * i)) & 0xFF) * constant);
    // For source 0x80404000 over 0x00C08040 with constant 255, the destination is weighted by 255
    // - 128 = 127. Its lowest channel gives 64 * 127 / 255, rounded to 32, and the whole pixel is
    // 0x80A08020. Source and destination parts are rounded separately, so their sum is capped at
    // 255.
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = sc[i] + Round255(double((d >> (8 * i)) & 0xFF) * (255 - sc[3]));
        out |= std::min(v, 255u) << (8 * i);
    }
    return out;
}

// Mixes all four channels by the constant and ignores the source's alpha as a weight. It rounds
// once, after the sum: 48 over 64 with constant 64 is (3072 + 12224) / 255, rounded to 60.
uint32_t Constant(uint32_t s, uint32_t d, uint32_t constant)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const double v = double((s >> (8 * i)) & 0xFF) * constant + double((d >> (8 * i)) & 0xFF) * (255 - constant);
        out |= std::min(Round255(v), 255u) << (8 * i);
    }
    return out;
}

// Allows a difference of one in each channel. The casts to int matter, because subtracting
// unsigned values would wrap when b is the larger.
bool Near(uint32_t a, uint32_t b)
{
    for (int i = 0; i < 4; ++i) {
        if (std::abs(int((a >> (8 * i)) & 0xFF) - int((b >> (8 * i)) & 0xFF)) > 1)
            return false;
    }
    return true;
}

} // namespace

TEST(GdiDraw, AlphaBlendPremultipliedAndConstantAlphaPerPixel)
{
    // The sources include opaque, partly transparent and fully transparent pixels. The
    // destination's alpha is 0, so alpha in a premultiplied result comes from the source.
    const uint32_t sources[] = {0xFF102030u, 0x80404000u, 0x00000000u, 0x40201008u, 0xFFFFFFFFu, 0x7F7F7F7Fu};
    const uint32_t dest = 0x00C08040u;
    struct Case
    {
        BYTE format;
        BYTE constant;
    };
    // A premultiplied source with constant 0 must leave the destination as it was, while format 0
    // with constant 255 must give a plain copy.
    const Case cases[] = {{AC_SRC_ALPHA, 255}, {AC_SRC_ALPHA, 128}, {AC_SRC_ALPHA, 0}, {0, 255}, {0, 64}};
    for (const Case& k : cases) {
        Canvas src(6, 1), dst(6, 1, dest);
        for (int i = 0; i < 6; ++i)
            src.bits[i] = sources[i];
        BLENDFUNCTION bf{AC_SRC_OVER, 0, k.constant, k.format};
        ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 6, 1, src.dc, 0, 0, 6, 1, bf));
        for (int i = 0; i < 6; ++i) {
            const uint32_t want =
                k.format ? Premultiplied(sources[i], dest, k.constant) : Constant(sources[i], dest, k.constant);
            EXPECT_TRUE(Near(dst.At(i, 0), want))
                << std::hex << "source " << sources[i] << " got " << dst.At(i, 0) << " want " << want;
        }
    }
    // A stretched blend samples like StretchBlt.
    Canvas src(1, 1), dst(3, 3, dest);
    // Full alpha leaves a weight of 0 for the destination, so the one source pixel must replace it
    // exactly, out to the far corner.
    src.bits[0] = 0xFF0000FFu;
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 3, 3, src.dc, 0, 0, 1, 1, bf));
    EXPECT_EQ(dst.At(2, 2), 0xFF0000FFu);
    // A source rectangle outside the source, negative sizes or another operation are refused.
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, bf));
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, -1, 1, src.dc, 0, 0, 1, 1, bf));
    // Differs from the accepted blend above in the operation field alone, so a refusal can only be
    // due to that.
    BLENDFUNCTION wrong{1, 0, 255, AC_SRC_ALPHA};
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, wrong));
}

// Blends and copies run several pixels at a time with a plain loop for the
// rest, so every width and start column must give the one-pixel result exactly.
TEST(GdiDraw, AlphaBlendIsExactAtEveryWidthAndStartColumn)
{
    // A fixed seed gives the same pixels on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    struct Case
    {
        BYTE format;
        BYTE constant;
    };
    const Case cases[] = {{AC_SRC_ALPHA, 255}, {AC_SRC_ALPHA, 200}, {AC_SRC_ALPHA, 1}, {0, 255}, {0, 77}, {0, 0}};
    for (const Case& k : cases) {
        // The widths cover runs too short for a group of pixels as well as several groups with a
        // remainder; the start column shifts where the first target pixel lies.
        for (int width = 1; width <= 19; ++width) {
            for (int start = 0; start < 4; ++start) {
                // The target is wider by start columns, which are left out of the blend and serve
                // as a guard on the left.
                Canvas src(width, 2), dst(width + start, 2);
                std::vector<uint32_t> before(size_t(dst.width) * 2);
                for (int i = 0; i < width * 2; ++i) {
                    // Premultiplied sources keep each channel at or below alpha, as callers give them.
                    const uint32_t a = next() >> 24;
                    uint32_t px = a << 24;
                    // Scaling by a / 255 keeps a channel within alpha: alpha 128 and a random 200
                    // give 100. The integer division rounds down.
                    for (int c = 0; c < 3; ++c)
                        px |= ((next() >> 24) * a / 255) << (8 * c);
                    // With constant alpha the source need not be premultiplied, so there the whole
                    // pixel is random.
                    src.bits[i] = k.format ? px : next();
                }
                // Target and snapshot get the same value, because the expected result needs the
                // pixel as it was before the blend.
                for (size_t i = 0; i < before.size(); ++i)
                    before[i] = dst.bits[i] = next();
                BLENDFUNCTION bf{AC_SRC_OVER, 0, k.constant, k.format};
                ASSERT_TRUE(AlphaBlend(dst.dc, start, 0, width, 2, src.dc, 0, 0, width, 2, bf));
                for (int y = 0; y < 2; ++y) {
                    for (int x = 0; x < dst.width; ++x) {
                        const uint32_t d = before[size_t(y * dst.width + x)];
                        uint32_t want = d;
                        // Columns left of start are outside the blend and must keep their old
                        // value.
                        if (x >= start) {
                            const uint32_t s = src.At(x - start, y);
                            want = k.format ? Premultiplied(s, d, k.constant) : Constant(s, d, k.constant);
                        }
                        // An exact comparison with the alpha byte included, stricter than Near:
                        // grouped and single pixels must round alike.
                        ASSERT_EQ(dst.At(x, y), want) << "width " << width << " start " << start << " x " << x
                                                      << " constant " << int(k.constant);
                    }
                }
            }
        }
    }
}

TEST(GdiDraw, LargeBitBltCopiesEveryPixelAtAnyOffset)
{
    // Big enough for the copy that bypasses the cache; odd offsets give rows
    // that start and end inside a cache line.
    const int w = 1031, h = 260;
    // 1031 * 260 pixels of 4 bytes are a little over 1 MiB. The target's fill value marks pixels
    // that the copy must not touch.
    Canvas src(w, h), dst(w, h, 0xDEADBEEFu);
    // The multiplier is odd, so the wrapped products are all different and a pixel copied from the
    // wrong place cannot match by chance.
    for (int i = 0; i < w * h; ++i)
        src.bits[i] = uint32_t(i) * 2654435761u;
    ASSERT_TRUE(BitBlt(dst.dc, 3, 1, w - 5, h - 2, src.dc, 1, 0, SRCCOPY));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The copy is w - 5 wide from column 3, so it ends before column w - 2. Its source
            // starts at 1, 0, hence the shift by 2 and 1 below.
            const bool inside = x >= 3 && x < w - 2 && y >= 1 && y < h - 1;
            ASSERT_EQ(dst.At(x, y), inside ? src.At(x - 2, y - 1) : 0xDEADBEEFu) << x << "," << y;
        }
    }
}

TEST(GdiBitmaps, BadSidesAndRowsAreRefusedWithTheFailureValue)
{
    EXPECT_EQ(CreateBitmap(0, 5, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, -1, 1, 32, nullptr), nullptr);
    // One million pixels in total, far fewer than the case below, so it is the length of the side
    // that is refused here.
    EXPECT_EQ(CreateBitmap(100000, 10, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(30000, 30000, 1, 32, nullptr), nullptr); // more than the pixel budget
    EXPECT_EQ(CreateBitmap(4, 4, 2, 32, nullptr), nullptr);
    uint32_t pixels[16] = {};
    // Four pixels of 4 bytes each need 16 bytes in a row, so with 8 the later pixels would be read
    // from the wrong place.
    BITMAP bm{0, 4, 4, 8, 1, 32, pixels}; // a row needs 16 bytes
    EXPECT_EQ(CreateBitmapIndirect(&bm), nullptr);
    bm.bmWidthBytes = 17; // not WORD-aligned
    EXPECT_EQ(CreateBitmapIndirect(&bm), nullptr);
    // The same description with a fitting row size is accepted, which shows that the two refusals
    // above were about the row size.
    bm.bmWidthBytes = 16;
    HBITMAP ok = CreateBitmapIndirect(&bm);
    EXPECT_NE(ok, nullptr);
    DeleteObject(ok);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 0), nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 0;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // Starts as a non-null marker so that the check below proves the failing call cleared it. The
    // pointer is never read through.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // The height is valid again, so the next refusal is due to the 16-bit depth.
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biBitCount = 16;
    EXPECT_EQ(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    DeleteDC(dc);
}

TEST(GdiBitmaps, BottomUpSectionsAndDIBTransfersKeepRowOrder)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = 3; // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    auto* bits = static_cast<uint32_t*>(p);
    HGDIOBJ old = SelectObject(dc, bm);
    SetPixel(dc, 0, 0, RGB(1, 2, 3)); // the top row is the last in memory
    // Rows are 2 pixels wide and stored bottom first, so the top row starts at index 2 * 2 = 4.
    // RGB keeps red in the low byte while the pixel keeps it in bits 16 to 23, hence 0x010203.
    EXPECT_EQ(bits[4] & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);
    DIBSECTION ds{};
    // GetObjectW returns the number of bytes written. A buffer of DIBSECTION size gets the header
    // as well as the plain bitmap fields.
    EXPECT_EQ(GetObjectW(bm, sizeof(ds), &ds), int(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmWidth, 2);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    EXPECT_EQ(ds.dsBm.bmBits, p);
    // A selected bitmap cannot be deleted.
    EXPECT_FALSE(DeleteObject(bm));
    // GetDIBits and SetDIBits expect a bitmap that is not selected, and the final deletion needs
    // this too.
    SelectObject(dc, old);
    // GetDIBits top-down reads the top row first.
    BITMAPINFO want = bi;
    // A negative height asks for top-down rows, so the pixel stored at index 4 comes out at index
    // 0.
    want.bmiHeader.biHeight = -3;
    uint32_t rows[6] = {};
    EXPECT_EQ(GetDIBits(dc, bm, 0, 3, rows, &want, DIB_RGB_COLORS), 3);
    EXPECT_EQ(rows[0] & 0xFFFFFF, 0x010203u);
    // SetDIBits bottom-up writes the bottom row first.
    const uint32_t in[2] = {0x00AABBCC, 0x00DDEEFF};
    EXPECT_EQ(SetDIBits(dc, bm, 0, 1, in, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0] & 0xFFFFFF, 0xAABBCCu);
    EXPECT_TRUE(DeleteObject(bm));
    DeleteDC(dc);
}

TEST(GdiObjects, StockObjectsSurviveDeletionAndSaveDCRestoresState)
{
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    ASSERT_NE(white, nullptr);
    // Deleting a stock object reports success but does nothing, so the handle stays usable in the
    // checks that follow.
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(white, sizeof(lb), &lb), int(sizeof(lb)));
    EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_NE(GetSysColorBrush(COLOR_HIGHLIGHT), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    SetTextColor(dc, RGB(1, 2, 3));
    // Returns the level of the saved state, 1 for the first save on a new device context.
    const int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SetTextColor(dc, RGB(9, 9, 9));
    SetViewportOrgEx(dc, 5, 6, nullptr);
    // -1 goes back to the latest saved state and removes it. Nothing is left on the stack after
    // that, so the second call below fails.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    POINT vp;
    GetViewportOrgEx(dc, &vp);
    EXPECT_EQ(vp.x, 0);
    EXPECT_FALSE(RestoreDC(dc, -1));
    DeleteDC(dc);
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSX), 96);
    DeleteDC(display);
    EXPECT_EQ(CreateDCW(u"PRINTER", nullptr, nullptr, nullptr), nullptr);
    struct M
    {
        int a, b, c, r;
    };
    // Halves round away from zero: 10 * 3 / 4 is 7.5 and gives 8, and -7.5 gives -8. A zero
    // divisor and a result too large for 32 bits both give -1.
    for (M m :
         {M{12, 96, 72, 16}, M{10, 3, 4, 8}, M{-10, 3, 4, -8}, M{5, 1, 2, 3}, M{1, 1, 0, -1}, M{0x7FFFFFFF, 4, 1, -1}})
        EXPECT_EQ(MulDiv(m.a, m.b, m.c), m.r) << m.a << "*" << m.b << "/" << m.c;
}
