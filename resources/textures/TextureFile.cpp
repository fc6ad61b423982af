#include "textures/TextureFile.h"

#include <cstring>

namespace texturefile {

uint64_t ImageBytes(uint32_t format, uint32_t width, uint32_t height)
{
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
    for (uint32_t side = width > height ? width : height; side > 1; side >>= 1)
        ++levels;
    image.mipCount = levels;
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
    if (bytes > file.size())
        return false;
    level.width = w;
    level.height = h;
    level.offset = file.size() - size_t(bytes);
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
    if (image.version >= 6) {
        Put(out, image.kind);
        Put(out, image.slices);
    }
    Put(out, image.format);
    if (image.version >= 5)
        out.insert(out.end(), image.averageColour, image.averageColour + 4);
    for (const auto& pixels : image.images)
        Put(out, uint32_t(pixels.size()));
    const uint32_t slices = image.slices ? image.slices : 1;
    const size_t levels = image.images.size() / slices;
    for (size_t level = levels; level-- > 0;)
        for (uint32_t s = 0; s < slices; ++s) {
            const auto& pixels = image.images[level * slices + s];
            out.insert(out.end(), pixels.begin(), pixels.end());
        }
    return out;
}

} // namespace texturefile
