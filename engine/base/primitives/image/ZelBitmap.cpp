/*
 * Holds a rectangle of pixels in one of several formats and draws, copies, crops and rescales it.
 * Format differences sit in a table of function pointers. SetFormat copies one row of it into the
 * bitmap, so filling, copying and reading pixels call through those slots instead of testing the
 * bitmap's own format. Create does the size checks, works out the pitch and either borrows the
 * caller's buffer or allocates one; Reset undoes it and frees only an owned buffer. Colours travel
 * between formats as 0xAARRGGBB, while the resampling methods work on the raw bytes of each pixel.
 */
#include "image/ZelBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Zel {

namespace {

// memcpy rather than a pointer cast, because p may be unaligned: rows can lie in a caller's buffer
// with a caller's pitch. The value is read in the machine's own byte order.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// The low bits of each channel are left at zero, not filled by repeating the high ones, so full
// white 0xFFFF becomes 0xFFF8FCF8. The result is opaque, as 565 carries no alpha.
uint32_t From565(const uint8_t* p)
{
    const uint32_t w = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    const uint32_t r = (w >> 11) << 3;
    const uint32_t g = ((w >> 5) & 63) << 2;
    const uint32_t b = (w & 31) << 3;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Bytes lie in the order blue, green, red, and alpha is set to 255.
uint32_t From24(const uint8_t* p)
{
    return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// s over d, both 0xAARRGGBB.
uint32_t Blend32(uint32_t d, uint32_t s)
{
    const uint32_t sa = s >> 24;
    if (sa == 0)
        return d;
    // With a transparent destination there is nothing to mix with, so the source is taken whole,
    // its alpha included.
    const uint32_t da = d >> 24;
    if (sa == 255 || da == 0)
        return s;
    // Adding 1 turns alpha into a weight out of 256, so the division can be a shift. Over an
    // opaque destination the result stays opaque: da = 255 is kept and weight is w.
    const uint32_t w = sa + 1;
    uint32_t alpha = da;
    uint32_t weight = w;
    if (da < 255) {
        // k is the opacity the destination lacks, and it shifts the colour towards the source.
        // With sa = 127 and da = 127, w and k are 128, alpha becomes 256 - 64 = 192 and weight
        // 128. Adding 255 rounds the subtracted part up to at least 1, which keeps alpha within
        // 255 and so inside its byte.
        const uint32_t k = 255 - da;
        // 1 - (1 - as)(1 - ad) in 8-bit steps.
        alpha = 256 - ((256 - w) * k + 255) / 256;
        weight = (w + k) / 2;
    }
    uint32_t out = alpha << 24;
    // Both weights add up to 256, so a channel sum cannot exceed 255 and carry into its neighbour.
    // Each product is cut down separately: white over opaque white with sa = 128 gives 126 + 128 =
    // 254.
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t dc = (d >> shift) & 0xFF;
        const uint32_t sc = (s >> shift) & 0xFF;
        out |= (((dc * (256 - weight)) >> 8) + ((sc * weight) >> 8)) << shift;
    }
    return out;
}

// Zero or less stands for pixels that touch each other. PutPixel and Fill pass 0 and leave the
// step to the span function, which knows its pixel size.
int32_t StrideOr(int32_t stride, int32_t adjacent)
{
    return stride <= 0 ? adjacent : stride;
}

// Empty slots point at these functions instead of being null, so callers can call a slot without
// testing it. GetPixel and GetPixelOrDefault also compare against ReadNothing to recognise formats
// that yield no colour.
void ReadNothing(uint32_t*, const uint8_t*, int32_t) {}
void SpanNothing(uint8_t*, uint32_t, int32_t, int32_t) {}
void RowNothing(uint8_t*, const uint8_t*, int32_t) {}

void Read24(uint32_t* out, const uint8_t* row, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, row += 3)
        out[i] = From24(row);
}

void Read32(uint32_t* out, const uint8_t* row, int32_t count)
{
    // The test matters for negative counts, which would turn into a huge size_t.
    if (count > 0)
        std::memcpy(out, row, size_t(count) * 4);
}

void Read565(uint32_t* out, const uint8_t* row, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, row += 2)
        out[i] = From565(row);
}

