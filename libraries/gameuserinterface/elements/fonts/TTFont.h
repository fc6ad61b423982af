#pragma once

#include "fonts/TTFontFace.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// The platform's default character set, which Init falls back to.
inline constexpr int32_t kTTFontDefaultCharset = 1;

// One glyph as the text drawing places it, in font pixels: its atlas cell
// window (width 0 for a blank), the left offset b, the cell width w and the
// overlap k. A visible glyph's pen moves by b + w + k - outline margin.
struct TTGlyph
{
    float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;
    double b = 0.0;
    double w = 0.0;
    double k = 0.0;
};

// An interface font whose glyphs live in the glyph atlas (TTFontTexture). A
// glyph is rasterised into the atlas the first time it is asked for, under the
// key (font id << 21 | code point): 21 bits hold every Unicode code point, so
// keys of different fonts never meet.
//
// Lock order: the atlas lock (Lock/Unlock, re-entrant) before the font's own
// advance-cache lock; the face is used only under the atlas lock or the cache lock.
class TTFont
{
public:
    TTFont();
    ~TTFont();
    TTFont(const TTFont&) = delete;
    TTFont& operator=(const TTFont&) = delete;

    // Creates the face (retrying with the default character set) and reads its
    // metrics; false, logged, when no face can be made.
    bool Init(const std::string& face, int32_t height, uint32_t flags, int32_t spacing, int32_t charset);

    // Zeros and true for control characters other than tab; a blank of the
    // space width for white space (unless underlined or struck out); false when
    // the atlas cannot take the glyph.
    bool GetGlyph(uint32_t codePoint, TTGlyph& glyph);
    // Advance in font pixels: 0 for control characters other than tab, the
    // space width for white space (unless underlined or struck out), U+2019 as
    // an apostrophe. Cached.
    double GetAdvance(uint32_t codePoint);
    // The sum of advances of the first byteCount bytes (negative: all).
    double MeasureText(const char* text, int32_t byteCount);
    void ClearAdvanceCache(bool clear);

    bool Lock();
    void Unlock();

    int32_t GetLineHeight() const { return m_lineHeight; }
    int32_t GetAscent() const { return m_ascent; }
    int32_t GetOutlineMargin() const { return m_outlineMargin; }
    int32_t GetSpaceWidth() const { return m_spaceWidth; }
    uint32_t GetStyleFlags() const { return m_flags; }
    int32_t GetCharset() const { return m_charset; }
    int32_t GetHeight() const { return m_height; }
    const std::string& GetFaceName() const { return m_faceName; }
    uint32_t GetFontId() const { return m_id; }

    static void SetDefault(TTFont* font);
    static TTFont* GetDefault();
    static bool IsWhiteSpace(uint32_t codePoint);

private:
    bool Rasterise(uint32_t key, uint32_t codePoint, int32_t penX, int32_t width);

    std::unique_ptr<TTFontFace> m_face;
    std::string m_faceName;
    int32_t m_height = 0;
    int32_t m_lineHeight = 0;
    int32_t m_ascent = 0;
    int32_t m_outlineMargin = 0;
    int32_t m_spaceWidth = 0;
    int32_t m_charset = kTTFontDefaultCharset;
    uint32_t m_flags = 0;
    uint32_t m_id = 0;
    std::mutex m_cacheLock;
    std::unordered_map<uint32_t, double> m_advances;
};
