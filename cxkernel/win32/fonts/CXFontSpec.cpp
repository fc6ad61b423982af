/*
 * Describes a font and measures text with it through GDI. The font, its device context and a cache
 * of character extents are made on first use, even from const methods, and changes to the
 * description throw all three away. Text width is the sum of separately measured code points, and
 * wrapping, fitting and shortening are built on those same measurements. A separate function at
 * the end intersects a segment with a line.
 */
#include "fonts/CXFontSpec.h"

#include "text/CXUTF8.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

// "…" in UTF-8.
constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr uint32_t kEllipsisBytes = 3;
constexpr LONG kMeasureBox = 10000;

// UTF-8 bytes of the form 10xxxxxx continue a character, so a cut in front of one would split it.
bool IsContinuation(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

// The longest count in [0, total) for which fits() holds, over the counts
// isBoundary() accepts as character boundaries; fits() is assumed to hold
// for smaller counts whenever it holds for a larger one.
uint64_t LongestFit(uint64_t total, const std::function<bool(uint64_t)>& isBoundary,
                    const std::function<bool(uint64_t)>& fits)
{
    // good is 0 or a count that fits; bad is total or a count that does not. total itself is never
    // tested, so callers first make sure that the whole text is too wide.
    uint64_t good = 0;
    uint64_t bad = total;
    while (bad - good > 1) {
        uint64_t mid = good + (bad - good) / 2;
        uint64_t candidate = mid;
        // Moves up to the next character start. With two characters of two bytes, total is 4: mid
        // 2 is a boundary and, if it fits, becomes good. Then mid 3 finds none below 4, walks down
        // to 2, meets good and ends the search with 2.
        while (candidate < bad && !isBoundary(candidate))
            ++candidate;
        if (candidate >= bad) {
            // No boundary from the middle up: try the ones below it.
            candidate = mid;
            while (candidate > good && !isBoundary(candidate))
                --candidate;
            if (candidate <= good)
                break;
        }
        if (fits(candidate))
            good = candidate;
        else
            bad = candidate;
    }
    return good;
}

} // namespace

void CXFontSpec::SetSize(int32_t points)
{
    // The cached extents belong to the old font, so they have to go along with it; the other
    // setters release for the same reason.
    m_size = points;
    ReleaseGDI();
}

void CXFontSpec::SetStyle(uint8_t style)
{
    m_style = style;
    ReleaseGDI();
}

void CXFontSpec::SetFace(const CXString& face)
{
    m_face = face;
    ReleaseGDI();
}

void CXFontSpec::SetColour(const CXColor& colour)
{
    m_colour = colour;
    ReleaseGDI();
}

void CXFontSpec::SetAlignment(int32_t alignment)
{
    m_alignment = alignment;
    ReleaseGDI();
}

void CXFontSpec::CopyFrom(const CXFontSpec& other)
{
    m_size = other.m_size;
    m_style = other.m_style;
    m_face = other.m_face;
    m_colour = other.m_colour;
    m_alignment = other.m_alignment;
    ReleaseGDI();
}

void CXFontSpec::MergeFrom(const CXFontSpec& other)
{
    // An empty face and a size of 0 count as not set and leave the present values. Style, colour
    // and alignment have no such value and are taken over regardless.
    if (!other.m_face.IsEmpty())
        m_face = other.m_face;
    if (other.m_size != 0)
        m_size = other.m_size;
    m_style = other.m_style;
    m_colour = other.m_colour;
    m_alignment = other.m_alignment;
    ReleaseGDI();
}

void CXFontSpec::CreateGDIFont() const
{
    // Checked apart from the font, because TakeGDIFont gives the font away but leaves the device
    // context here.
    if (!m_dc)
        m_dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (m_font)
        return;
    // Points become pixels at the display's resolution, or at 96 per inch without a device
    // context: 12 points are 16 pixels. The height passed is then 2 - 16 = -14, and a negative
    // height asks GDI for a character height instead of a cell height.
    const int pixels = MulDiv(m_size, m_dc ? GetDeviceCaps(m_dc, LOGPIXELSY) : 96, 72);
    m_font = CreateFontA(2 - pixels, 0, 0, 0, (m_style & kBold) ? FW_BOLD : 400, (m_style & kItalic) ? 1 : 0,
                         (m_style & kUnderline) ? 1 : 0, (m_style & kStrikeOut) ? 1 : 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, m_face.Text() ? m_face.Text() : "");
}

void CXFontSpec::ReleaseGDI() const
{
    // The measuring methods put the previous font back into the device context, so m_font is not
    // selected when it is deleted.
    if (m_font)
        DeleteObject(m_font);
    if (m_dc)
        DeleteDC(m_dc);
    m_font = nullptr;
    m_dc = nullptr;
    m_extents.clear();
}

