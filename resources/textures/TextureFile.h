#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The compiled texture file (".texture"): a header, a table of image sizes
// (largest level first) and the pixels (smallest level first), so a reader can
// load only the small levels and read more of them later.
//
//   offset  version 6            version 5         version 4
//   0       magic 0x45325446 ('E2TF', bytes "FT2E")
//   4       version (4..6)
//   8       width of level 0 (<= 4096)
//   12      height of level 0 (<= 4096)
//   16      size shift: the nominal size is width, height << (shift & 31)
//   20      mip count (<= 13)
//   24      alpha kind: low byte 0 undefined, 1 opaque, 2 masked, 3 semi-transparent
//   28      texture kind (0 2-D, 2 cube)   format            format
//   32      slice count (1, 6 for a cube)  average colour    size table
//   36      format                         size table
//   40      average colour (r, g, b, a bytes)
//   44      size table: mip count x slices u32, level-major, largest level first
//   then    pixels: smallest level first, slices in order within a level
//
// Formats: 'dxt1' (8 bytes a 4x4 block), 'dxt3' and 'dxt5' (16), 'rgba' (4 bytes
// a pixel, blue, green, red, alpha). Level i is max(1, w >> i) by max(1, h >> i).
namespace texturefile {

inline constexpr uint32_t kMagic = 0x45325446;
inline constexpr uint32_t kFormatDXT1 = 0x64787431;
inline constexpr uint32_t kFormatDXT3 = 0x64787433;
inline constexpr uint32_t kFormatDXT5 = 0x64787435;
inline constexpr uint32_t kFormatRGBA = 0x72676261;
inline constexpr uint32_t kMaxSize = 4096;
inline constexpr uint32_t kMaxMipCount = 13;
inline constexpr uint32_t kKind2D = 0;
inline constexpr uint32_t kKindCube = 2;

// Bytes of one image of the format; 0 for a format outside the file's four.
uint64_t ImageBytes(uint32_t format, uint32_t width, uint32_t height);

// What the writer takes: level-major images (every slice of level 0, then
// every slice of level 1, ...), each exactly ImageBytes long.
struct TextureImage
{
    uint32_t version = 6;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sizeShift = 0;
    uint32_t mipCount = 0;
    uint32_t alphaKind = 1;
    uint32_t kind = kKind2D;
    uint32_t slices = 1;
    uint32_t format = kFormatRGBA;
    uint8_t averageColour[4] = {255, 255, 255, 255};
    std::vector<std::vector<uint8_t>> images;
};

// A complete mip chain of the format, each image filled with a byte naming
// its level and slice (level * 16 + slice), down to 1x1.
TextureImage MakeTextureImage(uint32_t version, uint32_t format, uint32_t width, uint32_t height, uint32_t slices);

// The file's bytes: the table from the images' sizes, the pixels smallest level first.
std::vector<uint8_t> WriteTextureFile(const TextureImage& image);

// Where a version-6 file of uncompressed texels holds its full-size level
// (its last image): for readers that want only the picture, not the chain.
struct FullLevel
{
    uint32_t width = 0;
    uint32_t height = 0;
    size_t offset = 0; // of the level's first texel (blue, green, red, alpha)
};
// False for any other file: another format, a size out of range or bytes cut short.
bool FindFullRGBALevel(const std::vector<uint8_t>& file, FullLevel& level);

// The full-size level of a version-6 2-D file of any of the four formats,
// decoded in memory: texels row after row, each 0xAARRGGBB (the 'rgba'
// bytes read as a little-endian word). Compressed blocks decode as the
// graphics cards do: 5-6-5 end colours with two thirds and one third between
// them (for 'dxt1' with the first end not above the second: their middle and
// transparent black), 'dxt3' its 4-bit alphas, 'dxt5' its two end alphas
// with six (or four, 0 and 255) between. Blocks past the picture's edge are
// cut off. False, out untouched, for any other file or bytes cut short.
bool DecodeFullLevel(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                     std::vector<uint32_t>& texels);

} // namespace texturefile
