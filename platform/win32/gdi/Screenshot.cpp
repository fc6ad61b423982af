/*
 * Reads a window's pixels, encodes them wholly in memory, and only then touches the disk.
 * SaveWindow drives it: WindowSurfaces::Read hands over a top-down copy, Png or Bmp turns that
 * copy into bytes, and the bytes go to a temporary file that is renamed as the last step. Both
 * encoders append to a growing byte vector through Put32, which serves the little-endian BMP and
 * the big-endian PNG alike.
 */
#include "gdi/Screenshot.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "Win32Log.h"
#include "gdi/WindowSurfaces.h"

namespace win32 {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian)
{
    // Shifting makes the result independent of the host's byte order: 0x01020304 goes out as 01 02
    // 03 04 big-endian and as 04 03 02 01 little-endian.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// BMP: a 14-byte file header, a 40-byte info header, then 24-bit rows bottom-up,
// each padded to 4 bytes.
std::vector<uint8_t> Bmp(int w, int h, const std::vector<uint32_t>& px)
{
    // Three bytes a pixel, rounded up to a multiple of four: w = 5 gives 15 + 3 = 18, masked down
    // to 16.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + stride * uint32_t(h), false);
    Put32(out, 0, false);
    Put32(out, 54, false);
    Put32(out, 40, false);
    Put32(out, uint32_t(w), false);
    Put32(out, uint32_t(h), false);
    Put16(out, 1);
    Put16(out, 24);
    // The last six header fields: only the image size (1) and the two resolutions in pixels per
    // metre (2 and 3) are filled, the others stay zero.
    for (int i = 0; i < 6; ++i)
        Put32(out, i == 1 ? stride * uint32_t(h) : (i == 2 || i == 3 ? 3780 : 0), false);
    // The positive height written above means bottom row first, so the top-down copy is walked
    // backwards.
    for (int y = h - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
            out.push_back(uint8_t(p));
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p >> 16));
        }
        // Fills the row up to the stride with zeros; for w = 5 that is one byte after 15.
        out.resize(start + stride, 0);
    }
    return out;
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, uint32_t(data.size()), true);
    // Taken after the length is written: the checksum covers the type and the data, but not the
    // length.
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + at, uInt(out.size() - at));
    Put32(out, uint32_t(crc), true);
}

// PNG: signature, IHDR (8-bit RGB), one zlib IDAT of filter-0 rows, IEND.
bool Png(int w, int h, const std::vector<uint32_t>& px, std::vector<uint8_t>* out)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out->assign(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    Put32(ihdr, uint32_t(w), true);
    Put32(ihdr, uint32_t(h), true);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(*out, "IHDR", ihdr);
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        // Every PNG row starts with its filter byte, which is the extra 1 per row in the reserve
        // above.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
            // PNG stores red first, BMP blue first; in both the alpha byte is dropped.
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    // compress2 takes size as the room available and returns the bytes used in it, so the buffer
    // starts at the worst case and is cut afterwards.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(size);
    Chunk(*out, "IDAT", packed);
    Chunk(*out, "IEND", {});
    return true;
}

} // namespace

bool Screenshot::SaveWindow(HWND root, const std::string& path)
{
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!WindowSurfaces::Read(root, &w, &h, &px)) {
        Log::Write("Screenshot::SaveWindow> the window has no surface");
        return false;
    }
    // The comparison is exact, so "a.PNG" is written as BMP.
    const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    std::vector<uint8_t> data;
    if (png) {
        if (!Png(w, h, px, &data)) {
            Log::Write("Screenshot::SaveWindow> compression failed");
            return false;
        }
    } else {
        data = Bmp(w, h, px);
    }
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        Log::Write("Screenshot::SaveWindow> cannot write %s", temp.c_str());
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closing flushes buffered bytes, so a full disk may show only here; it is a statement of its
    // own so that the file is closed after a short write too.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        Log::Write("Screenshot::SaveWindow> cannot write %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace win32