// 24-bit pixels have no alpha of their own: the colour is mixed in by its alpha.
void Blend24Span(uint8_t* row, uint32_t colour, int32_t count, int32_t stride)
{
    // This function fills both the fill and the blend slot of RGB24, so there Fill and PutPixel
    // also mix by alpha, and a colour with alpha 0 changes nothing.
    const uint32_t a = colour >> 24;
    if (a == 0)
        return;
    stride = StrideOr(stride, 3);
    const uint8_t c[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    if (a == 255) {
        for (int32_t i = 0; i < count; ++i, row += stride)
            std::memcpy(row, c, 3);
        return;
    }
    const uint32_t w = a + 1;
    for (int32_t i = 0; i < count; ++i, row += stride)
        for (int k = 0; k < 3; ++k)
            row[k] = uint8_t(((w * c[k]) >> 8) + ((row[k] * (256 - w)) >> 8));
}

// Stores the colour as it is, alpha included, with no mixing. A colour with alpha 0 therefore
// overwrites here, while Blend32Span leaves the row alone.
void Fill32Span(uint8_t* row, uint32_t colour, int32_t count, int32_t stride)
{
    stride = StrideOr(stride, 4);
    for (int32_t i = 0; i < count; ++i, row += stride)
        Store32(row, colour);
}

void Blend32Span(uint8_t* row, uint32_t colour, int32_t count, int32_t stride)
{
    if ((colour >> 24) == 0)
        return;
    stride = StrideOr(stride, 4);
    for (int32_t i = 0; i < count; ++i, row += stride)
        Store32(row, Blend32(Load32(row), colour));
}

// memmove, because a bitmap may be copied onto itself and the two stretches of a row may then
// overlap.
void Copy32(uint8_t* row, const uint8_t* source, int32_t count)
{
    if (count > 0)
        std::memmove(row, source, size_t(count) * 4);
}

void Copy16(uint8_t* row, const uint8_t* source, int32_t count)
{
    if (count > 0)
        std::memmove(row, source, size_t(count) * 2);
}

void From565To32(uint8_t* row, const uint8_t* source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, row += 4, source += 2)
        Store32(row, From565(source));
}

void From24To32(uint8_t* row, const uint8_t* source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, row += 4, source += 3)
        Store32(row, From24(source));
}

void BlendFrom32(uint8_t* row, const uint8_t* source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, row += 4, source += 4)
        Store32(row, Blend32(Load32(row), Load32(source)));
}

// One row of the table: how a bitmap of this format is read, filled and written to. The rowFrom
// members are named after the source's format and belong to the destination.
struct FormatFunctions
{
    int32_t bytesPerPixel;
    Bitmap::RowToARGBFunction rowToARGB;
    Bitmap::SpanFunction fillSpan;
    Bitmap::SpanFunction blendSpan;
    Bitmap::RowFunction copyRow;
    Bitmap::RowFunction rowFrom565;
    Bitmap::RowFunction rowFrom24;
    Bitmap::RowFunction rowFrom32;
    Bitmap::RowFunction blendRowFrom32;
};