// The handle still belongs to this object and becomes invalid with the next setter call, so
// callers must neither delete nor keep it.
HFONT CXFontSpec::GetGDIFont() const
{
    CreateGDIFont();
    return m_font;
}

// Ownership passes to the caller, who has to delete the font. The next measurement creates another
// one.
HFONT CXFontSpec::TakeGDIFont()
{
    CreateGDIFont();
    const HFONT font = m_font;
    m_font = nullptr;
    m_extents.clear();
    return font;
}

bool CXFontSpec::MeasureCodePoint(uint32_t codePoint, int32_t& width, int32_t& height) const
{
    const auto known = m_extents.find(codePoint);
    if (known != m_extents.end()) {
        width = known->second.width;
        height = known->second.height;
        return true;
    }
    CreateGDIFont();
    WCHAR units[3] = {0, 0, 0};
    int count = 1;
    // Code points above 0xFFFF need a surrogate pair: 0x1F600 leaves v = 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
        const uint32_t v = codePoint - 0x10000;
        units[0] = WCHAR(0xD800 + (v >> 10));
        units[1] = WCHAR(0xDC00 + (v & 0x3FF));
        count = 2;
    } else {
        units[0] = WCHAR(codePoint);
    }
    const HGDIOBJ previous = m_font ? SelectObject(m_dc, m_font) : nullptr;
    RECT box{0, 0, kMeasureBox, kMeasureBox};
    // DT_CALCRECT shrinks box to the text without drawing anything, and DT_NOPREFIX has "&"
    // measured as a character instead of taken as an underline mark.
    DrawTextW(m_dc, units, count, &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (previous)
        SelectObject(m_dc, previous);
    width = int32_t(box.right - box.left);
    height = int32_t(box.bottom - box.top);
    m_extents.emplace(codePoint, Extent{width, height});
    return true;
}

CXFontSpec::LineMetrics CXFontSpec::GetLineMetrics() const
{
    LineMetrics metrics;
    GetLineMetrics(metrics);
    return metrics;
}

bool CXFontSpec::GetLineMetrics(LineMetrics& metrics) const
{
    CreateGDIFont();
    const HGDIOBJ previous = m_font ? SelectObject(m_dc, m_font) : nullptr;
    RECT box{0, 0, kMeasureBox, kMeasureBox};
    DrawTextA(m_dc, "W", 1, &box, DT_CALCRECT | DT_NOPREFIX | DT_BOTTOM);
    if (previous)
        SelectObject(m_dc, previous);
    // The ascent is derived from the measured height of "W", while the descent is fixed: a height
    // of 20 gives ascent 15 and descent 3.
    metrics.ascent = int32_t(box.bottom - box.top) - 5;
    metrics.descent = 3;
    metrics.leading = 0;
    return true;
}

double CXFontSpec::MeasureWidth(const CXString& text) const { return MeasureWidthOf(text.Text(), text.Length()); }

double CXFontSpec::MeasureWidthOf(const char* text, uint64_t bytes) const
{
    double total = 0;
    uint64_t at = 0;
    while (at < bytes) {
        uint32_t codePoint = 0;
        uint32_t used = 0;
        // Measuring stops at the first sequence that does not decode, so the text after it adds no
        // width.
        if (!CXDecodeUTF8Char(text + at, bytes - at, codePoint, used) || used == 0)
            break;
        int32_t width = 0;
        int32_t height = 0;
        MeasureCodePoint(codePoint, width, height);
        total += width;
        at += used;
    }
    return total;
}

