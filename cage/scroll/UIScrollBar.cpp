#include "scroll/UIScrollBar.h"

#include "Win32Controls.h"

UIScrollBar::UIScrollBar(int32_t orientation) : m_orientation(orientation) {}

UIScrollBar::~UIScrollBar()
{
    range.Unlink();
}

void UIScrollBar::CreateControlWindow()
{
    const DWORD style = WS_CHILD | (m_orientation == 0 ? SBS_VERT : SBS_HORZ);
    // Made hidden; CreateNative shows it when the element is visible.
    const CageRect frame = GetFrame();
    HWND hwnd = CreateWindowExW(0, WC_SCROLLBARW, u"", style, frame.left, frame.top, frame.Width(), frame.Height(),
                                ParentWindowForCreation(), nullptr, GetModuleHandleW(nullptr), this);
    BindWindow(hwnd, this);
    if (!m_hwnd)
        return;
    // A bar linked before it had a window shows the ring as it stands.
    SetScrollRange(m_hwnd, SB_CTL, static_cast<int>(range.Lower()), static_cast<int>(range.Upper()), FALSE);
    SetScrollPos(m_hwnd, SB_CTL, static_cast<int>(range.Value()), FALSE);
}

LRESULT UIScrollBar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
        HandleScroll(static_cast<int32_t>(LOWORD(wParam)));
        return 0;
    }
    return UIControl::WndProc(msg, wParam, lParam);
}

void UIScrollBar::RangeChanged(CXLinkedRange*)
{
    if (m_hwnd)
        SetScrollRange(m_hwnd, SB_CTL, static_cast<int>(range.Lower()), static_cast<int>(range.Upper()), TRUE);
}

void UIScrollBar::ValueChanged(CXLinkedRange*)
{
    if (m_hwnd)
        SetScrollPos(m_hwnd, SB_CTL, static_cast<int>(range.Value()), TRUE);
}

void UIScrollBar::HandleScroll(int32_t code)
{
    const double position = m_hwnd ? static_cast<double>(GetScrollPos(m_hwnd, SB_CTL)) : range.Value();
    const double page = range.Extent();
    double next = position;
    switch (code) {
    case SB_LINEUP:
        next = position - lineStep;
        break;
    case SB_LINEDOWN:
        next = position + lineStep;
        break;
    case SB_PAGEUP:
        next = position - (page != 0.0 ? page : lineStep);
        break;
    case SB_PAGEDOWN:
        next = position + (page != 0.0 ? page : lineStep);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (m_hwnd) {
            SCROLLINFO info{};
            info.cbSize = sizeof(info);
            info.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(m_hwnd, SB_CTL, &info))
                next = info.nTrackPos;
        }
        break;
    case SB_TOP:
        next = range.Lower();
        break;
    case SB_BOTTOM:
        next = range.Upper();
        break;
    default:
        break;
    }
    range.SetValue(next);
}
