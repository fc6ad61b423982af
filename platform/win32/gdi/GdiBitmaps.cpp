// Bitmaps: device-dependent bitmaps, DIB sections, DIB transfers and BMP files.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Win32Internal.h"
#include "Win32Log.h"
#include "gdi/GdiLocal.h"

using win32::Surface;
using namespace win32::gdi;

namespace {

// Logs the reason, sets ERROR_INVALID_PARAMETER and returns null, so a creating function can
// refuse in one return statement. CheckDIB calls it only for the log line and the error code, and
// drops the result.
HBITMAP Refuse(const char* call, const char* why)
{
    win32::Log::Write("%s> %s", call, why);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Bytes of one row of a device-dependent bitmap (WORD-aligned) or a DIB (DWORD-aligned).
int64_t RowBytes(int64_t width, int bitsPixel, bool dib)
{
    // In 64 bits, so that a large width times the depth cannot overflow. For 3 pixels of 24 bits
    // (72 bits) a DIB row takes (72 + 31) / 32 * 4 = 12 bytes, a device-dependent one (72 + 15) /
    // 16 * 2 = 10.
    const int64_t bits = width * bitsPixel;
    return dib ? ((bits + 31) / 32) * 4 : ((bits + 15) / 16) * 2;
}

// Gives a pixel as 0x00RRGGBB, the layout the surfaces hold; at 32 bits the top byte comes along
// unchanged. The caller must have checked the depth: 16 bits, for one, would make perByte zero and
// divide by it below.
uint32_t ReadPixel(const uint8_t* row, int x, int bitsPixel, const RGBQUAD* palette, int paletteSize)
{
    switch (bitsPixel) {
    case 32: {
        uint32_t v;
        // Copied rather than read through a uint32_t pointer, because the caller's row need not be
        // aligned to four bytes.
        std::memcpy(&v, row + size_t(x) * 4, 4);
        return v;
    }
    case 24:
        return uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16);
    default: {
        const int perByte = 8 / bitsPixel;
        // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 lies in byte 1
        // with shift 8 - (2 + 1) = 5; at 4 bits, x = 3 lies in byte 1 with shift 0, the low half.
        const int shift = 8 - bitsPixel * (x % perByte + 1);
        const int index = (row[x / perByte] >> shift) & ((1 << bitsPixel) - 1);
        if (!palette) // a device-dependent 1-bit bitmap: set bits are white
            return index ? 0x00FFFFFF : 0;
        // A colour table may hold fewer entries than the depth can index; an index past its end
        // reads as black instead of running off the table.
        if (index >= paletteSize)
            return 0;
        const RGBQUAD& q = palette[index];
        return uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
    }
    }
}

// The reverse of ReadPixel for the two depths CheckDIB admits. Whatever is not 32 bits is written
// as three bytes, blue first, and the top byte is dropped.
void WritePixel(uint8_t* row, int x, int bitsPixel, uint32_t v)
{
    if (bitsPixel == 32) {
        std::memcpy(row + size_t(x) * 4, &v, 4);
    } else {
        row[x * 3] = uint8_t(v);
        row[x * 3 + 1] = uint8_t(v >> 8);
        row[x * 3 + 2] = uint8_t(v >> 16);
    }
}

// Called with the lock held. The surface keeps 32-bit pixels whatever the depth; bitsPixel only
// records the depth that the bitmap was created with. The surface's ownership passes to the new
// Bitmap.
HBITMAP AddBitmap(std::shared_ptr<Surface> surface, WORD bitsPixel, bool dib)
{
    auto b = std::make_shared<Bitmap>();
    b->surface = std::move(surface);
    b->bitsPixel = bitsPixel;
    b->dib = dib;
    return static_cast<HBITMAP>(Add(b));
}

// The DIB header's size, depth and orientation, checked; false with a log line.
bool CheckDIB(const char* call, const BITMAPINFO* info, bool allowCopyDepths, int* width, int* height, bool* bottomUp,
              int* bitsPixel)
{
    // On failure the four outputs are left unset, so a caller must return before using them.
    if (!info) {
        Refuse(call, "no bitmap header");
        return false;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Larger headers pass as well, since they begin with the same fields as BITMAPINFOHEADER.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) {
        Refuse(call, "the bitmap header is not a plain DIB header");
        return false;
    }
    const bool depthOk = h.biBitCount == 32 || (allowCopyDepths && h.biBitCount == 24);
    if (!depthOk || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) {
        Refuse(call, "only uncompressed 32-bit (and for transfers 24-bit) DIBs are supported");
        return false;
    }
    if (h.biCompression == BI_BITFIELDS) {
        DWORD masks[3];
        std::memcpy(masks, reinterpret_cast<const uint8_t*>(info) + h.biSize, sizeof(masks));
        // These masks describe the surface's own pixel layout, which is what allows 32-bit rows to
        // be copied without converting each channel.
        if (masks[0] != 0x00FF0000 || masks[1] != 0x0000FF00 || masks[2] != 0x000000FF) {
            Refuse(call, "only the standard BGRA colour masks are supported");
            return false;
        }
    }
    // INT32_MIN has no positive counterpart in an int, so it has to be ruled out before std::abs
    // is applied to the height.
    if (h.biHeight == INT32_MIN || !Surface::SizeAllowed(h.biWidth, std::abs(h.biHeight))) {
        Refuse(call, "the bitmap's sides are zero, negative or too large");
        return false;
    }
    *width = h.biWidth;
    *height = std::abs(h.biHeight);
    *bottomUp = h.biHeight > 0;
    *bitsPixel = h.biBitCount;
    return true;
}

} // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // The depth is settled before any pixel is read: ReadPixel gets no palette here, so 1-bit
    // input becomes black and white, and 4 or 8 bits would have no colours to look up.
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return Refuse("CreateBitmap", "only one plane of 1, 24 or 32 bits a pixel is supported");
    if (!Surface::SizeAllowed(width, height))
        return Refuse("CreateBitmap", "the bitmap's sides are zero, negative or too large");
    auto surface = Surface::Create(width, height);
    if (bits) {
        const auto* src = static_cast<const uint8_t*>(bits);
        // The rows of this call are WORD-aligned, unlike those of a DIB: 17 pixels of 1 bit take
        // (17 + 15) / 16 * 2 = 4 bytes. They are read from the top down.
        const int64_t stride = RowBytes(width, int(bitsPerPixel), false);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = surface->Row(y);
            const uint8_t* in = src + stride * y;
            for (int x = 0; x < width; ++x)
                row[x] = ReadPixel(in, x, int(bitsPerPixel), nullptr, 0);
        }
    }
    // Taken only now: until AddBitmap runs no other thread can reach the surface, so the
    // allocation and the conversion need not hold up other drawing.
    auto lock = Lock();
    return AddBitmap(std::move(surface), WORD(bitsPerPixel), false);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bitmap)
{
    if (!bitmap)
        return Refuse("CreateBitmapIndirect", "no bitmap");
    // The caller states its own row length, which may be longer than needed but must be even and
    // hold the whole width. For 3 pixels of 24 bits the least is 10 bytes: 8 is too short, 9 is
    // odd, 12 is accepted. The depth is not yet checked here, hence the tests for positive values.
    if (bitmap->bmWidthBytes < 0 || (bitmap->bmWidthBytes & 1) ||
        (bitmap->bmBitsPixel > 0 && bitmap->bmWidth > 0 &&
         bitmap->bmWidthBytes < RowBytes(bitmap->bmWidth, bitmap->bmBitsPixel, false))) {
        return Refuse("CreateBitmapIndirect", "the row length does not fit the width");
    }
    if (bitmap->bmPlanes != 1 || (bitmap->bmBitsPixel != 1 && bitmap->bmBitsPixel != 24 && bitmap->bmBitsPixel != 32))
        return Refuse("CreateBitmapIndirect", "only one plane of 1, 24 or 32 bits a pixel is supported");
    if (!Surface::SizeAllowed(bitmap->bmWidth, bitmap->bmHeight))
        return Refuse("CreateBitmapIndirect", "the bitmap's sides are zero, negative or too large");
    auto surface = Surface::Create(bitmap->bmWidth, bitmap->bmHeight);
    if (bitmap->bmBits) {
        const auto* src = static_cast<const uint8_t*>(bitmap->bmBits);
        for (int y = 0; y < bitmap->bmHeight; ++y) {
            uint32_t* row = surface->Row(y);
            // Steps by the caller's row length, not by the computed one, so that extra padding at
            // the end of a row is skipped.
            const uint8_t* in = src + int64_t(bitmap->bmWidthBytes) * y;
            if (bitmap->bmBitsPixel == 32) {
                // The 32-bit layout is the surface's own, so the row is copied whole, top byte
                // included.
                std::memcpy(row, in, size_t(bitmap->bmWidth) * 4);
                continue;
            }
            for (int x = 0; x < bitmap->bmWidth; ++x)
                row[x] = ReadPixel(in, x, bitmap->bmBitsPixel, nullptr, 0);
        }
    }
    auto lock = Lock();
    return AddBitmap(std::move(surface), bitmap->bmBitsPixel, false);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    {
        // Held in a scope of its own, just long enough to check the handle. Nothing from the
        // context is kept past the brace, so it does not matter if the context goes away before
        // the second lock.
        auto lock = Lock();
        if (!FindDC(dc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    // Always the display's depth, even for a memory context that still holds
    // its one-bit default bitmap.
    if (!Surface::SizeAllowed(width, height))
        return Refuse("CreateCompatibleBitmap", "the bitmap's sides are zero, negative or too large");
    auto surface = Surface::Create(width, height);
    auto lock = Lock();
    return AddBitmap(std::move(surface), 32, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared before any check, so that a caller that ignores a refusal finds null and not a stale
    // pointer.
    if (bits)
        *bits = nullptr;
    if (section)
        return Refuse("CreateDIBSection", "file-mapping sections are not supported");
    if (usage != DIB_RGB_COLORS)
        return Refuse("CreateDIBSection", "only DIB_RGB_COLORS is supported");
    int width, height, bitsPixel;
    bool bottomUp;
    // Passing false leaves out 24 bits: the caller draws straight into the surface's memory
    // through the returned pointer, and that memory has 32-bit pixels.
    if (!CheckDIB("CreateDIBSection", info, false, &width, &height, &bottomUp, &bitsPixel))
        return nullptr;
    // The orientation decides the order of the rows in memory, which the caller sees through bits.
    // Row(y) still counts from the top either way, as LoadBmp relies on.
    auto surface = Surface::Create(width, height, bottomUp);
    // The pointer leads into the surface's own storage, so it is good only as long as that surface
    // exists. A null bits is allowed and still gives a bitmap.
    if (bits)
        *bits = surface->bits();
    auto lock = Lock();
    return AddBitmap(std::move(surface), 32, true);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    auto lock = Lock();
    auto* b = Find<Bitmap>(bitmap, Kind::Bitmap);
    if (!FindDC(dc) || !b || !info || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Surface& s = *b->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // No buffer and a zero depth make this a query: the header is filled in as a 32-bit DIB whose
    // positive height means bottom-up, and no pixels are copied. With a depth given, the call goes
    // on to the checks below.
    if (!bits && h.biBitCount == 0) {
        // The caller asks for the bitmap's format.
        if (h.biSize < sizeof(BITMAPINFOHEADER))
            return 0;
        h.biWidth = s.width();
        h.biHeight = s.height();
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(s.stride() * size_t(s.height()));
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return s.height();
    }
    int width, height, bitsPixel;
    bool bottomUp;
    // The header check touches only the caller's memory, so it and its logging run unlocked. From
    // here on b and s may be stale and must not be used until the handle has been looked up again.
    lock.unlock();
    if (!CheckDIB("GetDIBits", info, true, &width, &height, &bottomUp, &bitsPixel))
        return 0;
    lock.lock();
    // Another thread may have deleted the bitmap while the lock was open, so the earlier lookup no
    // longer counts.
    b = Find<Bitmap>(bitmap, Kind::Bitmap);
    // The header's width must equal the bitmap's; SetDIBits, by contrast, clips a width that
    // differs.
    if (!b || width != b->surface->width())
        return 0;
    const int64_t stride = RowBytes(width, bitsPixel, true);
    // Written into the caller's header, so that a call without a buffer learns how much to
    // allocate: at 24 bits, 3 by 10 pixels give 12 * 10 = 120 bytes.
    h.biSizeImage = DWORD(stride * height);
    if (!bits)
        return TRUE;
    const Surface& src = *b->surface;
    const int total = std::min(height, src.height());
    if (start >= UINT(total))
        return 0;
    const int n = int(std::min<UINT>(lines, UINT(total) - start));
    auto* out = static_cast<uint8_t*>(bits);
    for (int i = 0; i < n; ++i) {
        // Lines count from the bottom in a bottom-up DIB.
        const int line = int(start) + i;
        const int y = bottomUp ? src.height() - 1 - line : line;
        uint8_t* row = out + stride * i;
        const uint32_t* in = src.Row(y);
        if (bitsPixel == 32) {
            std::memcpy(row, in, size_t(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x)
            WritePixel(row, x, bitsPixel, in[x]);
    }
    return n;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    int width, height, bitsPixel;
    bool bottomUp;
    // Returns 0 without setting the last error, unlike the refusals that go through CheckDIB.
    if (!bits || usage != DIB_RGB_COLORS)
        return 0;
    if (!CheckDIB("SetDIBits", info, true, &width, &height, &bottomUp, &bitsPixel))
        return 0;
    auto lock = Lock();
    auto* b = Find<Bitmap>(bitmap, Kind::Bitmap);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Surface& dst = *b->surface;
    const int64_t stride = RowBytes(width, bitsPixel, true);
    const int total = std::min(height, dst.height());
    // A start at or past the last usable line transfers nothing; it also keeps the subtraction
    // below from wrapping.
    if (start >= UINT(total))
        return 0;
    const int n = int(std::min<UINT>(lines, UINT(total) - start));
    // Only the shared columns are written; the destination keeps its pixels to the right of a
    // narrower source. The stride still follows the header's full width.
    const int w = std::min(width, dst.width());
    const auto* in = static_cast<const uint8_t*>(bits);
    for (int i = 0; i < n; ++i) {
        const int line = int(start) + i;
        const int y = bottomUp ? dst.height() - 1 - line : line;
        uint32_t* row = dst.Row(y);
        const uint8_t* src = in + stride * i;
        for (int x = 0; x < w; ++x)
            row[x] = ReadPixel(src, x, bitsPixel, nullptr, 0);
    }
    return n;
}

// BMP file layout (little-endian):
//
// | offset | size | meaning                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 2    | "BM"                                                     |
// | 2      | 4    | file size (not trusted)                                  |
// | 10     | 4    | offset of the pixel rows from the file's start           |
// | 14     | 4    | DIB header size: 12 (core) or 40 and more                |
// | 18     | 2/4  | width (2 bytes in a core header, else 4)                 |
// | 20/22  | 2/4  | height; negative: rows top-down (not in a core header)   |
// | 22/26  | 2    | planes, 1                                                |
// | 24/28  | 2    | bits a pixel: 1, 4, 8, 24 or 32                          |
// | 30     | 4    | compression: BI_RGB, or BI_BITFIELDS with 32 bits        |
// | 46     | 4    | colours used (0: all 2^bits)                             |
// | 54     | 12   | BI_BITFIELDS with a 40-byte header: red, green, blue masks |
// | 14+hdr | n*4  | colour table (n*3 in a core header)                      |
namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kOffPixels = 10;
constexpr size_t kOffHeaderSize = 14;
constexpr size_t kCoreHeader = 12;
constexpr size_t kInfoHeader = 40;
// Bounds the buffer in LoadBmp, which reads the whole file into memory at once.
constexpr size_t kMaxFile = size_t(1) << 30;

// The caller must have checked that at + 4 lies within the data. Copying bytes allows odd offsets
// such as 10 and 18; the value is taken in the machine's byte order, so this relies on a
// little-endian one.
uint32_t U32(const std::vector<uint8_t>& d, size_t at)
{
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
uint16_t U16(const std::vector<uint8_t>& d, size_t at)
{
    uint16_t v;
    std::memcpy(&v, d.data() + at, 2);
    return v;
}

// The position of the lowest set bit: 8 for 0x0000FF00. An empty mask gives 32, too far to shift a
// 32-bit value, which is why LoadBmp refuses empty masks first.
int MaskShift(uint32_t mask)
{
    int s = 0;
    while (s < 32 && !(mask & (1u << s)))
        ++s;
    return s;
}

HBITMAP LoadBmp(const std::string& path, bool dib)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return Refuse("LoadImageW", ("cannot open " + path).c_str());
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    // A failed tellg gives -1, which the signed comparison refuses before the cast to size_t. The
    // minimum of 14 + 12 = 26 bytes covers every field of a core header, the last of which ends at
    // byte 26.
    if (size < std::streamoff(kFileHeader + kCoreHeader) || size_t(size) > kMaxFile)
        return Refuse("LoadImageW", ("not a bitmap file of a usable size: " + path).c_str());
    std::vector<uint8_t> d(static_cast<size_t>(size));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(d.data()), size);
    if (!f || d[0] != 'B' || d[1] != 'M')
        return Refuse("LoadImageW", ("not a bitmap file: " + path).c_str());
    const uint32_t pixelsAt = U32(d, kOffPixels);
    const uint32_t headerSize = U32(d, kOffHeaderSize);
    // The subtraction cannot wrap after the size check above. Once this passes, the whole header
    // lies within the data, so the field reads below need no checks of their own.
    if (headerSize != kCoreHeader && (headerSize < kInfoHeader || headerSize > d.size() - kFileHeader))
        return Refuse("LoadImageW", ("unknown bitmap header in " + path).c_str());
    const bool core = headerSize == kCoreHeader;
    int64_t width, height;
    int bitsPixel, planes;
    uint32_t compression = BI_RGB, colours = 0;
    if (core) {
        width = U16(d, 18);
        height = U16(d, 20);
        planes = U16(d, 22);
        bitsPixel = U16(d, 24);
    } else {
        // Through int32_t, so that a negative height keeps its sign when widened. Core headers
        // hold unsigned 16-bit sides, so their rows are bottom-up.
        width = int32_t(U32(d, 18));
        height = int32_t(U32(d, 22));
        planes = U16(d, 26);
        bitsPixel = U16(d, 28);
        compression = U32(d, 30);
        colours = U32(d, 46);
    }
    const bool topDown = height < 0;
    // In 64 bits even the lowest 32-bit height has a positive counterpart.
    height = std::abs(height);
    // The sides are compared with kMaxSide while still 64 bits wide, before they are narrowed to
    // int for SizeAllowed.
    if (planes != 1 || width <= 0 || height <= 0 || width > Surface::kMaxSide || height > Surface::kMaxSide ||
        !Surface::SizeAllowed(int(width), int(height)))
        return Refuse("LoadImageW", ("the bitmap's size is not usable: " + path).c_str());
    if (bitsPixel != 1 && bitsPixel != 4 && bitsPixel != 8 && bitsPixel != 24 && bitsPixel != 32)
        return Refuse("LoadImageW", ("unsupported bits a pixel in " + path).c_str());
    if (!(compression == BI_RGB || (compression == BI_BITFIELDS && bitsPixel == 32)))
        return Refuse("LoadImageW", ("compressed bitmaps are not supported: " + path).c_str());
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    size_t tableAt = kFileHeader + headerSize;
    if (compression == BI_BITFIELDS) {
        // Both cases come to file offset 54: right behind a 40-byte header, or inside a larger
        // one, which has the masks as fields at its offset 40.
        const size_t at = headerSize == kInfoHeader ? tableAt : kFileHeader + kInfoHeader;
        if (at + 12 > d.size())
            return Refuse("LoadImageW", ("truncated colour masks in " + path).c_str());
        for (int i = 0; i < 3; ++i)
            masks[i] = U32(d, at + size_t(i) * 4);
        if (headerSize == kInfoHeader)
            tableAt += 12;
        if (!masks[0] || !masks[1] || !masks[2])
            return Refuse("LoadImageW", ("empty colour masks in " + path).c_str());
    }
    std::vector<RGBQUAD> palette;
    if (bitsPixel <= 8) {
        // Zero stands for a full table, and a larger count is cut to what the depth can index: 8
        // bits with 0 or 300 colours both give 256 entries.
        const uint32_t n = colours ? std::min<uint32_t>(colours, 1u << bitsPixel) : (1u << bitsPixel);
        const size_t entry = core ? 3 : 4;
        if (tableAt + n * entry > d.size())
            return Refuse("LoadImageW", ("truncated colour table in " + path).c_str());
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = d.data() + tableAt + i * entry;
            palette.push_back(RGBQUAD{e[0], e[1], e[2], 0});
        }
    }
    const int64_t stride = RowBytes(width, bitsPixel, true);
    // The offset is tested first, so that the subtraction cannot wrap. After this, every row the
    // loop reads lies within the data, and the loop itself checks no bounds.
    if (pixelsAt > d.size() || int64_t(d.size() - pixelsAt) < stride * height)
        return Refuse("LoadImageW", ("truncated pixel rows in " + path).c_str());
    // Only a DIB section takes over the file's bottom-up order in memory; a plain bitmap is stored
    // from the top down.
    auto surface = Surface::Create(int(width), int(height), dib && !topDown);
    for (int y = 0; y < height; ++y) {
        // y counts from the picture's top. In a bottom-up file of 3 rows, y = 0 reads file row 2
        // and y = 2 reads file row 0.
        const uint8_t* in = d.data() + pixelsAt + stride * (topDown ? y : height - 1 - y);
        uint32_t* row = surface->Row(y);
        for (int x = 0; x < width; ++x) {
            uint32_t v = ReadPixel(in, x, bitsPixel, palette.empty() ? nullptr : palette.data(), int(palette.size()));
            if (compression == BI_BITFIELDS) {
                auto channel = [&](uint32_t mask) {
                    const uint32_t c = (v & mask) >> MaskShift(mask);
                    const uint32_t max = mask >> MaskShift(mask);
                    // Scales the channel to 0..255, rounded to nearest by adding half of max. For
                    // the mask 0x7C00, max is 31, and a value of 16 gives (4080 + 15) / 31 = 132.
                    return max ? (c * 255 + max / 2) / max : 0;
                };
                v = channel(masks[2]) | (channel(masks[1]) << 8) | (channel(masks[0]) << 16) | (v & 0xFF000000);
            }
            row[x] = v;
        }
    }
    auto lock = Lock();
    // Recorded as 32 bits whatever the file's depth, because palette and mask colours have been
    // resolved by now.
    return AddBitmap(std::move(surface), 32, dib);
}

} // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags)
{
    // Without LR_LOADFROMFILE cursors and icons go to their own loaders, along with a null name or
    // an integer id. The requested size is ignored throughout: a bitmap keeps the file's own.
    if (type == IMAGE_CURSOR && !(flags & LR_LOADFROMFILE))
        return LoadCursorW(instance, name);
    if (type == IMAGE_ICON && !(flags & LR_LOADFROMFILE))
        return LoadIconW(instance, name);
    // An integer id is a small number in a pointer's clothing, so it must be turned away before
    // ToUtf8 reads it as text.
    if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || !name || IS_INTRESOURCE(name)) {
        win32::Log::Write("LoadImageW> only bitmap files and the stock cursors and icons can be loaded");
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return LoadBmp(win32::detail::ToUtf8(name), (flags & LR_CREATEDIBSECTION) != 0);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
    // A null name or an integer id has no text to convert and passes through unchanged; converting
    // it would read from an address that is not a string.
    if (!name || IS_INTRESOURCE(name))
        return LoadImageW(instance, reinterpret_cast<LPCWSTR>(name), type, cx, cy, flags);
    // Kept in a local, so that the text outlives the call it is passed to. The narrow name is
    // taken as UTF-8.
    const std::u16string wide = win32::detail::FromUtf8(name);
    return LoadImageW(instance, wide.c_str(), type, cx, cy, flags);
}
