/*
 * Supplies the rasteriser faces behind TTFont, either from an installed factory or from FreeType
 * over DejaVu files. MakeTTFontFace chooses between the two, and on the FreeType path hands out a
 * face only after Open has succeeded. All FreeType faces share one library handle, started on
 * first use; its lock covers starting it and opening or closing faces. Measuring and rendering
 * take no lock here, so calls on one face must be serialised by its user.
 */
#include "fonts/TTFontFace.h"

#include "system/VoskLog.h"
#include "text/CXString.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace TTFontFaceDetail {

std::mutex g_factoryLock;
TTFontFaceFactory g_factory;

std::mutex g_libraryLock;
FT_Library g_library = nullptr;

FT_Library Library()
{
    std::lock_guard<std::mutex> hold(g_libraryLock);
    // After a failed start the handle goes back to null, so the next face tries again.
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        VoskLog::LogToCurrent(3, "TTFont::Init> FreeType did not start");
    }
    return g_library;
}

std::string Lower(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Windows face names map onto the installed DejaVu families: fixed-pitch
// names onto the monospaced one, serif names onto the serif one.
std::string FontFile(const std::string& face, bool bold, bool italic)
{
    // The order of the tests decides. "DejaVu Sans Mono" is caught as monospaced first, and "MS
    // Sans Serif" matches "serif" but is sent back to the sans family. Unknown names also get the
    // sans family.
    const std::string name = Lower(face);
    std::string family = "DejaVuSans";
    if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos ||
        name.find("consol") != std::string::npos || name.find("lucida console") != std::string::npos)
        family = "DejaVuSansMono";
    else if (name.find("times") != std::string::npos || name.find("serif") != std::string::npos ||
             name.find("georgia") != std::string::npos)
        family = (name.find("sans") != std::string::npos) ? "DejaVuSans" : "DejaVuSerif";
    std::string style;
    // The serif family's slanted files are named Italic, the others Oblique: bold italic "Times
    // New Roman" ends in DejaVuSerif-BoldItalic.ttf.
    const bool serif = family == "DejaVuSerif";
    if (bold && italic)
        style = serif ? "-BoldItalic" : "-BoldOblique";
    else if (bold)
        style = "-Bold";
    else if (italic)
        style = serif ? "-Italic" : "-Oblique";
    return "/usr/share/fonts/truetype/dejavu/" + family + style + ".ttf";
}

// The methods use m_face unchecked, so nothing but the destructor may be called unless Open
// returned true.
class FreeTypeFace : public TTFontFace
{
public:
    ~FreeTypeFace() override
    {
        if (m_face) {
            // Closing a face changes the library's own list of faces, so it shares the lock with
            // opening one.
            std::lock_guard<std::mutex> hold(g_libraryLock);
            FT_Done_Face(m_face);
        }
    }

