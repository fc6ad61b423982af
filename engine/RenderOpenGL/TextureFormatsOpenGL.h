#pragma once

#include <atomic>
#include <cstdint>

namespace E2 {

// One engine texture format (codes 0 to 8) as GL sees it: the internal
// format, the pixel format of uncompressed uploads, and for compressed
// formats the bytes of one block and the block's size.
struct GLTextureFormat
{
    int32_t code;
    uint32_t internalFormat;
    uint32_t pixelFormat;
    bool compressed;
    uint32_t blockBytes;
    int32_t blockWidth;
    int32_t blockHeight;
    const char* glName;
    const char* engineName;
};

constexpr int32_t kGLTextureFormatCount = 9;
// The entry of a code; a code outside 0 to 8 gets the all-zero entry of
// code 0 ("Undefined", internal format 0), which no texture is made of.
const GLTextureFormat& GLTextureFormatOf(int32_t code);
// Whether every entry of the table sits at the position of its code.
bool GLTextureFormatTableInOrder();

// What a GL internal format takes: bytes per texel (0 for the S3TC
// formats), and the pixel format and type of an upload or copy of it.
uint32_t BytesPerPixel(uint32_t internalFormat);
uint32_t PixelFormatOf(uint32_t internalFormat);
uint32_t PixelTypeOf(uint32_t internalFormat);

// The bytes of one level of the format: whole blocks (rounded up, so a
// 6 x 6 level of 4 x 4 blocks has 2 x 2 of them) or width x height texels.
uint64_t TextureLevelBytes(const GLTextureFormat& format, int32_t width, int32_t height);
// The same for an internal format alone (its S3TC block when it is one).
uint64_t TextureLevelBytes(uint32_t internalFormat, int32_t width, int32_t height);

// The device memory textures hold: every allocation (counted ones also as
// live, with the smallest and largest) and every release. Shared by the
// manager and its textures, so one released after the manager counts itself
// out. Any thread.
struct TextureMemoryOpenGL
{
    std::atomic<uint64_t> allocatedTotal{0};
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> countedTotal{0};
    std::atomic<uint64_t> counted{0};
    std::atomic<uint64_t> smallest{UINT64_MAX};
    std::atomic<uint64_t> largest{0};
    std::atomic<uint64_t> releasedTotal{0};
    std::atomic<uint64_t> releases{0};

    void RecordAllocation(uint64_t size, bool countedAllocation);
    void RecordRelease(uint64_t size);
    // Bytes allocated and not yet released.
    int64_t Live() const { return int64_t(allocatedTotal.load()) - int64_t(releasedTotal.load()); }
};

} // namespace E2
