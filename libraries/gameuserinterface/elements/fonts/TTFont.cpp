#include "fonts/TTFont.h"

#include "fonts/TTFontTexture.h"

#include "system/VoskLog.h"
#include "text/CXUTF8Decoding.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace TTFontDetail {
std::atomic<uint32_t> g_nextId{1};
std::atomic<TTFont*> g_default{nullptr};
// Font ids above this would overflow the 32-bit glyph key.
constexpr uint32_t kMaxFontId = 0x7FE;
} // namespace TTFontDetail

TTFont::TTFont() : m_id(TTFontDetail::g_nextId.fetch_add(1)) {}

TTFont::~TTFont()
{
    TTFont* self = this;
    TTFontDetail::g_default.compare_exchange_strong(self, nullptr);
}

bool TTFont::Init(const std::string& face, int32_t height, uint32_t flags, int32_t spacing, int32_t charset)
{
    if (m_id > TTFontDetail::kMaxFontId) {
        VoskLog::LogToCurrent(3, "TTFont::Init> too many fonts; no glyph keys left");
        return false;
    }
    std::unique_ptr<TTFontFace> made = MakeTTFontFace(face, height, flags, spacing, charset);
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
    m_face = std::move(made);
    m_faceName = face;
    m_height = height;
    m_flags = flags;
    m_charset = charset;
    m_outlineMargin = (flags & (TTFontStyle::kShadow | TTFontStyle::kDarkShadow)) ? 1 : 0;
    m_lineHeight = m_face->GetHeight() + m_outlineMargin;
    m_ascent = m_face->GetAscent();
    {
        std::lock_guard<std::mutex> hold(m_cacheLock);
        m_advances.clear();
        m_spaceWidth = int32_t(std::lround(m_face->GetAdvance(' ')));
    }
    return true;
}

bool TTFont::IsWhiteSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000 || c == 0x202F ||
           c == 0x205F;
}

double TTFont::GetAdvance(uint32_t codePoint)
{
    if (!m_face)
        return 0.0;
    if (codePoint < 32 && codePoint != '\t')
        return 0.0;
    const bool lined = (m_flags & (TTFontStyle::kUnderline | TTFontStyle::kStrike)) != 0;
    if (IsWhiteSpace(codePoint) && !lined)
        return double(m_spaceWidth);
    if (IsWhiteSpace(codePoint))
        codePoint = ' ';
    if (codePoint == 0x2019)
        codePoint = '\'';
    std::lock_guard<std::mutex> hold(m_cacheLock);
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
    const int32_t length = byteCount < 0 ? int32_t(std::strlen(text)) : byteCount;
    double sum = 0.0;
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t c = GetUTF8Char(text + at, length - at, &used);
        sum += GetAdvance(c);
        at += int32_t(used ? used : 1);
    }
    return sum;
}

void TTFont::ClearAdvanceCache(bool clear)
{
    if (!clear)
        return;
    std::lock_guard<std::mutex> hold(m_cacheLock);
    m_advances.clear();
}

bool TTFont::Lock()
{
    TTFontTexture::Get().Lock();
    return true;
}

void TTFont::Unlock() { TTFontTexture::Get().Unlock(); }

bool TTFont::Rasterise(uint32_t key, uint32_t codePoint, int32_t penX, int32_t width)
{
    const int32_t height = m_lineHeight;
    if (width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> coverage;
    {
        std::lock_guard<std::mutex> hold(m_cacheLock);
        m_face->Render(codePoint, penX, width, height, coverage);
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0x00FFFFFFu);
    const bool shadowed = m_outlineMargin != 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t a = coverage[size_t(y) * size_t(width) + size_t(x)];
            uint32_t& out = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (a) {
                out = (a << 24) | 0x00FFFFFFu;
            } else if (shadowed && x > 0 && y > 0 && coverage[size_t(y - 1) * size_t(width) + size_t(x - 1)]) {
                // The shadow: the glyph one pixel down and right, in black.
                const uint32_t s = coverage[size_t(y - 1) * size_t(width) + size_t(x - 1)];
                out = (s << 24);
            }
        }
    }
    return TTFontTexture::Get().Add(key, width, height, pixels.data());
}

bool TTFont::GetGlyph(uint32_t codePoint, TTGlyph& glyph)
{
    glyph = TTGlyph{};
    if (!m_face)
        return false;
    if (codePoint < 32 && codePoint != '\t')
        return true;
    const bool lined = (m_flags & (TTFontStyle::kUnderline | TTFontStyle::kStrike)) != 0;
    if (IsWhiteSpace(codePoint) && !lined) {
        glyph.w = double(m_spaceWidth);
        return true;
    }
    const double advance = GetAdvance(codePoint);
    const int32_t o = m_outlineMargin;
    double w = advance + 1.0 + double(o);
    double k = -1.0 - double(o);
    double b = 0.0;
    if (m_flags & TTFontStyle::kItalic) {
        const double third = std::floor(w / 3.0);
        w += third;
        k -= third;
    }
    if (o) {
        w += 2.0;
        b = -2.0;
    }
    const uint32_t key = (m_id << 21) | (codePoint & 0x1FFFFF);
    TTFontTexture& atlas = TTFontTexture::Get();
    std::lock_guard<TTFontTexture> hold(atlas);
    if (!atlas.Find(key, glyph.u, glyph.v, glyph.du, glyph.dv)) {
        if (!Rasterise(key, codePoint, int32_t(-b), int32_t(std::ceil(w))))
            return false;
        if (!atlas.Find(key, glyph.u, glyph.v, glyph.du, glyph.dv))
            return false;
    }
    glyph.b = b;
    glyph.w = w;
    glyph.k = k;
    return true;
}

void TTFont::SetDefault(TTFont* font) { TTFontDetail::g_default.store(font); }

TTFont* TTFont::GetDefault() { return TTFontDetail::g_default.load(); }
