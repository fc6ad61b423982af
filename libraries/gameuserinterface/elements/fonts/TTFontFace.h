#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a TTFont needs of a rasteriser: metrics, advances and a glyph's
// coverage at a pen position inside a cell. The program's faces come from
// FreeType over the installed DejaVu families; tests install faces of fixed
// metrics so text layout is exact. A face is used under its font's lock.
class TTFontFace
{
public:
    virtual ~TTFontFace() = default;
    // Line height and ascent in pixels.
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetAscent() const = 0;
    // Advance width of a code point in pixels.
    virtual double GetAdvance(uint32_t codePoint) = 0;
    // The glyph's coverage (0-255, cellWidth x cellHeight, rows top down) with
    // its pen at penX and its baseline at the ascent; false when the face has
    // no such glyph (the cell stays empty).
    virtual bool Render(uint32_t codePoint, int32_t penX, int32_t cellWidth, int32_t cellHeight,
                        std::vector<uint8_t>& coverage) = 0;
};

// Style flags of font creation.
namespace TTFontStyle {
constexpr uint32_t kBold = 0x1;
constexpr uint32_t kUnderline = 0x2;
constexpr uint32_t kItalic = 0x4;
constexpr uint32_t kStrike = 0x20;
constexpr uint32_t kShadow = 0x40;
constexpr uint32_t kSmooth = 0x80;
constexpr uint32_t kNoLanguageSwitch = 0x100;
constexpr uint32_t kDarkShadow = 0x200;
} // namespace TTFontStyle

// Makes a face for (face name, pixel height, style flags, spacing, charset);
// null when it cannot.
using TTFontFaceFactory =
    std::function<std::unique_ptr<TTFontFace>(const std::string& face, int32_t height, uint32_t flags,
                                              int32_t spacing, int32_t charset)>;

// The factory TTFont::Init uses; an empty one restores the FreeType faces.
void SetTTFontFaceFactory(TTFontFaceFactory factory);
std::unique_ptr<TTFontFace> MakeTTFontFace(const std::string& face, int32_t height, uint32_t flags, int32_t spacing,
                                           int32_t charset);
