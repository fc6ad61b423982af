/*
 * Runs the texture compiler on real files in a temporary folder and checks the ".texture" files it
 * writes, byte by byte where that is possible. A test builds images with Tga, stores them and a
 * description with Write, and calls Compile, which runs one job and hands the output to
 * ReadTexture. The decoded Texture is then compared with literal values, so a change of the file
 * layout shows up here. The folder tests call the KOB functions directly and look only at results,
 * logged errors and which files exist. Each test gets its own fixture and so its own folder.
 */
#include "TextureCompiler.h"

#include "TestSupport.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Pixel = uint32_t; // 0xAARRGGBB

// An uncompressed true-colour TGA, rows from the top.
std::string Tga(uint32_t width, uint32_t height, const std::function<Pixel(uint32_t, uint32_t)>& at, int bits = 32)
{
    // Header bytes that stay zero mean no image ID and no colour map, so the pixels start right at
    // byte 18.
    std::string f(18, '\0');
    f[2] = 2;
    f[12] = char(width & 0xFF);
    f[13] = char(width >> 8);
    f[14] = char(height & 0xFF);
    f[15] = char(height >> 8);
    f[16] = char(bits);
    // 0x20 puts the first row at the top; the low bits give the alpha depth. That makes 0x28 for
    // 32 bits and 0x20 for 24.
    f[17] = char(0x20 | (bits == 32 ? 8 : 0));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Pixels are stored blue first. With 24 bits the alpha of the value is dropped, so
            // whatever the callback returns there has no effect.
            const Pixel p = at(x, y);
            f += char(p & 0xFF);
            f += char(p >> 8 & 0xFF);
            f += char(p >> 16 & 0xFF);
            if (bits == 32)
                f += char(p >> 24);
        }
    return f;
}

// Red 0x20, green 0x40 and blue 0x80 all differ, so swapped channels cannot pass unnoticed.
Pixel Solid(uint32_t, uint32_t) { return 0xFF204080u; }

// What a reader of the ".texture" file sees.
struct Texture
{
    // Declared in file order: eleven 32-bit words, 44 bytes in all.
    uint32_t magic, version, width, height, shift, mips, alphaMode, type, slices, format, average;
    // Largest level first, with the slices of a level side by side. The blocks below run the other
    // way, smallest level first, so the same index means different levels in the two vectors.
    std::vector<uint32_t> sizes;
    std::vector<std::string> blocksInFileOrder;
    size_t fileBytes = 0;
};

