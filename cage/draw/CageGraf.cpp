/*
 * Draws rectangles, lines, text and bitmaps on a GDI device context, in coordinates relative to a
 * movable origin. The drawing methods add m_origin to what they are given. PushClip narrows the
 * clip region and shifts the origin, and PopClip goes back to the entry before, so the two calls
 * must be paired around nested drawing. GDI objects selected into the context are swapped out
 * again before they are deleted or the method returns.
 */
#include "draw/CageGraf.h"

#include <algorithm>
#include <string>

#include "draw/CageSharedBitmap.h"
#include "draw/UIBitmap.h"
#include "fonts/CXFontSpec.h"
#include "text/CXString.h"

namespace {

COLORREF ToColorRef(const CXColor& colour)
{
    // A COLORREF has red in the low byte and needs a zero high byte, so the alpha is masked off.
    return colour.ToRGBA32() & 0x00FFFFFF;
}

CXColor SystemColour(int index)
{
    const DWORD c = GetSysColor(index);
    CXColor colour;
    colour.SetRGBA((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 1.0f);
    return colour;
}

CXColor Grey(float r, float g, float b)
{
    CXColor colour;
    colour.SetRGBA(r, g, b, 1.0f);
    return colour;
}

} // namespace

CageGraf::CageGraf(HDC dc) : m_dc(dc) {}

CageGraf::CageGraf(HDC dc, HWND window) : m_dc(dc), m_window(window) {}

CageGraf::~CageGraf()
{
    // The context is given back only when a window came with it; ReleaseDC is meant for a context
    // obtained for that window, for instance with GetDC. A context passed alone stays the
    // caller's.
    if (m_window && m_dc)
        ReleaseDC(m_window, m_dc);
}

RECT CageGraf::Moved(const CageRect& rect) const
{
    return RECT{rect.left + m_origin.x, rect.top + m_origin.y, rect.right + m_origin.x, rect.bottom + m_origin.y};
}

std::u16string CageGraf::Wide(const char* text, uint64_t length) const
{
    // The copy supplies the closing zero that a piece of a longer text lacks. Null text becomes an
    // empty string, whatever the length.
    const std::string bytes(text ? text : "", text ? static_cast<size_t>(length) : 0);
    return std::u16string(CXString::EncodeUTF16(bytes.c_str()).WideText());
}

void CageGraf::FillRect(const CageRect& rect, const CXColor& colour)
{
    HBRUSH brush = CreateSolidBrush(ToColorRef(colour));
    const RECT r = Moved(rect);
    ::FillRect(m_dc, &r, brush);
    DeleteObject(brush);
}

void CageGraf::FillHighlight(const CageRect& rect)
{
    // The brush from GetSysColorBrush belongs to the system, so it is not deleted, unlike the
    // brush in FillRect.
    const RECT r = Moved(rect);
    ::FillRect(m_dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void CageGraf::FrameRect(const CageRect& rect, const CXColor& colour)
{
    HBRUSH brush = CreateSolidBrush(ToColorRef(colour));
    const RECT r = Moved(rect);
    ::FrameRect(m_dc, &r, brush);
    DeleteObject(brush);
}

void CageGraf::DrawLine(CagePoint from, CagePoint to, const CXColor& colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(colour));
    HGDIOBJ old = SelectObject(m_dc, pen);
    MoveToEx(m_dc, from.x + m_origin.x, from.y + m_origin.y, nullptr);
    // LineTo leaves out the end point itself: a line from x = 0 to x = 5 colours pixels 0 to 4.
    LineTo(m_dc, to.x + m_origin.x, to.y + m_origin.y);
    // The pen must leave the context before it is deleted, since GDI does not delete an object
    // that is still selected.
    SelectObject(m_dc, old);
    DeleteObject(pen);
}

void CageGraf::DrawText(int32_t x, int32_t y, const char* text, uint64_t length, CXFontSpec& font)
{
    if (font.GetSize() < 1)
        return;
    // Long texts are cut so that one call stays short.
    const uint64_t limit = std::max<uint64_t>(1, 24576 / static_cast<uint64_t>(font.GetSize()));
    const std::u16string wide = Wide(text, std::min(length, limit));
    RECT r;
    r.left = x + m_origin.x;
    r.right = r.left + 10000;
    r.bottom = y + m_origin.y + 3;
    r.top = r.bottom - 1000;
    HGDIOBJ oldFont = SelectObject(m_dc, font.GetGDIFont());
    const int oldMode = SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, ToColorRef(font.GetColour()));
    DrawTextW(m_dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
    SetBkMode(m_dc, oldMode);
    SelectObject(m_dc, oldFont);
}

void CageGraf::DrawTextFitted(int32_t x, int32_t y, const char* text, uint64_t length, CXFontSpec& font, int32_t width)
{
    if (!text || length == 0)
        return;
    HGDIOBJ oldFont = SelectObject(m_dc, font.GetGDIFont());
    // Binary search for the longest start of the text that fits: lo is a length that fitted, or 1
    // at first, and hi one that was too wide, or the full length. Say 6 of 10 bytes fit beside the
    // ellipsis: 10 is too wide, 5 fits, 7 is too wide, 6 fits, and 6 + 1 reaches hi, so 6 are
    // drawn.
    uint64_t hi = length;
    uint64_t lo = 1;
    uint64_t n = length;
    bool ellipsis = false;
    while (true) {
        std::u16string candidate = Wide(text, n);
        if (ellipsis)
            candidate += u'\u2026';
        RECT r{x + m_origin.x, 0, x + m_origin.x, 0};
        // DT_CALCRECT only measures: it adjusts the right edge of r to the text and draws nothing.
        DrawTextW(m_dc, candidate.c_str(), static_cast<int>(candidate.size()), &r,
                  DT_NOPREFIX | DT_CALCRECT | DT_SINGLELINE | DT_BOTTOM);
        const uint32_t measured = static_cast<uint32_t>(r.right - r.left);
        if (measured > static_cast<uint32_t>(width)) {
            // Not even one byte with the ellipsis fits, so nothing is drawn.
            if (n < 2)
                break;
            hi = n;
            n = (n + lo) / 2;
            ellipsis = true;
            continue;
        }
        if (n + 1 >= hi) {
            // The old font goes back first, because DrawText selects and restores the font itself.
            SelectObject(m_dc, oldFont);
            std::string fitted(text, static_cast<size_t>(n));
            if (ellipsis)
                fitted += "\xE2\x80\xA6";
            DrawText(x, y, fitted.c_str(), fitted.size(), font);
            return;
        }
        lo = n;
        n = (n + hi) / 2;
    }
    SelectObject(m_dc, oldFont);
}

CageRect CageGraf::MeasureText(const char* text, uint64_t length, int32_t x, int32_t y, int32_t width, CXFontSpec& font)
{
    HGDIOBJ oldFont = SelectObject(m_dc, font.GetGDIFont());
    RECT w{0, 0, 10000, 0};
    // The height comes from a "W", not from the text, so it is the same for each text in a font,
    // an empty one included.
    DrawTextW(m_dc, u"W", 1, &w, DT_NOPREFIX | DT_CALCRECT | DT_BOTTOM);
    const std::u16string wide = Wide(text, length);
    RECT t{x + m_origin.x, 0, x + m_origin.x + width, 0};
    DrawTextW(m_dc, wide.c_str(), static_cast<int>(wide.size()), &t,
              DT_NOPREFIX | DT_CALCRECT | DT_SINGLELINE | DT_BOTTOM);
    SelectObject(m_dc, oldFont);
    const int32_t left = x + m_origin.x;
    const int32_t top = y + m_origin.y;
    // The origin is already added to this result, so handing it to FillRect while the origin is
    // not 0 would shift it twice.
    return CageRect{left, top, t.right, top + (w.bottom - w.top), false};
}

void CageGraf::DrawBitmap(const UIBitmap& bitmap, const CageRect& rect, const CXColor& colour)
{
    // With no picture the colour fills the area; with one, only the colour's alpha counts, as the
    // opacity of the whole picture.
    if (!bitmap.IsValid()) {
        FillRect(rect, colour);
        return;
    }
    SetStretchBltMode(m_dc, COLORONCOLOR);
    BITMAP header{0, bitmap.Width(), bitmap.Height(), bitmap.Stride(), 1, 32, const_cast<uint32_t*>(bitmap.Pixels())};
    HBITMAP wrapped = CreateBitmapIndirect(&header);
    HDC source = CreateCompatibleDC(m_dc);
    HGDIOBJ old = SelectObject(source, wrapped);
    const float alpha = std::clamp(colour.a * 255.0f, 0.0f, 255.0f);
    // AC_SRC_ALPHA expects colour values already multiplied by their alpha. An opacity of 0.5
    // becomes 127, as the cast cuts off the fraction.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
    const RECT r = Moved(rect);
    AlphaBlend(m_dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, bitmap.Width(), bitmap.Height(),
               blend);
    // The bitmap has to be out of the memory context before it can be deleted.
    SelectObject(source, old);
    DeleteObject(wrapped);
    DeleteDC(source);
}

void CageGraf::DrawCXBitmap(const CageSharedBitmap* image, const CageRect& rect, const CXColor& colour)
{
    // A null image draws nothing at all, not even the plain fill that DrawBitmap uses for an
    // invalid bitmap.
    if (!image)
        return;
    UIBitmap premultiplied;
    premultiplied.Assign(image->Bitmap());
    DrawBitmap(premultiplied, rect, colour);
}

CageRect CageGraf::GetVisibleRect(const CageRect& rect)
{
    RECT box;
    const int kind = GetClipBox(m_dc, &box);
    const CageRect none{rect.left, rect.top, rect.left, rect.top, true};
    if (kind == NULLREGION)
        return none;
    // If GDI cannot tell the clip box, the whole rectangle counts as visible: drawing too much is
    // preferred to drawing nothing.
    if (kind != SIMPLEREGION && kind != COMPLEXREGION)
        return rect;
    // The clip box includes the origin, so the rectangle is shifted for the comparison and back
    // afterwards. With origin 10, a span of 0 to 100 becomes 10 to 110; a box of 0 to 50 leaves 10
    // to 50, returned as 0 to 40.
    const CageRect moved = rect.Offset(m_origin.x, m_origin.y);
    const CageRect both = moved.Intersect(CageRect::Make(box.left, box.top, box.right, box.bottom));
    if (!both.HasArea())
        return none;
    return both.Offset(-m_origin.x, -m_origin.y);
}

CXColor CageGraf::GetStandardColour(uint32_t kind)
{
    switch (kind) {
    case 0:
        return Grey(0.84f, 0.82f, 0.80f);
    case 1:
        return SystemColour(COLOR_WINDOWTEXT);
    case 2:
    case 3:
    case 9:
        return SystemColour(COLOR_HIGHLIGHTTEXT);
    case 4:
    case 11:
        return Grey(1.0f, 1.0f, 1.0f);
    case 5:
        return Grey(0.95f, 0.975f, 1.0f);
    case 6:
    case 7:
    case 12:
        return SystemColour(COLOR_HIGHLIGHT);
    case 10:
        return Grey(0.75f, 0.75f, 0.75f);
    case 13:
        return Grey(0.25f, 0.25f, 0.25f);
    // Kinds without a case, such as 8 or anything above 13, come out black.
    default:
        return Grey(0.0f, 0.0f, 0.0f);
    }
}

void CageGraf::SelectRegion(const CageRegion& region)
{
    POINT viewport{0, 0};
    GetViewportOrgEx(m_dc, &viewport);
    if (!region.HasArea()) {
        // An empty region shuts out all drawing, whereas a null handle would make SelectClipRgn
        // remove the clip. GDI keeps its own copy, so the region can be deleted at once.
        HRGN none = CreateRectRgn(0, 0, 0, 0);
        SelectClipRgn(m_dc, none);
        DeleteObject(none);
        return;
    }
    // Clip regions are in device units, which the viewport origin does not shift, so it is added
    // here by hand.
    const CageRegion device = region.Offset(CagePoint{viewport.x, viewport.y});
    SelectClipRgn(m_dc, device.GetHandle());
}

void CageGraf::PushClip(const CageRegion& region, CagePoint offset)
{
    // The first push also stores the state before it, so that the matching pop has something to
    // return to. That entry stays at the bottom for later pushes.
    if (m_clips.empty()) {
        m_clips.reserve(8);
        RECT box{0, 0, 0, 0};
        GetClipBox(m_dc, &box);
        m_clips.push_back(ClipEntry{CageRegion(CageRect::Make(box.left, box.top, box.right, box.bottom)), m_origin});
    }
    // The region is read against the old origin; the offset applies only to what is drawn
    // afterwards. With origin 5, a region of 0 to 20 clips 5 to 25, and an offset of 3 then makes
    // the origin 8.
    const CageRegion moved = region.Offset(m_origin);
    const CageRegion clip = m_clips.back().region.Intersect(moved);
    SelectRegion(clip);
    m_origin = CagePoint{m_origin.x + offset.x, m_origin.y + offset.y};
    m_clips.push_back(ClipEntry{clip, m_origin});
}

void CageGraf::PopClip()
{
    if (m_clips.empty())
        return;
    m_clips.pop_back();
    if (m_clips.empty())
        return;
    // Clip and origin come back together from the entry now on top, which holds the origin as it
    // was after its own push.
    SelectRegion(m_clips.back().region);
    m_origin = m_clips.back().origin;
}
