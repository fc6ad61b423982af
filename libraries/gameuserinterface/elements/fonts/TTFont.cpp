/*
 * Turns code points into white glyph cells held in the shared glyph texture, along with the
 * metrics that place each cell on the pen. GetGlyph does the main work: it settles the metrics,
 * looks up the key and, on a miss, runs RenderGlyph and then ProcessGlyphBitmap over a cleared
 * bitmap before inserting it. Widths for layout come from GetCharWidth, which GetGlyph also calls,
 * so measured and drawn text agree. Init has to succeed first; until then widths are 0 and
 * GetGlyph returns false. The static texture calls forward to the one TTFontTexture, which all
 * fonts share.
 */
#include "fonts/TTFont.h"

#include "fonts/TTFontTexture.h"

#include "image/ZelBitmap.h"

#include "system/VoskLog.h"
#include "text/CXUTF8Decoding.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace TTFontDetail {
std::atomic<int32_t> g_nextId{0};
std::atomic<uint64_t> g_nextSharedKey{1};
std::atomic<TTFont*> g_default{nullptr};
constexpr uint64_t kSharedKeyBit = uint64_t(1) << 63;
} // namespace TTFontDetail

TTFont::TTFont() : m_id(TTFontDetail::g_nextId.fetch_add(1)) {}

TTFont::~TTFont()
{
    // The exchange clears the default only while it still points at this font, so destroying
    // another font leaves it alone. It needs a local copy because a failed exchange overwrites its
    // expected value.
    TTFont* self = this;
    TTFontDetail::g_default.compare_exchange_strong(self, nullptr);
}

bool TTFont::Init(const std::string& face, int32_t height, uint32_t flags, int32_t spacing, int32_t charset)
{
    // The face is made into a local before any member changes, so a failed second Init leaves the
    // earlier face and metrics in use.
    std::unique_ptr<TTFontFace> made = MakeTTFontFace(face, height, flags, spacing, charset);
    // The charset matters only to an installed factory, since the FreeType path ignores it. On
    // success m_charset records the set that worked, not the one asked for.
    if (!made && charset != kTTFontDefaultCharset) {
        charset = kTTFontDefaultCharset;
        made = MakeTTFontFace(face, height, flags, spacing, charset);
    }
    if (!made) {
        char line[512];
        std::snprintf(line, sizeof line, "TTFont::Init> cannot create font '%s' of height %d", face.c_str(),
                      int(height));
        VoskLog::LogToCurrent(3, line);
        return false;
    }
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    m_face = std::move(made);
    m_faceName = face;
    m_height = height;
    m_flags = flags;
    m_charset = charset;
    // Either shadow style adds one pixel to the line height: a face of height 12 gives lines of
    // 13. GetGlyph uses the same margin to widen the cell.
    m_outlineMargin = (flags & (TTFontStyle::kShadow | TTFontStyle::kDarkShadow)) ? 1 : 0;
    m_lineHeight = m_face->GetHeight() + m_outlineMargin;
    m_ascent = m_face->GetAscent();
    // Advances measured with a previous face would be wrong for the new one.
    m_advances.clear();
    m_spaceWidth = int32_t(std::lround(m_face->GetAdvance(' ')));
    return true;
}

bool TTFont::IsWhiteSpace(uint32_t c)
{
    // The wide-character space class of the platform's runtime.
    return (c >= 9 && c <= 13) || c == ' ' || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

double TTFont::GetCharWidth(uint32_t codePoint)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (!m_face)
        return 0.0;
    // Tab passes this test and is then treated as white space, so it measures as one space, not as
    // a tab stop.
    if ((codePoint < 32 && codePoint != '\t') || codePoint > 0x10FFFF)
        return 0.0;
    const bool lined = (m_flags & (TTFontStyle::kUnderline | TTFontStyle::kStrike)) != 0;
    const bool space = codePoint <= 0xFFFF && IsWhiteSpace(codePoint);
    if (space && !lined)
        return double(m_spaceWidth);
    // In a lined font all white space becomes a plain space, as in GetGlyph, so the width belongs
    // to the glyph that is drawn.
    if (space)
        codePoint = ' ';
    if (codePoint == 0x2019)
        codePoint = '\'';
    auto it = m_advances.find(codePoint);
    if (it != m_advances.end())
        return it->second;
    const double advance = m_face->GetAdvance(codePoint);
    m_advances[codePoint] = advance;
    return advance;
}

