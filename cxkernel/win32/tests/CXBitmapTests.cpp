/*
 * Builds BMP and raw files in memory, loads or creates bitmaps and checks their pixels, strides,
 * result codes and log lines. Bmp writes a bare header, BmpWithRows puts pixel rows behind it, and
 * LoadFrom passes the bytes through a stream to Load, which picks its reader by the type name.
 * Expected colours are words with red in the low byte and alpha in the high one, while BMP files
 * store blue first, so the file bytes 10, 20, 30 come back as 0xFF0A141E. Layout and format are
 * set before Create, because the stride depends on both.
 */
#include "bitmaps/CXBitmap.h"

#include "EngineLogCapture.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The header is 54 bytes, a 14-byte file header and a 40-byte info header, and the pixels follow
// at once with no palette. Fields not written here stay 0, among them the compression field, where
// 0 means uncompressed. memcpy stores the numbers as the machine holds them, which on Windows is
// the little-endian order the format wants. A negative height goes in as it is and means that the
// rows run from the top down.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, size_t pixelBytes)
{
    std::vector<uint8_t> f(54 + pixelBytes, 0);
    f[0] = 'B';
    f[1] = 'M';
    const uint32_t offset = 54;
    const uint32_t info = 40;
    std::memcpy(&f[10], &offset, 4);
    std::memcpy(&f[14], &info, 4);
    std::memcpy(&f[18], &width, 4);
    std::memcpy(&f[22], &height, 4);
    std::memcpy(&f[28], &bits, 2);
    return f;
}

TEST(CXBitmapTest, BmpFilesLoadBottomUpAndHostileOnesAreRefused)
{
    // 2 by 2, 24 bits, bottom-up: rows of 6 bytes padded to 8.
    std::vector<uint8_t> good = Bmp(2, 2, 24, 16);
    const uint8_t pixels[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 10, 20, 30, 0, 0};
    std::memcpy(&good[54], pixels, 16);
    CXBitmap bitmap;
    ASSERT_EQ(bitmap.ReadBMPBytes(good.data(), good.size()), CXResultOK);
    EXPECT_EQ(bitmap.GetPixel(0, 1), 0xFF0000FFu); // the file's first row is the bottom one: red
    EXPECT_EQ(bitmap.GetPixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bitmap.GetPixel(1, 0), 0xFF0A141Eu);
    // (5, 5) lies outside the bitmap and answers 0. A pixel read from 24 bits has alpha 0xFF, so
    // the two cannot be confused.
    EXPECT_EQ(bitmap.GetPixel(5, 5), 0u);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        const char* line;
    };
    // 100 by 100 pixels at 32 bits need 40000 bytes, and only 1000 follow the header.
    std::vector<uint8_t> truncated = Bmp(100, 100, 32, 1000);
    std::vector<uint8_t> huge = Bmp(100000, 100000, 32, 16);
    // The height is negative, yet the expected line names 16384 without the sign. The sides make
    // 268435456 pixels, which is 1 GiB at 4 bytes each.
    std::vector<uint8_t> overflow = Bmp(16384, -16384, 32, 16);
    // Two rows of 4 bytes fit in the 16 given, so the depth is the only reason to refuse this
    // file.
    std::vector<uint8_t> depth = Bmp(2, 2, 16, 16);
    // 60 bytes are more than a header takes, so it is the missing signature that stops the read
    // and not the length.
    std::vector<uint8_t> notBmp(60, 'x');
    const Case cases[] = {
        {"truncated", truncated, "CXBitmap::ReadBMP> the file ends before its pixels do"},
        {"huge", huge, "CXBitmap::ReadBMP> sides 100000 by 100000 are refused"},
        {"too many pixels", overflow, "CXBitmap::ReadBMP> sides 16384 by 16384 are refused"},
        {"16 bits", depth, "CXBitmap::ReadBMP> 16 bits per pixel are not read"},
        {"no signature", notBmp, "CXBitmap::ReadBMP> not a BMP file"},
    };
    for (const Case& c : cases) {
        EngineLogCapture log;
        CXBitmap refused;
        EXPECT_NE(refused.ReadBMPBytes(c.file.data(), c.file.size()), CXResultOK) << c.name;
        EXPECT_FALSE(refused.IsValid()) << c.name;
        EXPECT_EQ(log.Count(c.line), 1u) << c.name;
    }
}

// A BMP of the given rows (each already padded), stored as the file has them.
std::vector<uint8_t> BmpWithRows(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& rows)
{
    // The file ends with the last byte of rows. At least one byte is needed, since f[54] does not
    // exist otherwise.
    std::vector<uint8_t> f = Bmp(width, height, bits, rows.size());
    std::memcpy(&f[54], rows.data(), rows.size());
    return f;
}