// Does no bounds check; the caller must know that four bytes exist at the offset. The copy allows
// offsets that are not aligned, and the bytes are taken in the machine's own order.
uint32_t U32(const std::string& f, size_t at)
{
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

// Appends to the vectors of the Texture, so it needs a fresh one for each file. After a false
// result the Texture may be partly filled.
bool ReadTexture(const std::string& f, Texture& t)
{
    if (f.size() < 44)
        return false;
    uint32_t* fields[] = {&t.magic, &t.version, &t.width,  &t.height, &t.shift,  &t.mips,
                          &t.alphaMode, &t.type, &t.slices, &t.format, &t.average};
    for (size_t i = 0; i < 11; ++i)
        *fields[i] = U32(f, 4 * i);
    // Widened before multiplying, so large values from a damaged header do not wrap in 32 bits and
    // slip past the size check.
    const size_t entries = size_t(t.mips) * t.slices;
    if (f.size() < 44 + 4 * entries)
        return false;
    for (size_t i = 0; i < entries; ++i)
        t.sizes.push_back(U32(f, 44 + 4 * i));
    size_t at = 44 + 4 * entries;
    // Walks the size table backwards because the smallest level is stored first. With sizes 32, 8,
    // 8, 8 and one slice, the blocks start at byte 44 + 16 = 60, the three blocks of 8 come first,
    // and the 32 bytes of level 0 end the file at 116.
    for (uint32_t level = t.mips; level-- > 0;)
        for (uint32_t slice = 0; slice < t.slices; ++slice) {
            const uint32_t n = t.sizes[level * t.slices + slice];
            if (at + n > f.size())
                return false;
            t.blocksInFileOrder.push_back(f.substr(at, n));
            at += n;
        }
    t.fileBytes = f.size();
    // Bytes left over after the last block make the file invalid, just as missing ones do.
    return at == f.size();
}

class TextureCompilerTest : public ::testing::Test
{
protected:
    // Creates the folders on the way to the file first. Results of mkdir are ignored, since most
    // of these folders exist already; an absolute path also yields an empty first piece, which
    // becomes "/".
    void Write(const std::string& sub, const std::string& bytes)
    {
        const std::string path = folder / sub;
        const size_t slash = path.find_last_of('/');
        std::string partial;
        std::stringstream parts(path.substr(0, slash));
        for (std::string piece; std::getline(parts, piece, '/');) {
            partial += piece + "/";
            ::mkdir(partial.c_str(), 0700);
        }
        // Replaces an existing file, which lets the table-driven tests reuse one name for all
        // their cases.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, which ReadTexture then rejects as
    // shorter than its header.
    std::string Read(const std::string& sub)
    {
        std::ifstream in(folder / sub, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& sub)
    {
        struct stat st{};
        return ::stat((folder / sub).c_str(), &st) == 0;
    }
    CXAutoReference<HolvarAssetAccessor> Accessor()
    {
        return CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString()));
    }
    // Compiles one description; its texture, or a failure with the log's texts.
    bool Compile(const std::string& description, Texture& texture, std::string* messages = nullptr)
    {
        ResultsLog log;
        TextureCompiler job;
        job.Start(Accessor().Get(), CXString(description.c_str()), {}, &log);
        // Each entry ends with a line feed, so comparing the whole string also checks how many
        // entries were logged.
        if (messages)
            for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
                *messages += std::string(log.GetEntry(i).text.View()) + "\n";
        // Cuts off ".txt": "body.texture.txt" becomes "body.texture". The description's name must
        // therefore end in those four characters.
        const std::string output = description.substr(0, description.size() - 4);
        // False means either that the job failed or that its output could not be decoded.
        return job.Succeeded() && ReadTexture(Read(output), texture);
    }

    vosktest::TempFolder folder{"vosk-texture"};
};

TEST_F(TextureCompilerTest, AFourByFourOpaqueImageBecomesEightByEightDXT1WithFourLevels)
{
    Write("body.tga", Tga(4, 4, Solid));
    Write("body.texture.txt", "Primary=body.tga\r\nTile=st\r\n");
    Texture t;
    ASSERT_TRUE(Compile("body.texture.txt", t));
    EXPECT_EQ(t.magic, 0x45325446u);
    EXPECT_EQ(Read("body.texture").substr(0, 4), "FT2E");
    EXPECT_EQ(t.version, 6u);
    EXPECT_EQ(t.width, 8u);
    EXPECT_EQ(t.height, 8u);
    EXPECT_EQ(t.shift, 0u);
    // A 4x4 image would have three levels; the enlarged one has 8, 4, 2 and 1.
    EXPECT_EQ(t.mips, 4u);
    EXPECT_EQ(t.alphaMode, 1u); // no alpha source: opaque
    EXPECT_EQ(t.type, 0u);
    EXPECT_EQ(t.slices, 1u);
    EXPECT_EQ(t.format, 0x64787431u);
    // The table lists 8x8 first (four DXT1 blocks), the blocks run 1x1, 2x2, 4x4, 8x8.
    EXPECT_EQ(t.sizes, (std::vector<uint32_t>{32, 8, 8, 8}));
    ASSERT_EQ(t.blocksInFileOrder.size(), 4u);
    EXPECT_EQ(t.blocksInFileOrder.back().size(), 32u);
    // The source colour is 0xFF204080, so red and blue have changed places compared with a Pixel.
    EXPECT_EQ(t.average, 0xFF804020u); // alpha, blue, green, red
}

TEST_F(TextureCompilerTest, UncompressedLevelsHoldTheReducedPixelsSmallestFirst)
{
    // Left half red, right half blue, semi-transparent on the right.
    Write("sign.tga", Tga(8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFFFF0000u : 0x800000FFu; }));
    Write("sign.texture.txt", "primary=sign.tga\nalpha=sign.tga\ncompression=None\n");
    Texture t;
    ASSERT_TRUE(Compile("sign.texture.txt", t));
    EXPECT_EQ(t.format, 0x72676261u);
    EXPECT_EQ(t.alphaMode, 3u); // chosen from the pixels: partial alpha
    // Four bytes a pixel: 64, 16, 4 and 1 pixels.
    EXPECT_EQ(t.sizes, (std::vector<uint32_t>{256, 64, 16, 4}));
    // Level 0 is the image itself, in blue, green, red, alpha bytes.
    const std::string& full = t.blocksInFileOrder.back();
    EXPECT_EQ(U32(full, 0), 0xFFFF0000u);
    // Pixel 7 is the last one of the first row, inside the right half.
    EXPECT_EQ(U32(full, 4 * 7), 0x800000FFu);
    // 2x2: the halves stay apart; 1x1: their box average.
    EXPECT_EQ(U32(t.blocksInFileOrder[1], 0), 0xFFFF0000u);
    EXPECT_EQ(U32(t.blocksInFileOrder[1], 4), 0x800000FFu);
    // Averages are rounded down: alpha (255 + 128) / 2 = 191.5 gives 0xBF, and red and blue 255 /
    // 2 give 0x7F.
    EXPECT_EQ(U32(t.blocksInFileOrder[0], 0), 0xBF7F007Fu);
}

