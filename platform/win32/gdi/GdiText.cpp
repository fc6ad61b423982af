// Fonts and single-line text: CreateFont, metrics, extents, TextOut and ExtTextOut.

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Win32Internal.h"
#include "Win32Log.h"
#include "gdi/GdiLocal.h"

using namespace win32::gdi;

namespace win32::gdi {

// Returns the face of the context's font, resolving it on first use and keeping it in the font
// object, so later calls with that font skip the lookup. A context without a font is given the
// system font, so fontObj is set once this returns. Callers hold Lock(), because both the context
// and the font may be changed here.
FontFace& FaceOf(DC* dc)
{
    auto* f = static_cast<Font*>(dc->s.fontObj.get());
    if (!f) {
        dc->s.font = Stock(SYSTEM_FONT);
        dc->s.fontObj = Share(dc->s.font);
        f = static_cast<Font*>(dc->s.fontObj.get());
    }
    if (!f->face)
        f->face = FontFace::Resolve(f->lf);
    return *f->face;
}

// Sums advances over [from, to), with an end past the text cut to its size. Tab stops count from
// the start of the run: with tabWidth 32, a tab at 10 moves to 32, and one at 32 moves on to 64. A
// tabWidth of 0 gives a tab its ordinary advance. RunBounds and DrawRun repeat this rule, so the
// three must change together.
int MeasureRun(FontFace& face, const std::u32string& text, size_t from, size_t to, int tabWidth)
{
    int x = 0;
    for (size_t i = from; i < to && i < text.size(); ++i) {
        if (text[i] == U'\t' && tabWidth > 0)
            x = (x / tabWidth + 1) * tabWidth;
        else
            x += face.Advance(text[i]);
    }
    return x;
}

namespace {

// One row of a glyph in a solid colour. Red and blue are mixed side by side
// in one word, green alone; each sum stays below 2^16, and rounding v / 255 as
// (t + (t >> 8)) >> 8 with t = v + 128 is exact there.
void BlendCoverageRow(uint32_t* __restrict row, const uint8_t* __restrict cov, int n, uint32_t color)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at once with the same rounding on 16-bit lanes. The alpha
    // byte is what the one-pixel form leaves: the old one where nothing is
    // covered, the colour's where all is, none between.
    const __m128i zero = _mm_setzero_si128();
    // The colour's four bytes widened to 16-bit lanes, twice over, to match two pixels per
    // register.
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
    const __m128i colorAlpha = _mm_and_si128(_mm_set1_epi32(int(color)), alphaBits);
    const __m128i all = _mm_set1_epi32(255);
    for (; x + 4 <= n; x += 4) {
        uint32_t four;
        std::memcpy(&four, cov + x, sizeof four);
        // Wholly uncovered groups are common around glyph shapes and need neither a load nor a
        // store.
        if (!four)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        // Doubling twice repeats each coverage value over the four channels of its pixel: alo
        // holds a0 four times then a1 four times, and ahi does the same for a2 and a3.
        const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
        const __m128i alo = _mm_unpacklo_epi32(pairs, pairs), ahi = _mm_unpackhi_epi32(pairs, pairs);
        auto mix = [&](__m128i d16, __m128i a) {
            // For d = 0, c = 200 and a = 128, t is 25600 + 128 = 25728, and (25728 + 100) >> 8
            // gives 100, the rounded value of 25600 / 255. The largest sum, 255 * 255 + 128 + 254
            // = 65407, still fits an unsigned lane.
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), _mm_mullo_epi16(c16, a));
            t = _mm_add_epi16(t, half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        __m128i out = _mm_packus_epi16(mix(_mm_unpacklo_epi8(d, zero), alo), mix(_mm_unpackhi_epi8(d, zero), ahi));
        const __m128i a32 = _mm_unpacklo_epi16(a16, zero);
        // The two compares pick the alpha byte for each pixel. Where neither matches the mask is
        // zero, so partial coverage leaves alpha at 0.
        const __m128i alpha = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(a32, zero), _mm_and_si128(d, alphaBits)),
                                           _mm_and_si128(_mm_cmpeq_epi32(a32, all), colorAlpha));
        out = _mm_or_si128(_mm_andnot_si128(alphaBits, out), alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), out);
    }