double CXFontSpec::MeasureWrappedHeight(const CXString& text, double maxWidth) const
{
    double total = 0;
    double lineHeight = 0;
    double lineWidth = 0;
    double wordHeight = 0;
    double wordWidth = 0;
    const char* bytes = text.Text();
    const uint64_t length = text.Length();
    uint64_t at = 0;
    while (at < length) {
        uint32_t codePoint = 0;
        uint32_t used = 0;
        if (!CXDecodeUTF8Char(bytes + at, length - at, codePoint, used) || used == 0)
            break;
        at += used;
        int32_t width = 0;
        int32_t height = 0;
        if (!MeasureCodePoint(codePoint, width, height))
            continue;
        // A space completes the word, which joins the line together with the width of the space.
        // If the line is then past maxWidth, it is closed and the next word starts a new one.
        if (codePoint == ' ' || codePoint == '\t') {
            lineHeight = std::max(lineHeight, wordHeight);
            lineWidth += wordWidth + width;
            wordWidth = 0;
            wordHeight = 0;
            if (lineWidth > 0 && lineWidth > maxWidth) {
                total += lineHeight;
                lineHeight = 0;
                lineWidth = 0;
            }
        } else if (codePoint == '\n' || codePoint == '\r') {
            // A break directly after another adds 0: "\r\n" counts as one line end, and a blank
            // line adds no height.
            total += std::max(lineHeight, wordHeight);
            lineHeight = lineWidth = wordHeight = wordWidth = 0;
        } else {
            wordWidth += width;
            wordHeight = std::max(wordHeight, double(height));
            // With characters 10 wide and 16 high and maxWidth 45, "aaa " fills 40; the first "b"
            // of "bbb" makes 50, so the line closes and the word carries over, 32 in all. A word
            // alone on its line is not broken, since lineWidth is 0.
            if (lineWidth > 0 && lineWidth + wordWidth > maxWidth) {
                total += lineHeight;
                lineHeight = 0;
                lineWidth = 0;
            }
        }
    }
    // The last line has no break after it, so its height is added here.
    return total + std::max(lineHeight, wordHeight);
}

uint64_t CXFontSpec::FitLength(const char* text, uint64_t bytes, double width, uint32_t append) const
{
    // Text that fits is returned whole, without reserving room for append; that width counts just
    // when something is cut. With ten characters 10 wide, width 65 and an append of 12, five are
    // kept (62), as six would need 72.
    if (MeasureWidthOf(text, bytes) <= width)
        return bytes;
    double appended = 0;
    if (append != 0) {
        int32_t w = 0;
        int32_t h = 0;
        MeasureCodePoint(append, w, h);
        appended = w;
    }
    const uint64_t kept = LongestFit(
        bytes, [&](uint64_t n) { return !IsContinuation(text[n]); },
        [&](uint64_t n) { return MeasureWidthOf(text, n) + appended <= width; });
    return kept < 2 && MeasureWidthOf(text, kept) + appended > width ? 0 : kept;
}

CXString CXFontSpec::Shorten(const CXString& text, double width) const
{
    const char* bytes = text.Text();
    const uint64_t length = text.Length();
    if (MeasureWidthOf(bytes, length) <= width)
        return text;
    const double ellipsis = MeasureWidthOf(kEllipsis, kEllipsisBytes);
    const bool keepEnd = m_alignment == kAlignRight || m_alignment == kAlignLeftKeepEnd;
    uint64_t kept = 0;
    if (keepEnd) {
        // Here n counts bytes from the end, so the byte at length - n has to start a character for
        // the tail to be valid UTF-8.
        kept = LongestFit(
            length, [&](uint64_t n) { return !IsContinuation(bytes[length - n]); },
            [&](uint64_t n) { return ellipsis + MeasureWidthOf(bytes + length - n, n) <= width; });
    } else {
        kept = LongestFit(
            length, [&](uint64_t n) { return !IsContinuation(bytes[n]); },
            [&](uint64_t n) { return MeasureWidthOf(bytes, n) + ellipsis <= width; });
    }
    // Fewer than two bytes are not worth an ellipsis: a single ASCII character gives an empty
    // string, while one two-byte character is kept.
    if (kept < 2)
        return CXString();
    std::string shortened;
    if (keepEnd) {
        shortened.append(kEllipsis, kEllipsisBytes);
        shortened.append(bytes + length - kept, kept);
    } else {
        shortened.append(bytes, kept);
        shortened.append(kEllipsis, kEllipsisBytes);
    }
    return CXString(shortened.data(), shortened.size());
}

bool CXSegmentLineIntersection(const CXSegment2F& segment, const CXLine2F& line, CXPoint2F& point)
{
    const float dx = segment.direction.x;
    const float dy = segment.direction.y;
    const float lx = line.direction.x;
    const float ly = line.direction.y;
    // The cross product of the two directions; it is 0 when they are parallel, even on the same
    // line, or when either has no length. point is left unchanged whenever the result is false.
    const float e = ly * dx - lx * dy;
    if (e == 0)
        return false;
    // t is the fraction of the segment's direction at which they meet, so direction has to span
    // the whole segment. From (0, 0) along (4, 0), a line through (1, -1) with direction (0, 1)
    // gives e = 4, t = 0.25 and the point (1, 0).
    const float t = (lx * (segment.start.y - line.point.y) - ly * (segment.start.x - line.point.x)) / e;
    if (t < 0 || t > 1)
        return false;
    point.x = segment.start.x + t * dx;
    point.y = segment.start.y + t * dy;
    return true;
}
