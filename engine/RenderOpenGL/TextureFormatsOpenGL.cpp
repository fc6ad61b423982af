/*
 * Describes texture formats to the rest of the renderer and keeps the running totals of texture
 * memory. A format code picks a row of a fixed table, while a raw GL internal format goes through
 * three switches that give its texel size and its transfer format and type. Level sizes join the
 * two: block formats are measured from their table row, the others from the texel size. The memory
 * counters are separate atomics that several threads can update without a lock.
 */
#include "TextureFormatsOpenGL.h"

#include <GL/glew.h>

#include <algorithm>

namespace E2 {

namespace glformats {

// Rows are found by position, so row i has to carry code i; GLTextureFormatTableInOrder checks
// that. If a row were dropped without lowering the count, the language would zero-fill the tail,
// and the check would see code 0 at the last position.
constexpr GLTextureFormat kFormats[kGLTextureFormatCount] = {
    {0, 0, 0, false, 0, 0, 0, "Undefined", "Undefined"},
    {1, GL_RGBA8, GL_BGRA, false, 0, 1, 1, "GL_RGBA8", "B8G8R8A8"},
    // The X channel is undefined: kept without alpha, so it samples as 1.
    {2, GL_RGB8, GL_BGRA, false, 0, 1, 1, "GL_RGB8", "B8G8R8X8"},
    {3, GL_R16F, GL_RED, false, 0, 1, 1, "GL_R16F", "R16F"},
    {4, GL_R32F, GL_RED, false, 0, 1, 1, "GL_R32F", "R32F"},
    {5, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RED, true, 8, 4, 4, "GL_COMPRESSED_RGB_S3TC_DXT1_EXT", "S3TC_DXT1_RGB"},
    {6, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RED, true, 8, 4, 4, "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT",
     "S3TC_DXT1_RGBA"},
    {7, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RED, true, 16, 4, 4, "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT",
     "S3TC_DXT3_RGBA"},
    {8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RED, true, 16, 4, 4, "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT",
     "S3TC_DXT5_RGBA"},
};

// Keeps the smaller of the cell and value without a lock. A failed exchange reloads now, so the
// test runs again on the fresh number: with 100 in the cell and 40 offered, a thread that stores
// 30 first makes the exchange fail, 40 < 30 is false, and 30 stays.
void Lower(std::atomic<uint64_t>& cell, uint64_t value)
{
    uint64_t now = cell.load();
    while (value < now && !cell.compare_exchange_weak(now, value)) {
    }
}

// The mirror of Lower: the cell can only grow here, and a value equal to the one held writes
// nothing.
void Raise(std::atomic<uint64_t>& cell, uint64_t value)
{
    uint64_t now = cell.load();
    while (value > now && !cell.compare_exchange_weak(now, value)) {
    }
}

} // namespace glformats

const GLTextureFormat& GLTextureFormatOf(int32_t code)
{
    // Both bounds are tested before the table is indexed, so -1 and 9 alike end at row 0. The
    // reference points into static storage and stays valid for the life of the program.
    return code >= 0 && code < kGLTextureFormatCount ? glformats::kFormats[code] : glformats::kFormats[0];
}

bool GLTextureFormatTableInOrder()
{
    for (int32_t i = 0; i < kGLTextureFormatCount; ++i)
        if (glformats::kFormats[i].code != i)
            return false;
    return true;
}

// Lists the sizes that differ from four bytes. A format of another size needs its own case, or
// level sizes and the memory totals built on them come out wrong.
uint32_t BytesPerPixel(uint32_t f)
{
    switch (f) {
    case GL_RED:
    case GL_R3_G3_B2:
    case GL_R8:
    case GL_R8I:
    case GL_R8UI:
    case GL_R8_SNORM:
        return 1;
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RG:
    case GL_R16:
    case GL_RG8:
    case GL_R16F:
    case GL_R16I:
    case GL_R16UI:
    case GL_RG8I:
    case GL_RG8UI:
    case GL_RG8_SNORM:
    case GL_R16_SNORM:
        return 2;
    case GL_RGB:
    case GL_RGB8:
    case GL_SRGB8:
    case GL_RGB8I:
    case GL_RGB8UI:
    case GL_RGB8_SNORM:
        return 3;
    case GL_RGB16F:
    case GL_RGB16I:
    case GL_RGB16UI:
    case GL_RGB16_SNORM:
        return 6;
    case GL_RGBA16:
    case GL_RGBA16F:
    case GL_RGBA16I:
    case GL_RGBA16UI:
    case GL_RG32F:
    case GL_RG32I:
    case GL_RG32UI:
    case GL_DEPTH32F_STENCIL8:
        return 8;
    case GL_RGB32F:
    case GL_RGB32I:
    case GL_RGB32UI:
        return 12;
    case GL_RGBA32F:
    case GL_RGBA32I:
    case GL_RGBA32UI:
        return 16;
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        // Block formats have no whole number of bytes for one texel. Zero marks that, and
        // TextureLevelBytes takes the block path for them instead of multiplying by it.
        return 0;
    default:
        // Covers the four-byte formats such as GL_RGBA8, GL_R32F and GL_RG16F, and also whatever
        // value the switch does not know.
        return 4;
    }
}

uint32_t PixelFormatOf(uint32_t f)
{
    switch (f) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT32F:
        return GL_DEPTH_COMPONENT;
    case GL_DEPTH_STENCIL:
    case GL_DEPTH32F_STENCIL8:
        return GL_DEPTH_STENCIL;
    case GL_RED:
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F:
    case GL_R8_SNORM:
    case GL_R16_SNORM:
        return GL_RED;
    case GL_RG:
    case GL_RG8:
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RG8_SNORM:
    case GL_RG16_SNORM:
        return GL_RG;
    case GL_R8I:
    case GL_R8UI:
    case GL_R16I:
    case GL_R16UI:
    case GL_R32I:
    case GL_R32UI:
        // GL accepts pixel data for integer textures only with the _INTEGER transfer formats,
        // which is why these cases are kept apart from the normalised and float formats with the
        // same channels.
        return GL_RED_INTEGER;
    case GL_RG8I:
    case GL_RG8UI:
    case GL_RG16I:
    case GL_RG16UI:
    case GL_RG32I:
    case GL_RG32UI:
        return GL_RG_INTEGER;
    case GL_RGB8I:
    case GL_RGB8UI:
    case GL_RGB16I:
    case GL_RGB16UI:
    case GL_RGB32I:
    case GL_RGB32UI:
        return GL_RGB_INTEGER;
    case GL_RGBA8I:
    case GL_RGBA8UI:
    case GL_RGBA16I:
    case GL_RGBA16UI:
    case GL_RGBA32I:
    case GL_RGBA32UI:
    case GL_RGB10_A2UI:
        return GL_RGBA_INTEGER;
    case GL_RGB:
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGB10:
    case GL_RGB12:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_R11F_G11F_B10F:
    case GL_RGB9_E5:
    case GL_SRGB8:
    case GL_RGB8_SNORM:
    case GL_RGB16_SNORM:
        return GL_RGB;
    default:
        // Four-channel formats, the S3TC ones and unknown values all end here.
        return GL_RGBA;
    }
}

