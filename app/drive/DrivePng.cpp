/*
 * Turns an RGB picture into PNG bytes in memory and, on request, puts them on disk. EncodePng
 * checks the size, packs the rows with zlib and frames the result through Chunk, which uses Put32
 * for length and checksum. WritePng encodes first, so a picture that fails there touches no file.
 */
#include "DrivePng.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace drive {

namespace pngfile {

// Most significant byte first, as PNG stores its integers: 640 (0x280) goes out as 00 00 02 80.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& body)
{
    Put32(out, uint32_t(body.size()));
    // The checksum covers the type and body but not the length, so it starts here; IEND's empty
    // body still sums its four type bytes.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace pngfile

bool EncodePng(const DrivePicture& picture, std::vector<uint8_t>& out)
{
    out.clear();
    // Widening before multiplying keeps large sides from overflowing int32_t; a 2 x 2 picture must
    // hold exactly 12 bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3)
        return false;
    // Each row: filter type 0, then its pixels.
    std::vector<uint8_t> raw;
    raw.reserve((size_t(picture.width) * 3 + 1) * size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        const uint8_t* row = picture.rgb.data() + size_t(y) * size_t(picture.width) * 3;
        raw.insert(raw.end(), row, row + size_t(picture.width) * 3);
    }
    // The worst-case size goes in; compress2 overwrites it with the bytes used, and the resize
    // trims to that.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    pngfile::Put32(header, uint32_t(picture.width));
    pngfile::Put32(header, uint32_t(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, filter 0, no interlace
    pngfile::Chunk(out, "IHDR", header);
    pngfile::Chunk(out, "IDAT", packed);
    pngfile::Chunk(out, "IEND", {});
    return true;
}

bool WritePng(const DrivePicture& picture, const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!EncodePng(picture, bytes)) {
        error = "the picture could not be encoded";
        return false;
    }
    const std::string temporary = path + ".partial-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes what is still buffered, so the test after it catches a late write error
        // as well as a failed open.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            error = path + ": cannot be written";
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        std::remove(temporary.c_str());
        error = path + ": " + code.message();
        return false;
    }
    return true;
}

} // namespace drive