#endif
    const uint32_t colorRB = color & 0x00FF00FFu, cg = (color >> 8) & 0xFF;
    // Handles the pixels left after the groups of four, or the whole row without SSE2. Its results
    // must match the vector form bit for bit, or a glyph would change with its position in the
    // row.
    for (; x < n; ++x) {
        const uint32_t a = cov[x];
        if (!a)
            continue;
        // Not just a shortcut: the blend below leaves the top byte at 0, while full coverage must
        // store the colour's own top byte.
        if (a == 255) {
            row[x] = color;
            continue;
        }
        const uint32_t d = row[x];
        const uint32_t keep = 255 - a;
        // Red sits in the upper half of the word and blue in the lower, each with its own 128 for
        // rounding. The masks stop one half's low bits from leaking into the other during the
        // shifts.
        uint32_t rb = (d & 0x00FF00FFu) * keep + colorRB * a + 0x00800080u;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t g = ((d >> 8) & 0xFFu) * keep + cg * a + 128u;
        g = (g + (g >> 8)) >> 8;
        row[x] = rb | (g << 8);
    }
}

// Draws one glyph through each rectangle of the clip. The box and the clip are in device
// coordinates, and the origin is added only to reach the surface row. With penX 10, left 1 and
// width 8 the box spans 11 to 19; a clip starting at 14 draws 5 pixels from coverage column 3.
void BlendGlyph(DC* dc, const Glyph& g, int penX, int baseline, uint32_t color)
{
    if (g.coverage.empty() || !dc->surface)
        return;
    const RECT box{penX + g.left, baseline - g.top, penX + g.left + g.width, baseline - g.top + g.height};
    win32::Surface& s = *dc->surface;
    for (const RECT& c : dc->Clip().Rects()) {
        // Clip rectangles are ordered by top, so none after this one can reach the glyph.
        if (c.top >= box.bottom)
            break;
        const int x0 = std::max(c.left, box.left), x1 = std::min(c.right, box.right);
        const int y0 = std::max(c.top, box.top), y1 = std::min(c.bottom, box.bottom);
        if (x0 >= x1)
            continue;
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = s.Row(y + dc->origin.y) + dc->origin.x;
            const uint8_t* cov = &g.coverage[size_t(y - box.top) * size_t(g.width)];
            BlendCoverageRow(row + x0, cov + (x0 - box.left), x1 - x0, color);
        }
    }
}

} // namespace

// Gives the box that DrawRun can touch for the same arguments when no explicit advances are
// passed. It grows from a zero-size box at (x, baseline), so that point always counts, and empty
// text on a transparent background returns just that. Glyph boxes are added one by one because a
// glyph may reach outside its advance.
RECT RunBounds(DC* dc, FontFace& face, int x, int baseline, const std::u32string& text, int underline, int tabWidth)
{
    const FontMetrics& m = face.Metrics();
    RECT b{x, baseline, x, baseline};
    auto add = [&b](const RECT& r) {
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    };
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = face.GlyphOf(text[i]);
        if (!g.coverage.empty())
            add(RECT{x + pen + g.left, baseline - g.top, x + pen + g.left + g.width, baseline - g.top + g.height});
        if (text[i] == U'\t' && tabWidth > 0)
            pen = (pen / tabWidth + 1) * tabWidth;
        else
            pen += g.advance;
    }
    const int top = baseline - m.ascent;
    if (dc->s.bkMode == OPAQUE)
        add(RECT{x, top, x + pen, top + m.height});
    const int uy = baseline + m.underlinePosition - m.underlineThickness / 2;
    const int sy = baseline - m.strikeoutPosition;
    auto* font = static_cast<Font*>(dc->s.fontObj.get());
    if (font && font->lf.lfUnderline)
        add(RECT{x, uy, x + pen, uy + m.underlineThickness});
    if (font && font->lf.lfStrikeOut)
        add(RECT{x, sy, x + pen, sy + m.underlineThickness});
    // Spans the full run although DrawRun marks a single character, so the box may be wider than
    // needed but never too narrow.
    if (underline >= 0 && size_t(underline) < text.size())
        add(RECT{x, uy, x + pen, uy + 1});
    return b;
}

