/*
 * Tests the reading and writing of TGA, BMP, PCX and JPEG pictures, and the memory buffer the
 * readers take their bytes from. A fixed pixel pattern is written through Encode, read back
 * through Decode and compared pixel by pixel. Other files are put together byte by byte, so that
 * the readers are also checked against layouts the writers do not produce. Refused files must
 * leave the bitmap without format or pixels. One test hands written files to ImageMagick and is
 * skipped where that tool is not installed.
 */
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemory.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"

#include "streams/CXStream.h"
#include "streams/CXStreamStaticBuffer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

using Zel::Bitmap;
using Zel::ImageFile;
using Zel::IOSlaveMemory;
using Zel::IOSlaveMemoryDynamic;
using Zel::MemoryBuffer;
using Bytes = std::vector<uint8_t>;

// Copies the value in the machine's byte order, which matches these little-endian formats on a
// little-endian machine. memcpy also allows odd offsets such as 5. The vector must already reach
// past the field, since nothing is grown here.
void Put16(Bytes& b, size_t at, uint16_t v)
{
    std::memcpy(b.data() + at, &v, 2);
}
void Put32(Bytes& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
// On a little-endian machine the stored bytes blue, green, red, alpha come out as 0xAARRGGBB, the
// form of the constants in these tests.
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Blue, green, red, alpha of the test picture at (x, y).
void PatternPixel(int x, int y, uint8_t out[4])
{
    // The sums wrap at 256. At (1, 0) the bytes are 37, 5, 3 and 1. The channels use different
    // factors, so swapped channels or swapped axes show up as wrong pixels.
    out[0] = uint8_t(x * 37 + y * 11);
    out[1] = uint8_t(x * 5 + y * 29);
    out[2] = uint8_t((x ^ y) * 3);
    // Alpha is 1 all along row 0 and column 0, far from 0xFF, so a reader that replaces alpha is
    // noticed.
    out[3] = uint8_t(x * y * 13 + 1);
}

std::unique_ptr<Bitmap> Pattern(int w, int h, Bitmap::Format format)
{
    auto bitmap = std::make_unique<Bitmap>(Zel::Size{w, h}, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t p[4];
            PatternPixel(x, y, p);
            // Copies as many bytes as the format has: three drop the alpha, four keep it. An
            // XRGB32 picture therefore holds the pattern's alpha in its spare byte, which the TGA
            // round trip relies on.
            std::memcpy(bitmap->Row(y) + x * bitmap->BytesPerPixel(), p, size_t(bitmap->BytesPerPixel()));
        }
    return bitmap;
}

Bytes Encode(const Bitmap& bitmap, const char* name, bool* ok = nullptr)
{
    IOSlaveMemoryDynamic sink;
    // The bytes written so far are returned even when Save fails, so a caller that cares must pass
    // ok.
    const bool saved = bitmap.Save(sink, name);
    if (ok)
        *ok = saved;
    return Bytes(sink.Data(), sink.Data() + sink.GetSize());
}

bool Decode(const Bytes& file, const char* name, Bitmap& out)
{
    MemoryBuffer buffer;
    // Wrap refers to the bytes without owning them, so the file must outlive the call. The name
    // serves only to choose the format by its extension.
    buffer.Wrap(file.data(), uint32_t(file.size()));
    return out.LoadFromMemory(buffer, name);
}

uint32_t Pixel(const Bitmap& b, int x, int y)
{
    // Assumes four bytes per pixel. That holds for the formats the readers give back here, but not
    // for an RGB24 source.
    return Get32(b.Row(y) + 4 * x);
}

// The colour the readers give for the pattern at (x, y): alpha kept only
// when the file carried it.
uint32_t Expected(int x, int y, bool alpha)
{
    uint8_t p[4];
    PatternPixel(x, y, p);
    if (!alpha)
        p[3] = 0xFF;
    return Get32(p);
}

// written is the format handed to the writer, and read is the format the reader is expected to
// choose for that file. The two differ where the file does not record the original format.
struct RoundTrip
{
    const char* name;
    Bitmap::Format written;
    Bitmap::Format read;
    bool keepsAlpha;
};

TEST(ImageFile, WrittenFilesReadBackPixelEqual)
{
    const RoundTrip cases[] = {
        {"a.tga", Bitmap::RGB24, Bitmap::XRGB32, false},  {"a.tga", Bitmap::ARGB32, Bitmap::ARGB32, true},
        {"a.TGA", Bitmap::XRGB32, Bitmap::ARGB32, true}, // 32 bits on file: the fourth byte comes back
        {"a.bmp", Bitmap::RGB24, Bitmap::XRGB32, false},  {"a.bmp", Bitmap::ARGB32, Bitmap::ARGB32, true},
        {"a.Bmp", Bitmap::XRGB32, Bitmap::XRGB32, false}, // written as 24 bits
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(c.written));
        // Width 20 makes a 24-bit row 60 bytes, which needs no padding in a BMP. A BMP of width 10
        // is among the files refused further down.
        auto source = Pattern(20, 7, c.written);
        bool saved = false;
        Bytes file = Encode(*source, c.name, &saved);
        ASSERT_TRUE(saved);
        Bitmap back;
        ASSERT_TRUE(Decode(file, c.name, back));
        ASSERT_EQ(back.GetFormat(), c.read);
        ASSERT_EQ(back.Width(), 20);
        ASSERT_EQ(back.Height(), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Pixel(back, x, y), Expected(x, y, c.keepsAlpha)) << x << "," << y;
    }
}

