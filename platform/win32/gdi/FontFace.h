#pragma once
// A font at one pixel size over FreeType, with its glyph cache. Faces are
// found through the process's private fonts (AddFontResourceExW), then
// fontconfig; Windows face names that fontconfig does not know fall back to
// the DejaVu faces. Glyphs are loaded hinted (FT_LOAD_DEFAULT, or
// FT_LOAD_TARGET_MONO for NONANTIALIASED_QUALITY), their advances rounded to
// whole pixels; one glyph a code point, no kerning. Used under the drawing lock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Win32Gdi.h"

namespace win32::gdi {

struct Glyph
{
    int advance = 0;
    int left = 0; // from the pen position to the coverage's left column
    int top = 0;  // from the baseline up to the coverage's top row
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage; // width * height, 0 to 255
};

struct FontMetrics
{
    int ascent = 0;
    int descent = 0;
    int height = 0; // ascent + descent
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int underlinePosition = 0; // below the baseline, positive down
    int underlineThickness = 1;
    int strikeoutPosition = 0; // above the baseline
    int weight = FW_NORMAL;
    bool italic = false;
    bool fixedPitch = false;
};

class FontFace
{
public:
    // Never null: without any usable font file the face has metrics but no glyphs.
    static std::shared_ptr<FontFace> Resolve(const LOGFONTW& font);
    // A private font file; its family name, or empty when FreeType cannot read it.
    static std::u16string AddPrivateFile(const std::string& path);
    static bool RemovePrivateFile(const std::string& path);

    ~FontFace();
    const FontMetrics& Metrics() const { return metrics_; }
    const std::u16string& Family() const { return family_; }
    const std::string& File() const { return file_; }
    int PixelSize() const { return pixelSize_; }
    // The glyph of a code point; control characters have no width.
    const Glyph& GlyphOf(char32_t codePoint);
    int Advance(char32_t codePoint) { return GlyphOf(codePoint).advance; }

private:
    FontFace() = default;
    void* face_ = nullptr; // FT_Face
    bool mono_ = false;
    bool embolden_ = false;
    bool oblique_ = false;
    int pixelSize_ = 0;
    std::string file_;
    std::u16string family_;
    FontMetrics metrics_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    // Most text is ASCII: its glyphs are found without hashing. The map's
    // nodes never move, so these stay valid.
    std::array<const Glyph*, 128> ascii_{};
    friend struct FaceFactory;
};

// UTF-16 to code points; a lone surrogate becomes U+FFFD.
std::u32string CodePoints(const char16_t* text, size_t count);

} // namespace win32::gdi
