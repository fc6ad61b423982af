// "SCROLLBAR" and the scroll bars of windows: range, page and position by
// Windows' rules; the control turns clicks, drags and keys into WM_HSCROLL or
// WM_VSCROLL for its parent, which moves the position itself.

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"
#include "internal/ScrollState.h"

namespace win32::controls {

int ScrollState::MaxPos() const
{
    const int span = page > 0 ? static_cast<int>(page) - 1 : 0;
    return std::max(min, max - span);
}

int ScrollState::Apply(const SCROLLINFO& info)
{
    if (info.fMask & SIF_RANGE) {
        min = info.nMin;
        max = std::max(info.nMin, info.nMax);
    }
    const long long size = static_cast<long long>(max) - min + 1;
    if (info.fMask & SIF_PAGE)
        page = static_cast<UINT>(std::min<long long>(info.nPage, size));
    else
        page = static_cast<UINT>(std::min<long long>(page, size));
    if (info.fMask & SIF_POS)
        pos = info.nPos;
    pos = std::clamp(pos, min, MaxPos());
    if (!tracking)
        trackPos = pos;
    return pos;
}

void ScrollState::Fill(SCROLLINFO* info) const
{
    if (info->fMask & SIF_RANGE) {
        info->nMin = min;
        info->nMax = max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = page;
    if (info->fMask & SIF_POS)
        info->nPos = pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = tracking ? trackPos : pos;
}

namespace {

// The bars of ordinary windows, kept beside the window manager.
std::mutex g_windowBarsMutex;
std::map<std::pair<HWND, int>, ScrollState> g_windowBars;

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;
constexpr int kMinThumb = 8;

enum Part
{
    kNone,
    kArrowLow,
    kPageLow,
    kThumb,
    kPageHigh,
    kArrowHigh
};

class ScrollBarControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    struct Geometry
    {
        int length = 0;
        int thickness = 0;
        int arrow = 0;
        int thumbStart = 0;
        int thumbLength = 0;
    };
    bool Vertical(HWND hwnd) const { return (StyleOf(hwnd) & SBS_VERT) != 0; }
    Geometry Measure(HWND hwnd) const;
    Part HitTest(HWND hwnd, POINT p) const;
    int Along(HWND hwnd, LPARAM lParam) const { return Vertical(hwnd) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam); }
    void Send(HWND hwnd, WORD code, int pos) const;
    void Act(HWND hwnd, Part part);

    ScrollState m_state;
    Part m_pressed = kNone;
    int m_grab = 0;
    POINT m_last{};
    bool m_keyDown = false;
};

ScrollBarControl::Geometry ScrollBarControl::Measure(HWND hwnd) const
{
    RECT client;
    GetClientRect(hwnd, &client);
    Geometry g;
    g.length = Vertical(hwnd) ? client.bottom : client.right;
    g.thickness = Vertical(hwnd) ? client.right : client.bottom;
    g.arrow = std::min(g.thickness, g.length / 2);
    const int track = std::max(0, g.length - 2 * g.arrow);
    const long long positions = static_cast<long long>(m_state.max) - m_state.min + 1;
    g.thumbLength =
        m_state.page > 0 ? static_cast<int>(track * static_cast<long long>(m_state.page) / positions) : g.thickness;
    g.thumbLength = std::min(track, std::max(kMinThumb, g.thumbLength));
    const int travel = track - g.thumbLength;
    const long long span = static_cast<long long>(m_state.MaxPos()) - m_state.min;
    const int at = m_state.tracking ? m_state.trackPos : m_state.pos;
    g.thumbStart =
        g.arrow + (span > 0 ? static_cast<int>((at - m_state.min) * static_cast<long long>(travel) / span) : 0);
    return g;
}

Part ScrollBarControl::HitTest(HWND hwnd, POINT p) const
{
    const Geometry g = Measure(hwnd);
    const int v = Vertical(hwnd) ? p.y : p.x;
    if (v < 0 || v >= g.length)
        return kNone;
    if (v < g.arrow)
        return kArrowLow;
    if (v >= g.length - g.arrow)
        return kArrowHigh;
    if (v < g.thumbStart)
        return kPageLow;
    if (v < g.thumbStart + g.thumbLength)
        return kThumb;
    return kPageHigh;
}

void ScrollBarControl::Send(HWND hwnd, WORD code, int pos) const
{
    if (HWND parent = ParentOf(hwnd)) {
        SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

void ScrollBarControl::Act(HWND hwnd, Part part)
{
    switch (part) {
    case kArrowLow:
        Send(hwnd, SB_LINEUP, 0);
        break;
    case kArrowHigh:
        Send(hwnd, SB_LINEDOWN, 0);
        break;
    case kPageLow:
        Send(hwnd, SB_PAGEUP, 0);
        break;
    case kPageHigh:
        Send(hwnd, SB_PAGEDOWN, 0);
        break;
    default:
        break;
    }
}

LRESULT ScrollBarControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case SBM_SETSCROLLINFO: {
        auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!info)
            return 0;
        const int pos = m_state.Apply(*info);
        if (wParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info)
            return FALSE;
        m_state.Fill(info);
        return TRUE;
    }
    case SBM_SETPOS: {
        const int old = m_state.pos;
        SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        m_state.Apply(info);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case SBM_GETPOS:
        return m_state.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        const int old = m_state.pos;
        SCROLLINFO info{sizeof(info), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        m_state.Apply(info);
        if (msg == SBM_SETRANGEREDRAW)
            InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case SBM_GETRANGE:
        if (auto* p = reinterpret_cast<int*>(wParam))
            *p = m_state.min;
        if (auto* p = reinterpret_cast<int*>(lParam))
            *p = m_state.max;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        m_pressed = HitTest(hwnd, p);
        if (m_pressed == kNone)
            return 0;
        if (StyleOf(hwnd) & WS_TABSTOP)
            SetFocus(hwnd);
        SetCapture(hwnd);
        m_last = p;
        if (m_pressed == kThumb) {
            m_grab = Along(hwnd, lParam) - Measure(hwnd).thumbStart;
            m_state.tracking = true;
            m_state.trackPos = m_state.pos;
        } else {
            Act(hwnd, m_pressed);
            if (IsWindow(hwnd))
                SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        m_last = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (m_pressed != kThumb)
            return 0;
        const Geometry g = Measure(hwnd);
        const int travel = std::max(1, g.length - 2 * g.arrow - g.thumbLength);
        const int offset = std::clamp(Along(hwnd, lParam) - m_grab - g.arrow, 0, travel);
        const long long span = static_cast<long long>(m_state.MaxPos()) - m_state.min;
        const int track = m_state.min + static_cast<int>((offset * span + travel / 2) / travel);
        if (track != m_state.trackPos) {
            m_state.trackPos = track;
            InvalidateRect(hwnd, nullptr, FALSE);
            Send(hwnd, SB_THUMBTRACK, track);
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            // Keeps going while the press stays on its part (the page areas
            // move with the thumb).
            if (m_pressed != kNone && m_pressed != kThumb && HitTest(hwnd, m_last) == m_pressed)
                Act(hwnd, m_pressed);
            if (IsWindow(hwnd))
                SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (m_pressed == kNone)
            return 0;
        const Part part = m_pressed;
        m_pressed = kNone;
        KillTimer(hwnd, kRepeatTimer);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (part == kThumb) {
            m_state.tracking = false;
            Send(hwnd, SB_THUMBPOSITION, m_state.trackPos);
        }
        if (IsWindow(hwnd)) {
            Send(hwnd, SB_ENDSCROLL, 0);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (m_pressed != kNone && reinterpret_cast<HWND>(lParam) != hwnd) {
            m_pressed = kNone;
            m_state.tracking = false;
            KillTimer(hwnd, kRepeatTimer);
        }
        return 0;
    case WM_KEYDOWN: {
        WORD code = 0xFFFF;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return 0;
        }
        m_keyDown = true;
        Send(hwnd, code, 0);
        return 0;
    }
    case WM_KEYUP:
        if (m_keyDown) {
            m_keyDown = false;
            Send(hwnd, SB_ENDSCROLL, 0);
        }
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        const Geometry g = Measure(hwnd);
        ScrollLook look;
        look.vertical = Vertical(hwnd);
        auto span = [&](int from, int to) {
            return look.vertical ? RECT{0, from, g.thickness, to} : RECT{from, 0, to, g.thickness};
        };
        look.arrowLow = span(0, g.arrow);
        look.arrowHigh = span(g.length - g.arrow, g.length);
        look.thumb = span(g.thumbStart, g.thumbStart + g.thumbLength);
        look.pressedPart = m_pressed;
        PaintScrollBar(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

bool IsScrollBarControl(HWND hwnd)
{
    char16_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    std::u16string_view n(name);
    if (n.size() != 9)
        return false;
    for (size_t i = 0; i < n.size(); ++i) {
        char16_t a = n[i] >= u'A' && n[i] <= u'Z' ? static_cast<char16_t>(n[i] + 32) : n[i];
        if (a != u"scrollbar"[i])
            return false;
    }
    return true;
}

bool ValidBar(HWND hwnd, int bar)
{
    if (!IsWindow(hwnd))
        return false;
    if (bar == SB_CTL)
        return IsScrollBarControl(hwnd);
    return bar == SB_HORZ || bar == SB_VERT;
}

} // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<ScrollBarControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls

using win32::controls::ScrollState;

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    if (!info || !win32::controls::ValidBar(hwnd, bar)) {
        SetLastError(info ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bar == SB_CTL)
        return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    int pos = 0;
    {
        std::lock_guard<std::mutex> lock(win32::controls::g_windowBarsMutex);
        pos = win32::controls::g_windowBars[{hwnd, bar}].Apply(*info);
    }
    if (redraw)
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    if (!info || !win32::controls::ValidBar(hwnd, bar)) {
        SetLastError(info ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bar == SB_CTL)
        return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    std::lock_guard<std::mutex> lock(win32::controls::g_windowBarsMutex);
    auto it = win32::controls::g_windowBars.find({hwnd, bar});
    if (it == win32::controls::g_windowBars.end()) {
        const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
        if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)))
            return FALSE;
        ScrollState().Fill(info);
        return TRUE;
    }
    it->second.Fill(info);
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    SCROLLINFO old{sizeof(old), SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &old))
        old.nPos = 0;
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar)
{
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO info{sizeof(info), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    if (!win32::controls::ValidBar(hwnd, bar))
        return FALSE;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos)
{
    SCROLLINFO info{sizeof(info), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!minPos || !maxPos || !GetScrollInfo(hwnd, bar, &info))
        return FALSE;
    *minPos = info.nMin;
    *maxPos = info.nMax;
    return TRUE;
}
