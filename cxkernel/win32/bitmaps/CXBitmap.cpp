/*
 * Keeps a rectangle of pixels, in memory it allocates or memory a caller lends, and fills it from
 * BMP or raw files. A load picks a parser by type name, gathers the stream into one byte vector,
 * checks the header against that vector, then lets Create allocate and writes the rows. Layout and
 * format have to be set before Create, since they decide stride and rounding; the loaders set the
 * format but keep the layout. m_owned is set just for the bitmap's own memory, while the pixel
 * operations test m_pixels, which covers both kinds.
 */
#include "bitmaps/CXBitmap.h"

#include <cstring>
#include <new>
#include <vector>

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
//
// Raw file (big-endian sides):
//
// | offset | size        | meaning                                   |
// |--------|-------------|-------------------------------------------|
// | 0      | 2           | width                                     |
// | 2      | 2           | height                                    |
// | 4      | 4 x w x h   | blue, green, red, alpha; rows from the top |

namespace {

constexpr uint64_t kSignature = 0;
constexpr uint64_t kPixelOffset = 10;
constexpr uint64_t kInfoSize = 14;
constexpr uint64_t kWidth = 18;
constexpr uint64_t kHeight = 22;
constexpr uint64_t kBitCount = 28;
constexpr uint64_t kCompression = 30;
// The 14-byte file header plus the smallest information header accepted, 40 bytes. A file at least
// this long has all the fixed-offset fields above in range.
constexpr uint64_t kHeadersEnd = 54;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint64_t kRawHeader = 4;
// A stream is read up to the largest bitmap a file can hold.
constexpr uint64_t kMaxFileBytes = 4 * CXBitmap::kMaxPixels + 1024 * 1024;

// Copies the bytes instead of casting the pointer, because fields such as the one at offset 10 are
// not aligned to four. The bytes keep their order, so this relies on a little-endian machine.
uint32_t U32(const uint8_t* p)
{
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

// False when the stream holds more than any bitmap file may.
bool ReadAll(CXStream& stream, std::vector<uint8_t>& bytes)
{
    uint8_t chunk[65536];
    while (true) {
        const uint64_t n = stream.ReadBytes(chunk, sizeof chunk);
        if (n == 0)
            return true;
        // Tested before the insert, so the vector never holds more than 257 MiB (four bytes for
        // each of 64 Mi pixels, plus 1 MiB).
        if (bytes.size() + n > kMaxFileBytes)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// Red lands in the lowest byte, so a little-endian store gives the memory order of format 0.
// Pack(0x11, 0x22, 0x33, 0xFF) is 0xFF332211.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// Doubles from 1: 300 gives 512, and 512 stays 512. The type is 64-bit because the largest int32_t
// side rounds up to 2^31, which int32_t cannot hold.
int64_t PowerOfTwoAtLeast(int64_t n)
{
    int64_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Callers rule out sides at or below 0 first; a negative one would become a huge unsigned factor
// in the product.
bool SidesAllowed(int64_t width, int64_t height)
{
    return width <= CXBitmap::kMaxSide && height <= CXBitmap::kMaxSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= CXBitmap::kMaxPixels;
}

} // namespace

CXBitmap::~CXBitmap() { Release(); }

CXResult CXBitmap::Create(int32_t width, int32_t height)
{
    // A refused size also drops the old pixels, so after a failed call nobody can mistake an
    // earlier image for the new one.
    if (width <= 0 || height <= 0) {
        Release();
        return kEmptySize;
    }
    const int64_t bytesPerPixel = BytesPerPixel();
    int64_t allocatedWidth = width;
    int64_t allocatedHeight = height;
    int64_t stride = 0;
    // At four bytes per pixel, 5 by 5 becomes 8 by 8 with a stride of 32.
    if (m_layout == kLayoutPowerOfTwo) {
        allocatedWidth = std::max<int64_t>(8, PowerOfTwoAtLeast(width));
        allocatedHeight = PowerOfTwoAtLeast(height);
        stride = allocatedWidth * bytesPerPixel;
    } else if (m_layout == kLayoutCallerMemory) {
        stride = int64_t(width) * bytesPerPixel;
    } else {
        // Five pixels of four bytes are 20 bytes, padded to 32; nine are 36, padded to 64.
        stride = (int64_t(width) * bytesPerPixel + 31) / 32 * 32;
    }
    // The rounded sides are what counts: 9000 by 7000 is within the pixel limit, but layout 2
    // makes it 16384 by 8192, which is refused. Past this test the stride is at most 65536, so the
    // casts to int32_t below lose nothing.
    if (!SidesAllowed(allocatedWidth, allocatedHeight)) {
        Release();
        return kTooLarge;
    }
    // The same geometry keeps the allocation and its contents, so a caller who needs zeroed pixels
    // has to call Release first. m_owned is tested as well, so wrapped memory is never kept as if
    // it were the bitmap's own.
    if (m_pixels && m_owned && allocatedWidth == m_width && allocatedHeight == m_height &&
        width == m_requestedWidth && height == m_requestedHeight && stride == m_stride)
        return CXResultOK;
    Release();
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(allocatedHeight);
    // The byte count is rounded up to whole words: 3 by 1 pixels of 16 bits in layout 1 take 6
    // bytes and get two words. The trailing () zeroes them, and nothrow turns a failed allocation
    // into a null that can be tested.
    std::unique_ptr<uint32_t[]> owned(new (std::nothrow) uint32_t[(bytes + 3) / 4]());
    if (!owned) {
        // Reported, never a bitmap that says it was made and has no pixels.
        Zel::LogWarning("CXBitmap::Create> no memory for %lld by %lld pixels", static_cast<long long>(allocatedWidth),
                        static_cast<long long>(allocatedHeight));
        return kTooLarge;
    }
    m_owned = std::move(owned);
    m_pixels = reinterpret_cast<uint8_t*>(m_owned.get());
    m_width = int32_t(allocatedWidth);
    m_height = int32_t(allocatedHeight);
    m_stride = int32_t(stride);
    m_requestedWidth = width;
    m_requestedHeight = height;
    return CXResultOK;
}

// Wrapped memory is merely forgotten, since m_owned is null for it. Layout and format stay as they
// are and apply to the next Create.
void CXBitmap::Release()
{
    m_owned.reset();
    m_pixels = nullptr;
    m_width = m_height = m_stride = 0;
    m_requestedWidth = m_requestedHeight = 0;
}

void CXBitmap::GetSize(int32_t& width, int32_t& height) const
{
    width = m_width;
    height = m_height;
}

void CXBitmap::GetRequestedSize(int32_t& width, int32_t& height) const
{
    width = m_requestedWidth;
    height = m_requestedHeight;
}

void CXBitmap::WrapPixels(int32_t width, int32_t height, int32_t stride, void* pixels)
{
    Release();
    // The bitmap is already empty here, so refused arguments leave it without pixels but with its
    // earlier layout. A stride shorter than one row of pixels would make rows overlap.
    if (!pixels || width <= 0 || height <= 0 || stride < width * BytesPerPixel())
        return;
    // This outlasts a later Release: the next Create makes tightly packed rows unless SetLayout is
    // called in between.
    m_layout = kLayoutCallerMemory;
    m_pixels = static_cast<uint8_t*>(pixels);
    m_width = m_requestedWidth = width;
    m_height = m_requestedHeight = height;
    m_stride = stride;
}

void CXBitmap::Fill(uint32_t colour)
{
    if (!m_pixels)
        return;
    if (m_format == kFormatRGBA || m_format == kFormatReversed) {
        const uint32_t value = m_format == kFormatRGBA ? colour : __builtin_bswap32(colour);
        for (int32_t y = 0; y < m_height; ++y) {
            uint32_t* row = Row(y);
            for (int32_t x = 0; x < m_width; ++x)
                std::memcpy(row + x, &value, 4);
        }
    } else if (m_format == kFormat4444) {
        // The top four bits of each channel survive: 0xFF336699 gives a = F, r = 3, g = 6, b = 9,
        // and the word 0x963F.
        const uint32_t a = colour >> 28 & 0xF;
        const uint32_t r = colour >> 20 & 0xF;
        const uint32_t g = colour >> 12 & 0xF;
        const uint32_t b = colour >> 4 & 0xF;
        const uint16_t value = uint16_t(b << 12 | g << 8 | r << 4 | a);
        for (int32_t y = 0; y < m_height; ++y) {
            uint8_t* row = m_pixels + int64_t(y) * m_stride;
            for (int32_t x = 0; x < m_width; ++x)
                std::memcpy(row + 2 * int64_t(x), &value, 2);
        }
    }
}

uint32_t CXBitmap::GetPixel(int32_t x, int32_t y) const
{
    // The stride term matters for 16-bit bitmaps, whose rows hold fewer four-byte units than
    // pixels: at width 16 and stride 32, x = 8 would end at byte 36 and is refused. A result of 0
    // may also be a stored value, so it does not prove that the position was outside.
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height || int64_t(x) * 4 + 4 > m_stride)
        return 0;
    uint32_t value;
    std::memcpy(&value, m_pixels + int64_t(x) * 4 + int64_t(y) * m_stride, 4);
    return value;
}

void CXBitmap::SetPixel(int32_t x, int32_t y, uint32_t value)
{
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height || int64_t(x) * 4 + 4 > m_stride)
        return;
    std::memcpy(m_pixels + int64_t(x) * 4 + int64_t(y) * m_stride, &value, 4);
}

void CXBitmap::ReorderChannels(int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t to[4] = {a, b, c, d};
    // All four positions are checked before the first pixel changes, so a bad one leaves the
    // bitmap as it was.
    for (int32_t position : to)
        if (position < 0 || position > 3)
            return;
    if (!m_pixels || BytesPerPixel() != 4)
        return;
    for (int32_t y = 0; y < m_height; ++y) {
        uint32_t* row = Row(y);
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + x, 4);
            // Built in a separate word, so no byte is overwritten before it is read. Positions 0,
            // 3, 2, 1 turn 0x11223344 into 0x11443322. A position named twice gets both bytes ORed
            // together, and one not named becomes 0.
            uint32_t moved = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t byte = v >> (24 - 8 * i) & 0xFF;
                moved |= byte << (24 - 8 * to[i]);
            }
            std::memcpy(row + x, &moved, 4);
        }
    }
}