uint32_t PixelTypeOf(uint32_t f)
{
    switch (f) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        return GL_UNSIGNED_INT_24_8;
    case GL_R3_G3_B2:
        return GL_UNSIGNED_BYTE_3_3_2;
    case GL_RGB4:
    case GL_RGBA4:
        return GL_UNSIGNED_SHORT_4_4_4_4;
    case GL_RGB5:
    case GL_RGB5_A1:
        return GL_UNSIGNED_SHORT_5_5_5_1;
    case GL_RGB10:
    case GL_RGB10_A2:
    case GL_RGB10_A2UI:
        return GL_UNSIGNED_INT_10_10_10_2;
    case GL_R16:
    case GL_RG16:
    case GL_RGBA16:
    case GL_R16UI:
    case GL_RG16UI:
    case GL_RGB16UI:
    case GL_RGBA16UI:
        return GL_UNSIGNED_SHORT;
    case GL_R16F:
    case GL_RG16F:
    case GL_RGB16F:
    case GL_RGBA16F:
        // Half floats travel as two bytes a channel, so GL_RGBA16F takes 4 x 2 = 8 bytes, the size
        // BytesPerPixel gives.
        return GL_HALF_FLOAT;
    case GL_R32F:
    case GL_RG32F:
    case GL_RGB32F:
    case GL_RGBA32F:
    case GL_R11F_G11F_B10F:
    case GL_DEPTH_COMPONENT32F:
        return GL_FLOAT;
    case GL_R8I:
    case GL_RG8I:
    case GL_RGB8I:
    case GL_RGBA8I:
    case GL_R8_SNORM:
    case GL_RG8_SNORM:
    case GL_RGB8_SNORM:
    case GL_RGBA8_SNORM:
        return GL_BYTE;
    case GL_R16I:
    case GL_RG16I:
    case GL_RGB16I:
    case GL_RGBA16I:
    case GL_R16_SNORM:
    case GL_RG16_SNORM:
    case GL_RGB16_SNORM:
    case GL_RGBA16_SNORM:
        return GL_SHORT;
    case GL_R32I:
    case GL_RG32I:
    case GL_RGB32I:
    case GL_RGBA32I:
        return GL_INT;
    case GL_R32UI:
    case GL_RG32UI:
    case GL_RGB32UI:
    case GL_RGBA32UI:
        return GL_UNSIGNED_INT;
    case GL_RGB9_E5:
        return GL_UNSIGNED_INT_5_9_9_9_REV;
    case GL_DEPTH32F_STENCIL8:
        // This packed type takes 64 bits a texel, a float depth followed by a word that holds the
        // stencil, in line with the 8 bytes counted for the format.
        return GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
    default:
        return GL_UNSIGNED_BYTE;
    }
}