TEST_F(TextureCompilerTest, AlphaComesFromTheAlphaFileAndTheHintTreatsIt)
{
    // The alpha file's red channel: 128 on the left, 127 on the right.
    Write("leaf.tga", Tga(8, 8, Solid, 24));
    // 128 and 127 lie on either side of the masking threshold, so the masked case must give 255 on
    // the left and 0 on the right. Without a hint both values come through unchanged.
    Write("leafmask.tga", Tga(8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFF800000u : 0xFF7F0000u; }, 24));
    struct Case
    {
        const char* description;
        uint32_t alphaMode;
        uint32_t format;
        uint32_t leftAlpha, rightAlpha; // in level 0 when uncompressed
    };
    // Without a compression line the format follows the alpha mode, and a named format overrides
    // that choice. An unknown hint still compiles, with mode 255. Alpha values given as 0, 0 for
    // compressed formats are not compared.
    const Case cases[] = {
        {"primary=leaf.tga\nalpha=leafmask.tga\nalphahint=MASKED\ncompression=none\n", 2, 0x72676261u, 255, 0},
        {"primary=leaf.tga\nalpha=leafmask.tga\nAlphaHint=Masked\n", 2, 0x64787435u, 0, 0},
        {"primary=leaf.tga\nalpha=leafmask.tga\nAlphaHint=Masked\nCompression=DXT3\n", 2, 0x64787433u, 0, 0},
        {"primary=leaf.tga\nalpha=leafmask.tga\ncompression=none\n", 3, 0x72676261u, 128, 127},
        {"primary=leaf.tga\nalpha=leafmask.tga\nalphahint=opaque\ncompression=none\n", 1, 0x72676261u, 255, 255},
        // An 8-bit... a 24-bit source without an alpha line is opaque: DXT1.
        {"primary=leaf.tga\n", 1, 0x64787431u, 0, 0},
        {"primary=leaf.tga\nalphahint=see-through\n", 255, 0x64787435u, 0, 0},
    };
    for (const Case& c : cases) {
        Write("leaf.texture.txt", c.description);
        Texture t;
        ASSERT_TRUE(Compile("leaf.texture.txt", t)) << c.description;
        EXPECT_EQ(t.alphaMode, c.alphaMode) << c.description;
        EXPECT_EQ(t.format, c.format) << c.description;
        // Only uncompressed data can be read pixel by pixel; a compressed block has no alpha byte
        // at these offsets.
        if (c.format == 0x72676261u) {
            const std::string& full = t.blocksInFileOrder.back();
            EXPECT_EQ(U32(full, 0) >> 24, c.leftAlpha) << c.description;
            EXPECT_EQ(U32(full, 4 * 7) >> 24, c.rightAlpha) << c.description;
        }
    }
}