// A TGA of the pattern, made here: type 2 or 10 at 16, 24 or 32 bits, rows
// in either order. Run-length files code runs of equal pixels and literal
// stretches, never across a row.
Bytes MakeTGA(int w, int h, int type, int depth, bool topFirst, std::vector<uint32_t>* expected)
{
    Bytes file(18, 0);
    file[0] = 3; // an ID field to skip
    file[2] = uint8_t(type);
    Put16(file, 12, uint16_t(w));
    Put16(file, 14, uint16_t(h));
    file[16] = uint8_t(depth);
    // Bit 0x20 says that the first stored row is the top one; without it the rows run from the
    // bottom up.
    file[17] = topFirst ? 0x20 : 0x00;
    file.insert(file.end(), {'i', 'd', '!'});
    expected->assign(size_t(w) * h, 0);
    // Appends one stored pixel to out and returns the colour the reader should make of it. Doing
    // both in one place keeps the file and the expectation in step.
    auto value = [&](int x, int y, Bytes& out) {
        uint8_t p[4];
        PatternPixel(x / 3, y, p); // runs of three equal pixels
        uint32_t argb;
        if (depth == 16) {
            // Each channel keeps its upper five bits: 37 becomes 37 >> 3 = 4.
            const uint16_t v = uint16_t(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3));
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            // Shifting back leaves the low three bits at zero, so a blue of 37 is expected as 32.
            // The shifts 19, 11 and 3 place each five-bit value at the top of its byte.
            argb = 0xFF000000u | uint32_t((v >> 10) & 31) << 19 | uint32_t((v >> 5) & 31) << 11 | uint32_t(v & 31) << 3;
        } else {
            out.insert(out.end(), p, p + depth / 8);
            if (depth == 24)
                p[3] = 0xFF;
            argb = Get32(p);
        }
        return argb;
    };
    for (int i = 0; i < h; ++i) {
        // i counts rows in the file and y rows in the picture. For a bottom-first file of five
        // rows, i = 0 is y = 4.
        const int y = topFirst ? i : h - 1 - i;
        if (type == 2) {
            for (int x = 0; x < w; ++x)
                (*expected)[size_t(y) * w + x] = value(x, y, file);
            continue;
        }
        int x = 0;
        while (x < w) {
            Bytes scratch;
            // A run lasts to the end of its group of three or to the end of the row. With width 11
            // the runs are 3, 3, 3 and 2; a single pixel, and with it the literal branch, needs a
            // width such as 10.
            const int run = std::min(3 - x % 3, w - x);
            if (run >= 2) {
                // The high bit marks a run and the other seven hold the count less one, so three
                // pixels are 0x82. The pixel value follows once.
                file.push_back(uint8_t(0x80 | (run - 1)));
                const uint32_t argb = value(x, y, file);
                for (int k = 0; k < run; ++k)
                    (*expected)[size_t(y) * w + x + k] = argb;
            } else {
                // A count byte of 0 announces one literal pixel.
                file.push_back(0);
                (*expected)[size_t(y) * w + x] = value(x, y, file);
            }
            x += run;
        }
    }
    return file;
}

TEST(ImageFile, ASinkThatTakesOnlyPartOfTheImageFailsTheSave)
{
    const auto bitmap = Pattern(16, 16, Bitmap::XRGB32);
    for (const char* name : {"a.tga", "a.bmp", "a.jpg"}) {
        SCOPED_TRACE(name);
        bool ok = false;
        // A first save into a growing sink gives the full size, from which the smaller sinks are
        // made.
        const Bytes whole = Encode(*bitmap, name, &ok);
        ASSERT_TRUE(ok);
        // Room for everything but the last byte; then for the header only.
        for (const size_t room : {whole.size() - 1, size_t(20)}) {
            std::vector<uint8_t> block(room);
            // This sink clips a write at its end and returns the smaller count, so Save can notice
            // the shortage only through that count.
            IOSlaveMemory sink(block.data(), uint32_t(block.size()));
            EXPECT_FALSE(bitmap->Save(sink, name));
        }
        std::vector<uint8_t> block(whole.size());
        IOSlaveMemory exact(block.data(), uint32_t(block.size()));
        EXPECT_TRUE(bitmap->Save(exact, name));
        // A sink of exactly the right size is enough, and the bytes match those from the growing
        // sink.
        EXPECT_EQ(block, whole);
    }
}

TEST(ImageFile, TGAReaderDecodesEveryDepthOrderAndCoding)
{
    for (int type : {2, 10})
        for (int depth : {16, 24, 32})
            for (bool topFirst : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(type) + " depth " + std::to_string(depth) +
                             (topFirst ? " top first" : " bottom first"));
                std::vector<uint32_t> expected;
                Bytes file = MakeTGA(11, 5, type, depth, topFirst, &expected);
                Bitmap back;
                ASSERT_TRUE(Decode(file, "x.tga", back));
                // Only 32-bit files carry alpha; for 16 and 24 bits the reader gives XRGB32 with
                // the fourth byte at 0xFF.
                EXPECT_EQ(back.GetFormat(), depth == 32 ? Bitmap::ARGB32 : Bitmap::XRGB32);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 11; ++x)
                        ASSERT_EQ(Pixel(back, x, y), expected[size_t(y) * 11 + x]) << x << "," << y;
            }
}