uint64_t TextureLevelBytes(const GLTextureFormat& format, int32_t width, int32_t height)
{
    // Sizes below 1 count as 1, so a mip chain may halve past the last texel. Widening to 64 bits
    // before multiplying matters: 65536 x 65536 texels of 4 bytes do not fit in 32 bits.
    const uint64_t w = uint64_t(std::max(width, 1));
    const uint64_t h = uint64_t(std::max(height, 1));
    if (format.compressed) {
        // The lower bound of 1 keeps a row with no block size from dividing by zero.
        const uint64_t bw = uint64_t(std::max(format.blockWidth, 1));
        const uint64_t bh = uint64_t(std::max(format.blockHeight, 1));
        // A partly covered block is stored whole. A 5 x 3 DXT1 level has (5 + 3) / 4 = 2 by (3 +
        // 3) / 4 = 1 blocks, so 2 x 1 x 8 = 16 bytes.
        return ((w + bw - 1) / bw) * ((h + bh - 1) / bh) * format.blockBytes;
    }
    return w * h * BytesPerPixel(format.internalFormat);
}

uint64_t TextureLevelBytes(uint32_t internalFormat, int32_t width, int32_t height)
{
    // Only compressed rows are of interest, since they supply the block size that the bare
    // internal format lacks.
    for (const GLTextureFormat& format : glformats::kFormats)
        if (format.compressed && format.internalFormat == internalFormat)
            return TextureLevelBytes(format, width, height);
    // A temporary row lets formats outside the table share the other overload; of its fields, that
    // path reads only compressed and internalFormat. A 4 x 4 level of GL_RGBA16F gives 4 x 4 x 8 =
    // 128 bytes.
    GLTextureFormat plain{0, internalFormat, 0, false, 0, 1, 1, "", ""};
    return TextureLevelBytes(plain, width, height);
}

// Each counter is atomic by itself, but the group is not updated as one, so a reader on another
// thread can see the new total beside the old count.
void TextureMemoryOpenGL::RecordAllocation(uint64_t size, bool countedAllocation)
{
    allocatedTotal.fetch_add(size);
    allocations.fetch_add(1);
    if (!countedAllocation)
        return;
    // Allocations that are not counted have left by now, so they never move the smallest and
    // largest sizes. The first counted one sets both, because the cells start at UINT64_MAX and 0.
    countedTotal.fetch_add(size);
    counted.fetch_add(1);
    glformats::Lower(smallest, size);
    glformats::Raise(largest, size);
}

// Size must be the one given to RecordAllocation, or Live drifts. After allocations of 1024 and
// 256 bytes and a release of 256, Live gives 1024.
void TextureMemoryOpenGL::RecordRelease(uint64_t size)
{
    releasedTotal.fetch_add(size);
    releases.fetch_add(1);
}

} // namespace E2