TEST_F(TextureCompilerTest, DescriptionsThatCannotBeCompiledSayWhyAndLeaveNoTexture)
{
    Write("sub/pic.tga", Tga(16, 16, Solid));
    Write("wide.tga", Tga(100, 64, Solid));
    Write("cube/a.tga", Tga(16, 16, Solid));
    // Not square and not the size of a.tga, so it serves both cube map failures. Mixed with a.tga
    // it must be reported as a difference in dimensions, which fixes the order of the two checks;
    // used for all six faces it is reported as not square.
    Write("cube/b.tga", Tga(16, 8, Solid));
    struct Case
    {
        const char* description;
        const char* message;
    };
    const Case cases[] = {
        {"primary=sub/pic.tga\nVersion=2\n", "Failed to parse .texture.txt file: 'x.texture.txt'"},
        {"versioned=1\nprimary=sub/pic.tga\n", "Failed to parse .texture.txt file: 'x.texture.txt'"},
        // A blank before '=' makes an unknown key: no primary.
        {"primary =sub/pic.tga\n", "Failed to parse .texture.txt file: 'x.texture.txt'"},
        {"cubemap=1\nright=cube/a.tga\nleft=cube/a.tga\ntop=cube/a.tga\nbottom=cube/a.tga\nfront=cube/a.tga\n",
         "Failed to parse .texture.txt file: 'x.texture.txt'"},
        {"primary=missing.tga\n", "Failed to load child images for texture file: 'x.texture.txt'"},
        {"primary=wide.tga\n", "Invalid images for texture file: 'x.texture.txt'"},
        {"primary=sub/pic.tga\nalpha=wide.tga\n", "Failed to load child images for texture file: 'x.texture.txt'"},
        {"cubemap=1\nright=cube/a.tga\nleft=cube/b.tga\ntop=cube/a.tga\nbottom=cube/a.tga\nfront=cube/a.tga\n"
         "back=cube/a.tga\n",
         "Cubemap faces don't have the same dimensions for texture file: 'x.texture.txt'"},
        {"cubemap=1\nright=cube/b.tga\nleft=cube/b.tga\ntop=cube/b.tga\nbottom=cube/b.tga\nfront=cube/b.tga\n"
         "back=cube/b.tga\n",
         "Some cubemap faces aren't square for texture file: 'x.texture.txt'"},
    };
    for (const Case& c : cases) {
        // An old output is planted before each case, so its absence afterwards shows that a failed
        // compile removes it and does not merely write nothing.
        Write("x.texture", "stale");
        Write("x.texture.txt", c.description);
        Texture t;
        std::string messages;
        EXPECT_FALSE(Compile("x.texture.txt", t, &messages)) << c.description;
        EXPECT_EQ(messages, std::string(c.message) + "\n") << c.description;
        EXPECT_FALSE(Exists("x.texture")) << c.description;
    }
}

TEST_F(TextureCompilerTest, ImagePathsAreCanonicalAndRelativeToTheDescription)
{
    Write("parts/wheels/rim.tga", Tga(16, 32, Solid));
    // Leading blanks, upper case, backslashes and a leading separator must all still lead to
    // parts/wheels/rim.tga, beside the description and not at the root of the accessor.
    Write("parts/rim.texture.txt", "  Primary=\\Wheels\\RIM.TGA\nCompression=none\nModifyMap=flipgreen\n");
    Texture t;
    ASSERT_TRUE(Compile("parts/rim.texture.txt", t));
    EXPECT_EQ(t.width, 16u);
    EXPECT_EQ(t.height, 32u);
    EXPECT_EQ(t.mips, 6u); // the larger side, 32
    EXPECT_EQ(U32(t.blocksInFileOrder.back(), 0), 0xFF20BF80u); // green 0x40 flipped to 0xBF
}

