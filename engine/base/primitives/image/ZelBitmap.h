#pragma once

#include <cstdint>
#include <memory>

#include "math/ZelRect.h"

namespace Zel {

class IOSlave;
class MemoryBuffer;

// The engine's in-memory raster image. Row 0 is the top row in memory. Every
// conversion, copy, fill and blend goes through eight row functions chosen by
// the format when the bitmap is created, so inner loops carry no format tests.
// Colours passed as 32-bit values are 0xAARRGGBB; 32-bit pixels are stored
// blue, green, red, alpha (one little-endian word). A colour of alpha 0 draws
// nothing in the blending functions.
//
// A bitmap either owns its storage (allocated by Create) or refers to storage
// its creator keeps alive. It has no lock: one thread at a time uses it.
class Bitmap
{
public:
    enum Format : int32_t
    {
        Indexed8 = 0, // one byte a pixel; no row function handles it
        RGB24 = 1,    // blue, green, red
        ARGB32 = 2,   // blue, green, red, alpha
        XRGB32 = 3,   // same layout; the fourth byte is carried, the image is opaque
        RGB565 = 4,   // little-endian word: red 11-15, green 5-10, blue 0-4
        None = 5,     // no pixels, or a raw byte block
    };

    // Drawing flags.
    static constexpr int32_t DrawFilled = 1;
    static constexpr int32_t DrawAntiAliased = 2;
    static constexpr int32_t DrawBlend = 4;

    static constexpr int32_t MaxSide = 4096;
    // Limit on a caller's block (height x given pitch, or data length).
    static constexpr uint32_t MaxBlockBytes = 0x1000000;

    // Read n pixels as 0xAARRGGBB colours.
    using RowToARGBFunction = void (*)(uint32_t* out, const uint8_t* row, int32_t count);
    // Write or blend one colour into n pixels, stride bytes apart (<= 0: adjacent).
    using SpanFunction = void (*)(uint8_t* row, uint32_t colour, int32_t count, int32_t stride);
    // Convert, copy or blend n source pixels into this bitmap's format.
    using RowFunction = void (*)(uint8_t* row, const uint8_t* source, int32_t count);

    // The buffer value that creates a header: size and format without storage.
    static void* HeaderOnly() { return reinterpret_cast<void*>(~uintptr_t(0)); }

    Bitmap();
    // Create(size, 0, format, buffer, 0).
    Bitmap(Size size, Format format, void* buffer = nullptr);
    // A copy of source's rectangle in source's format. The rows are copied
    // only when the rectangle lies inside the source.
    Bitmap(const Bitmap& source, const Rect& rect);
    ~Bitmap();

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Creates the bitmap. A side above MaxSide, a negative size or pitch, an
    // unknown format, a caller's pitch whose block exceeds MaxBlockBytes, a
    // dataLength above it or one too short for the rows, or a failed
    // allocation leave the bitmap empty. A pitch of 0 is computed (rows padded
    // to 4 bytes). A zero side or a pitch shorter than a row leaves a header
    // without pixels. Returns true only when the bitmap has storage for all
    // its rows (owned or the caller's), or is the header asked for with
    // HeaderOnly(). Format None with a data length is a raw block.
    bool Create(Size size, int32_t pitch, Format format, void* buffer, uint32_t dataLength);
    // Frees owned storage and returns to the empty state (format None).
    void Reset();
    // Hands owned storage (to be freed with delete[]) to the caller and
    // resets; null and no change when nothing is owned.
    uint8_t* DetachPixels();

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    Size GetSize() const { return Size{m_width, m_height}; }
    Rect Bounds() const { return Rect{0, 0, m_width, m_height}; }
    uint8_t* Pixels() { return m_pixels; }
    const uint8_t* Pixels() const { return m_pixels; }
    int32_t Pitch() const { return m_pitch; }
    int32_t BytesPerPixel() const { return m_bytesPerPixel; }
    Format GetFormat() const { return m_format; }
    bool OwnsPixels() const { return m_ownsPixels; }
    uint32_t DataLength() const { return m_dataLength; }
    uint8_t* Row(int32_t y) { return m_pixels + int64_t(y) * m_pitch; }
    const uint8_t* Row(int32_t y) const { return m_pixels + int64_t(y) * m_pitch; }

    RowToARGBFunction RowToARGB() const { return m_rowToARGB; }
    SpanFunction FillSpan() const { return m_fillSpan; }
    SpanFunction BlendSpan() const { return m_blendSpan; }
    RowFunction CopyRow() const { return m_copyRow; }
    RowFunction RowFrom565() const { return m_rowFrom565; }
    RowFunction RowFrom24() const { return m_rowFrom24; }
    RowFunction RowFrom32() const { return m_rowFrom32; }
    RowFunction BlendRowFrom32() const { return m_blendRowFrom32; }