double TTFont::MeasureText(const char* text, int32_t byteCount)
{
    if (!text)
        return 0.0;
    // A count that is not negative is trusted as it stands, so the text need not end in a zero
    // byte then.
    const int32_t length = byteCount < 0 ? int32_t(std::strlen(text)) : byteCount;
    double sum = 0.0;
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t c = GetUTF8Char(text + at, length - at, &used);
        sum += GetCharWidth(c);
        // Moving on by at least one byte keeps the loop finite even if the decoder reports none
        // used.
        at += int32_t(used ? used : 1);
    }
    return sum;
}

void TTFont::ClearAdvanceCache(bool clear)
{
    // Passing false does nothing. Passing true empties only this font's map; a FreeType face keeps
    // its own cache and may answer the next request from that.
    if (!clear)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    m_advances.clear();
}

bool TTFont::Lock()
{
    return LockGlyphTexture(nullptr);
}

void TTFont::Unlock()
{
    UnlockGlyphTexture(nullptr);
}

bool TTFont::LockGlyphTexture(DrawTarget2D*)
{
    // Waits for the mutex, so the result is always true. Each call needs its own
    // UnlockGlyphTexture on the same thread.
    TTFontTexture::Get().Lock();
    return true;
}

void TTFont::UnlockGlyphTexture(DrawTarget2D*)
{
    TTFontTexture::Get().Unlock();
}

bool TTFont::BindGlyphTexture(DrawTarget2D* target, const char* label)
{
    return TTFontTexture::Get().Bind(target, label);
}

bool TTFont::BindSharedGlyphTexture(DrawTarget2D* target, const char* label)
{
    return TTFontTexture::Get().Bind(target, label);
}

void TTFont::UnbindGlyphTexture(DrawTarget2D* target)
{
    TTFontTexture::Get().Unbind(target);
}

bool TTFont::FindOrAddSharedGlyph(uint64_t key, const Zel::Bitmap& bitmap, float origin[2], float size[2])
{
    TTFontTexture& texture = TTFontTexture::Get();
    // Held across both lookups and the insert, so two threads cannot both miss the same key and
    // store it twice.
    std::lock_guard<TTFontTexture> hold(texture);
    if (texture.Lookup(key, origin, size))
        return true;
    if (!texture.Insert(key, bitmap))
        return false;
    return texture.Lookup(key, origin, size);
}

uint64_t TTFont::NewSharedGlyphKey()
{
    return TTFontDetail::kSharedKeyBit | TTFontDetail::g_nextSharedKey.fetch_add(1);
}