TEST_F(TextureCompilerTest, AFolderCompilesEveryDescriptionAndDeletesTheirTextures)
{
    Write("a.tga", Tga(8, 8, Solid));
    Write("a.texture.txt", "primary=a.tga\n");
    Write("deep/er/b.texture.txt", "primary=../../a.tga\n");
    Write("deep/c.texture.txt", "primary=missing.tga\n");
    Write("deep/notes.txt", "not a texture");
    ResultsLog log;
    // One bad description makes the whole call report failure, yet the remaining ones are still
    // compiled, at any depth.
    EXPECT_EQ(KOBCompileTexturesInFolder(Accessor().Get(), CXString(), {}, &log), kKOBTexturesFailed);
    EXPECT_TRUE(Exists("a.texture"));
    EXPECT_TRUE(Exists("deep/er/b.texture"));
    EXPECT_FALSE(Exists("deep/c.texture"));
    EXPECT_EQ(log.GetErrorCount(), 1);
    // Without the failing one, every file compiles.
    ::unlink((folder / "deep/c.texture.txt").c_str());
    // Also shows that the call works without a log and over textures that exist from the first
    // run.
    EXPECT_EQ(KOBCompileTexturesInFolder(Accessor().Get(), CXString(), {}, nullptr), kKOBTexturesCompiled);
    // Only the compiled outputs go; descriptions and unrelated text files stay.
    EXPECT_TRUE(KOBDeleteCompiledTextures(Accessor().Get(), CXString()));
    EXPECT_FALSE(Exists("a.texture"));
    EXPECT_FALSE(Exists("deep/er/b.texture"));
    EXPECT_TRUE(Exists("a.texture.txt"));
    EXPECT_TRUE(Exists("deep/notes.txt"));
    ResultsLog missing;
    // A folder that does not exist is an error, not an empty success.
    EXPECT_EQ(KOBCompileTexturesInFolder(Accessor().Get(), CXString("nowhere"), {}, &missing), kKOBTexturesFailed);
    EXPECT_EQ(missing.GetErrorCount(), 1);
}

TEST_F(TextureCompilerTest, ACubeMapHasSixSlicesInFaceOrder)
{
    // This array and the keys below run in parallel, and their index is the slice number expected
    // in the file.
    const char* names[] = {"r", "l", "t", "b", "f", "k"};
    std::string description = "cubemap=1\ncompression=none\n";
    const char* keys[] = {"right", "left", "top", "bottom", "front", "back"};
    for (int i = 0; i < 6; ++i) {
        // The face number becomes the blue value, so face 4 is 0xFF000004 on every level and a
        // misplaced slice can be recognised from one pixel.
        Write(std::string("sky/") + names[i] + ".tga", Tga(8, 8, [i](uint32_t, uint32_t) { return 0xFF000000u | uint32_t(i); }));
        description += std::string(keys[i]) + "=" + names[i] + ".tga\n";
    }
    Write("sky/sky.texture.txt", description);
    Texture t;
    ASSERT_TRUE(Compile("sky/sky.texture.txt", t));
    EXPECT_EQ(t.type, 2u);
    EXPECT_EQ(t.slices, 6u);
    EXPECT_EQ(t.mips, 4u);
    // Four levels of six slices, grouped by level: blocks 0 to 5 are the 1x1 faces and blocks 18
    // to 23 the 8x8 ones.
    ASSERT_EQ(t.blocksInFileOrder.size(), 24u);
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(U32(t.blocksInFileOrder[size_t(face)], 0), 0xFF000000u | uint32_t(face)); // 1x1 level
        EXPECT_EQ(U32(t.blocksInFileOrder[size_t(18 + face)], 0), 0xFF000000u | uint32_t(face)); // 8x8 level
    }
}

} // namespace
