/*
 * Checks the texture format lookups and the memory counters with plain values, without starting a
 * server or a GL context. An engine format code leads to a table row, and a GL internal format
 * leads to its texel size, pixel format and type. The level size can be asked for from either
 * side, and both have to agree. The counters are checked on an object local to its test, so no
 * other test's allocations show up in them.
 */
#include "TextureFormatsOpenGL.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>

namespace gltextureformats {

using namespace E2;

TEST(OpenGLTextureFormats, TheTableHoldsEveryCodeInPlace)
{
    EXPECT_TRUE(GLTextureFormatTableInOrder());
    const struct
    {
        int32_t code;
        GLenum internal;
        // Not always what PixelFormatOf gives for the same internal format: code 1 pairs GL_RGBA8
        // with GL_BGRA, while PixelFormatOf(GL_RGBA8) is GL_RGBA. The two lookups cannot stand in
        // for each other.
        GLenum format;
        bool compressed;
        // Bytes of one 4 x 4 block, and 0 for formats that are not compressed.
        uint32_t blockBytes;
        const char* glName;
        const char* engineName;
    } cases[] = {
        {0, 0, 0, false, 0, "Undefined", "Undefined"},
        {1, GL_RGBA8, GL_BGRA, false, 0, "GL_RGBA8", "B8G8R8A8"},
        {2, GL_RGB8, GL_BGRA, false, 0, "GL_RGB8", "B8G8R8X8"},
        {3, GL_R16F, GL_RED, false, 0, "GL_R16F", "R16F"},
        {4, GL_R32F, GL_RED, false, 0, "GL_R32F", "R32F"},
        {5, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RED, true, 8, "GL_COMPRESSED_RGB_S3TC_DXT1_EXT", "S3TC_DXT1_RGB"},
        {6, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RED, true, 8, "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT", "S3TC_DXT1_RGBA"},
        {7, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RED, true, 16, "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT", "S3TC_DXT3_RGBA"},
        {8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RED, true, 16, "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT", "S3TC_DXT5_RGBA"},
        {9, 0, 0, false, 0, "Undefined", "Undefined"}, // past the table: nothing is made of it
        {-1, 0, 0, false, 0, "Undefined", "Undefined"},
    };
    for (const auto& c : cases) {
        // The lookup returns a reference, so codes outside the table, such as 9 and -1, still need
        // a row to refer to; they get the same values as code 0.
        const GLTextureFormat& f = GLTextureFormatOf(c.code);
        EXPECT_EQ(f.internalFormat, c.internal) << c.code;
        EXPECT_EQ(f.pixelFormat, c.format) << c.code;
        EXPECT_EQ(f.compressed, c.compressed) << c.code;
        EXPECT_EQ(f.blockBytes, c.blockBytes) << c.code;
        EXPECT_STREQ(f.glName, c.glName) << c.code;
        EXPECT_STREQ(f.engineName, c.engineName) << c.code;
    }
}

TEST(OpenGLTextureFormats, TexelSizesPixelFormatsAndTypes)
{
    const struct
    {
        GLenum internal;
        // Follows from format and type where these describe the texel: GL_RGB16F is three half
        // floats, 6 bytes, and GL_DEPTH32F_STENCIL8 is a float and a 32-bit word, 8 bytes.
        // Compressed formats have no size per texel and give 0.
        uint32_t bytes;
        // Integer textures need the _INTEGER formats, as GL refuses a transfer between integer and
        // non-integer formats.
        GLenum format;
        GLenum type;
    } cases[] = {
        {GL_R8, 1, GL_RED, GL_UNSIGNED_BYTE},
        {GL_R16F, 2, GL_RED, GL_HALF_FLOAT},
        {GL_RGB8, 3, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_RGBA8, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_R32F, 4, GL_RED, GL_FLOAT},
        {GL_RGB16F, 6, GL_RGB, GL_HALF_FLOAT},
        {GL_RGBA16F, 8, GL_RGBA, GL_HALF_FLOAT},
        {GL_RG32F, 8, GL_RG, GL_FLOAT},
        {GL_RGB32F, 12, GL_RGB, GL_FLOAT},
        {GL_RGBA32F, 16, GL_RGBA, GL_FLOAT},
        {GL_RGB565, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGBA4, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {GL_R16UI, 2, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
        {GL_RG8I, 2, GL_RG_INTEGER, GL_BYTE},
        {GL_RGBA32UI, 16, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
        {GL_RGB9_E5, 4, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
        {GL_DEPTH_COMPONENT24, 4, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_DEPTH_COMPONENT32F, 4, GL_DEPTH_COMPONENT, GL_FLOAT},
        {GL_DEPTH32F_STENCIL8, 8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BytesPerPixel(c.internal), c.bytes) << std::hex << c.internal;
        EXPECT_EQ(PixelFormatOf(c.internal), c.format) << std::hex << c.internal;
        EXPECT_EQ(PixelTypeOf(c.internal), c.type) << std::hex << c.internal;
    }
}

TEST(OpenGLTextureFormats, LevelSizesRoundBlocksUp)
{
    const struct
    {
        int32_t code;
        int32_t width, height;
        // Each side of a compressed level counts whole blocks: 10 texels need 3 blocks, so 10 x 10
        // at 16 bytes a block is 9 blocks, 144 bytes. Rounding down would give 2 x 2 blocks, 64
        // bytes, and lose the edge texels.
        uint64_t bytes;
    } cases[] = {
        {5, 256, 64, 64 * 16 * 8},   // DXT1: 64 x 16 blocks of 8 bytes
        {8, 2, 2, 16},               // one DXT5 block however small the level
        {6, 6, 6, 2 * 2 * 8},        // sizes that are not multiples of 4
        {7, 10, 10, 3 * 3 * 16},
        {5, 1, 1, 8},
        {3, 16, 8, 16 * 8 * 2},      // R16F: two bytes a texel
        {1, 3, 5, 3 * 5 * 4},
        {4, 0, 0, 4},                // never below one texel
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextureLevelBytes(GLTextureFormatOf(c.code), c.width, c.height), c.bytes)
            << c.code << " " << c.width << "x" << c.height;
        // The overload taking the GL internal format must give the same size as the one taking the
        // table row.
        EXPECT_EQ(TextureLevelBytes(GLTextureFormatOf(c.code).internalFormat, c.width, c.height), c.bytes);
    }
}

TEST(OpenGLTextureFormats, MemoryCountsAllocationsAndReleases)
{
    TextureMemoryOpenGL memory;
    memory.RecordAllocation(100, true);
    memory.RecordAllocation(40, true);
    memory.RecordAllocation(7, false);
    memory.RecordRelease(100);
    EXPECT_EQ(memory.allocatedTotal.load(), 147u);
    EXPECT_EQ(memory.allocations.load(), 3u);
    // Only allocations recorded with true count here: 100 + 40, without the 7.
    EXPECT_EQ(memory.countedTotal.load(), 140u);
    EXPECT_EQ(memory.counted.load(), 2u);
    // The 7 was recorded with false, so it does not become the smallest.
    EXPECT_EQ(memory.smallest.load(), 40u);
    EXPECT_EQ(memory.largest.load(), 100u);
    EXPECT_EQ(memory.releasedTotal.load(), 100u);
    EXPECT_EQ(memory.releases.load(), 1u);
    // Live takes in both kinds of allocation: 147 - 100 = 47. The release leaves the allocation
    // totals as they were.
    EXPECT_EQ(memory.Live(), 47);
}

} // namespace gltextureformats
