// "STATIC": text labels, pictures and their click notifications.

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

// STM_SETIMAGE's picture kinds (LoadImage's IMAGE_BITMAP and IMAGE_ICON).
constexpr WPARAM kImageBitmap = 0;
constexpr WPARAM kImageIcon = 1;

// Holds the font and picture handles without deleting them; they stay the property of whoever set
// them.
class StaticControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    HFONT m_font = nullptr;
    HANDLE m_image = nullptr;
    // Tells which kind of handle m_image is. There is one slot, so setting an icon replaces a
    // bitmap.
    WPARAM m_imageKind = kImageBitmap;
};

LRESULT StaticControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        // Labels let clicks through to what lies below unless they report them.
        return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY)
            NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY)
            NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE: {
        if (wParam != kImageBitmap && wParam != kImageIcon)
            return 0;
        // The former handle is returned only if it is of the kind being set, so a caller never
        // takes a bitmap for an icon.
        HANDLE old = m_imageKind == wParam ? m_image : nullptr;
        m_image = reinterpret_cast<HANDLE>(lParam);
        m_imageKind = wParam;
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return m_imageKind == wParam ? reinterpret_cast<LRESULT>(m_image) : 0;
    case STM_SETICON:
        // STM_SETICON carries the icon in wParam, STM_SETIMAGE the picture in lParam, hence the
        // move.
        return Handle(hwnd, STM_SETIMAGE, kImageIcon, static_cast<LPARAM>(wParam));
    case STM_GETICON:
        return Handle(hwnd, STM_GETIMAGE, kImageIcon, 0);
    case WM_SETTEXT: {
        // DefWindowProcW stores the new text first; the repaint then shows it.
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // Suppresses the separate erase, which would flicker before each paint.
        return 1;
    case WM_PAINT: {
        StaticLook look;
        look.style = style;
        look.font = m_font;
        // The type is a number in the low bits of the style, not a set of flags, so it is masked
        // and compared whole. Other types paint without the picture even if one was set.
        look.image = (style & SS_TYPEMASK) == SS_BITMAP || (style & SS_TYPEMASK) == SS_ICON ? m_image : nullptr;
        PaintStatic(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<StaticControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
