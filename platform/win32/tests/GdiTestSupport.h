#pragma once
// Helpers of the drawing tests: memory contexts over 32-bit DIB sections,
// pixel access, and FreeType's own measurements of the test font.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Win32.h"

namespace gditest {

constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char16_t* kSansFileW = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerifFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char16_t* kSerifFileW = u"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A memory context with a top-down 32-bit DIB section selected.
struct Canvas
{
    Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i)
            bits[i] = fill;
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) const { return bits[y * width + x]; }
    uint32_t Rgb(int x, int y) const { return At(x, y) & 0x00FFFFFF; }

    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
};

// FreeType's measures of a font file at a pixel size, loaded as the layer loads glyphs.
class FreeTypeRef
{
public:
    FreeTypeRef(const char* file, int pixels)
    {
        FT_Init_FreeType(&lib_);
        ok_ = FT_New_Face(lib_, file, 0, &face_) == 0 && FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels)) == 0;
    }
    ~FreeTypeRef()
    {
        if (face_)
            FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    bool ok() const { return ok_; }
    // Control characters have no width in the layer.
    int Advance(char32_t c)
    {
        if (c < 0x20)
            return 0;
        if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) != 0)
            return 0;
        return int((face_->glyph->advance.x + 32) >> 6);
    }
    int Width(const std::u32string& s)
    {
        int w = 0;
        for (char32_t c : s)
            w += Advance(c);
        return w;
    }
    int Ascent() const { return int((face_->size->metrics.ascender + 63) >> 6); }
    int Descent() const { return int((-face_->size->metrics.descender + 63) >> 6); }
    int Height() const { return Ascent() + Descent(); }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

inline uint32_t Px(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

} // namespace gditest