TEST(ImageFile, HandMadeRunLengthTGADecodes)
{
    // 3 x 2, 24 bits, bottom row first: a run of three blue, then green, red, white.
    Bytes file(18, 0);
    file[2] = 10;
    Put16(file, 12, 3);
    Put16(file, 14, 2);
    file[16] = 24;
    file.insert(file.end(), {0x82, 0xFF, 0x00, 0x00,                                       // run of 3 blue
                             0x02, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}); // 3 literals
    Bitmap back;
    ASSERT_TRUE(Decode(file, "run.tga", back));
    // Byte 17 is left at 0, so the first packet fills the bottom row, y = 1, and the literals fill
    // row 0.
    EXPECT_EQ(Pixel(back, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(Pixel(back, 2, 1), 0xFF0000FFu);
    EXPECT_EQ(Pixel(back, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(back, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(back, 2, 0), 0xFFFFFFFFu);

    // A packet of 5 that starts 3 pixels before the end of a row fails.
    Bytes crossing(18, 0);
    crossing[2] = 10;
    Put16(crossing, 12, 4);
    Put16(crossing, 14, 2);
    crossing[16] = 24;
    crossing.insert(crossing.end(), {0x00, 1, 2, 3, 0x84, 4, 5, 6});
    // back still holds the picture decoded above, and the failed load must clear it, not leave the
    // old pixels in place.
    EXPECT_FALSE(Decode(crossing, "cross.tga", back));
    EXPECT_EQ(back.GetFormat(), Bitmap::None);
}

TEST(ImageFile, ColourMappedTGAUsesItsMap)
{
    Bytes file(18, 0);
    // Byte 1 says that a colour map follows the header. Its entry count is at offset 5 and the
    // bits per entry at 7.
    file[1] = 1;
    file[2] = 1;
    Put16(file, 5, 3); // three entries
    file[7] = 24;
    Put16(file, 12, 2);
    Put16(file, 14, 2);
    file[16] = 8;
    file[17] = 0x20;
    file.insert(file.end(), {10, 20, 30, 40, 50, 60, 70, 80, 90}); // blue, green, red
    file.insert(file.end(), {0, 1, 2, 7});
    Bitmap back;
    ASSERT_TRUE(Decode(file, "map.tga", back));
    // Entry 0 is stored as blue 10, green 20, red 30, which are 0x0A, 0x14 and 0x1E, so the pixel
    // is 0xFF1E140A.
    EXPECT_EQ(Pixel(back, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(Pixel(back, 1, 0), 0xFF3C3228u);
    EXPECT_EQ(Pixel(back, 0, 1), 0xFF5A5046u);
    EXPECT_EQ(Pixel(back, 1, 1), 0xFF000000u); // outside the map: black
}

Bytes MakeBMP(int w, int h, int bits, uint32_t coloursUsed, uint32_t gap, const Bytes& palette, const Bytes& pixels)
{
    // Header, palette and gap sized at once: g++ 12 at -O3 misreads an insert
    // of an empty palette into a 54-byte vector as out of bounds.
    Bytes file(54 + palette.size() + gap, 0xEE);
    std::fill(file.begin(), file.begin() + 54, uint8_t(0));
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    file[0] = 'B';
    file[1] = 'M';
    // The pixel offset counts header, palette and gap. The gap is filled with 0xEE, so a reader
    // that ignores the offset gets wrong colours.
    Put32(file, 10, uint32_t(54 + palette.size() + gap));
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(w));
    // A negative height is stored in two's complement, so -2 becomes 0xFFFFFFFE and marks rows
    // stored top first.
    Put32(file, 22, uint32_t(h));
    Put16(file, 26, 1);
    Put16(file, 28, uint16_t(bits));
    Put32(file, 46, coloursUsed);
    // The pixels go in as given; the caller supplies them in file order and with any row padding.
    file.insert(file.end(), pixels.begin(), pixels.end());
    // Written last, because the size is known only after the pixels have been appended.
    Put32(file, 2, uint32_t(file.size()));
    return file;
}

TEST(ImageFile, EightBitBMPWithShortPalette)
{
    Bytes palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 0});
    // 4 x 2, bottom row first: indices 0..3 then 15, 16, 200, 1.
    Bytes pixels = {0, 1, 2, 3, 15, 16, 200, 1};
    Bitmap back;
    ASSERT_TRUE(Decode(MakeBMP(4, 2, 8, 16, 0, palette, pixels), "p.bmp", back));
    EXPECT_EQ(back.GetFormat(), Bitmap::XRGB32);
    // Entry i holds blue i, green 2i and red 3i. Index 1 is therefore 0xFF030201, and index 15
    // below is 0xFF2D1E0F. The first stored row is y = 1.
    EXPECT_EQ(Pixel(back, 1, 1), 0xFF030201u);
    EXPECT_EQ(Pixel(back, 3, 1), 0xFF090603u);
    EXPECT_EQ(Pixel(back, 0, 0), 0xFF2D1E0Fu);
    EXPECT_EQ(Pixel(back, 1, 0), 0xFF000000u); // index 16 and above: black
    EXPECT_EQ(Pixel(back, 2, 0), 0xFF000000u);

    // Colours used 0 means a full 256-entry palette (1,024 bytes).
    Bytes full;
    for (int i = 0; i < 256; ++i)
        full.insert(full.end(), {uint8_t(255 - i), 0, uint8_t(i), 0});
    ASSERT_TRUE(Decode(MakeBMP(4, 1, 8, 0, 0, full, {0, 128, 255, 7}), "f.bmp", back));
    // Entry 128 has blue 255 - 128 = 127 and red 128, which gives 0xFF80007F.
    EXPECT_EQ(Pixel(back, 1, 0), 0xFF80007Fu);
    EXPECT_EQ(Pixel(back, 2, 0), 0xFFFF0000u);
}

TEST(ImageFile, BMPPixelOffsetAndRowOrderAreHonoured)
{
    // 24 bits, width 4, height -2: rows stored top first, behind a 16-byte gap.
    Bytes pixels;
    for (int i = 0; i < 8; ++i)
        pixels.insert(pixels.end(), {uint8_t(i), uint8_t(i + 10), uint8_t(i + 20)});
    Bitmap back;
    ASSERT_TRUE(Decode(MakeBMP(4, -2, 24, 0, 16, {}, pixels), "gap.bmp", back));
    // The height is reported as 2; the sign only sets the row order.
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(Pixel(back, 0, 0), 0xFF140A00u);
    // Pixel (3, 1) is number 1 * 4 + 3 = 7 in the file, with blue 7, green 17 and red 27.
    EXPECT_EQ(Pixel(back, 3, 1), 0xFF1B1107u);
}

TEST(ImageFile, BMPWriterPadsRows)
{
    auto source = Pattern(3, 5, Bitmap::RGB24);
    Bytes file = Encode(*source, "w.bmp");
    // Three pixels take 9 bytes, rounded up to 12 for each of the five rows: 54 + 60 = 114 in all.
    // The header must give the file size at offset 2 and the pixel size at 34.
    ASSERT_EQ(file.size(), 54u + 12u * 5u);
    EXPECT_EQ(Get32(file.data() + 2), 54u + 60u);
    EXPECT_EQ(Get32(file.data() + 34), 60u);
    EXPECT_EQ(file[28], 24);
    // Bottom row first, three bytes of padding after 9 bytes of pixels.
    uint8_t p[4];
    PatternPixel(0, 4, p);
    EXPECT_EQ(std::memcmp(file.data() + 54, p, 3), 0);
    EXPECT_EQ(file[54 + 9], 0);
    EXPECT_EQ(file[54 + 11], 0);
}

TEST(ImageFile, HandMadePCXDecodes)
{
    // 5 x 2: a run of three of index 7 (0xC3 0x07), then 1, 2, a run of four of
    // index 0xC5 (written as a run because it is 192 or more), and a run of 9
    // that is cut at the last pixel.
    Bytes file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    // The extent is inclusive and need not start at 0: 14 - 10 + 1 = 5 pixels across and 21 - 20 +
    // 1 = 2 rows.
    Put16(file, 4, 10);
    Put16(file, 6, 20);
    Put16(file, 8, 14);
    Put16(file, 10, 21);
    // A byte with both top bits set is a run whose length is in the low six bits. The first
    // packets give 3 + 1 + 1 + 4 = 9 pixels, so only one pixel of the run of 9 (0xC9) is used.
    file.insert(file.end(), {0xC3, 7, 1, 2, 0xC4, 0xC5, 0xC9, 3});
    // The byte 12 must stand directly before the 768 palette bytes that end the file.
    file.push_back(12);
    for (int i = 0; i < 256; ++i)
        file.insert(file.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    Bitmap back;
    ASSERT_TRUE(Decode(file, "pic.pcx", back));
    ASSERT_EQ(back.Width(), 5);
    ASSERT_EQ(back.Height(), 2);
    // The PCX palette stores red first, so index 7 gives red 7, green 248 and blue 3: 0xFF07F803.
    auto colour = [](int i) { return 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2); };
    const int indices[10] = {7, 7, 7, 1, 2, 0xC5, 0xC5, 0xC5, 0xC5, 3};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Pixel(back, i % 5, i / 5), colour(indices[i])) << i;
}

struct Refusal
{
    const char* what;
    const char* name;
    Bytes file;
};

Bytes TGAHeader(int type, int mapType, int mapEntry, int w, int h, int depth, int descriptor)
{
    // The header and 4 KiB of zeros sized at once (g++ 12 at -O3 misreads a
    // resize of a short vector as out of bounds).
    Bytes file(18 + 4096, 0);
    file[1] = uint8_t(mapType);
    file[2] = uint8_t(type);
    file[7] = uint8_t(mapEntry);
    Put16(file, 12, uint16_t(w));
    Put16(file, 14, uint16_t(h));
    file[16] = uint8_t(depth);
    file[17] = uint8_t(descriptor);
    return file;
}

Bytes PCXFile(int version, int xMax, int yMax, bool marker)
{
    // Header, 64 bytes of pixels, the palette marker and the palette.
    Bytes file(128 + 64 + 1 + 768, 0);
    file[1] = uint8_t(version);
    file[2] = 1;
    file[3] = 8;
    // The lower bounds stay 0, so an xMax of 3 means width 4. The -3 of the inverted case is
    // stored as 0xFFFD.
    Put16(file, 8, uint16_t(xMax));
    Put16(file, 10, uint16_t(yMax));
    // The marker sits just before the last 768 bytes; 13 in its place makes the palette invalid
    // and leaves the rest unchanged.
    file[128 + 64] = marker ? 12 : 13;
    return file;
}

TEST(ImageFile, MalformedAndOversizedFilesAreRefused)
{
    Bytes bmp10 = MakeBMP(10, 2, 24, 0, 0, {}, Bytes(60, 0));
    Bytes bmpRle = MakeBMP(4, 2, 24, 0, 0, {}, Bytes(24, 0));
    // Offset 30 holds the compression method, and any value but 0 is refused here. The file is
    // otherwise an ordinary 4 x 2 picture.
    Put32(bmpRle, 30, 1);
    Bytes bmpV5 = MakeBMP(4, 2, 24, 0, 0, {}, Bytes(24, 0));
    Put32(bmpV5, 14, 108);
    Bytes bmp16 = MakeBMP(4, 2, 16, 0, 0, {}, Bytes(16, 0));
    Bytes bmpWide = MakeBMP(8192, 1, 32, 0, 0, {}, Bytes(64, 0));
    Bytes bmpTall = MakeBMP(4, -5000, 32, 0, 0, {}, Bytes(64, 0));
    Bytes bmpMin = MakeBMP(4, 0, 32, 0, 0, {}, Bytes(64, 0));
    // The most negative 32-bit height has no positive counterpart, so a reader that simply negates
    // it would overflow. It is set directly in the header.
    Put32(bmpMin, 22, 0x80000000u);
    Bytes bmpNegative = MakeBMP(-4, 2, 32, 0, 0, {}, Bytes(64, 0));
    Bytes bmpZero = MakeBMP(4, 0, 24, 0, 0, {}, Bytes(64, 0));
    // Most cases break one rule in a header that is otherwise plausible. The last two keep a valid
    // top-first TGA and change just the name, so the extension alone must cause the refusal.
    const Refusal cases[] = {
        {"TGA right-to-left", "a.tga", TGAHeader(2, 0, 0, 4, 4, 24, 0x10)},
        {"TGA type 3", "a.tga", TGAHeader(3, 0, 0, 4, 4, 8, 0)},
        {"TGA type 9", "a.tga", TGAHeader(9, 1, 24, 4, 4, 8, 0)},
        {"TGA type 11", "a.tga", TGAHeader(11, 0, 0, 4, 4, 8, 0)},
        {"TGA 16-bit map", "a.tga", TGAHeader(1, 1, 16, 4, 4, 8, 0)},
        {"TGA type 2 with map", "a.tga", TGAHeader(2, 1, 24, 4, 4, 24, 0)},
        {"TGA 8-bit true colour", "a.tga", TGAHeader(2, 0, 0, 4, 4, 8, 0)},
        {"TGA wider than 4096", "a.tga", TGAHeader(2, 0, 0, 5000, 1, 24, 0)},
        {"TGA zero height", "a.tga", TGAHeader(2, 0, 0, 4, 0, 24, 0)},
        {"TGA short header", "a.tga", Bytes(17, 0)},
        {"BMP width 10", "a.bmp", bmp10},
        {"BMP compressed", "a.bmp", bmpRle},
        {"BMP header 108", "a.bmp", bmpV5},
        {"BMP 16 bits", "a.bmp", bmp16},
        {"BMP wider than 4096", "a.bmp", bmpWide},
        {"BMP taller than 4096", "a.bmp", bmpTall},
        {"BMP height of the most negative value", "a.bmp", bmpMin},
        {"BMP negative width", "a.bmp", bmpNegative},
        {"BMP zero height", "a.bmp", bmpZero},
        {"BMP signature", "a.bmp", Bytes(60, 'X')},
        {"PCX version 3", "a.pcx", PCXFile(3, 3, 3, true)},
        {"PCX without palette marker", "a.pcx", PCXFile(5, 3, 3, false)},
        {"PCX wider than 4096", "a.pcx", PCXFile(5, 6000, 3, true)},
        {"PCX inverted extent", "a.pcx", PCXFile(5, -3, 3, true)},
        {"PCX too short", "a.pcx", Bytes(200, 0)},
        {"JPEG garbage", "a.jpg", Bytes(500, 0x55)},
        {"no extension", "tga", TGAHeader(2, 0, 0, 4, 4, 24, 0x20)},
        {"unknown extension", "a.png", TGAHeader(2, 0, 0, 4, 4, 24, 0x20)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap bitmap(Zel::Size{2, 2}, Bitmap::ARGB32); // a load resets what was there
        EXPECT_FALSE(Decode(c.file, c.name, bitmap));
        EXPECT_EQ(bitmap.GetFormat(), Bitmap::None);
        EXPECT_EQ(bitmap.Pixels(), nullptr);
    }
    Bitmap bitmap;
    MemoryBuffer empty;
    // A buffer that was never filled fails as well.
    EXPECT_FALSE(ImageFile::LoadFromMemory(bitmap, empty, "a.tga"));
}

TEST(ImageFile, ExtensionsCompareByTheirLeadingCharacters)
{
    auto source = Pattern(4, 4, Bitmap::RGB24);
    Bytes tga = Encode(*source, "x.tga");
    Bitmap back;
    // The reader ignores case and letters after the first three, so "TgAz" counts as TGA, while
    // "tg" is too short. In "dir.v2/x.tga" it is the last dot that counts.
    EXPECT_TRUE(Decode(tga, "x.TgAz", back));
    EXPECT_TRUE(Decode(tga, "dir.v2/x.tga", back));
    EXPECT_FALSE(Decode(tga, "x.tg", back));
    bool saved = true;
    Encode(*source, "x.PNG", &saved);
    EXPECT_FALSE(saved);
    // The writer is stricter than the reader: it refuses "tgaz", which the reader takes as TGA.
    Encode(*source, "x.tgaz", &saved);
    EXPECT_FALSE(saved);
    Bytes jpeg = Encode(*source, "x.JPEG", &saved);
    EXPECT_TRUE(saved);
    ASSERT_GE(jpeg.size(), 2u);
    // 0xFF 0xD8 is the marker that starts a JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Bitmap empty;
    Encode(empty, "x.tga", &saved);
    EXPECT_FALSE(saved);
    // A palette picture has a format and pixels, but the BMP writer does not take it.
    Bitmap indexed(Zel::Size{4, 4}, Bitmap::Indexed8);
    Encode(indexed, "x.bmp", &saved);
    EXPECT_FALSE(saved);
}

TEST(ImageFile, TruncatedPixelDataLeavesLaterRowsBlack)
{
    auto source = Pattern(8, 4, Bitmap::RGB24);
    Bytes file = Encode(*source, "t.tga");
    // 18 + 48 + 5 = 71 bytes. The load still succeeds: rows 0 and 1 are complete, and the five
    // bytes of row 2 are not used.
    file.resize(18 + 8 * 3 * 2 + 5); // two whole rows and part of a third
    Bitmap back;
    ASSERT_TRUE(Decode(file, "t.tga", back));
    EXPECT_EQ(Pixel(back, 7, 1), Expected(7, 1, false));
    // The missing rows are 0 in all four bytes, so their fourth byte is 0 and not the 0xFF of
    // decoded pixels.
    EXPECT_EQ(Pixel(back, 0, 2), 0u);
    EXPECT_EQ(Pixel(back, 7, 3), 0u);
}

TEST(ImageFile, DecodeReleasesTheBufferAndReadsFromItsCursor)
{
    auto source = Pattern(4, 4, Bitmap::ARGB32);
    Bytes file = {1, 2, 3};
    Bytes tga = Encode(*source, "x.tga");
    file.insert(file.end(), tga.begin(), tga.end());
    MemoryBuffer buffer;
    ASSERT_TRUE(buffer.Wrap(file.data(), uint32_t(file.size())));
    // Three foreign bytes stand before the picture. Reading from the start of the buffer would
    // take them for the header.
    buffer.Seek(3, 0);
    Bitmap back;
    ASSERT_TRUE(ImageFile::LoadFromMemory(back, buffer, "x.tga"));
    EXPECT_EQ(Pixel(back, 3, 3), Expected(3, 3, true));
    // A successful load empties the buffer, so a caller cannot read on from it and must wrap or
    // load again.
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Base(), nullptr);
}

// Returns the mean difference per channel and puts the largest one in worst. The source may have
// three or four bytes per pixel, but back must have four. Alpha is left out, since JPEG does not
// keep it.
double CompareJPEG(const Bitmap& source, const Bitmap& back, int* worst)
{
    double total = 0;
    *worst = 0;
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int d =
                    std::abs(int(source.Row(y)[x * source.BytesPerPixel() + c]) - int(back.Row(y)[x * 4 + c]));
                total += d;
                *worst = std::max(*worst, d);
            }
    return total / (source.Width() * source.Height() * 3.0);
}

std::unique_ptr<Bitmap> Smooth(int w, int h, Bitmap::Format format)
{
    auto bitmap = std::make_unique<Bitmap>(Zel::Size{w, h}, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap->Row(y) + x * bitmap->BytesPerPixel();
            // Blue runs from 0 at the left edge to 255 at the right, green likewise from top to
            // bottom. Both divisions need a width and height of at least 2.
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(y * 255 / (h - 1));
            // At 640 x 480 the largest value is 64 + 1118 / 10 = 175, so red never wraps and no
            // hard edge appears.
            p[2] = uint8_t(64 + (x + y) / 10);
            if (bitmap->BytesPerPixel() == 4)
                p[3] = 0x10;
        }
    return bitmap;
}

// Quality 100 on a smooth picture: every channel within 12 levels, and on
// average within 2.
TEST(ImageFile, JPEGRoundTripWithinTolerance)
{
    for (Bitmap::Format format : {Bitmap::RGB24, Bitmap::XRGB32, Bitmap::ARGB32}) {
        SCOPED_TRACE(format);
        auto source = Smooth(640, 480, format);
        bool saved = false;
        Bytes file = Encode(*source, "photo.jpg", &saved);
        ASSERT_TRUE(saved);
        Bitmap back;
        ASSERT_TRUE(Decode(file, "photo.jpeg", back));
        ASSERT_EQ(back.GetFormat(), Bitmap::XRGB32);
        ASSERT_EQ(back.Width(), 640);
        ASSERT_EQ(back.Height(), 480);
        for (int y = 0; y < 480; y += 7)
            for (int x = 0; x < 640; x += 5)
                ASSERT_EQ(back.Row(y)[x * 4 + 3], 0xFF);
        int worst = 0;
        const double mean = CompareJPEG(*source, back, &worst);
        EXPECT_LE(mean, 2.0);
        EXPECT_LE(worst, 12);

        // A cut file fails cleanly; so does one with a damaged header.
        Bytes cut(file.begin(), file.begin() + long(file.size() / 2));
        // In contrast to the shortened TGA, a JPEG that ends early is refused as a whole.
        EXPECT_FALSE(Decode(cut, "photo.jpg", back));
        EXPECT_EQ(back.GetFormat(), Bitmap::None);
        Bytes damaged = file;
        // Starts at 2 to leave the opening marker intact, so the file still begins like a JPEG and
        // fails on what follows.
        for (size_t i = 2; i < 200 && i < damaged.size(); ++i)
            damaged[i] = uint8_t(i * 31);
        EXPECT_FALSE(Decode(damaged, "photo.jpg", back));
    }
}

Bytes GreyJPEG(int w, int h)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the process on a fatal libjpeg error, so a mistake in this helper
    // would stop the test program.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0, libjpeg allocates the output itself and stores its address
    // and length when the compression is finished.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(w), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        // Writing a row advances next_scanline, which ends the loop; the same grey row is used for
        // all rows.
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    // jpeg_destroy_compress does not free the memory output, so it is copied and then released
    // with free.
    std::free(out);
    return file;
}