// SetFormat uses the format's value as the index, so the rows must stay in the order of
// Bitmap::Format. RowNothing marks a conversion that is not offered: CopyRect into RGB24 or
// Indexed8 leaves the destination unchanged.
constexpr FormatFunctions kFormats[] = {
    // Indexed8
    {1, ReadNothing, SpanNothing, SpanNothing, RowNothing, RowNothing, RowNothing, RowNothing, RowNothing},
    // RGB24
    {3, Read24, Blend24Span, Blend24Span, RowNothing, RowNothing, RowNothing, RowNothing, RowNothing},
    // ARGB32
    {4, Read32, Fill32Span, Blend32Span, Copy32, From565To32, From24To32, Copy32, BlendFrom32},
    // XRGB32
    {4, Read32, Fill32Span, Blend32Span, Copy32, From565To32, From24To32, Copy32, BlendFrom32},
    // RGB565
    {2, Read565, SpanNothing, SpanNothing, Copy16, Copy16, RowNothing, RowNothing, RowNothing},
    // None
    {0, ReadNothing, SpanNothing, SpanNothing, RowNothing, RowNothing, RowNothing, RowNothing, RowNothing},
};

// Zero passes this test. Downsample rules it out separately by demanding targets of at least 1
// that are no larger than the bitmap. Testing the sign first keeps v - 1 from overflowing.
bool IsPowerOfTwo(int32_t v)
{
    return v >= 0 && (v & (v - 1)) == 0;
}

// Rounds down, and gives 0 for both 0 and 1.
int32_t Log2(uint32_t v)
{
    int32_t s = 0;
    while (v > 1) {
        v >>= 1;
        ++s;
    }
    return s;
}

} // namespace

Bitmap::Bitmap()
{
    SetFormat(None);
}

// Create's result is not passed on; after a failure m_pixels is null.
Bitmap::Bitmap(Size size, Format format, void* buffer)
{
    SetFormat(None);
    Create(size, 0, format, buffer, 0);
}

// Pitch 0 gives the copy its own compact rows, whatever pitch the source has.
Bitmap::Bitmap(const Bitmap& source, const Rect& rect)
{
    SetFormat(None);
    if (Create(Size{rect.width, rect.height}, 0, source.m_format, nullptr, 0))
        CopyRows(source, rect.x, rect.y);
}

Bitmap::~Bitmap()
{
    Reset();
}

// Pixel size and function slots change together, so that a slot never steps through the buffer
// with another format's size. The index is not checked here; Create checks the format before it
// calls.
void Bitmap::SetFormat(Format format)
{
    const FormatFunctions& f = kFormats[format];
    m_format = format;
    m_bytesPerPixel = f.bytesPerPixel;
    m_rowToARGB = f.rowToARGB;
    m_fillSpan = f.fillSpan;
    m_blendSpan = f.blendSpan;
    m_copyRow = f.copyRow;
    m_rowFrom565 = f.rowFrom565;
    m_rowFrom24 = f.rowFrom24;
    m_rowFrom32 = f.rowFrom32;
    m_blendRowFrom32 = f.blendRowFrom32;
}

void Bitmap::Reset()
{
    // A borrowed buffer stays with the caller; only a block allocated by Create is freed.
    if (m_ownsPixels)
        delete[] m_pixels;
    m_width = 0;
    m_height = 0;
    m_pixels = nullptr;
    m_pitch = 0;
    m_ownsPixels = false;
    m_dataLength = 0;
    SetFormat(None);
    // An empty bitmap's slots all do nothing, None's included.
}