// Paints the background, then the glyphs, then the lines, so that each layer lies over the one
// before. When dx is given it replaces both the font's advances and the tab rule, and it must hold
// one entry per code point.
void DrawRun(DC* dc, FontFace& face, int x, int baseline, const std::u32string& text, const INT* dx, int underline,
             int tabWidth)
{
    const FontMetrics& m = face.Metrics();
    // The pen after each character, worked out twice (the background goes
    // under every glyph) rather than kept: text is drawn far more often than
    // it is long.
    auto step = [&](size_t i, int pen) {
        if (dx)
            return pen + dx[i];
        if (text[i] == U'\t' && tabWidth > 0)
            return (pen / tabWidth + 1) * tabWidth;
        return pen + face.Advance(text[i]);
    };
    // An underline index that is negative or past the end means that no character is marked.
    const bool marked = underline >= 0 && size_t(underline) < text.size();
    int pen = 0, markFrom = 0, markTo = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Captures the pen on either side of the marked character, so the line below spans its
        // advance and not its ink.
        if (marked && i == size_t(underline))
            markFrom = pen;
        pen = step(i, pen);
        if (marked && i == size_t(underline))
            markTo = pen;
    }
    const int top = baseline - m.ascent;
    if (dc->s.bkMode == OPAQUE)
        FillDevice(dc, RECT{x, top, x + pen, top + m.height}, ToPixel(dc->s.bk));
    const uint32_t color = ToPixel(dc->s.text);
    int at = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        BlendGlyph(dc, face.GlyphOf(text[i]), x + at, baseline, color);
        at = step(i, at);
    }
    auto* font = static_cast<Font*>(dc->s.fontObj.get());
    // A positive underline position lies below the baseline and a positive strikeout position
    // above it, hence the opposite signs.
    const int uy = baseline + m.underlinePosition - m.underlineThickness / 2;
    if (font && font->lf.lfUnderline)
        FillDevice(dc, RECT{x, uy, x + pen, uy + m.underlineThickness}, color);
    if (font && font->lf.lfStrikeOut) {
        const int sy = baseline - m.strikeoutPosition;
        FillDevice(dc, RECT{x, sy, x + pen, sy + m.underlineThickness}, color);
    }
    if (marked)
        FillDevice(dc, RECT{x + markFrom, uy, x + markTo, uy + 1}, color);
}

} // namespace win32::gdi

namespace {

LOGFONTW FromNarrow(const LOGFONTA& a)
{
    LOGFONTW w{};
    // The two structures share their layout up to the face name, so that part is copied as bytes
    // and only the name is converted. strnlen copes with a name that fills its array without a
    // terminator. The loop stops one short of LF_FACESIZE, leaving the zero from the
    // initialisation to end the result.
    std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
    const std::u16string face = win32::detail::FromUtf8(std::string(a.lfFaceName, strnlen(a.lfFaceName, LF_FACESIZE)));
    for (size_t i = 0; i < face.size() && i < size_t(LF_FACESIZE - 1); ++i)
        w.lfFaceName[i] = face[i];
    return w;
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->lf = *font;
    // Ends the name even if the caller's array had no terminator. The face is not looked up here
    // but in FaceOf on first use.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    auto lock = Lock();
    return static_cast<HFONT>(Add(f));
}

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LOGFONTW w = FromNarrow(*font);
    return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // The flags are compared with 0 before narrowing, since a plain cast would turn a true value
    // such as 0x100 into 0.
    lf.lfItalic = BYTE(italic != 0);
    lf.lfUnderline = BYTE(underline != 0);
    lf.lfStrikeOut = BYTE(strikeOut != 0);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    for (size_t i = 0; face && face[i] && i < size_t(LF_FACESIZE - 1); ++i)
        lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face)
{
    const std::u16string wide = face ? win32::detail::FromUtf8(face) : std::u16string();
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, wide.c_str());
}

