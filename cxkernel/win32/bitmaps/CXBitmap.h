#pragma once

#include "memory/KeyedObject.h"
#include "streams/CXResult.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>

class CXStream;

// The shell's pixel buffer: a rectangle of 32-bit (or 16-bit) pixels with a
// row stride, owned or wrapping memory that belongs to someone else. Readers
// (BMP, the small raw format) produce format 0: red, green, blue, alpha in
// memory order, so GetPixel answers red in the low byte.
//
// Sizes come from files: a side at or below 0 is refused, sides above
// kMaxSide or more than kMaxPixels pixels are refused before anything is
// allocated, and all size arithmetic is 64-bit. No lock: one thread at a time.
class CXBitmap : public KeyedObject
{
public:
    static constexpr int32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

    enum Layout : int32_t
    {
        kLayoutPadded = 0,       // rows padded to a multiple of 32 bytes
        kLayoutCallerMemory = 1, // rows of exactly width pixels, or the caller's memory
        kLayoutPowerOfTwo = 2,   // allocated sides powers of two, the width at least 8
    };
    enum Format : int32_t
    {
        kFormatRGBA = 0,     // red, green, blue, alpha in memory order
        kFormatReversed = 1, // the same, bytes reversed
        kFormat4444 = 2,     // 16 bits: blue, green, red, alpha from the top nibble down
    };
    // Results besides CXResultOK.
    static constexpr CXResult kNotABitmap = -2; // not a BMP, or an unknown type name
    static constexpr CXResult kStreamNotOpen = -4;
    static constexpr CXResult kEmptySize = -5;
    static constexpr CXResult kTooLarge = -6;
    static constexpr CXResult kUnsupportedDepth = -12;

    CXBitmap() = default;
    ~CXBitmap() override;

    // Before Create; the readers set format 0.
    void SetLayout(int32_t layout) { m_layout = layout; }
    void SetFormat(int32_t format) { m_format = format; }
    int32_t GetLayout() const { return m_layout; }
    int32_t GetFormat() const { return m_format; }

    // Zeroed pixels of that size in the current layout; unchanged sizes keep
    // the pixels there are. kEmptySize for a side at or below 0, kTooLarge
    // past the limits or when the memory cannot be had.
    virtual CXResult Create(int32_t width, int32_t height);
    // Frees owned pixels; sizes and stride become 0.
    virtual void Release();
    virtual bool IsValid() const { return m_pixels != nullptr; }
    virtual uint8_t* LockPixels() { return m_pixels; }
    virtual uint8_t* GetPixels() { return m_pixels; }
    virtual int32_t GetStride() const { return m_stride; }
    // The allocated size (layout 2 rounds it up) and the size asked for.
    virtual void GetSize(int32_t& width, int32_t& height) const;
    virtual void GetRequestedSize(int32_t& width, int32_t& height) const;

    // Shows the caller's memory, which outlives the bitmap's use of it.
    void WrapPixels(int32_t width, int32_t height, int32_t stride, void* pixels);
    // Colour 0xAARRGGBB converted to the format into every pixel.
    void Fill(uint32_t colour);
    // Four-byte pixels; outside the bitmap the read gives 0, the write nothing.
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t value);
    // Moves the bytes of bits 24-31, 16-23, 8-15 and 0-7 of every pixel to
    // positions a, b, c, d (0 is bits 24-31 ... 3 bits 0-7).
    void ReorderChannels(int32_t a, int32_t b, int32_t c, int32_t d);
    // Releases this one, then copies the other's layout, format, size and pixels.
    void CopyFrom(const CXBitmap& other);

    // Type "raw" or "bmp" exactly; any other gives kNotABitmap.
    CXResult Load(CXStream& stream, const CXString& type);
    // BMP files of 8, 24 or 32 bits, bottom-up or top-down (the table is in
    // CXBitmap.cpp); a failure has a log line.
    CXResult ReadBMP(CXStream& stream);
    CXResult ReadBMPBytes(const uint8_t* bytes, uint64_t size);
    // Big-endian 16-bit width and height, then blue, green, red, alpha per
    // pixel, rows from the top.
    CXResult ReadRaw(CXStream& stream);
    CXResult ReadRawBytes(const uint8_t* bytes, uint64_t size);

    // The allocated size and the pixels as words, rows GetStride() bytes apart.
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Stride() const { return m_stride; }
    uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(m_pixels); }
    const uint32_t* Pixels() const { return reinterpret_cast<const uint32_t*>(m_pixels); }
    uint32_t* Row(int32_t y) { return reinterpret_cast<uint32_t*>(m_pixels + int64_t(y) * m_stride); }
    const uint32_t* Row(int32_t y) const { return reinterpret_cast<const uint32_t*>(m_pixels + int64_t(y) * m_stride); }

private:
    // The stream's bytes (up to what any bitmap file may hold) through parse.
    CXResult ReadWhole(CXStream& stream, const char* reader, CXResult (CXBitmap::*parse)(const uint8_t*, uint64_t));
    int32_t BytesPerPixel() const { return m_format == kFormat4444 ? 2 : 4; }

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_requestedWidth = 0;
    int32_t m_requestedHeight = 0;
    uint8_t* m_pixels = nullptr;
    int32_t m_layout = kLayoutPadded;
    int32_t m_format = kFormatRGBA;
    // Owned pixels live here (words, so rows of four-byte pixels are aligned).
    std::unique_ptr<uint32_t[]> m_owned;
};