void TTFont::RenderGlyph(uint32_t codePoint, Zel::Bitmap& bitmap, int32_t x, int32_t y)
{
    if (!bitmap.Pixels() || bitmap.BytesPerPixel() != 4 || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (!m_face || (codePoint != '\t' && codePoint < 32))
        return;
    // The face draws into a cell as large as the whole bitmap, with x as its pen position; y is
    // applied afterwards by shifting rows. The size test guards the loop below against a face that
    // returns too little coverage.
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    std::vector<uint8_t> coverage;
    if (!m_face->Render(codePoint, x, width, height, coverage) || coverage.size() < size_t(width) * size_t(height))
        return;
    for (int32_t row = 0; row < height; ++row) {
        // Rows shifted outside the bitmap are dropped: with y = 2 and height 13, source rows 11
        // and 12 are lost.
        const int32_t target = row + y;
        if (target < 0 || target >= height)
            continue;
        uint8_t* out = bitmap.Row(target);
        for (int32_t column = 0; column < width; ++column) {
            const uint8_t c = coverage[size_t(row) * size_t(width) + size_t(column)];
            out[column * 4 + 0] = c;
            out[column * 4 + 1] = c;
            out[column * 4 + 2] = c;
            out[column * 4 + 3] = 0xFF;
        }
    }
}

void TTFont::ProcessGlyphBitmap(Zel::Bitmap& bitmap, const Zel::Rect& rect, uint32_t)
{
    if (!bitmap.Pixels() || bitmap.BytesPerPixel() != 4)
        return;
    const int32_t x0 = std::max(rect.x, 0);
    const int32_t y0 = std::max(rect.y, 0);
    // The sums are made in 64 bits so that a large rectangle cannot overflow before it is clipped
    // to the bitmap.
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(rect.x) + rect.width, bitmap.Width()));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(rect.y) + rect.height, bitmap.Height()));
    if (x1 <= x0 || y1 <= y0)
        return;
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    // The coverage is copied out first because the pixels are rewritten in place, and the halo
    // would otherwise read neighbours that have already changed.
    std::vector<uint8_t> coverage(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            coverage[size_t(y) * size_t(w) + size_t(x)] = bitmap.Row(y0 + y)[(x0 + x) * 4 + 1];
    uint32_t strength = 0;
    {
        // The lock covers only the reading of the flags. Dark shadow wins when both styles are
        // set.
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        if (m_flags & TTFontStyle::kDarkShadow)
            strength = 2;
        else if (m_flags & TTFontStyle::kShadow)
            strength = 1;
    }
    // Anything outside the clipped rectangle counts as empty, so the halo never picks up pixels
    // beyond it.
    auto at = [&](int32_t x, int32_t y) -> uint32_t {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return coverage[size_t(y) * size_t(w) + size_t(x)];
    };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = bitmap.Row(y0 + y) + size_t(x0) * 4u;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t glyph = at(x, y);
            uint32_t alpha = glyph;
            uint32_t white = glyph ? 255 : 0;
            if (strength) {
                // Weights by ring around the pixel: 4 at its centre, 2 on the
                // first ring, 1 on the second; a full neighbourhood saturates.
                uint32_t sum = 0;
                // The weights add up to 4 + 8 * 2 + 16 * 1 = 36. One full pixel two steps away
                // gives a halo of 255 / 12 = 21, or 42 for dark shadow.
                for (int32_t dy = -2; dy <= 2; ++dy)
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        const int32_t ring = std::max(std::abs(dx), std::abs(dy));
                        sum += at(x + dx, y + dy) * uint32_t(ring == 0 ? 4 : ring == 1 ? 2 : 1);
                    }
                const uint32_t halo = std::min<uint32_t>(255, sum * strength / 12);
                // The white glyph over its black halo.
                alpha = glyph + halo * (255 - glyph) / 255;
                // Colour is divided by alpha, so blending gives back the glyph's own brightness.
                // With glyph 128 and halo 255, alpha is 128 + 127 = 255 and white is 128; with
                // glyph 0 the pixel is pure black halo.
                white = alpha ? (255 * glyph + alpha / 2) / alpha : 0;
            }
            out[x * 4 + 0] = uint8_t(white);
            out[x * 4 + 1] = uint8_t(white);
            out[x * 4 + 2] = uint8_t(white);
            out[x * 4 + 3] = uint8_t(alpha);
        }
    }
}