CXResult LoadFrom(CXBitmap& bitmap, const std::vector<uint8_t>& file, const char* type)
{
    // The stream is attached to the vector's own memory, which therefore has to last until Load
    // returns. The cast is there because Attach takes a pointer to non-const bytes.
    CXStreamStaticBuffer stream;
    stream.Attach(const_cast<uint8_t*>(file.data()), file.size(), file.size());
    return bitmap.Load(stream, CXString(type));
}

TEST(CXBitmapTest, StrideAndAllocatedSizeFollowTheLayout)
{
    struct Case
    {
        int32_t layout;
        int32_t format;
        int32_t width, height;
        int32_t stride, allocatedWidth, allocatedHeight;
    };
    // Padded rows are rounded up to a multiple of 32 bytes: 100 pixels take 400 bytes and become
    // 416, or 200 and become 224 at two bytes a pixel. Powers of two round both sides, 100 by 10
    // to 128 by 16, but a row still takes at least 32 bytes, so a width of 3 becomes 8 and not 4.
    // With the caller-memory layout nothing is rounded.
    const Case cases[] = {
        {CXBitmap::kLayoutPadded, CXBitmap::kFormatRGBA, 100, 10, 416, 100, 10},
        {CXBitmap::kLayoutPadded, CXBitmap::kFormat4444, 100, 10, 224, 100, 10},
        {CXBitmap::kLayoutPadded, CXBitmap::kFormatRGBA, 8, 1, 32, 8, 1},
        {CXBitmap::kLayoutPowerOfTwo, CXBitmap::kFormatRGBA, 100, 10, 512, 128, 16},
        {CXBitmap::kLayoutPowerOfTwo, CXBitmap::kFormatRGBA, 3, 3, 32, 8, 4},
        {CXBitmap::kLayoutCallerMemory, CXBitmap::kFormatRGBA, 100, 10, 400, 100, 10},
    };
    for (const Case& c : cases) {
        CXBitmap bitmap;
        bitmap.SetLayout(c.layout);
        bitmap.SetFormat(c.format);
        ASSERT_EQ(bitmap.Create(c.width, c.height), CXResultOK) << c.layout << " " << c.width;
        int32_t w = 0, h = 0, rw = 0, rh = 0;
        bitmap.GetSize(w, h);
        // GetSize answers the sides after rounding, GetRequestedSize those given to Create. They
        // differ only in the power-of-two cases.
        bitmap.GetRequestedSize(rw, rh);
        EXPECT_EQ(bitmap.GetStride(), c.stride) << c.layout << " " << c.width;
        EXPECT_EQ(w, c.allocatedWidth);
        EXPECT_EQ(h, c.allocatedHeight);
        EXPECT_EQ(rw, c.width);
        EXPECT_EQ(rh, c.height);
        EXPECT_EQ(bitmap.GetPixel(w - 1, h - 1), 0u); // zeroed, and there to be read
    }
    // The same size again keeps the pixels; another size makes new ones.
    CXBitmap bitmap;
    ASSERT_EQ(bitmap.Create(5, 5), CXResultOK);
    bitmap.SetPixel(4, 4, 0x12345678u);
    const uint8_t* first = bitmap.GetPixels();
    EXPECT_EQ(bitmap.Create(5, 5), CXResultOK);
    EXPECT_EQ(bitmap.GetPixels(), first);
    EXPECT_EQ(bitmap.GetPixel(4, 4), 0x12345678u);
    // (4, 4) is still inside 6 by 5, so the 0 read there comes from fresh pixels and not from the
    // range check.
    EXPECT_EQ(bitmap.Create(6, 5), CXResultOK);
    EXPECT_EQ(bitmap.GetPixel(4, 4), 0u);
}