    bool Open(const std::string& face, int32_t height, uint32_t flags, int32_t spacing)
    {
        // Fetched before the lock below is taken, because Library takes the same non-recursive
        // mutex and would deadlock inside that block.
        FT_Library library = Library();
        if (!library || height <= 0 || height > 512)
            return false;
        const std::string file = FontFile(face, (flags & TTFontStyle::kBold) != 0, (flags & TTFontStyle::kItalic) != 0);
        {
            std::lock_guard<std::mutex> hold(g_libraryLock);
            if (FT_New_Face(library, file.c_str(), 0, &m_face) != 0) {
                m_face = nullptr;
                return false;
            }
        }
        // The height is the cell height: scale so ascender + descender fill it.
        const double units = double(m_face->ascender - m_face->descender);
        // The descender is negative, so units is the full height. With ascender 1900, descender
        // -500 and 2000 units per em, a height of 12 gives an em of 12 * 2000 / 2400 = 10 pixels.
        const double em = units > 0 ? double(height) * double(m_face->units_per_EM) / units : double(height);
        if (FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(std::max(1.0, std::floor(em + 0.5)))) != 0)
            return false;
        m_height = height;
        // FreeType gives this metric in 64ths of a pixel, so 640 means 10. The clamp then keeps
        // the baseline within the requested height.
        m_ascent = int32_t(std::lround(double(m_face->size->metrics.ascender) / 64.0));
        m_ascent = std::clamp(m_ascent, 1, height);
        m_spacing = spacing;
        // One-bit rendering is used only below 8 pixels, and the smooth flag turns it off there
        // too.
        m_mono = (flags & TTFontStyle::kSmooth) == 0 && height < 8;
        return true;
    }

    int32_t GetHeight() const override { return m_height; }
    int32_t GetAscent() const override { return m_ascent; }

    double GetAdvance(uint32_t codePoint) override
    {
        auto it = m_advances.find(codePoint);
        if (it != m_advances.end())
            return it->second;
        double advance = 0.0;
        // The advance is rounded to whole pixels before spacing is added: 450 / 64 rounds to 7,
        // and spacing 1 makes 8. A code point the font lacks still gets the width of its
        // missing-glyph box, though Render refuses it; a failed load is cached as 0.
        if (FT_Load_Char(m_face, codePoint, FT_LOAD_DEFAULT) == 0)
            advance = std::floor(double(m_face->glyph->advance.x) / 64.0 + 0.5) + m_spacing;
        m_advances[codePoint] = advance;
        return advance;
    }

    bool Render(uint32_t codePoint, int32_t penX, int32_t cellWidth, int32_t cellHeight,
                std::vector<uint8_t>& coverage) override
    {
        // Sized and cleared before anything can fail, so the caller gets a full, empty cell even
        // when the result is false.
        coverage.assign(size_t(std::max(0, cellWidth)) * size_t(std::max(0, cellHeight)), 0);
        // Index 0 is the missing-glyph box, which is reported as no glyph instead of being drawn.
        if (FT_Get_Char_Index(m_face, codePoint) == 0)
            return false;
        if (FT_Load_Char(m_face, codePoint, FT_LOAD_RENDER | (m_mono ? FT_LOAD_TARGET_MONO : 0)) != 0)
            return false;
        const FT_Bitmap& bitmap = m_face->glyph->bitmap;
        const int32_t left = penX + m_face->glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline while rows run downwards: with ascent 10 and
        // bitmap_top 8, the glyph starts at row 2. Parts outside the cell are clipped below.
        const int32_t top = m_ascent - m_face->glyph->bitmap_top;
        for (int32_t row = 0; row < int32_t(bitmap.rows); ++row) {
            const int32_t y = top + row;
            if (y < 0 || y >= cellHeight)
                continue;
            const uint8_t* source = bitmap.buffer + int64_t(row) * bitmap.pitch;
            for (int32_t column = 0; column < int32_t(bitmap.width); ++column) {
                const int32_t x = left + column;
                if (x < 0 || x >= cellWidth)
                    continue;
                uint8_t value = 0;
                // One-bit rows pack eight pixels to a byte, leftmost in the highest bit: column 10
                // is byte 1, mask 0x20.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    value = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
                else
                    value = source[column];
                coverage[size_t(y) * size_t(cellWidth) + size_t(x)] = value;
            }
        }
        return true;
    }

private:
    FT_Face m_face = nullptr;
    int32_t m_height = 0;
    int32_t m_ascent = 0;
    int32_t m_spacing = 0;
    bool m_mono = false;
    std::unordered_map<uint32_t, double> m_advances;
};

} // namespace TTFontFaceDetail

void SetTTFontFaceFactory(TTFontFaceFactory factory)
{
    // Affects only faces made from now on; existing fonts keep the face they have.
    std::lock_guard<std::mutex> hold(TTFontFaceDetail::g_factoryLock);
    TTFontFaceDetail::g_factory = std::move(factory);
}

std::unique_ptr<TTFontFace> MakeTTFontFace(const std::string& face, int32_t height, uint32_t flags, int32_t spacing,
                                           int32_t charset)
{
    TTFontFaceFactory factory;
    {
        std::lock_guard<std::mutex> hold(TTFontFaceDetail::g_factoryLock);
        // Copied under the lock but called outside it, so a factory may itself call
        // SetTTFontFaceFactory without deadlocking.
        factory = TTFontFaceDetail::g_factory;
    }
    if (factory)
        return factory(face, height, flags, spacing, charset);
    auto made = std::make_unique<TTFontFaceDetail::FreeTypeFace>();
    // The charset is not passed on, so it has no effect on FreeType faces. A face that fails to
    // open is destroyed here, closing its file if it got that far.
    if (!made->Open(face, height, flags, spacing))
        return nullptr;
    return made;
}