TEST(ImageFile, GreyscaleJPEGIsRefused)
{
    Bitmap back;
    EXPECT_FALSE(Decode(GreyJPEG(16, 16), "grey.jpg", back));
    EXPECT_EQ(back.GetFormat(), Bitmap::None);
}

// The frame header of a file our writer made, given another width.
TEST(ImageFile, JPEGWiderThanTheSideLimitIsRefused)
{
    const Bytes file = Encode(*Pattern(16, 8, Bitmap::XRGB32), "a.jpg");
    size_t frame = 0;
    // Looks for the first FF C0 marker after the two opening bytes. The bound i + 9 keeps the
    // width bytes at frame + 7 and frame + 8 inside the file.
    for (size_t i = 2; i + 9 < file.size() && !frame; ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0)
            frame = i;
    ASSERT_NE(frame, 0u);
    // 4097 is the first width above the limit of 4096; 60000 lies far beyond it but still fits the
    // 16-bit field.
    for (const uint16_t width : {uint16_t(4097), uint16_t(60000)}) {
        SCOPED_TRACE(width);
        Bytes wide = file;
        // After the marker come two bytes of length, one of precision and two of height, so the
        // width starts at offset 7, high byte first: 4097 is 0x10, 0x01.
        wide[frame + 7] = uint8_t(width >> 8);
        wide[frame + 8] = uint8_t(width);
        Bitmap back(Zel::Size{2, 2}, Bitmap::ARGB32);
        EXPECT_FALSE(Decode(wide, "a.jpg", back));
        EXPECT_EQ(back.GetFormat(), Bitmap::None);
        EXPECT_EQ(back.Pixels(), nullptr);
    }
    Bitmap back;
    // The unchanged file loads, which shows that the width alone caused the refusals.
    ASSERT_TRUE(Decode(file, "a.jpg", back));
    EXPECT_EQ(back.Width(), 16);
}