int AddFontResourceExW(LPCWSTR path, DWORD, void*)
{
    if (!path)
        return 0;
    auto lock = Lock();
    // The result is the number of fonts added in the API's terms, but here it only tells failure
    // (0) from success (1), however many faces the file holds.
    return FontFace::AddPrivateFile(win32::detail::ToUtf8(path)).empty() ? 0 : 1;
}

BOOL RemoveFontResourceExW(LPCWSTR path, DWORD, void*)
{
    if (!path)
        return FALSE;
    auto lock = Lock();
    return FontFace::RemovePrivateFile(win32::detail::ToUtf8(path)) ? TRUE : FALSE;
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* tm)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc || !tm)
        return FALSE;
    // Must come before fontObj is read, because it may be what puts a font into the context.
    FontFace& face = FaceOf(dc);
    const FontMetrics& m = face.Metrics();
    auto* font = static_cast<Font*>(dc->s.fontObj.get());
    *tm = TEXTMETRICW{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    // The requested weight wins, and a request of 0 reports the weight of the face itself.
    tm->tmWeight = font && font->lf.lfWeight ? font->lf.lfWeight : m.weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = BYTE(m.italic);
    tm->tmUnderlined = font ? font->lf.lfUnderline : 0;
    tm->tmStruckOut = font ? font->lf.lfStrikeOut : 0;
    // TMPF_FIXED_PITCH set means a variable pitch, as on Windows.
    tm->tmPitchAndFamily = BYTE((m.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
    tm->tmCharSet = DEFAULT_CHARSET;
    return TRUE;
}

// A null buffer asks for the size needed, terminator included. Otherwise the name is cut to count
// - 1 units and the return value leaves the terminator out: "Arial" needs 6, and copying it
// returns 5.
int GetTextFaceW(HDC handle, int count, LPWSTR face)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return 0;
    const std::u16string& family = FaceOf(dc).Family();
    if (!face)
        return int(family.size()) + 1;
    if (count <= 0)
        return 0;
    const size_t n = std::min(family.size(), size_t(count - 1));
    std::copy_n(family.data(), n, face);
    face[n] = 0;
    return int(n);
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, SIZE* size)
{
    if (!size || count < 0 || (!text && count > 0))
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    FontFace& face = FaceOf(dc);
    const std::u32string cps = CodePoints(text, size_t(count));
    size->cx = MeasureRun(face, cps, 0, cps.size());
    // The height is that of the line, whatever the text, so an empty string still measures full
    // height.
    size->cy = face.Metrics().height;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
    if (!text || count < 0)
        return FALSE;
    // The count goes in as bytes and comes out as UTF-16 units: an accented letter of two UTF-8
    // bytes is passed on as a count of 1.
    const std::u16string wide = win32::detail::FromUtf8(std::string_view(text, size_t(count)));
    return GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), size);
}

BOOL GetCharWidth32W(HDC handle, UINT first, UINT last, INT* widths)
{
    // The upper limit also ensures that the loop ends, as c <= last would hold forever if last
    // were the largest UINT. The caller's array needs last - first + 1 entries.
    if (!widths || last < first || last > 0x10FFFF)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    FontFace& face = FaceOf(dc);
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = face.Advance(char32_t(c));
    return TRUE;
}