TEST(CXBitmapTest, EmptyNegativeAndOversizedSidesAreRefusedWithoutPixels)
{
    struct Case
    {
        int32_t width, height;
        CXResult result;
    };
    const Case cases[] = {
        {0, 5, CXBitmap::kEmptySize},
        {5, 0, CXBitmap::kEmptySize},
        {-3, 5, CXBitmap::kEmptySize},
        {CXBitmap::kMaxSide + 1, 1, CXBitmap::kTooLarge},
        {CXBitmap::kMaxSide, CXBitmap::kMaxSide, CXBitmap::kTooLarge}, // past kMaxPixels
    };
    for (const Case& c : cases) {
        CXBitmap bitmap;
        // The bitmap starts out valid, so the checks below show that a refused Create also drops
        // the pixels it had.
        ASSERT_EQ(bitmap.Create(2, 2), CXResultOK);
        EXPECT_EQ(bitmap.Create(c.width, c.height), c.result) << c.width << "x" << c.height;
        EXPECT_FALSE(bitmap.IsValid());
        EXPECT_EQ(bitmap.GetStride(), 0);
    }
    // Rounding up to powers of two counts against the limits too.
    CXBitmap rounded;
    rounded.SetLayout(CXBitmap::kLayoutPowerOfTwo);
    // The requested sides make 33566721 pixels, under the limit, so their product cannot be the
    // cause of the refusal. Rounded up they make 134217728.
    static_assert(8193ull * 4097ull < CXBitmap::kMaxPixels);
    EXPECT_EQ(rounded.Create(8193, 4097), CXBitmap::kTooLarge); // 16384 x 8192
}

TEST(CXBitmapTest, FillConvertsTheColourToEachFormat)
{
    struct Case
    {
        int32_t format;
        uint32_t word;  // the first four bytes of a row, as a little-endian word
    };
    // The fill colour has the bytes F0, E0, C0, 80 from the low end up. The reversed format stores
    // them the other way round. The 16-bit format keeps the top nibble of each, F, E, C and 8,
    // which gives 0xFEC8, seen twice because four bytes hold two such pixels.
    const Case cases[] = {
        {CXBitmap::kFormatRGBA, 0x80C0E0F0u},
        {CXBitmap::kFormatReversed, 0xF0E0C080u},
        // Two 16-bit pixels of blue F, green E, red C, alpha 8 (the top nibbles).
        {CXBitmap::kFormat4444, 0xFEC8FEC8u},
    };
    for (const Case& c : cases) {
        CXBitmap bitmap;
        bitmap.SetFormat(c.format);
        ASSERT_EQ(bitmap.Create(3, 2), CXResultOK);
        bitmap.Fill(0x80C0E0F0u);
        for (int32_t y = 0; y < 2; ++y) {
            uint32_t word;
            // Row 1 is found through the stride, as rows may be longer than their three pixels.
            std::memcpy(&word, bitmap.GetPixels() + int64_t(y) * bitmap.GetStride(), 4);
            EXPECT_EQ(word, c.word) << c.format << " row " << y;
        }
    }
}

TEST(CXBitmapTest, ReorderChannelsMovesEachByteToItsPosition)
{
    struct Case
    {
        int32_t a, b, c, d;
        uint32_t out;
    };
    // Counted from the low byte, each argument names the old byte that goes into that place. With
    // 1, 2, 3, 0 the bytes 44 33 22 11 become 33 22 11 44, the word 0x44112233. Swapping ends, as
    // 3, 2, 1, 0 does, gives the same result whether the arguments name sources or targets; this
    // rotation does not.
    const Case cases[] = {
        {0, 1, 2, 3, 0x11223344u},
        {3, 2, 1, 0, 0x44332211u},
        {1, 2, 3, 0, 0x44112233u},
        {0, 1, 2, 9, 0x11223344u}, // a position outside 0-3 changes nothing
    };
    for (const Case& c : cases) {
        CXBitmap bitmap;
        ASSERT_EQ(bitmap.Create(2, 2), CXResultOK);
        bitmap.Fill(0x11223344u);
        bitmap.ReorderChannels(c.a, c.b, c.c, c.d);
        EXPECT_EQ(bitmap.GetPixel(1, 1), c.out) << c.a << c.b << c.c << c.d;
    }
}

TEST(CXBitmapTest, WrappedMemoryIsShownAndCopiedButNeverFreed)
{
    // Rows of 3 pixels, 16 bytes apart.
    std::vector<uint32_t> memory(8, 0);
    memory[0] = 0x01020304u;
    // A stride of 16 bytes is 4 words, so pixel (2, 1) is word 4 + 2. Words 3 and 7 are padding.
    memory[4 + 2] = 0x0A0B0C0Du;
    CXBitmap wrapped;
    wrapped.WrapPixels(3, 2, 16, memory.data());
    EXPECT_EQ(wrapped.GetLayout(), CXBitmap::kLayoutCallerMemory);
    EXPECT_EQ(wrapped.GetPixel(2, 1), 0x0A0B0C0Du);
    wrapped.SetPixel(1, 0, 0xFFu);
    EXPECT_EQ(memory[1], 0xFFu);

    CXBitmap copy;
    copy.CopyFrom(wrapped);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_NE(copy.GetPixels(), wrapped.GetPixels());
    // The copy packs its rows to 3 * 4 bytes and does not take over the 16 of its source, so rows
    // have to be copied one at a time.
    EXPECT_EQ(copy.GetStride(), 12);
    EXPECT_EQ(copy.GetPixel(0, 0), 0x01020304u);
    EXPECT_EQ(copy.GetPixel(2, 1), 0x0A0B0C0Du);

    wrapped.Release(); // the memory is the vector's, and stays
    EXPECT_FALSE(wrapped.IsValid());
    EXPECT_EQ(memory[0], 0x01020304u);
}