// A stream that only counts what is asked of it.
class SizedStream : public CXStream
{
public:
    explicit SizedStream(uint64_t size) : m_size(size) {}
    uint64_t GetSize() override { return m_size; }
    uint64_t reads = 0;

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        // Counts the call even though it delivers nothing, so a test can tell a refusal by size
        // from a failed read.
        ++reads;
        std::memset(buffer, 0, size_t(n));
        return 0; // short: the stream holds nothing
    }

private:
    uint64_t m_size;
};

TEST(MemoryBuffer, LoadFromStreamBoundsAndOwnership)
{
    // One byte more than 64 MiB. The check that reads is still 0 shows that the size is refused
    // before any byte is read.
    SizedStream huge(0x4000001);
    MemoryBuffer buffer;
    EXPECT_FALSE(buffer.LoadFromStream(huge));
    EXPECT_EQ(huge.reads, 0u);
    SizedStream empty(0);
    EXPECT_FALSE(buffer.LoadFromStream(empty));
    // The stream announces 100 bytes and delivers none, so the load fails and the buffer stays
    // empty.
    SizedStream shortStream(100);
    EXPECT_FALSE(buffer.LoadFromStream(shortStream));
    EXPECT_EQ(buffer.Size(), 0u);

    char text[] = "0123456789";
    CXStreamStaticBuffer stream;
    stream.Attach(text, 10, 10);
    buffer.SetName("kept until a load succeeds");
    // A successful load copies the bytes into a block the buffer owns, and it also clears the name
    // set just before.
    ASSERT_TRUE(buffer.LoadFromStream(stream));
    EXPECT_TRUE(buffer.OwnsBytes());
    EXPECT_EQ(buffer.Size(), 10u);
    EXPECT_NE(buffer.Base(), reinterpret_cast<uint8_t*>(text));
    EXPECT_TRUE(buffer.GetName().IsEmpty());
    EXPECT_EQ(buffer.ReadU8(), '0');
    buffer.Clear();
    EXPECT_EQ(buffer.Base(), nullptr);
}

