/*
 * Computes image sizes, builds and serialises mip chains, and finds or decodes the full-size level
 * of a texture file held in memory. ImageBytes is the shared size rule: the builder sizes its
 * buffers with it, and both readers use it to count back from the file's end to the last image.
 * Decoding expands each 4x4 block through the colour helpers, then sets alphas and copies the
 * texels inside the picture. Nothing is kept between calls; everything works on the caller's
 * buffers.
 */
#include "textures/TextureFile.h"

#include <cstring>
#include <utility>

namespace texturefile {

uint64_t ImageBytes(uint32_t format, uint32_t width, uint32_t height)
{
    // Partial blocks count as whole ones: a 5x3 image takes 2x1 blocks, 16 bytes in DXT1, and a
    // 1x1 level still takes 8.
    const uint64_t blocks = uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4);
    switch (format) {
    case kFormatDXT1:
        return blocks * 8;
    case kFormatDXT3:
    case kFormatDXT5:
        return blocks * 16;
    case kFormatRGBA:
        return uint64_t(width) * height * 4;
    default:
        // Zero marks an unknown format; DecodeFullLevel relies on it to refuse the file.
        return 0;
    }
}

TextureImage MakeTextureImage(uint32_t version, uint32_t format, uint32_t width, uint32_t height, uint32_t slices)
{
    TextureImage image;
    image.version = version;
    image.width = width;
    image.height = height;
    image.format = format;
    image.slices = slices;
    image.kind = slices == 6 ? kKindCube : kKind2D;
    uint32_t levels = 1;
    // Halves the longer side until it reaches 1, so 256x64 gives 9 levels; the shorter side is
    // held at 1 once it runs out.
    for (uint32_t side = width > height ? width : height; side > 1; side >>= 1)
        ++levels;
    image.mipCount = levels;
    // Slices vary fastest, the order WriteTextureFile indexes by.
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = width >> level ? width >> level : 1;
        const uint32_t h = height >> level ? height >> level : 1;
        for (uint32_t s = 0; s < slices; ++s)
            image.images.emplace_back(size_t(ImageBytes(format, w, h)), uint8_t(level * 16 + s));
    }
    return image;
}

bool FindFullRGBALevel(const std::vector<uint8_t>& file, FullLevel& level)
{
    // Reads a little-endian word byte by byte, so alignment does not matter; a word past the end
    // reads as 0, which makes a file too short for the magic fail the first test.
    const auto u32 = [&file](size_t at) {
        return at + 4 <= file.size() ? uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 |
                                           uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24
                                     : 0u;
    };
    if (u32(0) != kMagic || u32(36) != kFormatRGBA)
        return false;
    const uint32_t w = u32(8), h = u32(12);
    if (w == 0 || h == 0 || w > kMaxSize || h > kMaxSize)
        return false;
    const uint64_t bytes = ImageBytes(kFormatRGBA, w, h);
    // Also keeps the offset subtraction below from wrapping.
    if (bytes > file.size())
        return false;
    level.width = w;
    level.height = h;
    level.offset = file.size() - size_t(bytes);
    return true;
}

namespace {

uint32_t Expand565(uint16_t c)
{
    // Repeating the top bits in the low ones stretches each channel to the full range: red 31
    // becomes 248 | 7 = 255, and 0 stays 0.
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// Blends each colour channel separately, rounding down, with alpha fixed at 255. The weights must
// add up to total, or a channel could spill into its neighbour; 255 and 0 with weights 2, 1 of 3
// give 170.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t total)
{
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / total) << shift;
    return out;
}

// One 8-byte colour block into its 16 texels (alpha 255, or 0 for a
// transparent index); fourColours forces the four-colour form (dxt3, dxt5).
void ColourBlock(const uint8_t* block, bool fourColours, uint32_t out[16])
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    uint32_t colours[4] = {Expand565(c0), Expand565(c1), 0, 0};
    // The order of the raw 16-bit end colours selects the form, so they are compared before
    // expansion.
    if (fourColours || c0 > c1) {
        colours[2] = Mix(colours[0], colours[1], 2, 1, 3);
        colours[3] = Mix(colours[0], colours[1], 1, 2, 3);
    } else {
        colours[2] = Mix(colours[0], colours[1], 1, 1, 2);
        colours[3] = 0;
    }
    // Two bits a texel, the first texel in the lowest bits, row after row.
    const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                             uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        out[i] = colours[(indices >> (2 * i)) & 3];
}

void SetAlpha(uint32_t& texel, uint32_t alpha)
{
    texel = (texel & 0x00FFFFFFu) | alpha << 24;
}

} // namespace