void CXBitmap::CopyFrom(const CXBitmap& other)
{
    // Without this test, Release would drop the very pixels to be copied.
    if (&other == this)
        return;
    Release();
    if (!other.IsValid())
        return;
    // Wrapped memory is copied into pixels of the bitmap's own.
    m_layout = other.m_layout == kLayoutCallerMemory ? kLayoutCallerMemory : other.m_layout;
    m_format = other.m_format;
    // Passes the requested size, so Create repeats the rounding and both bitmaps report the same
    // requested size. If it fails this bitmap stays empty; nothing is returned, so a caller finds
    // out through IsValid.
    if (Create(other.m_requestedWidth, other.m_requestedHeight) != CXResultOK)
        return;
    // Strides may differ: a wrapped source 5 pixels wide with rows 64 bytes apart goes into rows
    // of 20 bytes. The smaller stride keeps the copy inside both buffers.
    const int64_t rowBytes = std::min(m_stride, other.m_stride);
    const int32_t rows = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(m_pixels + int64_t(y) * m_stride, other.m_pixels + int64_t(y) * other.m_stride, size_t(rowBytes));
}

CXResult CXBitmap::Load(CXStream& stream, const CXString& type)
{
    if (type.EqualsText("raw"))
        return ReadRaw(stream);
    if (type.EqualsText("bmp"))
        return ReadBMP(stream);
    // The bitmap has not been touched at this point, so an unknown type name leaves its old pixels
    // in place.
    return kNotABitmap;
}

