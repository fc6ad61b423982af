/*
 * Exercises Zel::Bitmap from allocation through pixel access, blitting, blending, cropping,
 * scaling and whole-image edits. Tests build small bitmaps, fill them with known or reproducible
 * bytes, run one operation and compare the result with worked values or with a second computation.
 * Checks go either through GetPixel, which turns a stored pixel into a 32-bit colour, or through
 * Row and Pixel32 where stored values matter. Bitmaps are local to their test, so tests can run in
 * any order, but steps inside a test often build on the pixels left by the step before.
 */
#include "image/ZelBitmap.h"
#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using bitmaptest::Pixel32;
using bitmaptest::SetPixel32;
using Zel::Bitmap;
using Zel::Point;
using Zel::Rect;
using Zel::Size;

namespace {

// Deterministic, distinct-looking bytes.
void Scribble(Bitmap& b, uint32_t seed)
{
    // Walks bytes rather than pixels, so one loop serves every pixel size. Row padding beyond
    // Width times BytesPerPixel is not written, which is why later comparisons cover only the
    // pixel bytes of a row.
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width() * b.BytesPerPixel(); ++x) {
            // Unsigned arithmetic wraps by definition, so a seed gives the same bytes everywhere.
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            seed = seed * 1664525u + 1013904223u;
            b.Row(y)[x] = uint8_t(seed >> 24);
        }
}

} // namespace

// Each row calls Create on a fresh bitmap with a null pixel pointer, so a successful call must
// allocate and own its storage. A refused call must leave no pixels, and unless keepsSize is set
// it must also leave the default state: zero sides and format None.
TEST(ZelBitmap, CreateLimits)
{
    struct Case
    {
        const char* name;
        Size size;
        int32_t pitch;
        Bitmap::Format format;
        // Zero means that the length is worked out from the rows. A nonzero value must cover them:
        // 4 by 4 ARGB32 needs 4 * 16 = 64 bytes, so 63 fails and 100 passes. For format None there
        // are no rows, and this is the whole size of the block.
        uint32_t dataLength;
        bool ok;
        bool keepsSize; // dimensions kept (header without pixels) when refused
    };
    // The size limit depends on who supplies the pitch. 4096 rows of 16384 bytes pass when the
    // pitch is computed, but the same pitch given by the caller is refused, while 2048 * 8192 =
    // 0x1000000 bytes is still accepted. In the overflow row, 4096 * 0x7FFFFFFF needs 43 bits, so
    // the product has to be checked in a wider type than 32 bits.
    const Case cases[] = {
        {"largest side, computed pitch", {4096, 4096}, 0, Bitmap::ARGB32, 0, true, true},
        {"given pitch beyond block limit", {4096, 4096}, 16384, Bitmap::ARGB32, 0, false, false},
        {"given pitch exactly at limit", {2048, 2048}, 8192, Bitmap::ARGB32, 0, true, true},
        {"side above limit", {4097, 1}, 0, Bitmap::ARGB32, 0, false, false},
        {"height above limit", {1, 4097}, 0, Bitmap::RGB24, 0, false, false},
        {"negative width", {-1, 5}, 0, Bitmap::ARGB32, 0, false, false},
        {"negative height", {5, -1}, 0, Bitmap::ARGB32, 0, false, false},
        {"zero width", {0, 5}, 0, Bitmap::ARGB32, 0, false, true},
        {"zero height", {5, 0}, 0, Bitmap::RGB24, 0, false, true},
        {"pitch product overflows 32 bits", {4096, 4096}, 0x7FFFFFFF, Bitmap::ARGB32, 0, false, false},
        {"negative pitch", {4, 4}, -16, Bitmap::ARGB32, 0, false, false},
        {"pitch shorter than a row", {10, 10}, 20, Bitmap::ARGB32, 0, false, true},
        {"data length above limit", {4, 4}, 0, Bitmap::ARGB32, 0x1000001, false, false},
        {"data length shorter than rows", {4, 4}, 0, Bitmap::ARGB32, 63, false, false},
        {"data length longer than rows", {4, 4}, 0, Bitmap::ARGB32, 100, true, true},
        {"unknown format", {4, 4}, 0, Bitmap::Format(6), 0, false, false},
        {"raw block", {0, 0}, 0, Bitmap::None, 1000, true, true},
        {"raw block without length", {0, 0}, 0, Bitmap::None, 0, false, true},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, as the assertions below are shared by all
        // rows.
        SCOPED_TRACE(c.name);
        Bitmap b;
        EXPECT_EQ(b.Create(c.size, c.pitch, c.format, nullptr, c.dataLength), c.ok);
        if (c.ok) {
            // Fatal on purpose: the checks after it make sense only for a bitmap that has storage.
            ASSERT_NE(b.Pixels(), nullptr);
            EXPECT_TRUE(b.OwnsPixels());
            // Both factors are widened before multiplying, so the check itself cannot wrap. It is
            // an inequality because a caller may ask for more bytes than the rows take.
            EXPECT_GE(uint64_t(b.DataLength()), uint64_t(b.Height()) * uint64_t(b.Pitch()));
            EXPECT_GE(b.Pitch(), b.Width() * b.BytesPerPixel());
        } else {
            EXPECT_EQ(b.Pixels(), nullptr);
            EXPECT_FALSE(b.OwnsPixels());
            if (!c.keepsSize) {
                EXPECT_EQ(b.Width(), 0);
                EXPECT_EQ(b.Height(), 0);
                EXPECT_EQ(b.GetFormat(), Bitmap::None);
            }
        }
    }
}