    // 0xFFFFFFFF outside the bitmap and for formats that cannot be read.
    uint32_t GetPixel(Point point) const;
    // The pixel, or the caller's default outside the bitmap, for an empty
    // bitmap and for formats that cannot be read.
    uint32_t GetPixelOrDefault(Point point, uint32_t defaultValue) const;
    // Writes through FillSpan when the point lies in the clip.
    void PutPixel(Point point, uint32_t colour, const Rect& clip);

    // Copies sourceRect of source to position, converting to this format.
    // Clipped to the clip, this bitmap and the source. Flags are not used.
    void Blit(const Bitmap& source, Point position, const Rect& sourceRect, int32_t flags, const Rect& clip);
    // As Blit, but 32-bit sources are blended over this bitmap.
    void BlendBlit(const Bitmap& source, Point position, const Rect& sourceRect, int32_t flags, const Rect& clip);
    // Repeats source's tileRect over area from the area's top-left corner.
    void TileBlit(const Bitmap& source, const Rect& area, const Rect& tileRect, int32_t flags, const Rect& clip);

    // A bitmap of the rectangle's size in this format; its pixels are copied
    // only when the rectangle lies inside this bitmap.
    std::unique_ptr<Bitmap> Crop(const Rect& rect) const;
    // Box filter by powers of two; null when refused. weighted: the first
    // byte of each 32-bit pixel weighs the other three.
    std::unique_ptr<Bitmap> Downsample(int32_t width, int32_t height, bool weighted) const;
    // Bilinear enlargement; null when refused.
    std::unique_ptr<Bitmap> Upscale(int32_t width, int32_t height) const;

    // Image files, by the name's extension (see ImageFile).
    bool LoadFromMemory(MemoryBuffer& buffer, const char* name);
    bool Save(IOSlave& sink, const char* name) const;

    void Clear();
    void Fill(uint32_t colour);
    void ReplaceNonZero(uint32_t colour); // ARGB32 only
    bool InvertGreen();                   // ARGB32 and XRGB32 only
    bool SetAlpha(float alpha);           // ARGB32 and XRGB32 only

    // Drawing. The clip is cut to the bitmap; nothing is drawn without pixels.
    void DrawLine(Point from, Point to, uint32_t colour, int32_t flags, const Rect& clip);
    void DrawRect(const Rect& rect, uint32_t colour, int32_t flags, const Rect& clip);
    void DrawCircle(Point centre, int32_t radius, uint32_t colour, int32_t flags, const Rect& clip);
    void DrawTriangle(Point a, Point b, Point c, const Rect& clip, uint32_t colour, int32_t flags);
    // Clips a segment in place; a rejected segment gets x = -1 at both ends.
    static void ClipLine(Point& from, Point& to, const Rect& clip);

private:
    bool HasPixels() const { return m_pixels != nullptr && m_format != None && m_bytesPerPixel > 0; }
    uint8_t* Address(int64_t x, int64_t y) { return m_pixels + y * m_pitch + x * m_bytesPerPixel; }
    Rect DrawClip(const Rect& clip) const { return Rect::Intersect(clip, Bounds()); }
    void SetFormat(Format format);
    void CopyRows(const Bitmap& source, int32_t x, int32_t y);
    void CopyRect(const Bitmap& source, Point position, const Rect& sourceRect, const Rect& clip, bool blend);
    void DrawLineAntiAliased(Point a, Point b, uint32_t colour);
    void PlotInside(int64_t x, int64_t y, uint32_t colour);
    void PlotClipped(int64_t x, int64_t y, uint32_t colour, const Rect& clip);
    void SpanClipped(int64_t y, int64_t x0, int64_t x1, uint32_t colour, const Rect& clip);

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint8_t* m_pixels = nullptr;
    int32_t m_pitch = 0;
    int32_t m_bytesPerPixel = 0;
    Format m_format = None;
    bool m_ownsPixels = false;
    RowToARGBFunction m_rowToARGB;
    SpanFunction m_fillSpan;
    SpanFunction m_blendSpan;
    RowFunction m_copyRow;
    RowFunction m_rowFrom565;
    RowFunction m_rowFrom24;
    RowFunction m_rowFrom32;
    RowFunction m_blendRowFrom32;
    uint32_t m_dataLength = 0;
};

} // namespace Zel