CXResult CXBitmap::ReadBMP(CXStream& stream)
{
    return ReadWhole(stream, "ReadBMP", &CXBitmap::ReadBMPBytes);
}

CXResult CXBitmap::ReadWhole(CXStream& stream, const char* reader,
                             CXResult (CXBitmap::*parse)(const uint8_t*, uint64_t))
{
    Release();
    m_format = kFormatRGBA;
    if (!stream.IsOpen())
        return kStreamNotOpen;
    std::vector<uint8_t> bytes;
    if (!ReadAll(stream, bytes)) {
        Zel::LogWarning("CXBitmap::%s> the file is larger than any bitmap it may hold", reader);
        return kTooLarge;
    }
    // An empty stream arrives here as size 0, possibly with a null pointer; both parsers refuse
    // that before reading a byte.
    return (this->*parse)(bytes.data(), bytes.size());
}

CXResult CXBitmap::ReadBMPBytes(const uint8_t* bytes, uint64_t size)
{
    Release();
    m_format = kFormatRGBA;
    if (!bytes || size < kHeadersEnd || bytes[kSignature] != 'B' || bytes[kSignature + 1] != 'M') {
        Zel::LogWarning("CXBitmap::ReadBMP> not a BMP file");
        return kNotABitmap;
    }
    const uint32_t pixelOffset = U32(bytes + kPixelOffset);
    const uint32_t infoSize = U32(bytes + kInfoSize);
    const int32_t width = static_cast<int32_t>(U32(bytes + kWidth));
    const int32_t rawHeight = static_cast<int32_t>(U32(bytes + kHeight));
    const uint16_t bits = U16(bytes + kBitCount);
    const uint32_t compression = U32(bytes + kCompression);
    if (bits != 8 && bits != 24 && bits != 32) {
        Zel::LogWarning("CXBitmap::ReadBMP> %u bits per pixel are not read", static_cast<unsigned>(bits));
        return kUnsupportedDepth;
    }
    if (infoSize < 40 || !(compression == kCompressionNone || (compression == kCompressionBitFields && bits == 32))) {
        Zel::LogWarning("CXBitmap::ReadBMP> compression %u is not read", compression);
        return CXResultBadFormat;
    }
    const bool topDown = rawHeight < 0;
    // Negated in 64 bits, because -2147483648 has no positive int32_t counterpart. It becomes
    // 2147483648 here and then fails the side limit.
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || !SidesAllowed(width, height)) {
        Zel::LogWarning("CXBitmap::ReadBMP> sides %d by %lld are refused", width, static_cast<long long>(height));
        return width <= 0 || height <= 0 ? kEmptySize : kTooLarge;
    }
    // Five pixels of 24 bits are 15 bytes, padded to 16.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits / 8) + 3) / 4 * 4;
    // The offset is compared first, since size - pixelOffset would wrap around if it were larger.
    // The padding of the last row has to be present too.
    if (pixelOffset > size || rowBytes * static_cast<uint64_t>(height) > size - pixelOffset) {
        Zel::LogWarning("CXBitmap::ReadBMP> the file ends before its pixels do");
        return CXResultEndOfData;
    }
    // The Release above left no pixels to reuse, so the memory is new and zeroed; in layout 2 the
    // area beyond the file's sides stays 0.
    const CXResult made = Create(width, static_cast<int32_t>(height));
    if (made != CXResultOK)
        return made;
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* src = bytes + pixelOffset + rowBytes * static_cast<uint64_t>(row);
        // Bottom-up files store the lowest row first: at height 3, file row 0 goes to bitmap row
        // 2.
        uint32_t* dst = Row(static_cast<int32_t>(topDown ? row : height - 1 - row));
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                dst[x] = Pack(src[x], src[x], src[x], 255);
            } else if (bits == 24) {
                const uint8_t* p = src + 3 * int64_t(x);
                dst[x] = Pack(p[2], p[1], p[0], 255);
            } else {
                const uint8_t* p = src + 4 * int64_t(x);
                dst[x] = Pack(p[2], p[1], p[0], p[3]);
            }
        }
    }
    return CXResultOK;
}