bool Bitmap::Create(Size size, int32_t pitch, Format format, void* buffer, uint32_t dataLength)
{
    // The old contents go first, so even a call that fails on its arguments drops the previous
    // pixels.
    Reset();
    if (format < Indexed8 || format > None)
        return false;
    if (size.width < 0 || size.height < 0 || size.width > MaxSide || size.height > MaxSide)
        return false;
    // Rows run top-down; a negative pitch would also wrap the data length.
    if (pitch < 0)
        return false;
    // Multiplied in 64 bits, since two 32-bit factors could wrap and slip under the limit.
    if (pitch != 0 && int64_t(size.height) * pitch > int64_t(MaxBlockBytes))
        return false;
    if (dataLength > MaxBlockBytes)
        return false;

    // HeaderOnly() is a marker address that is compared and not kept as the pixel pointer. It asks
    // for size, pitch and data length to be worked out without any memory behind them.
    const bool headerOnly = buffer == HeaderOnly();
    m_width = size.width;
    m_height = size.height;
    m_pixels = headerOnly ? nullptr : static_cast<uint8_t*>(buffer);
    m_pitch = pitch;
    m_ownsPixels = false;
    m_dataLength = dataLength;
    SetFormat(format);
    // Rounds the row up to a multiple of 4 bytes: 5 pixels of RGB24 take 15 bytes, giving a pitch
    // of 16.
    if (m_pitch == 0)
        m_pitch = (m_bytesPerPixel * m_width + 3) & ~3;

    const uint64_t rowsBytes = uint64_t(m_height) * uint64_t(m_pitch);
    // A length given by the caller must cover the rows, and may be larger. None has 0 bytes per
    // pixel, so with pitch 0 its rows need nothing and the bitmap serves as a plain block of
    // dataLength bytes.
    if (dataLength != 0 || format == None) {
        if (dataLength < rowsBytes) {
            Reset();
            return false;
        }
    } else {
        m_dataLength = uint32_t(rowsBytes);
    }

    if (format != None) {
        // A pitch shorter than a row would let the last row run past the block.
        if (m_width <= 0 || m_height <= 0 || int64_t(m_pitch) < int64_t(m_width) * m_bytesPerPixel) {
            m_pixels = nullptr;
            return false;
        }
    }
    if (headerOnly)
        return true;
    // The caller's buffer is used in place and m_ownsPixels stays false, so it must outlive its
    // use here.
    if (buffer != nullptr)
        return true;
    if (m_dataLength == 0) {
        // A None bitmap without a length: nothing to hold.
        Reset();
        return false;
    }
    // The nothrow form reports lack of memory as null, which becomes a false result instead of an
    // exception.
    m_pixels = new (std::nothrow) uint8_t[m_dataLength];
    if (m_pixels == nullptr) {
        Reset();
        return false;
    }
    m_ownsPixels = true;
    return true;
}

// Hands the block to the caller, who must free it with delete[]. Borrowed pixels are not handed
// out: the result is null and the bitmap stays as it was.
uint8_t* Bitmap::DetachPixels()
{
    if (!m_ownsPixels || m_dataLength == 0)
        return nullptr;
    uint8_t* pixels = m_pixels;
    // Must come before Reset, which would otherwise free the block being returned.
    m_ownsPixels = false;
    Reset();
    return pixels;
}

// Copies raw bytes without conversion, so both bitmaps must have the same format; the callers
// create the target with the source's. A rectangle that reaches outside the source is not trimmed:
// nothing is copied.
void Bitmap::CopyRows(const Bitmap& source, int32_t x, int32_t y)
{
    if (m_pixels == nullptr || source.m_pixels == nullptr)
        return;
    if (x < 0 || y < 0 || int64_t(x) + m_width > source.m_width || int64_t(y) + m_height > source.m_height)
        return;
    const size_t rowBytes = size_t(m_width) * size_t(m_bytesPerPixel);
    for (int32_t r = 0; r < m_height; ++r)
        std::memcpy(Row(r), source.Row(y + r) + int64_t(x) * m_bytesPerPixel, rowBytes);
}

uint32_t Bitmap::GetPixel(Point point) const
{
    // The failure value equals opaque white. Callers who must tell the two apart can use
    // GetPixelOrDefault with a value of their own.
    if (point.x < 0 || point.x > m_width - 1 || point.y < 0 || point.y > m_height - 1)
        return 0xFFFFFFFFu;
    if (m_pixels == nullptr || m_rowToARGB == ReadNothing)
        return 0xFFFFFFFFu;
    uint32_t colour = 0;
    m_rowToARGB(&colour, Row(point.y) + int64_t(point.x) * m_bytesPerPixel, 1);
    return colour;
}

