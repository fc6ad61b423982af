#pragma once

#include "fonts/TTFontFace.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class DrawTarget2D;
namespace Zel {
class Bitmap;
struct Rect;
} // namespace Zel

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

// An interface font whose glyphs live in the shared glyph texture
// (TTFontTexture). A glyph is rasterised, finished and stored the first time it
// is asked for, under MakeGlyphKey (font id, code point): the font id in the
// upper 32 bits, so no code point and no font id can reach another font's keys,
// the white patch (0xFFFFFFFF) or the shared images' keys (bit 63). Font ids
// come from a counter and are never reused, so a destroyed font's entries are
// never found by a later font; they stay until the texture is next emptied.
//
// Lock order: the texture's mutex (LockGlyphTexture; re-entrant) before the
// font's own mutex (re-entrant, guards the advance map and the face). GetGlyph
// takes both in that order itself, so a caller that did not lock first cannot
// deadlock against a drawer that did.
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

    // Where the code point's glyph lies in the shared texture and how its cell
    // sits on the pen (x offset + cell width + overhang = advance). True with
    // zeros for control characters (other than tab) and values beyond Unicode;
    // a blank of the space advance for white space unless underlined or struck
    // out; false when the glyph cannot be stored (the metrics are still set).
    bool GetGlyph(uint32_t codePoint, float origin[2], float size[2], double& xOffset, double& cellWidth,
                  double& overhang);
    bool GetGlyph(uint32_t codePoint, TTGlyph& glyph);
    // Advance in font pixels: 0 for control characters other than tab, the
    // space advance for white space (unless underlined or struck out), U+2019
    // as an apostrophe. Measured once per code point.
    double GetCharWidth(uint32_t codePoint);
    double GetAdvance(uint32_t codePoint) { return GetCharWidth(codePoint); }
    // The sum of advances of the first byteCount bytes (negative: all).
    double MeasureText(const char* text, int32_t byteCount);
    void ClearAdvanceCache(bool clear);

    // The glyph, white on black, with its cell's top-left corner at (x, y) of a
    // 32-bit bitmap; a face without the glyph leaves the pixels black.
    void RenderGlyph(uint32_t codePoint, Zel::Bitmap& bitmap, int32_t x, int32_t y);
    // Rewrites the rectangle's pixels as white with the rendering's coverage
    // (its green byte) as alpha; shadow fonts get a dark halo weighed from each
    // pixel's 5 x 5 neighbourhood (twice as strong for dark shadow).
    void ProcessGlyphBitmap(Zel::Bitmap& bitmap, const Zel::Rect& rect, uint32_t codePoint);

    // The shared texture's lock around a run of lookups, and its binding to a
    // draw target for drawing them (see TTFontTexture). Fonts are not used.
    static bool LockGlyphTexture(DrawTarget2D* target);
    static void UnlockGlyphTexture(DrawTarget2D* target);
    static bool BindGlyphTexture(DrawTarget2D* target, const char* label);
    static bool BindSharedGlyphTexture(DrawTarget2D* target, const char* label);
    static void UnbindGlyphTexture(DrawTarget2D* target);
    // An image of another user (custom glyphs): looked up, else stored and
    // looked up again. The caller keeps the bitmap.
    static bool FindOrAddSharedGlyph(uint64_t key, const Zel::Bitmap& bitmap, float origin[2], float size[2]);
    // A key for a shared image: bit 63 set and a counter below it, never
    // reused, so a new image never finds an old one's entry.
    static uint64_t NewSharedGlyphKey();
    static uint64_t MakeGlyphKey(int32_t fontId, uint32_t codePoint)
    {
        return (uint64_t(uint32_t(fontId)) << 32) | codePoint;
    }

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
    int32_t GetFontId() const { return m_id; }

    static void SetDefault(TTFont* font);
    static TTFont* GetDefault();
    // The runtime's wide-character white space, for code points up to U+FFFF.
    static bool IsWhiteSpace(uint32_t codePoint);

private:
    std::recursive_mutex m_mutex;
    int32_t m_id = 0;
    std::unique_ptr<TTFontFace> m_face;
    std::string m_faceName;
    int32_t m_height = 0;
    int32_t m_lineHeight = 0;
    int32_t m_ascent = 0;
    int32_t m_outlineMargin = 0;
    int32_t m_spaceWidth = 0;
    int32_t m_charset = kTTFontDefaultCharset;
    uint32_t m_flags = 0;
    std::unordered_map<uint32_t, double> m_advances;
};
