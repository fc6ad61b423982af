/*
 * Keeps a 32-bit pixel array with its sides and fills it from BMP or raw data. The stream loaders
 * first read the whole stream into memory, then hand the bytes to the matching byte loader, which
 * checks the header and the data length before it calls Create and converts the pixels. Create is
 * where the array gets its size, so the array always holds width times height words, or nothing
 * while both sides are 0. A load that reaches a byte loader and fails there leaves the bitmap
 * empty, not with its earlier picture.
 */
#include "draw/CXBitmap.h"

#include <cstring>

#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"

// BMP file, as read here (little-endian):
//
// | offset | size | meaning                                          |
// |--------|------|--------------------------------------------------|
// | 0      | 2    | "BM"                                             |
// | 10     | 4    | offset of the pixel rows from the file's start   |
// | 14     | 4    | size of the information header (at least 40)     |
// | 18     | 4    | width (signed, above 0)                          |
// | 22     | 4    | height (signed; negative: rows from the top)     |
// | 28     | 2    | bits per pixel: 8, 24 or 32                      |
// | 30     | 4    | compression: 0 (none), or 3 (bit fields) at 32   |
//
// Rows are padded to four bytes. 8-bit values become opaque grey (the
// palette is skipped); 24-bit pixels (blue, green, red) get alpha 255;
// 32-bit pixels (blue, green, red, alpha) keep their alpha.

namespace {

constexpr uint64_t kSignature = 0;
constexpr uint64_t kPixelOffset = 10;
constexpr uint64_t kInfoSize = 14;
constexpr uint64_t kWidth = 18;
constexpr uint64_t kHeight = 22;
constexpr uint64_t kBitCount = 28;
constexpr uint64_t kCompression = 30;
// 14 bytes of file header plus the smallest information header, 40 bytes. A file at least this
// long contains all the fields read at the offsets above.
constexpr uint64_t kHeadersEnd = 54;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr CXResult kFailed = -1;
// A stream is read up to the largest bitmap a file can hold.
constexpr uint64_t kMaxFileBytes = 4 * CXBitmap::kMaxPixels + 1024 * 1024;

uint32_t U32(const uint8_t* p)
{
    // memcpy allows any alignment, such as the width at offset 18. The bytes are taken in the
    // machine's own order, so little-endian fields come out right on a little-endian machine.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool ReadAll(CXStream& stream, std::vector<uint8_t>& bytes)
{
    uint8_t chunk[65536];
    while (true) {
        const uint64_t n = stream.ReadBytes(chunk, sizeof chunk);
        // A read of 0 bytes is taken as the end of the stream.
        if (n == 0)
            return true;
        // Checked before the chunk is added, so the buffer never grows past the limit, however
        // long the stream is.
        if (bytes.size() + n > kMaxFileBytes)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Pack(1, 2, 3, 4) gives 0x04030201. The casts come before the shifts so that an alpha of 128
    // or more does not shift into the sign bit of an int.
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

} // namespace

bool CXBitmap::Create(int32_t width, int32_t height)
{
    // Released before the checks, so a refused size leaves an empty bitmap.
    Release();
    // Both limits matter: 16384 by 16384 passes the side limit but has four times the pixels
    // allowed, while 8192 by 8192 is exactly the maximum. The product is taken in 64 bits so it
    // cannot overflow.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels)
        return false;
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_width = width;
    m_height = height;
    return true;
}

void CXBitmap::Release()
{
    m_pixels.clear();
    // clear() alone would keep the capacity; this asks the vector to give the memory back.
    m_pixels.shrink_to_fit();
    m_width = 0;
    m_height = 0;
}

void CXBitmap::Fill(uint32_t packed)
{
    std::fill(m_pixels.begin(), m_pixels.end(), packed);
}

void CXBitmap::SetPixel(int32_t x, int32_t y, uint32_t packed)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = packed;
}

uint32_t CXBitmap::GetPixel(int32_t x, int32_t y) const
{
    // The 0 returned here looks the same as a pixel that is 0, as all are after Create, so callers
    // that must tell them apart have to check the sides.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void CXBitmap::CopyFrom(const CXBitmap& source)
{
    // Without this, Release would wipe the source before it is copied. An invalid source leaves
    // this bitmap empty.
    if (&source == this)
        return;
    Release();
    if (!source.IsValid() || !Create(source.m_width, source.m_height))
        return;
    m_pixels = source.m_pixels;
}

CXResult CXBitmap::LoadBMP(CXStream& stream)
{
    std::vector<uint8_t> bytes;
    if (!ReadAll(stream, bytes)) {
        Zel::LogWarning("CXBitmap::LoadBMP> the file is larger than any bitmap it may hold");
        return kFailed;
    }
    return LoadBMPBytes(bytes.data(), bytes.size());
}

CXResult CXBitmap::LoadBMPBytes(const uint8_t* bytes, uint64_t size)
{
    Release();
    if (!bytes || size < kHeadersEnd || bytes[kSignature] != 'B' || bytes[kSignature + 1] != 'M') {
        Zel::LogWarning("CXBitmap::LoadBMP> not a BMP file");
        return kFailed;
    }
    const uint32_t pixelOffset = U32(bytes + kPixelOffset);
    const uint32_t infoSize = U32(bytes + kInfoSize);
    const int32_t width = static_cast<int32_t>(U32(bytes + kWidth));
    const int32_t rawHeight = static_cast<int32_t>(U32(bytes + kHeight));
    const uint16_t bits = U16(bytes + kBitCount);
    const uint32_t compression = U32(bytes + kCompression);
    if (infoSize < 40 || (bits != 8 && bits != 24 && bits != 32)) {
        Zel::LogWarning("CXBitmap::LoadBMP> %u bits per pixel are not read", static_cast<unsigned>(bits));
        return kFailed;
    }
    if (!(compression == kCompressionNone || (compression == kCompressionBitFields && bits == 32))) {
        Zel::LogWarning("CXBitmap::LoadBMP> compression %u is not read", compression);
        return kFailed;
    }
    const bool topDown = rawHeight < 0;
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart in 32 bits;
    // the side limit below then refuses it.
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels) {
        Zel::LogWarning("CXBitmap::LoadBMP> sides %d by %lld are refused", width, static_cast<long long>(height));
        return kFailed;
    }
    // Rounds a row up to a multiple of four: 3 pixels of 24 bits take 9 bytes and occupy 12.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits / 8) + 3) / 4 * 4;
    // The offset is compared first, so that size - pixelOffset cannot wrap. The loop below relies
    // on this check and tests no bounds itself.
    if (pixelOffset > size || rowBytes * static_cast<uint64_t>(height) > size - pixelOffset) {
        Zel::LogWarning("CXBitmap::LoadBMP> the file ends before its pixels do");
        return kFailed;
    }
    if (!Create(width, static_cast<int32_t>(height)))
        return kFailed;
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* src = bytes + pixelOffset + rowBytes * static_cast<uint64_t>(row);
        // A bottom-up file stores the last row first: with a height of 3, file row 0 goes to y =
        // 2.
        const int32_t y = static_cast<int32_t>(topDown ? row : height - 1 - row);
        uint32_t* dst = m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                dst[x] = Pack(src[x], src[x], src[x], 255);
            } else if (bits == 24) {
                const uint8_t* p = src + 3 * x;
                dst[x] = Pack(p[2], p[1], p[0], 255);
            } else {
                const uint8_t* p = src + 4 * x;
                dst[x] = Pack(p[2], p[1], p[0], p[3]);
            }
        }
    }
    return CXResultOK;
}