uint32_t Bitmap::GetPixelOrDefault(Point point, uint32_t defaultValue) const
{
    if (point.x < 0 || point.x > m_width - 1 || point.y < 0 || point.y > m_height - 1)
        return defaultValue;
    if (m_pixels == nullptr || m_rowToARGB == ReadNothing)
        return defaultValue;
    return GetPixel(point);
}

// Goes through the fill slot, so 32-bit formats store the colour unmixed and RGB565 and Indexed8
// ignore the call.
void Bitmap::PutPixel(Point point, uint32_t colour, const Rect& clip)
{
    if (!HasPixels())
        return;
    if (!DrawClip(clip).Contains(point))
        return;
    m_fillSpan(Address(point.x, point.y), colour, 1, 0);
}

void Bitmap::CopyRect(const Bitmap& source, Point position, const Rect& sourceRect, const Rect& clip, bool blend)
{
    if (!HasPixels() || !source.HasPixels())
        return;
    // The source's format picks which of the destination's slots converts a row. Blending applies
    // to 32-bit sources; the others have no alpha and are copied either way.
    RowFunction row = nullptr;
    switch (source.m_format) {
    case RGB24:
        row = m_rowFrom24;
        break;
    case ARGB32:
    case XRGB32:
        row = blend ? m_blendRowFrom32 : m_rowFrom32;
        break;
    case RGB565:
        row = m_rowFrom565;
        break;
    default:
        return;
    }
    const Rect c = DrawClip(clip);
    if (c.IsEmpty() || sourceRect.width <= 0 || sourceRect.height <= 0)
        return;
    // Offsets (u, v) inside sourceRect that land in the clip and read inside
    // the source: the source pixel (sx + u, sy + v) goes to (px + u, py + v).
    const int64_t px = position.x, py = position.y, sx = sourceRect.x, sy = sourceRect.y;
    // Trimming offsets instead of rectangles keeps source and target in step. With position x =
    // -3, a clip from 0 to 100, a source rectangle 10 wide at 0 and a source 8 wide, u0 is 3 and
    // u1 is 8: source pixels 3 to 7 land on 0 to 4. The 64-bit type keeps extreme coordinates from
    // overflowing.
    const int64_t u0 = std::max({int64_t(0), c.x - px, -sx});
    const int64_t v0 = std::max({int64_t(0), c.y - py, -sy});
    const int64_t u1 = std::min({int64_t(sourceRect.width), int64_t(c.x) + c.width - px, source.m_width - sx});
    const int64_t v1 = std::min({int64_t(sourceRect.height), int64_t(c.y) + c.height - py, source.m_height - sy});
    if (u1 <= u0 || v1 <= v0)
        return;
    const int32_t count = int32_t(u1 - u0);
    for (int64_t v = v0; v < v1; ++v) {
        const uint8_t* from = source.m_pixels + (sy + v) * source.m_pitch + (sx + u0) * source.m_bytesPerPixel;
        row(Address(px + u0, py + v), from, count);
    }
}

void Bitmap::Blit(const Bitmap& source, Point position, const Rect& sourceRect, int32_t, const Rect& clip)
{
    CopyRect(source, position, sourceRect, clip, false);
}

void Bitmap::BlendBlit(const Bitmap& source, Point position, const Rect& sourceRect, int32_t, const Rect& clip)
{
    CopyRect(source, position, sourceRect, clip, true);
}

// The pointer returned is never null, even when Create refused the size; the result then has no
// pixels.
std::unique_ptr<Bitmap> Bitmap::Crop(const Rect& rect) const
{
    auto result = std::make_unique<Bitmap>(Size{rect.width, rect.height}, m_format);
    result->CopyRows(*this, rect.x, rect.y);
    return result;
}