TEST(ZelBitmap, LargestBitmapIsWritableEnd)
{
    Bitmap b;
    ASSERT_TRUE(b.Create(Size{4096, 4096}, 0, Bitmap::ARGB32, nullptr, 0));
    // 4096 pixels of 4 bytes make a pitch of 16384, and 4096 such rows make 64 MiB.
    EXPECT_EQ(b.DataLength(), 64u * 1024u * 1024u);
    // The storage is really there: the last pixel can be written and read.
    SetPixel32(b, 4095, 4095, 0x12345678u);
    EXPECT_EQ(b.GetPixel(Point{4095, 4095}), 0x12345678u);
}

TEST(ZelBitmap, ComputedPitchAndHeader)
{
    // A computed pitch is rounded up to a multiple of four bytes: 5 * 3 = 15 becomes 16, 3 * 2 = 6
    // becomes 8, and 3 * 1 = 3 becomes 4.
    EXPECT_EQ(Bitmap(Size{5, 2}, Bitmap::RGB24).Pitch(), 16);
    EXPECT_EQ(Bitmap(Size{3, 2}, Bitmap::RGB565).Pitch(), 8);
    EXPECT_EQ(Bitmap(Size{3, 2}, Bitmap::Indexed8).Pitch(), 4);

    // A header has size, format and pitch but no storage, so reads must give the same opaque white
    // as a point outside the bitmap, and writes must do nothing instead of following a null
    // pointer.
    Bitmap header(Size{7, 3}, Bitmap::ARGB32, Bitmap::HeaderOnly());
    EXPECT_EQ(header.Width(), 7);
    EXPECT_EQ(header.Height(), 3);
    EXPECT_EQ(header.Pitch(), 28);
    EXPECT_EQ(header.Pixels(), nullptr);
    EXPECT_FALSE(header.OwnsPixels());
    EXPECT_EQ(header.GetPixel(Point{0, 0}), 0xFFFFFFFFu);
    header.Fill(0xFF00FF00u); // nothing to write to
}