CXResult CXBitmap::LoadRaw(CXStream& stream)
{
    std::vector<uint8_t> bytes;
    if (!ReadAll(stream, bytes)) {
        Zel::LogWarning("CXBitmap::LoadRaw> the file is larger than any bitmap it may hold");
        return kFailed;
    }
    return LoadRawBytes(bytes.data(), bytes.size());
}

CXResult CXBitmap::LoadRawBytes(const uint8_t* bytes, uint64_t size)
{
    Release();
    if (!bytes || size < 4) {
        Zel::LogWarning("CXBitmap::LoadRaw> the file is too short");
        return kFailed;
    }
    // Big-endian, unlike the BMP fields: the bytes 1 and 44 give 1 * 256 + 44 = 300.
    const int32_t width = bytes[0] << 8 | bytes[1];
    const int32_t height = bytes[2] << 8 | bytes[3];
    // Each side can reach 65535, so the byte count needs 64 bits. Data beyond the last pixel is
    // ignored.
    const uint64_t need = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (width == 0 || height == 0 || size - 4 < need) {
        Zel::LogWarning("CXBitmap::LoadRaw> sides %d by %d do not fit the file", width, height);
        return kFailed;
    }
    if (!Create(width, height))
        return kFailed;
    for (uint64_t i = 0; i < static_cast<uint64_t>(width) * static_cast<uint64_t>(height); ++i) {
        const uint8_t* p = bytes + 4 + 4 * i;
        m_pixels[i] = Pack(p[2], p[1], p[0], p[3]);
    }
    return CXResultOK;
}

CXResult CXBitmap::LoadByExtension(CXStream& stream, const CXString& extension)
{
    // Case does not matter, but the extension must come without its dot: "BMP" matches, ".bmp"
    // does not.
    const CXString lower = CXString::ToLowerCopy(extension);
    if (lower.EqualsText("raw"))
        return LoadRaw(stream);
    if (lower.EqualsText("bmp"))
        return LoadBMP(stream);
    // Neither the stream nor the present picture has been touched at this point.
    return CXResultNotHandled;
}
