#pragma once

#include <cstdint>
#include <vector>

#include "streams/CXResult.h"
#include "text/CXString.h"

class CXStream;

// The shell's 32-bit bitmap: one word per pixel, red in the low byte, then
// green, blue and alpha; rows of `stride` bytes from the top. The toolkit
// holds it here until the shell's Win32-facing library has it.
class CXBitmap
{
public:
    // Sides above this, or more pixels than kMaxPixels, are refused.
    static constexpr int32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

    CXBitmap() = default;
    virtual ~CXBitmap() = default;

    bool Create(int32_t width, int32_t height);
    virtual bool IsValid() const { return !m_pixels.empty(); }
    void Release();
    void Fill(uint32_t packed);
    void SetPixel(int32_t x, int32_t y, uint32_t packed);
    // 0 outside the bitmap.
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void CopyFrom(const CXBitmap& source);

    // BMP files of 8, 24 or 32 bits, bottom-up or top-down (see the table in
    // CXBitmap.cpp); 0 when loaded, a failure code with a log line otherwise.
    CXResult LoadBMP(CXStream& stream);
    CXResult LoadBMPBytes(const uint8_t* bytes, uint64_t size);
    // The raw format: big-endian 16-bit width and height, then blue, green,
    // red, alpha per pixel, rows from the top.
    CXResult LoadRaw(CXStream& stream);
    CXResult LoadRawBytes(const uint8_t* bytes, uint64_t size);
    // "raw" or "bmp" by the extension; -2 for any other.
    CXResult LoadByExtension(CXStream& stream, const CXString& extension);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Stride() const { return m_width * 4; }
    uint32_t* Pixels() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    const uint32_t* Pixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint32_t> m_pixels;
};