TEST(CXBitmapTest, BmpFixturesOfEveryDepthAndBothRowOrdersDecode)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        std::vector<uint8_t> rows;
        // Pixels as GetPixel answers them (red in the low byte), top row first.
        std::vector<uint32_t> pixels;
    };
    // The padding bytes are 9 or 7 and not 0, so a reader that ignored them would put wrong
    // colours into the next row. In the 32-bit case the file's second row, 50, 60, 70, 80, is the
    // top one and reads as 0x50323C46, with alpha 80 kept.
    const Case cases[] = {
        // Width 3 at 24 bits: 9 bytes a row and 3 of padding; bottom-up.
        {"24 bottom-up", 3, 2, 24,
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9, /* top: */ 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9},
         {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}},
        // Negative height: the first file row is the top one.
        {"24 top-down", 3, -2, 24,
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9},
         {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF010203u, 0xFF040506u, 0xFF070809u}},
        {"32 bottom-up keeps alpha", 1, 2, 32, {10, 20, 30, 40, 50, 60, 70, 80}, {0x50323C46u, 0x280A141Eu}},
        // Width 5 at 8 bits: 3 bytes of padding; greys, the palette unused.
        {"8 top-down", 5, -1, 8, {0, 64, 128, 192, 255, 7, 7, 7},
         {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t>& expected = c.pixels;
        CXBitmap bitmap;
        ASSERT_EQ(LoadFrom(bitmap, BmpWithRows(c.width, c.height, c.bits, c.rows), "bmp"), CXResultOK) << c.name;
        // The sign of the height gives only the row order; the loaded bitmap has a positive
        // height.
        const int32_t height = c.height < 0 ? -c.height : c.height;
        ASSERT_EQ(bitmap.Width(), c.width);
        ASSERT_EQ(bitmap.Height(), height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                EXPECT_EQ(bitmap.GetPixel(x, y), expected[size_t(y * c.width + x)]) << c.name << " " << x << "," << y;
    }
}

TEST(CXBitmapTest, LoadAnswersTheCodesOfItsFailures)
{
    CXBitmap bitmap;
    ASSERT_EQ(bitmap.Create(2, 2), CXResultOK);
    const std::vector<uint8_t> good = BmpWithRows(1, 1, 24, {1, 2, 3, 0});
    EXPECT_EQ(LoadFrom(bitmap, good, "BMP"), CXBitmap::kNotABitmap); // names compare exactly
    EXPECT_EQ(LoadFrom(bitmap, good, "png"), CXBitmap::kNotABitmap);
    // Two rows of 4 bytes are all there, so the answer is about the depth and not about missing
    // data.
    EXPECT_EQ(LoadFrom(bitmap, BmpWithRows(2, 2, 16, std::vector<uint8_t>(8, 0)), "bmp"), CXBitmap::kUnsupportedDepth);
    EXPECT_FALSE(bitmap.IsValid()); // released by the failed read
    CXStreamStaticBuffer closed;
    EXPECT_EQ(bitmap.ReadBMP(closed), CXBitmap::kStreamNotOpen);
    EXPECT_EQ(bitmap.ReadRaw(closed), CXBitmap::kStreamNotOpen);

    // Raw: big-endian sides, then file bytes 0, 1, 2, 3 stored as 2, 1, 0, 3.
    const std::vector<uint8_t> raw = {0, 2, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8};
    // The same bitmap loads again after the failures. The sides are two bytes each, 2 by 1, and
    // the bytes 1, 2, 3, 4 are stored as 3, 2, 1, 4, which reads as 0x04010203.
    ASSERT_EQ(LoadFrom(bitmap, raw, "raw"), CXResultOK);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0x04010203u);
    EXPECT_EQ(bitmap.GetPixel(1, 0), 0x08050607u);
    // 2 by 2 pixels need 16 bytes and 4 are left.
    EXPECT_EQ(LoadFrom(bitmap, {0, 2, 0, 2, 1, 2, 3, 4}, "raw"), CXResultEndOfData);
    EXPECT_EQ(LoadFrom(bitmap, {0, 0, 0, 2}, "raw"), CXBitmap::kEmptySize);
    EXPECT_FALSE(bitmap.IsValid());
}

} // namespace