// Averages whole blocks of source pixels. Sides that are powers of two make each block fit exactly
// and its pixel count a power of two, so the plain average needs just a shift. Null means an
// unsuitable format or size, or no memory.
std::unique_ptr<Bitmap> Bitmap::Downsample(int32_t targetWidth, int32_t targetHeight, bool weighted) const
{
    if (m_format != RGB24 && m_format != ARGB32 && m_format != XRGB32)
        return nullptr;
    if (m_pixels == nullptr || !IsPowerOfTwo(m_width) || !IsPowerOfTwo(m_height) || !IsPowerOfTwo(targetWidth) ||
        !IsPowerOfTwo(targetHeight))
        return nullptr;
    if (targetWidth < 1 || targetHeight < 1 || targetWidth > m_width || targetHeight > m_height || (m_pitch & 3) != 0)
        return nullptr;
    auto result = std::make_unique<Bitmap>(Size{targetWidth, targetHeight}, m_format);
    if (result->m_pixels == nullptr)
        return nullptr;

    const int32_t bw = m_width / targetWidth;
    const int32_t bh = m_height / targetHeight;
    // From 256 x 256 to 64 x 64, bw and bh are 4, a block has 16 pixels and shift is 4.
    const int32_t shift = Log2(uint32_t(bw) * uint32_t(bh));
    const int32_t bpp = m_bytesPerPixel;
    for (int32_t ty = 0; ty < targetHeight; ++ty) {
        for (int32_t tx = 0; tx < targetWidth; ++tx) {
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t weightedSum[4] = {0, 0, 0, 0};
            uint64_t weightTotal = 0;
            uint32_t weightMax = 0;
            for (int32_t y = 0; y < bh; ++y) {
                const uint8_t* p = Row(ty * bh + y) + int64_t(tx) * bw * bpp;
                for (int32_t x = 0; x < bw; ++x, p += bpp) {
                    for (int32_t k = 0; k < bpp; ++k)
                        sum[k] += p[k];
                    if (weighted && bpp == 4) {
                        const uint32_t wt = p[0];
                        weightTotal += wt;
                        weightMax = std::max(weightMax, wt);
                        for (int32_t k = 1; k < 4; ++k)
                            weightedSum[k] += uint64_t(p[k]) * wt;
                    }
                }
            }
            uint8_t* out = result->Row(ty) + int64_t(tx) * bpp;
            // When the weights add up to zero the plain average is used, which also avoids a
            // division by zero. The weighted form rounds to nearest by adding half the divisor;
            // the plain one rounds down, so a sum of 7 over 4 pixels gives 1.
            if (weighted && bpp == 4 && weightTotal != 0) {
                out[0] = uint8_t(weightMax);
                for (int32_t k = 1; k < 4; ++k)
                    out[k] = uint8_t((weightedSum[k] + weightTotal / 2) / weightTotal);
            } else {
                for (int32_t k = 0; k < bpp; ++k)
                    out[k] = uint8_t(sum[k] >> shift);
            }
        }
    }
    return result;
}