TEST(MemoryBuffer, SeekAndBoundedReads)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    MemoryBuffer buffer;
    EXPECT_FALSE(buffer.Wrap(bytes, 0));
    ASSERT_TRUE(buffer.Wrap(bytes, 6));
    EXPECT_FALSE(buffer.OwnsBytes());
    // The second argument selects the origin: 0 for the start, 1 for the current position, 2 for
    // the end.
    EXPECT_EQ(buffer.Seek(4, 0), 4u);
    EXPECT_EQ(buffer.ReadU32(), 0u); // past the end: 0, cursor unmoved
    EXPECT_EQ(buffer.Position(), 4u);
    // The bytes 5 and 6 are read with the low one first, giving 0x0605, and the cursor reaches the
    // end at 6.
    EXPECT_EQ(buffer.ReadU16(), 0x0605u);
    EXPECT_EQ(buffer.ReadU8(), 0u);
    EXPECT_EQ(buffer.Seek(-2, 1), 4u);
    EXPECT_EQ(buffer.Seek(-100, 1), 0u); // never before the start
    // From the end the offset counts backwards: 6 - 2 = 4.
    EXPECT_EQ(buffer.Seek(2, 2), 4u);
    EXPECT_EQ(buffer.Seek(10, 0), 10u); // past the end is allowed
    // With the cursor at 10 and a size of 6, the rest is reported as 0 and does not wrap to a huge
    // number.
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(buffer.Cursor(), nullptr);
    uint8_t out[2] = {};
    EXPECT_FALSE(buffer.ReadBlock(out, 1));
    EXPECT_EQ(buffer.Seek(-1, 0), 0u);
    EXPECT_TRUE(buffer.ReadBlock(out, 2));
    EXPECT_EQ(out[1], 2);
    EXPECT_FALSE(buffer.ReadBlock(out, 5)); // whole block or nothing
    EXPECT_EQ(buffer.Position(), 2u);

    // Take hands out pointers into the block only.
    EXPECT_EQ(buffer.Take(2), bytes + 2);
    // Taking 0 bytes gives the current pointer while the cursor is inside the block, but null once
    // it is beyond the end.
    EXPECT_EQ(buffer.Take(0), bytes + 4);
    EXPECT_EQ(buffer.Take(3), nullptr);
    EXPECT_EQ(buffer.Seek(10, 0), 10u);
    EXPECT_EQ(buffer.Take(0), nullptr);
    EXPECT_EQ(buffer.Take(1), nullptr);
    MemoryBuffer empty;
    EXPECT_EQ(empty.Seek(5, 0), 5u);
    EXPECT_EQ(empty.Take(0), nullptr);
}