bool TTFont::GetGlyph(uint32_t codePoint, float origin[2], float size[2], double& xOffset, double& cellWidth,
                      double& overhang)
{
    TTFontTexture& texture = TTFontTexture::Get();
    // The texture's mutex first: the lock order of text drawers.
    std::lock_guard<TTFontTexture> holdTexture(texture);
    // Has to be re-entrant: GetCharWidth, RenderGlyph and ProcessGlyphBitmap below take it again.
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    // Cleared before the first return, so blanks and failures report an empty window.
    origin[0] = origin[1] = size[0] = size[1] = 0.0f;
    xOffset = cellWidth = overhang = 0.0;
    if (!m_face)
        return false;
    if (codePoint != '\t' && (codePoint < 32 || codePoint > 0x10FFFF))
        return true;
    if (codePoint <= 0xFFFF && IsWhiteSpace(codePoint)) {
        if ((m_flags & (TTFontStyle::kUnderline | TTFontStyle::kStrike)) == 0) {
            cellWidth = double(m_spaceWidth);
            return true;
        }
        // A lined font draws its line through the space.
        codePoint = ' ';
    } else if (codePoint == 0x2019) {
        codePoint = '\'';
    }
    const double advance = GetCharWidth(codePoint);
    const double margin = double(m_outlineMargin);
    // The three metrics always add up to the advance. For an advance of 7, a plain font gives 0 +
    // 8 - 1 and a shadow font -2 + 11 - 2. Italic widens the cell by a third and takes the same
    // amount off the overhang: an advance of 8 gives 0 + 12 - 4. A change to one term needs its
    // counterpart changed too.
    overhang = -(1.0 + margin);
    cellWidth = advance + 1.0 + margin;
    if (m_flags & TTFontStyle::kItalic) {
        const double third = cellWidth / 3.0;
        cellWidth += third;
        overhang -= third;
    }
    if (m_flags & (TTFontStyle::kShadow | TTFontStyle::kDarkShadow)) {
        xOffset = -2.0;
        cellWidth += 2.0;
    }
    // Built from the replaced code point, so U+2019 and the apostrophe share one stored cell.
    const uint64_t key = MakeGlyphKey(m_id, codePoint);
    if (texture.Lookup(key, origin, size))
        return true;
    // The fraction is cut off: an italic advance of 7 gives a cell of 10.67 and a bitmap 10 wide.
    // Strongly negative spacing can bring the width below 1.
    const int32_t width = int32_t(cellWidth);
    if (width < 1 || m_lineHeight < 1)
        return false;
    Zel::Bitmap bitmap;
    if (!bitmap.Create(Zel::Size{width, m_lineHeight}, 0, Zel::Bitmap::ARGB32, nullptr, 0))
        return false;
    // RenderGlyph writes nothing when the face lacks the glyph, so the zeros are what gets stored
    // then: an empty cell that later calls find without rendering again.
    for (int32_t row = 0; row < bitmap.Height(); ++row)
        std::memset(bitmap.Row(row), 0, size_t(width) * 4u);
    // A shadow font's pen starts at column 2, which leaves room for the halo on the left.
    RenderGlyph(codePoint, bitmap, int32_t(-xOffset), 0);
    ProcessGlyphBitmap(bitmap, bitmap.Bounds(), codePoint);
    if (!texture.Insert(key, bitmap))
        return false;
    return texture.Lookup(key, origin, size);
}

bool TTFont::GetGlyph(uint32_t codePoint, TTGlyph& glyph)
{
    float origin[2];
    float size[2];
    glyph = TTGlyph{};
    // The arrays need no initial values, because the other overload zeroes them before it can
    // return. The metrics are copied even when the result is false.
    const bool stored = GetGlyph(codePoint, origin, size, glyph.b, glyph.w, glyph.k);
    glyph.u = origin[0];
    glyph.v = origin[1];
    glyph.du = size[0];
    glyph.dv = size[1];
    return stored;
}

void TTFont::SetDefault(TTFont* font)
{
    // Only the pointer is kept; the caller still owns the font, and its destructor withdraws it
    // from here.
    TTFontDetail::g_default.store(font);
}

TTFont* TTFont::GetDefault()
{
    return TTFontDetail::g_default.load();
}