// Mixes the four source pixels around each target position, first along the two rows and then
// between them. Neither side may shrink.
std::unique_ptr<Bitmap> Bitmap::Upscale(int32_t targetWidth, int32_t targetHeight) const
{
    if (m_format != RGB24 && m_format != ARGB32 && m_format != XRGB32)
        return nullptr;
    if (m_pixels == nullptr || targetWidth < 1 || (m_pitch & 3) != 0 || targetWidth < m_width ||
        targetHeight < m_height)
        return nullptr;
    auto result = std::make_unique<Bitmap>(Size{targetWidth, targetHeight}, m_format);
    if (result->m_pixels == nullptr)
        return nullptr;

    const int32_t bpp = m_bytesPerPixel;
    const float stepX = float(m_width) / float(targetWidth);
    const float stepY = float(m_height) / float(targetHeight);
    for (int32_t i = 0; i < targetHeight; ++i) {
        const float fy = stepY * float(i);
        // The limit guards against float rounding that would reach past the last row. On the last
        // row y1 equals y0, so the edge is repeated instead of read beyond. Going from 2 to 4
        // pixels, position 3 falls at 1.5 and takes pixel 1 twice.
        const int32_t y0 = std::min(int32_t(fy), m_height - 1);
        const int32_t y1 = y0 == m_height - 1 ? y0 : y0 + 1;
        const float ty = fy - float(y0);
        for (int32_t j = 0; j < targetWidth; ++j) {
            const float fx = stepX * float(j);
            const int32_t x0 = std::min(int32_t(fx), m_width - 1);
            const int32_t x1 = x0 == m_width - 1 ? x0 : x0 + 1;
            const float tx = fx - float(x0);
            const uint8_t* a00 = Row(y0) + int64_t(x0) * bpp;
            const uint8_t* a10 = Row(y0) + int64_t(x1) * bpp;
            const uint8_t* a01 = Row(y1) + int64_t(x0) * bpp;
            const uint8_t* a11 = Row(y1) + int64_t(x1) * bpp;
            uint8_t* out = result->Row(i) + int64_t(j) * bpp;
            for (int32_t k = 0; k < bpp; ++k) {
                // Fractions are dropped after each of the two passes: halfway between 0 and 255
                // gives 127.
                const int32_t top = int32_t(float(a00[k]) * (1.0f - tx) + float(a10[k]) * tx);
                const int32_t bottom = int32_t(float(a01[k]) * (1.0f - tx) + float(a11[k]) * tx);
                out[k] = uint8_t(int32_t(float(top) * (1.0f - ty) + float(bottom) * ty));
            }
        }
    }
    return result;
}

void Bitmap::Clear()
{
    if (!HasPixels())
        return;
    const size_t rowBytes = size_t(m_width) * size_t(m_bytesPerPixel);
    // Without padding the rows form one stretch and one memset is enough. Otherwise rows are
    // cleared singly, leaving the padding bytes untouched. Writing bytes directly makes this work
    // for formats whose fill slot does nothing.
    if (size_t(m_pitch) == rowBytes) {
        std::memset(m_pixels, 0, rowBytes * size_t(m_height));
        return;
    }
    for (int32_t y = 0; y < m_height; ++y)
        std::memset(Row(y), 0, rowBytes);
}

void Bitmap::Fill(uint32_t colour)
{
    if (!HasPixels())
        return;
    for (int32_t y = 0; y < m_height; ++y)
        m_fillSpan(Row(y), colour, m_width, 0);
}

// Compares all 32 bits, so a pixel with alpha 0 but some colour left is replaced too.
void Bitmap::ReplaceNonZero(uint32_t colour)
{
    if (m_format != ARGB32 || m_pixels == nullptr)
        return;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* p = Row(y);
        for (int32_t x = 0; x < m_width; ++x, p += 4)
            if (Load32(p) != 0)
                Store32(p, colour);
    }
}

// The result tells whether the format suits, not whether pixels changed: a 32-bit bitmap without
// pixels gives true. A second call restores the first values.
bool Bitmap::InvertGreen()
{
    if (m_format != ARGB32 && m_format != XRGB32)
        return false;
    if (m_pixels == nullptr)
        return true;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* p = Row(y);
        for (int32_t x = 0; x < m_width; ++x, p += 4)
            p[1] = uint8_t(255 - p[1]);
    }
    return true;
}

bool Bitmap::SetAlpha(float alpha)
{
    if (m_format != ARGB32 && m_format != XRGB32)
        return false;
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
    // before the conversion to an integer.
    if (!(alpha > 0.0f))
        alpha = 0.0f;
    if (alpha > 1.0f)
        alpha = 1.0f;
    // The fraction is dropped: 0.5 gives 127, and just 1.0 reaches 255.
    const uint8_t a = uint8_t(int32_t(alpha * 255.0f));
    if (m_pixels == nullptr)
        return true;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* p = Row(y);
        for (int32_t x = 0; x < m_width; ++x, p += 4)
            p[3] = a;
    }
    return true;
}

} // namespace Zel