bool DecodeFullLevel(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                     std::vector<uint32_t>& texels)
{
    const auto u32 = [&file](size_t at) {
        return at + 4 <= file.size() ? uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 |
                                           uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24
                                     : 0u;
    };
    if (u32(0) != kMagic || u32(4) != 6 || u32(28) != kKind2D)
        return false;
    const uint32_t format = u32(36), w = u32(8), h = u32(12);
    // Computed before the range checks, but a size from out-of-range sides is never used: the next
    // test refuses them.
    const uint64_t bytes = ImageBytes(format, w, h);
    if (w == 0 || h == 0 || w > kMaxSize || h > kMaxSize || bytes == 0 || bytes > file.size())
        return false;
    // The size table must account for every byte, its first entry being the full level's:
    // a file cut short (or grown) is refused rather than read from the wrong place.
    const uint32_t mips = u32(20), slices = u32(32);
    if (mips == 0 || mips > kMaxMipCount || slices != 1)
        return false;
    // 44 bytes of version-6 header plus the table. The 64-bit sum cannot wrap with at most 13
    // entries. A 4x4 DXT1 file with 3 levels needs 44 + 12 + 3 * 8 = 80 bytes, its full level
    // starting at 72.
    uint64_t total = 44 + uint64_t(mips) * 4;
    for (uint32_t i = 0; i < mips; ++i)
        total += u32(44 + size_t(i) * 4);
    if (u32(44) != bytes || total != file.size())
        return false;
    // The full-size level is the file's last image.
    const uint8_t* level = file.data() + (file.size() - size_t(bytes));
    // Filled locally and moved out at the end, so a refused file leaves the caller's values alone.
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    if (format == kFormatRGBA) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint32_t(level[i * 4]) | uint32_t(level[i * 4 + 1]) << 8 | uint32_t(level[i * 4 + 2]) << 16 |
                     uint32_t(level[i * 4 + 3]) << 24;
    } else {
        const size_t blockBytes = format == kFormatDXT1 ? 8 : 16;
        const uint32_t across = (w + 3) / 4, down = (h + 3) / 4;
        for (uint32_t by = 0; by < down; ++by)
            for (uint32_t bx = 0; bx < across; ++bx) {
                const uint8_t* block = level + (size_t(by) * across + bx) * blockBytes;
                uint32_t block16[16];
                if (format == kFormatDXT1) {
                    ColourBlock(block, false, block16);
                } else {
                    // In the 16-byte formats the alphas take the first 8 bytes and the colours the
                    // last 8.
                    ColourBlock(block + 8, true, block16);
                    if (format == kFormatDXT3) {
                        // Two texels a byte, the even one in the low half; times 17 maps 0..15
                        // onto 0..255, so 8 becomes 136.
                        for (int i = 0; i < 16; ++i)
                            SetAlpha(block16[i], ((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
                    } else {
                        const uint32_t a0 = block[0], a1 = block[1];
                        // Slots 6 and 7 start as 0 and 255 for the four-step form, whose loop
                        // stops at slot 5; the six-step form overwrites both.
                        uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
                        // With ends 255 and 0, slot 2 becomes 6 * 255 / 7 = 218.
                        if (a0 > a1) {
                            for (uint32_t i = 1; i < 7; ++i)
                                alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                        } else {
                            for (uint32_t i = 1; i < 5; ++i)
                                alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                        }
                        // Gathers the 48 index bits into one word because a 3-bit index can
                        // straddle two bytes.
                        uint64_t bits = 0;
                        for (int i = 0; i < 6; ++i)
                            bits |= uint64_t(block[2 + i]) << (8 * i);
                        for (int i = 0; i < 16; ++i)
                            SetAlpha(block16[i], alphas[(bits >> (3 * i)) & 7]);
                    }
                }
                // In a 5-wide picture the second block of a row gives only its first column.
                for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y)
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < w; ++x)
                        out[size_t(by * 4 + y) * w + bx * 4 + x] = block16[y * 4 + x];
            }
    }
    width = w;
    height = h;
    texels = std::move(out);
    return true;
}

namespace {

void Put(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out.insert(out.end(), b, b + 4);
}

} // namespace

std::vector<uint8_t> WriteTextureFile(const TextureImage& image)
{
    std::vector<uint8_t> out;
    Put(out, kMagic);
    Put(out, image.version);
    Put(out, image.width);
    Put(out, image.height);
    Put(out, image.sizeShift);
    Put(out, image.mipCount);
    Put(out, image.alphaKind);
    // The header grows with the version: 32 bytes for 4, 36 for 5 and 44 for 6, so later fields
    // shift accordingly.
    if (image.version >= 6) {
        Put(out, image.kind);
        Put(out, image.slices);
    }
    Put(out, image.format);
    if (image.version >= 5)
        out.insert(out.end(), image.averageColour, image.averageColour + 4);
    for (const auto& pixels : image.images)
        Put(out, uint32_t(pixels.size()));
    // A slice count of 0 is treated as 1, which avoids dividing by zero.
    const uint32_t slices = image.slices ? image.slices : 1;
    const size_t levels = image.images.size() / slices;
    // Testing before decrementing lets the unsigned counter reach level 0 and stop, and skips the
    // loop when there are no images.
    for (size_t level = levels; level-- > 0;)
        for (uint32_t s = 0; s < slices; ++s) {
            const auto& pixels = image.images[level * slices + s];
            out.insert(out.end(), pixels.begin(), pixels.end());
        }
    return out;
}

} // namespace texturefile