// Runs a command line and gives its standard output.
bool RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char chunk[4096];
    size_t n;
    output.clear();
    // The output is read to its end before pclose, which waits for the command. It may contain
    // zero bytes, since the count from fread is used.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    // True only when the command itself ends with status 0, so a command that prints text and then
    // fails counts as a failure.
    return pclose(pipe) == 0;
}

bool HaveTool(const char* tool)
{
    std::string ignored;
    // "command -v" succeeds only if the shell finds the tool. Its output is thrown away, because
    // the exit status is the answer.
    return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1", ignored);
}

// Files our writers make must be accepted by a reader we did not write.
TEST(ImageFile, ImageMagickAcceptsTheWrittenFiles)
{
    if (!HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    const vosktest::TempFolder temp("vosk-images");
    ASSERT_FALSE(temp.Path().empty());
    const std::filesystem::path folder = temp.Path();
    struct Case
    {
        const char* name;
        Bitmap::Format format;
        const char* magick;
    };
    const Case cases[] = {
        {"rgb.tga", Bitmap::RGB24, "TGA"},   {"argb.tga", Bitmap::ARGB32, "TGA"}, {"rgb.bmp", Bitmap::RGB24, "BMP"},
        {"xrgb.bmp", Bitmap::XRGB32, "BMP"}, {"argb.bmp", Bitmap::ARGB32, "BMP"}, {"photo.jpg", Bitmap::XRGB32, "JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At width 13 a 24-bit BMP row is 39 bytes plus one of padding, so the writer's padding is
        // tested against another reader.
        auto source = Pattern(13, 6, c.format);
        Bytes file = Encode(*source, c.name);
        const std::filesystem::path path = folder / c.name;
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
        std::string reply;
        ASSERT_TRUE(RunCommand("identify -format '%m %w %h' '" + path.string() + "' 2>&1", reply)) << reply;
        // Finding the name at position 0 means the reply starts with it; letters after it do not
        // matter.
        EXPECT_EQ(reply.rfind(c.magick, 0), 0u) << reply;
        EXPECT_NE(reply.find(" 13 6"), std::string::npos) << reply;
        // Exact colours are compared only for the remaining files; JPEG loses precision, so its
        // pixels cannot match exactly.
        if (c.format == Bitmap::ARGB32 || std::strcmp(c.magick, "JPEG") == 0)
            continue;
        // The colours it reads are ours, row 0 at the top.
        const int points[][2] = {{0, 0}, {12, 0}, {6, 3}, {0, 5}, {12, 5}};
        // Builds one expression per channel, 5 points times 3 channels, so a single call returns
        // 15 numbers with a space after each.
        std::string format;
        for (const auto& p : points)
            for (const char* channel : {"r", "g", "b"})
                format +=
                    "%[fx:round(255*p{" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "}." + channel + ")] ";
        ASSERT_TRUE(RunCommand("identify -format '" + format + "' '" + path.string() + "' 2>&1", reply)) << reply;
        std::string expected;
        for (const auto& p : points) {
            uint8_t bgra[4];
            PatternPixel(p[0], p[1], bgra);
            // The pattern is stored blue first and the tool is asked for red first, so the order
            // is turned round. Point (12, 0) gives "36 60 188 ", the blue being 444 - 256 = 188.
            expected += std::to_string(bgra[2]) + " " + std::to_string(bgra[1]) + " " + std::to_string(bgra[0]) + " ";
        }
        EXPECT_EQ(reply, expected);
    }
}

} // namespace