namespace {

// The pen position and baseline of text at (x, y) under the context's alignment.
void Place(DC* dc, FontFace& face, int width, int* x, int* y)
{
    const UINT align = dc->s.textAlign;
    const FontMetrics& m = face.Metrics();
    // TA_CENTER (6) contains the TA_RIGHT bit (2), and TA_BASELINE (24) contains the TA_BOTTOM bit
    // (8). The wider value must therefore be compared in full and tested first, or centred text
    // would be taken as right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        *x -= width / 2;
    else if (align & TA_RIGHT)
        *x -= width;
    if ((align & TA_BASELINE) == TA_BASELINE)
        return;
    if (align & TA_BOTTOM)
        *y -= m.descent;
    else
        *y += m.ascent;
}

} // namespace

// Settles the width first, since alignment needs it, then places the pen, fills the rectangle,
// narrows the clip if asked, draws, and restores the clip. Measuring, alignment and the current
// position work in logical coordinates, and DrawRun gets device ones.
BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
    if (!text && count > 0)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    FontFace& face = FaceOf(dc);
    const std::u32string cps = CodePoints(text ? text : u"", count);
    // Advances given per UTF-16 unit apply to the code point each begins.
    std::vector<INT> advances;
    if (dx) {
        for (UINT i = 0; i < count; ++i) {
            // A low surrogate right after a high one adds to the entry that the high one opened.
            // Units D83D DE00 with advances 10 and 2 thus become a single entry of 12, in step
            // with the code points DrawRun walks.
            if (text[i] >= 0xDC00 && text[i] < 0xE000 && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00)
                advances.back() += dx[i];
            else
                advances.push_back(dx[i]);
        }
    }
    const int width = dx ? [&] {
        int w = 0;
        for (INT a : advances)
            w += a;
        return w;
    }()
                         : MeasureRun(face, cps, 0, cps.size());
    const bool updateCP = (dc->s.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the x and y passed in are ignored in favour of the current position.
    if (updateCP) {
        x = dc->s.position.x;
        y = dc->s.position.y;
    }
    int px = x, py = y;
    Place(dc, face, width, &px, &py);
    const POINT pen = dc->ToDevice(px, py);
    const bool saved = dc->s.hasClip;
    // Copied before the clip is narrowed, so that the caller's clip and its hasClip flag both come
    // back after drawing.
    const win32::Region savedClip = dc->s.clip;
    if (rect) {
        const POINT a = dc->ToDevice(rect->left, rect->top), b = dc->ToDevice(rect->right, rect->bottom);
        const RECT r{a.x, a.y, b.x, b.y};
        if (options & ETO_OPAQUE)
            FillDevice(dc, r, ToPixel(dc->s.bk));
        if (options & ETO_CLIPPED) {
            // Cuts the clip already in force, or the visible area if there is none, so ETO_CLIPPED
            // can only narrow where text appears.
            dc->s.clip = (saved ? savedClip : dc->vis).Intersect(r);
            dc->s.hasClip = true;
            dc->ClipChanged();
        }
    }
    DrawRun(dc, face, pen.x, pen.y, cps, dx ? advances.data() : nullptr);
    if (rect && (options & ETO_CLIPPED)) {
        dc->s.hasClip = saved;
        dc->s.clip = savedClip;
        dc->ClipChanged();
    }
    if (updateCP) {
        const UINT align = dc->s.textAlign;
        // The position moves to the far end of the text: right by the width for left alignment,
        // left by it for right alignment. Centred text leaves it alone.
        if ((align & TA_CENTER) != TA_CENTER)
            dc->s.position.x += (align & TA_RIGHT) ? -width : width;
    }
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    // Checked before the cast, which would turn -1 into a huge unsigned count.
    if (count < 0)
        return FALSE;
    return ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
    if (!text || count < 0)
        return FALSE;
    const std::u16string wide = win32::detail::FromUtf8(std::string_view(text, size_t(count)));
    return TextOutW(dc, x, y, wide.c_str(), int(wide.size()));
}