CXResult CXBitmap::ReadRaw(CXStream& stream)
{
    return ReadWhole(stream, "ReadRaw", &CXBitmap::ReadRawBytes);
}

CXResult CXBitmap::ReadRawBytes(const uint8_t* bytes, uint64_t size)
{
    Release();
    m_format = kFormatRGBA;
    if (!bytes || size < kRawHeader) {
        Zel::LogWarning("CXBitmap::ReadRaw> the file is too short");
        return CXResultEndOfData;
    }
    const int32_t width = bytes[0] << 8 | bytes[1];
    const int32_t height = bytes[2] << 8 | bytes[3];
    // Two 16-bit sides can ask for about 17 GB, hence 64 bits. Header bytes 01 40 00 F0 mean 320
    // by 240 and need 307200 bytes.
    const uint64_t need = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (width == 0 || height == 0) {
        Zel::LogWarning("CXBitmap::ReadRaw> sides %d by %d are empty", width, height);
        return kEmptySize;
    }
    // Bytes after the last pixel are ignored. The side limits are left to Create, which answers
    // kTooLarge for a complete file of 20000 by 1.
    if (size - kRawHeader < need) {
        Zel::LogWarning("CXBitmap::ReadRaw> sides %d by %d do not fit the file", width, height);
        return CXResultEndOfData;
    }
    const CXResult made = Create(width, height);
    if (made != CXResultOK)
        return made;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* dst = Row(y);
        const uint8_t* src = bytes + kRawHeader + 4 * static_cast<uint64_t>(y) * static_cast<uint64_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = src + 4 * int64_t(x);
            dst[x] = Pack(p[2], p[1], p[0], p[3]);
        }
    }
    return CXResultOK;
}