TEST(ZelBitmap, CallerBufferAndDetach)
{
    // Declared before the bitmap that points into it, so it is destroyed after it.
    std::vector<uint8_t> storage(64, 0);
    Bitmap b;
    ASSERT_TRUE(b.Create(Size{4, 4}, 16, Bitmap::ARGB32, storage.data(), 64));
    EXPECT_EQ(b.Pixels(), storage.data());
    EXPECT_FALSE(b.OwnsPixels());
    // Only owned storage can be detached. For a caller's buffer the call returns null and leaves
    // the bitmap as it was, which the width check confirms.
    EXPECT_EQ(b.DetachPixels(), nullptr);
    EXPECT_EQ(b.Width(), 4);
    // A caller's block too short for its rows is refused.
    EXPECT_FALSE(b.Create(Size{4, 4}, 16, Bitmap::ARGB32, storage.data(), 60));

    Bitmap owned(Size{2, 2}, Bitmap::ARGB32);
    // Detaching moves ownership to the caller and resets the bitmap to format None. The block must
    // then be released with delete[], as is done at the end.
    uint8_t* pixels = owned.DetachPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(owned.Pixels(), nullptr);
    EXPECT_EQ(owned.GetFormat(), Bitmap::None);
    delete[] pixels;
}

TEST(ZelBitmap, GetPixelFormatsAndBounds)
{
    Bitmap b565(Size{2, 1}, Bitmap::RGB565);
    // The low byte comes first, so 00 F8 is the value 0xF800: five red bits set, green and blue
    // clear. Red 31 is shifted left by 3 to 0xF8, and alpha reads as 0xFF because the format
    // stores none.
    b565.Row(0)[0] = 0x00;
    b565.Row(0)[1] = 0xF8;
    b565.Row(0)[2] = 0xFF;
    b565.Row(0)[3] = 0xFF;
    EXPECT_EQ(b565.GetPixel(Point{0, 0}), 0xFFF80000u);
    // Low bits are not filled from the high bits.
    EXPECT_EQ(b565.GetPixel(Point{1, 0}), 0xFFF8FCF8u);
    // One step past the left, right and bottom sides. Each must give opaque white without touching
    // memory.
    EXPECT_EQ(b565.GetPixel(Point{-1, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(b565.GetPixel(Point{2, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(b565.GetPixel(Point{0, 1}), 0xFFFFFFFFu);

    Bitmap b24(Size{1, 1}, Bitmap::RGB24);
    b24.Row(0)[0] = 0x11; // blue
    b24.Row(0)[1] = 0x22; // green
    b24.Row(0)[2] = 0x33; // red
    EXPECT_EQ(b24.GetPixel(Point{0, 0}), 0xFF332211u);

    Bitmap b32(Size{1, 1}, Bitmap::ARGB32);
    // Bytes lie in memory as blue, green, red, alpha, so the colour reads with alpha in its
    // highest byte.
    const uint8_t bgra[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(b32.Row(0), bgra, 4);
    EXPECT_EQ(b32.GetPixel(Point{0, 0}), 0x44332211u);

    // An indexed pixel holds no colour of its own, and GetPixel answers with the same white as for
    // a point outside, whatever the index.
    Bitmap b8(Size{1, 1}, Bitmap::Indexed8);
    b8.Row(0)[0] = 7;
    EXPECT_EQ(b8.GetPixel(Point{0, 0}), 0xFFFFFFFFu);
}

// Expanding conversions keep every value, so reading the copy gives what
// reading the source gave; same-format copies keep the bytes.
TEST(ZelBitmap, BlitConversionsRoundTrip)
{
    const Bitmap::Format sources[] = {Bitmap::RGB24, Bitmap::ARGB32, Bitmap::XRGB32, Bitmap::RGB565};
    for (Bitmap::Format format : sources) {
        SCOPED_TRACE(int(format));
        Bitmap src(Size{5, 3}, format);
        // Seeding with the format value gives each format its own byte pattern.
        Scribble(src, uint32_t(format));
        Bitmap dst(Size{5, 3}, Bitmap::ARGB32);
        dst.Clear();
        dst.Blit(src, Point{0, 0}, src.Bounds(), 0, dst.Bounds());
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                ASSERT_EQ(dst.GetPixel(Point{x, y}), src.GetPixel(Point{x, y})) << x << "," << y;

        // And back to the source's format where it has a converter for it.
        if (format == Bitmap::ARGB32 || format == Bitmap::XRGB32) {
            // Compares all 20 bytes of a row, five pixels of four bytes, so the fourth byte of
            // XRGB32 must survive the trip to ARGB32 and back as well.
            Bitmap back(Size{5, 3}, format);
            back.Blit(dst, Point{0, 0}, dst.Bounds(), 0, back.Bounds());
            for (int32_t y = 0; y < 3; ++y)
                EXPECT_EQ(std::memcmp(back.Row(y), src.Row(y), 20), 0);
        }
    }
    Bitmap a565(Size{3, 2}, Bitmap::RGB565);
    Scribble(a565, 9);
    Bitmap b565(Size{3, 2}, Bitmap::RGB565);
    b565.Blit(a565, Point{0, 0}, a565.Bounds(), 0, b565.Bounds());
    // Six bytes are the three pixels of a row. The pitch is 8, and the two padding bytes are left
    // out because nothing sets them to a known value.
    for (int32_t y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(a565.Row(y), b565.Row(y), 6), 0);
}

TEST(ZelBitmap, BlitFormatsThatCopyNothing)
{
    Bitmap indexed(Size{2, 2}, Bitmap::Indexed8);
    Scribble(indexed, 1);
    Bitmap argb(Size{2, 2}, Bitmap::ARGB32);
    // A recognisable colour is put down first, so an unsupported source format shows up as an
    // untouched destination.
    argb.Fill(0x01020304u);
    argb.Blit(indexed, Point{0, 0}, indexed.Bounds(), 0, argb.Bounds());
    EXPECT_EQ(argb.GetPixel(Point{1, 1}), 0x01020304u);

    Bitmap rgb24(Size{2, 2}, Bitmap::RGB24);
    rgb24.Clear();
    Bitmap src(Size{2, 2}, Bitmap::ARGB32);
    src.Fill(0xFFFFFFFFu);
    rgb24.Blit(src, Point{0, 0}, src.Bounds(), 0, rgb24.Bounds());
    // GetPixel supplies the alpha for 24-bit pixels, so cleared bytes read as opaque black. White
    // here would mean that the ARGB32 source had been copied.
    EXPECT_EQ(rgb24.GetPixel(Point{1, 1}), 0xFF000000u);
}

// Every copied pixel must be the source pixel at the same offset from the
// source rectangle's corner, and nothing outside the clip or the source is
// touched or read, whichever sides are cut.
TEST(ZelBitmap, BlitClipsExactly)
{
    struct Case
    {
        Point position;
        Rect sourceRect;
        Rect clip;
    };
    // Cuts on the same side must overlap, not add up. In the fourth row the source rectangle
    // starts one pixel outside the source and the clip starts at 1: destination (1,1) has offset 1
    // and so takes source (0,0). Adding both cuts would start at (2,2) and lose a row and a
    // column.
    const Case cases[] = {
        {{0, 0}, {0, 0, 4, 4}, {0, 0, 6, 6}},
        {{-2, -1}, {0, 0, 4, 4}, {0, 0, 6, 6}},
        {{1, 1}, {-1, -1, 4, 4}, {0, 0, 6, 6}},
        {{0, 0}, {-1, -1, 4, 4}, {1, 1, 5, 5}}, // source and clip both cut the left side
        {{-1, 0}, {2, 1, 6, 6}, {0, 0, 6, 6}},  // source right edge and clip left edge
        {{4, 4}, {0, 0, 4, 4}, {0, 0, 6, 6}},
        {{2, 2}, {1, 1, 2, 2}, {3, 3, 1, 1}},
        {{0, 0}, {0, 0, 4, 4}, {-5, -5, 20, 20}}, // a clip larger than the bitmap
        {{7, 0}, {0, 0, 4, 4}, {0, 0, 6, 6}},     // wholly outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.y << " src " << c.sourceRect.x << ","
                                        << c.sourceRect.y << " clip " << c.clip.x << "," << c.clip.y);
        Bitmap src(Size{4, 4}, Bitmap::ARGB32);
        // Each source pixel encodes its own position, so a shifted copy cannot match by chance.
        // The 0xFF alpha keeps every source pixel different from the cleared destination's 0.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                SetPixel32(src, x, y, 0xFF000000u | uint32_t(y << 8) | uint32_t(x + 1));
        Bitmap dst(Size{6, 6}, Bitmap::ARGB32);
        dst.Clear();
        dst.Blit(src, c.position, c.sourceRect, 0, c.clip);
        // The clip may reach past the destination, so the expected area is limited to both.
        const Rect clip = Rect::Intersect(c.clip, dst.Bounds());
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // The expected result is worked out pixel by pixel, without the rectangle
                // arithmetic a blit needs. In the row with position (-1,0) and source corner
                // (2,1), destination x = 0 has u = 1 and reads source column 3, while x = 1 would
                // read column 4, outside the source, and must stay 0.
                const int32_t u = x - c.position.x;
                const int32_t v = y - c.position.y;
                const int32_t sx = c.sourceRect.x + u;
                const int32_t sy = c.sourceRect.y + v;
                const bool copied = clip.Contains(Point{x, y}) && u >= 0 && v >= 0 && u < c.sourceRect.width &&
                                    v < c.sourceRect.height && src.Bounds().Contains(Point{sx, sy});
                const uint32_t expected = copied ? Pixel32(src, sx, sy) : 0u;
                ASSERT_EQ(Pixel32(dst, x, y), expected) << x << "," << y;
            }
    }
}

TEST(ZelBitmap, BlendRule)
{
    struct Case
    {
        uint32_t dst;
        uint32_t colour;
        uint32_t expected;
    };
    // Results are exact, rounding included. The same half-transparent red over a red channel of 0
    // gives 0x80 on an opaque destination but 0x7F on a half-transparent one, so a change in how
    // either case rounds will fail here.
    const Case cases[] = {
        {0xFF000000u, 0x80FF0000u, 0xFF800000u}, // half red over opaque black
        {0x00123456u, 0x80FF0000u, 0x80FF0000u}, // over nothing: the colour itself
        {0xFF123456u, 0x00FFFFFFu, 0xFF123456u}, // alpha 0 draws nothing
        {0x80123456u, 0xFF00FF00u, 0xFF00FF00u}, // opaque replaces
        // alpha 128 over 128: 1 - (1 - a)(1 - b) in 8-bit steps, weight 128
        {0x800000FFu, 0x80FF0000u, 0xC07F007Fu},
    };
    for (const Case& c : cases) {
        Bitmap b(Size{1, 1}, Bitmap::ARGB32);
        SetPixel32(b, 0, 0, c.dst);
        // BlendSpan returns a function for the bitmap's format, which is called here on a run of
        // one pixel.
        b.BlendSpan()(b.Row(0), c.colour, 1, 0);
        EXPECT_EQ(Pixel32(b, 0, 0), c.expected) << std::hex << c.dst << " " << c.colour;

        Bitmap s(Size{1, 1}, Bitmap::ARGB32);
        SetPixel32(s, 0, 0, c.colour);
        // The span call has already changed this pixel, so it is put back before the same blend is
        // repeated through BlendBlit. Both routes must agree.
        SetPixel32(b, 0, 0, c.dst);
        b.BlendBlit(s, Point{0, 0}, s.Bounds(), 0, b.Bounds());
        EXPECT_EQ(Pixel32(b, 0, 0), c.expected);
    }

    // 24-bit pixels mix by the colour's alpha and have none of their own.
    Bitmap rgb(Size{1, 1}, Bitmap::RGB24);
    rgb.Clear();
    // The three fills run on the same pixel in sequence: half red over black, then opaque green
    // replacing it, then alpha 0, which must leave that green in place.
    rgb.FillSpan()(rgb.Row(0), 0x80FF0000u, 1, 0);
    EXPECT_EQ(rgb.GetPixel(Point{0, 0}), 0xFF800000u);
    rgb.FillSpan()(rgb.Row(0), 0xFF00FF00u, 1, 0);
    EXPECT_EQ(rgb.GetPixel(Point{0, 0}), 0xFF00FF00u);
    rgb.FillSpan()(rgb.Row(0), 0x00FFFFFFu, 1, 0);
    EXPECT_EQ(rgb.GetPixel(Point{0, 0}), 0xFF00FF00u);
}

TEST(ZelBitmap, CropAndRectConstructor)
{
    Bitmap src(Size{4, 3}, Bitmap::ARGB32);
    Scribble(src, 5);
    auto crop = src.Crop(Rect{1, 1, 2, 2});
    ASSERT_NE(crop->Pixels(), nullptr);
    EXPECT_EQ(crop->Width(), 2);
    EXPECT_EQ(crop->Height(), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(Pixel32(*crop, x, y), Pixel32(src, x + 1, y + 1));

    // The constructor must copy like Crop does. Column 2 starts at byte 2 * 4 = 8, and two pixels
    // are the 8 bytes compared.
    Bitmap part(src, Rect{2, 0, 2, 3});
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(part.Row(y), src.Row(y) + 8, 8), 0);

    // A rectangle that does not fit gives a bitmap of its size, not copied
    // from outside the source.
    auto outside = src.Crop(Rect{3, 0, 2, 2});
    EXPECT_EQ(outside->Width(), 2);
    // Rows 2 to 5 are asked of a source three rows high. The size is still the one asked for.
    Bitmap outsideToo(src, Rect{0, 2, 4, 4});
    EXPECT_EQ(outsideToo.Height(), 4);
    // Even for a negative width Crop must return an object, since the result is dereferenced at
    // once. That object simply has no pixels.
    EXPECT_EQ(src.Crop(Rect{0, 0, -1, 2})->Pixels(), nullptr);
}

TEST(ZelBitmap, DownsampleBoxFilter)
{
    Bitmap src(Size{4, 4}, Bitmap::ARGB32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // All four channels hold the pixel's index, 0 to 15, so one number describes the mean
            // of a block in every channel.
            const uint32_t v = uint32_t(y * 4 + x);
            SetPixel32(src, x, y, (v << 24) | (v << 16) | (v << 8) | v);
        }
    auto half = src.Downsample(2, 2, false);
    ASSERT_NE(half, nullptr);
    // Block (0,0) holds 0, 1, 4, 5: mean 2.5, rounded down.
    EXPECT_EQ(Pixel32(*half, 0, 0), 0x02020202u);
    // Block (1,1) holds 10, 11, 14, 15: 12.5.
    EXPECT_EQ(Pixel32(*half, 1, 1), 0x0C0C0C0Cu);
    // The mean of 0 to 15 is 120 / 16 = 7.5, again rounded down.
    auto one = src.Downsample(1, 1, false);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Pixel32(*one, 0, 0), 0x07070707u);

    // Weighted by the first byte: weights 0 and 2 over two pixels.
    Bitmap pair(Size{2, 1}, Bitmap::ARGB32);
    // The first byte in memory is the lowest of the 32-bit value. With weights 0 and 2 the other
    // channels become (0 * 0x10 + 2 * 0x30) / 2 = 0x30, and the first byte itself (0 * 0 + 2 * 2)
    // / 2 = 2, where a plain mean would give 1.
    SetPixel32(pair, 0, 0, 0x10101000u);
    SetPixel32(pair, 1, 0, 0x30303002u);
    auto weighted = pair.Downsample(1, 1, true);
    ASSERT_NE(weighted, nullptr);
    EXPECT_EQ(Pixel32(*weighted, 0, 0), 0x30303002u);
    // Now both weights are 0, and dividing by their sum is impossible. The plain mean is used
    // instead: (0x10 + 0x30) / 2 = 0x20.
    SetPixel32(pair, 1, 0, 0x30303000u);
    EXPECT_EQ(Pixel32(*pair.Downsample(1, 1, true), 0, 0), 0x20202000u);

    Bitmap rgb(Size{2, 2}, Bitmap::RGB24);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x)
            rgb.Row(y)[x] = uint8_t(10 * (y * 6 + x));
    auto rgbOne = rgb.Downsample(1, 1, false);
    ASSERT_NE(rgbOne, nullptr);
    // Channel 0 holds 0, 30, 60, 90.
    EXPECT_EQ(rgbOne->Row(0)[0], 45);

    Bitmap big(Size{256, 256}, Bitmap::ARGB32);
    // Refusals come back as null: a zero side, a target larger than the source, and 48, which does
    // not divide 256. An even ratio alone is not enough, as 100 to 50 is refused too, and so is
    // RGB565.
    EXPECT_NE(big.Downsample(64, 64, false), nullptr);
    EXPECT_EQ(big.Downsample(0, 64, false), nullptr);
    EXPECT_EQ(big.Downsample(512, 256, false), nullptr);
    EXPECT_EQ(big.Downsample(48, 64, false), nullptr);
    EXPECT_EQ(Bitmap(Size{100, 100}, Bitmap::ARGB32).Downsample(50, 50, false), nullptr);
    EXPECT_EQ(Bitmap(Size{4, 4}, Bitmap::RGB565).Downsample(2, 2, false), nullptr);
}

TEST(ZelBitmap, UpscaleBilinear)
{
    // A single pixel has no neighbours to mix with, so every output pixel must equal it exactly.
    Bitmap one(Size{1, 1}, Bitmap::ARGB32);
    SetPixel32(one, 0, 0, 0x80402010u);
    auto grown = one.Upscale(3, 2);
    ASSERT_NE(grown, nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel32(*grown, x, y), 0x80402010u);

    Bitmap pair(Size{2, 1}, Bitmap::ARGB32);
    SetPixel32(pair, 0, 0, 0x00000000u);
    SetPixel32(pair, 1, 0, 0xC8C8C8C8u);
    auto wide = pair.Upscale(4, 1);
    ASSERT_NE(wide, nullptr);
    // Source positions 0, 0.5, 1 and 1.5; the last column does not look past itself.
    EXPECT_EQ(Pixel32(*wide, 0, 0), 0x00000000u);
    // Halfway between 0 and 0xC8, which is 200, lies 100, or 0x64.
    EXPECT_EQ(Pixel32(*wide, 1, 0), 0x64646464u);
    EXPECT_EQ(Pixel32(*wide, 2, 0), 0xC8C8C8C8u);
    EXPECT_EQ(Pixel32(*wide, 3, 0), 0xC8C8C8C8u);

    // Null is returned for a target narrower than the source, for a zero side and for RGB565.
    EXPECT_EQ(pair.Upscale(1, 1), nullptr);
    EXPECT_EQ(pair.Upscale(4, 0), nullptr);
    EXPECT_EQ(Bitmap(Size{2, 2}, Bitmap::RGB565).Upscale(4, 4), nullptr);
}

TEST(ZelBitmap, WholeImageOperations)
{
    Bitmap b(Size{3, 2}, Bitmap::ARGB32);
    b.Fill(0x11223344u);
    EXPECT_EQ(b.GetPixel(Point{2, 1}), 0x11223344u);
    // Leaves one zero pixel among the filled ones, to show that ReplaceNonZero skips it.
    SetPixel32(b, 1, 0, 0);
    b.ReplaceNonZero(0xFFABCDEFu);
    EXPECT_EQ(Pixel32(b, 0, 0), 0xFFABCDEFu);
    EXPECT_EQ(Pixel32(b, 1, 0), 0u);

    // Only green changes: 0xCD is 205, and 255 - 205 = 50, or 0x32.
    EXPECT_TRUE(b.InvertGreen());
    EXPECT_EQ(Pixel32(b, 0, 0), 0xFFAB32EFu);

    struct AlphaCase
    {
        float alpha;
        uint32_t byte;
    };
    // Alpha is limited to the range 0 to 1 and then cut to a byte: 0.5 * 255 = 127.5 gives 127.
    // NaN must end as 0; it compares false with every number, so reordering the limit checks can
    // change that result.
    const AlphaCase alphas[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const AlphaCase& a : alphas) {
        EXPECT_TRUE(b.SetAlpha(a.alpha));
        EXPECT_EQ(Pixel32(b, 2, 1) >> 24, a.byte) << a.alpha;
    }

    Bitmap padded(Size{3, 2}, Bitmap::RGB24); // pitch 12 for 9 bytes a row
    // Marks both 12-byte rows, padding included, so Clear's reach can be seen: byte 8 is the last
    // pixel byte of a row and byte 9 the first of padding.
    std::memset(padded.Row(0), 0xEE, 24);
    padded.Clear();
    EXPECT_EQ(padded.Row(0)[8], 0);
    EXPECT_EQ(padded.Row(0)[9], 0xEE); // padding is left alone
    EXPECT_EQ(padded.Row(1)[8], 0);
    EXPECT_FALSE(padded.InvertGreen());
    EXPECT_FALSE(padded.SetAlpha(1.0f));

    // A default bitmap has no storage, so these calls must return without writing.
    Bitmap empty;
    empty.Clear();
    empty.Fill(1);
    EXPECT_EQ(empty.GetPixel(Point{0, 0}), 0xFFFFFFFFu);
}

TEST(ZelBitmap, PutPixelHonoursTheClip)
{
    Bitmap b(Size{4, 4}, Bitmap::ARGB32);
    b.Clear();
    b.PutPixel(Point{1, 2}, 0xFF112233u, Rect{0, 0, 4, 4});
    // The clip covers columns and rows 0 to 2, so (3,3) is inside the bitmap but must not be
    // written.
    b.PutPixel(Point{3, 3}, 0xFF112233u, Rect{0, 0, 3, 3});
    b.PutPixel(Point{5, 1}, 0xFF112233u, Rect{0, 0, 9, 9}); // a clip past the bitmap writes nothing outside
    EXPECT_EQ(b.GetPixel(Point{1, 2}), 0xFF112233u);
    EXPECT_EQ(b.GetPixel(Point{3, 3}), 0u);
    EXPECT_EQ(b.GetPixel(Point{1, 1}), 0u);
}

TEST(ZelBitmap, GetPixelOrDefaultGivesTheDefaultOutsideTheBitmap)
{
    Bitmap b(Size{3, 2}, Bitmap::ARGB32);
    // The bitmap is not cleared first, so only this written pixel has a known value to test.
    b.PutPixel(Point{2, 1}, 0xFF102030u, Rect{0, 0, 3, 2});
    struct Case
    {
        Point point;
        uint32_t expected;
    };
    // One point inside, then one step past the right, top, left and bottom sides. The default
    // differs from GetPixel's opaque white, so the two results cannot be confused.
    const Case cases[] = {{Point{2, 1}, 0xFF102030u}, {Point{3, 0}, 0x0BADF00Du}, {Point{0, -1}, 0x0BADF00Du},
                          {Point{-1, 0}, 0x0BADF00Du}, {Point{0, 2}, 0x0BADF00Du}};
    for (const Case& c : cases)
        EXPECT_EQ(b.GetPixelOrDefault(c.point, 0x0BADF00Du), c.expected) << c.point.x << "," << c.point.y;
    Bitmap empty;
    EXPECT_EQ(empty.GetPixelOrDefault(Point{0, 0}, 7u), 7u);
}
