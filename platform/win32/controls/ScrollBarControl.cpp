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
#include "WindowScrollBars.h"

namespace win32::controls {

// Highest position the thumb can reach, so that the last page ends exactly at max. With range 0 to
// 99 and page 10 it is 99 - 9 = 90; with page 0 it is 99. It is never below min, which Apply
// relies on when it clamps.
int ScrollState::MaxPos() const
{
    const int span = page > 0 ? static_cast<int>(page) - 1 : 0;
    return std::max(min, max - span);
}

// Takes the fields named in fMask and returns the position that results. The order matters: the
// page is bounded by the new range, and the position by both. With range 0 to 99 and page 10, a
// request for position 95 gives 90.
int ScrollState::Apply(const SCROLLINFO& info)
{
    if (info.fMask & SIF_RANGE) {
        min = info.nMin;
        // A maximum below the minimum is raised to it, so the range holds at least one position
        // and the division in Measure has a divisor above zero.
        max = std::max(info.nMin, info.nMax);
    }
    // Counted in 64 bits, because a range that spans most of int has more positions than an int
    // can hold.
    const long long size = static_cast<long long>(max) - min + 1;
    // The page is bounded again even when the caller gave none, since a smaller range may have
    // left the old page larger than the range.
    if (info.fMask & SIF_PAGE)
        page = static_cast<UINT>(std::min<long long>(info.nPage, size));
    else
        page = static_cast<UINT>(std::min<long long>(page, size));
    if (info.fMask & SIF_POS)
        pos = info.nPos;
    // Done on every call, not just for SIF_POS: a new range or page can leave the old position out
    // of reach.
    pos = std::clamp(pos, min, MaxPos());
    // During a drag the thumb follows the mouse, so a parent that sets the position in answer to
    // SB_THUMBTRACK does not pull the thumb from under the pointer.
    if (!tracking)
        trackPos = pos;
    return pos;
}

// Writes just the fields asked for in fMask and leaves the others as the caller had them. Outside
// a drag the track position reads as the plain position.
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
// Keyed by window and SB_HORZ or SB_VERT. An entry appears with the first SetScrollInfo or Update
// and stays until Forget. Every access holds g_windowBarsMutex, which is not recursive, so no
// scroll message may be sent while it is held.
std::map<std::pair<HWND, int>, ScrollState> g_windowBars;

constexpr UINT_PTR kRepeatTimer = 1;
// The first repeat waits 400 ms, so a short click scrolls once; later ones come every 50 ms, about
// 20 a second.
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;
constexpr int kMinThumb = 8;

// "Low" is the side towards min: left or top. WindowBars stores these values in
// ScrollState::pressed and casts them back when it paints.
enum Part
{
    kNone,
    kArrowLow,
    kPageLow,
    kThumb,
    kPageHigh,
    kArrowHigh
};

// Where the arrows and the thumb of a bar lie, along its length from its start.
struct Geometry
{
    int length = 0;
    int thickness = 0;
    int arrow = 0;
    int thumbStart = 0;
    int thumbLength = 0;
};

// Lays out a bar from its rectangle and state; painting, hit tests and dragging all use it, so
// they agree. Length 200, thickness 17, range 0 to 99 and page 10 give arrows of 17, a track of
// 166, a thumb of 166 * 10 / 100 = 16 and a travel of 150. Position 45 of at most 90 puts the
// thumb at 17 + 75 = 92.
Geometry Measure(const RECT& bounds, bool vertical, const ScrollState& state)
{
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    Geometry g;
    g.length = vertical ? height : width;
    g.thickness = vertical ? width : height;
    // On a bar too short for two square arrows they share its length: length 20 and thickness 17
    // give two arrows of 10 and no track.
    g.arrow = std::min(g.thickness, g.length / 2);
    const int track = std::max(0, g.length - 2 * g.arrow);
    const long long positions = static_cast<long long>(state.max) - state.min + 1;
    // The thumb covers the same share of the track as the page does of the range; without a page
    // it is as long as the bar is thick.
    g.thumbLength =
        state.page > 0 ? static_cast<int>(track * static_cast<long long>(state.page) / positions) : g.thickness;
    // The lower limit keeps a thumb over a huge range large enough to grab; the track is applied
    // last, so the thumb never outgrows it.
    g.thumbLength = std::min(track, std::max(kMinThumb, g.thumbLength));
    const int travel = track - g.thumbLength;
    const long long span = static_cast<long long>(state.MaxPos()) - state.min;
    // While dragging, the thumb is laid out at the tracked position, whether or not the owner has
    // moved pos yet.
    const int at = state.tracking ? state.trackPos : state.pos;
    // A span of zero means there is nowhere to scroll; the thumb then rests against the first
    // arrow and the division is skipped.
    g.thumbStart =
        g.arrow + (span > 0 ? static_cast<int>((at - state.min) * static_cast<long long>(travel) / span) : 0);
    return g;
}

// The part at a distance along the bar from its start.
Part HitPart(const Geometry& g, int v)
{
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

// The tracking position of a thumb held `grab` into its length at `v`.
int TrackAt(const Geometry& g, const ScrollState& state, int v, int grab)
{
    // At least 1, so a thumb that fills its track does not cause a division by zero.
    const int travel = std::max(1, g.length - 2 * g.arrow - g.thumbLength);
    // A pointer dragged past either end gives exactly min or MaxPos().
    const int offset = std::clamp(v - grab - g.arrow, 0, travel);
    const long long span = static_cast<long long>(state.MaxPos()) - state.min;
    // Adding half the travel rounds to the nearest position instead of always down.
    return state.min + static_cast<int>((offset * span + travel / 2) / travel);
}

// The scroll code a press on a part repeats; 0xFFFF for none.
WORD CodeOf(Part part)
{
    switch (part) {
    case kArrowLow:
        return SB_LINEUP;
    case kArrowHigh:
        return SB_LINEDOWN;
    case kPageLow:
        return SB_PAGEUP;
    case kPageHigh:
        return SB_PAGEDOWN;
    default:
        return 0xFFFF;
    }
}

// Turns distances along the bar into rectangles in the coordinates of `bounds`: client ones for
// the control, window ones for the bars of windows.
ScrollLook LookOf(const RECT& bounds, bool vertical, const Geometry& g, Part pressed)
{
    ScrollLook look;
    look.vertical = vertical;
    auto span = [&](int from, int to) {
        return vertical ? RECT{bounds.left, bounds.top + from, bounds.left + g.thickness, bounds.top + to}
                        : RECT{bounds.left + from, bounds.top, bounds.left + to, bounds.top + g.thickness};
    };
    look.arrowLow = span(0, g.arrow);
    look.arrowHigh = span(g.length - g.arrow, g.length);
    look.thumb = span(g.thumbStart, g.thumbStart + g.thumbLength);
    look.pressedPart = pressed;
    return look;
}

// A press lasts from the button going down until its release or the loss of the capture, and
// m_pressed holds its part meanwhile. Presses, drags and keys leave m_state.pos alone; it changes
// through the SBM_ messages, which all go through Apply.
class ScrollBarControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool Vertical(HWND hwnd) const { return (StyleOf(hwnd) & SBS_VERT) != 0; }
    Geometry Measure(HWND hwnd) const
    {
        RECT client;
        GetClientRect(hwnd, &client);
        return controls::Measure(client, Vertical(hwnd), m_state);
    }
    Part HitTest(HWND hwnd, POINT p) const { return HitPart(Measure(hwnd), Vertical(hwnd) ? p.y : p.x); }
    int Along(HWND hwnd, LPARAM lParam) const { return Vertical(hwnd) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam); }
    void Send(HWND hwnd, WORD code, int pos) const;
    void Act(HWND hwnd, Part part);

    ScrollState m_state;
    Part m_pressed = kNone;
    // Distance from the thumb's start to the point where it was caught, so the thumb does not jump
    // to the pointer when a drag begins.
    int m_grab = 0;
    // Last mouse point in client coordinates, needed by the repeat timer, whose message carries
    // none.
    POINT m_last{};
    bool m_keyDown = false;
};

// MAKEWPARAM keeps 16 bits of the position: 70000 arrives as 4464. During SB_THUMBTRACK the parent
// can read the full value through GetScrollInfo with SIF_TRACKPOS. The handler runs before this
// returns and may destroy the control, so callers test IsWindow before going on.
void ScrollBarControl::Send(HWND hwnd, WORD code, int pos) const
{
    if (HWND parent = ParentOf(hwnd)) {
        SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

void ScrollBarControl::Act(HWND hwnd, Part part)
{
    const WORD code = CodeOf(part);
    if (code != 0xFFFF)
        Send(hwnd, code, 0);
}

LRESULT ScrollBarControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case SBM_SETSCROLLINFO: {
        auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!info)
            return 0;
        // The caller gets the position after clamping, which may differ from the one it asked for.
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
        // Read before Apply, since the message answers with the former position.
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
        // The page is kept but bounded by the new range, and the position follows: page 10 and
        // position 80 with a new range of 0 to 49 give position 40.
        m_state.Apply(info);
        if (msg == SBM_SETRANGEREDRAW)
            InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case SBM_GETRANGE:
        // Either pointer may be null when the caller wants just one end of the range.
        if (auto* p = reinterpret_cast<int*>(wParam))
            *p = m_state.min;
        if (auto* p = reinterpret_cast<int*>(lParam))
            *p = m_state.max;
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move between its controls.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so quick clicks on an arrow are not lost.
    case WM_LBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        m_pressed = HitTest(hwnd, p);
        if (m_pressed == kNone)
            return 0;
        if (StyleOf(hwnd) & WS_TABSTOP)
            SetFocus(hwnd);
        // With the capture, moves and the release arrive here even when the pointer has left the
        // control.
        SetCapture(hwnd);
        m_last = p;
        if (m_pressed == kThumb) {
            // For a thumb starting at 92 and a click at 98 this is 6.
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
        // Measured anew for each move, because the parent may have changed the range or page in
        // its last handler.
        const int track = TrackAt(Measure(hwnd), m_state, Along(hwnd, lParam), m_grab);
        if (track != m_state.trackPos) {
            // Stored before the parent is told, so a query from its handler already sees the new
            // track position.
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
            // Setting a timer with the same id replaces it, which turns the long first wait into
            // the short one. It also runs on while the pointer is off the pressed part, so
            // scrolling resumes when the pointer comes back.
            if (IsWindow(hwnd))
                SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (m_pressed == kNone)
            return 0;
        const Part part = m_pressed;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case then
        // finds no press to cancel.
        m_pressed = kNone;
        KillTimer(hwnd, kRepeatTimer);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (part == kThumb) {
            // Tracking ends before the parent hears of it, so the position it sets in its handler
            // also becomes the track position. If it sets none, the thumb goes back to pos.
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
        // Reached with a press under way when another window takes the capture; the drag is
        // dropped and the thumb is laid out at pos again.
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
        // Set for scrolling keys only, so the release sends one SB_ENDSCROLL however often the
        // held key repeated.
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
        // Tells Windows the background is dealt with, so it is not erased before each paint, which
        // would flicker.
        return 1;
    case WM_PAINT: {
        RECT client;
        GetClientRect(hwnd, &client);
        PaintScrollBar(hwnd, LookOf(client, Vertical(hwnd), Measure(hwnd), m_pressed));
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Compares the class name without regard to ASCII case, as class names are. The buffer takes 15
// characters, so a longer name cut to fit cannot come out as 9. If the call fails the name stays
// empty and the answer is false.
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

// SB_CTL needs the window itself to be a scroll bar; SB_BOTH is refused, since a call works on one
// bar.
bool ValidBar(HWND hwnd, int bar)
{
    if (!IsWindow(hwnd))
        return false;
    if (bar == SB_CTL)
        return IsScrollBarControl(hwnd);
    return bar == SB_HORZ || bar == SB_VERT;
}

// The bars of ordinary windows: the state is kept beside the window manager,
// which says where the bars lie; a press runs a loop of its own that follows
// the mouse, as the system's does, and sends the window its scroll messages.
class WindowBars final : public win32::WindowScrollBars
{
public:
    void Paint(HWND hwnd, HDC dc, int bar, const RECT& rect) override;
    void Track(HWND hwnd, int bar, const RECT& rect, POINT point) override;
    void Forget(HWND hwnd) override;

private:
    static ScrollState Snapshot(HWND hwnd, int bar);
    // Runs `change` on the entry under the lock, creating it if needed. `change` must not send
    // messages or call the scroll functions: they take the same mutex and would deadlock.
    template <class Change>
    static void Update(HWND hwnd, int bar, Change change)
    {
        std::lock_guard<std::mutex> lock(g_windowBarsMutex);
        change(g_windowBars[{hwnd, bar}]);
    }
    // RDW_FRAME is needed because the bars lie outside the client area.
    static void Redraw(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME); }
};

constexpr UINT_PTR kWindowBarTimer = 0xB47;

// Returns a copy, so callers can measure and send messages without the lock. A bar with no entry
// gives a default state, and none is created.
ScrollState WindowBars::Snapshot(HWND hwnd, int bar)
{
    std::lock_guard<std::mutex> lock(g_windowBarsMutex);
    auto it = g_windowBars.find({hwnd, bar});
    return it == g_windowBars.end() ? ScrollState() : it->second;
}

void WindowBars::Paint(HWND hwnd, HDC dc, int bar, const RECT& rect)
{
    const ScrollState state = Snapshot(hwnd, bar);
    const bool vertical = bar == SB_VERT;
    ScrollLook look = LookOf(rect, vertical, Measure(rect, vertical, state), static_cast<Part>(state.pressed));
    // Nothing to scroll: grey arrows and no thumb.
    const bool scrolls = state.MaxPos() > state.min;
    if (!scrolls)
        look.thumb = RECT{};
    DrawScrollBar(dc, rect, look, GetSysColorBrush(COLOR_SCROLLBAR), scrolls && IsWindowEnabled(hwnd));
}

// Returns when the press is over. `rect` and `point` are in window coordinates. Nothing happens on
// a disabled window or when the page covers the whole range.
void WindowBars::Track(HWND hwnd, int bar, const RECT& rect, POINT point)
{
    const bool vertical = bar == SB_VERT;
    auto along = [&](POINT p) { return vertical ? p.y - rect.top : p.x - rect.left; };
    const ScrollState start = Snapshot(hwnd, bar);
    if (start.MaxPos() <= start.min || !IsWindowEnabled(hwnd))
        return;
    const Geometry g = Measure(rect, vertical, start);
    const Part part = HitPart(g, along(point));
    if (part == kNone)
        return;
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    auto send = [&](WORD code, int pos) { SendMessageW(hwnd, message, MAKEWPARAM(code, pos), 0); };
    const int grab = along(point) - g.thumbStart;
    // Stored in the shared entry so that Paint, called during the loop, shows the pressed part and
    // the moving thumb.
    Update(hwnd, bar, [&](ScrollState& s) {
        s.pressed = part;
        if (part == kThumb) {
            s.tracking = true;
            s.trackPos = s.pos;
        }
    });
    SetCapture(hwnd);
    if (part != kThumb) {
        send(CodeOf(part), 0);
        SetTimer(hwnd, kWindowBarTimer, kFirstRepeatMs, nullptr);
    }
    Redraw(hwnd);
    POINT last = point;
    bool quit = false;
    int quitCode = 0;
    MSG msg;
    // Tested again after each message, as a handler may have destroyed the window or passed the
    // capture on.
    while (IsWindow(hwnd) && GetCapture() == hwnd) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT and a negative value an error; both leave the loop, but only the quit
        // is posted again below.
        if (got <= 0) {
            quit = got == 0;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (msg.message == WM_LBUTTONUP)
            break;
        // A release that reached no window still shows in the next move.
        if (msg.message == WM_MOUSEMOVE && !(msg.wParam & MK_LBUTTON))
            break;
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd) {
            // The capture gives client coordinates; the bar lies in window ones.
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(hwnd, &p);
            RECT frame;
            GetWindowRect(hwnd, &frame);
            last = POINT{p.x - frame.left, p.y - frame.top};
            if (part != kThumb)
                continue;
            // Read afresh, since the window may have changed its range, page or position while
            // handling the last message.
            const ScrollState now = Snapshot(hwnd, bar);
            const int track = TrackAt(Measure(rect, vertical, now), now, along(last), grab);
            if (track != now.trackPos) {
                // The lock is released before the message goes out, so the window's handler can
                // call SetScrollInfo and GetScrollInfo.
                Update(hwnd, bar, [&](ScrollState& s) { s.trackPos = track; });
                Redraw(hwnd);
                send(SB_THUMBTRACK, track);
            }
            continue;
        }
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == kWindowBarTimer) {
            // Keeps going while the press stays on its part (the page areas
            // move with the thumb).
            if (part != kThumb && HitPart(Measure(rect, vertical, Snapshot(hwnd, bar)), along(last)) == part)
                send(CodeOf(part), 0);
            if (IsWindow(hwnd))
                SetTimer(hwnd, kWindowBarTimer, kRepeatMs, nullptr);
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        // Other keys and mouse messages are dropped while the button is held; paints, timers and
        // the rest are dispatched as usual.
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
            (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // For a destroyed window Update must not run, because it would put back an entry that Forget
    // removed.
    if (IsWindow(hwnd)) {
        KillTimer(hwnd, kWindowBarTimer);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        int final = 0;
        Update(hwnd, bar, [&](ScrollState& s) {
            // Copied out under the lock and sent after it is released.
            final = s.trackPos;
            s.pressed = kNone;
            s.tracking = false;
        });
        if (part == kThumb)
            send(SB_THUMBPOSITION, final);
        if (IsWindow(hwnd)) {
            send(SB_ENDSCROLL, 0);
            Redraw(hwnd);
        }
    }
    // The loop took WM_QUIT from the queue; posting it again with its code lets the outer message
    // loop end too.
    if (quit)
        PostQuitMessage(quitCode);
}

// Windows reuses handles, so an entry left behind would give its range and position to a later
// window.
void WindowBars::Forget(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_windowBarsMutex);
    g_windowBars.erase({hwnd, SB_HORZ});
    g_windowBars.erase({hwnd, SB_VERT});
}

} // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<ScrollBarControl>(hwnd, msg, wParam, lParam);
}

// Later calls install the same object again.
void InstallWindowScrollBars()
{
    // Kept to the end of the process: windows may go after static destruction began.
    static WindowBars* const bars = new WindowBars();
    win32::WindowScrollBars::Install(bars);
}

} // namespace win32::controls

using win32::controls::ScrollState;

// Returns the clamped position. A control keeps its own state and is asked by message; a window's
// bar is updated in the map. The 0 returned on failure is also a valid position, so callers tell
// them apart through GetLastError.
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
        // The lock covers just the update and is gone before the redraw, as Paint needs it too.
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
    // No entry means nothing was ever set: a window whose style has the bar reports the default
    // state, any other fails.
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

// Returns the former position, or 0 if it could not be read. The new one is clamped by Apply.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    SCROLLINFO old{sizeof(old), SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &old))
        old.nPos = 0;
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old.nPos;
}

// Zero means either position 0 or failure.
int GetScrollPos(HWND hwnd, int bar)
{
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO info{sizeof(info), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // Checked here because the result of SetScrollInfo is a position and does not show failure.
    if (!win32::controls::ValidBar(hwnd, bar))
        return FALSE;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

// Writes both ends on success and neither on failure.
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos)
{
    SCROLLINFO info{sizeof(info), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!minPos || !maxPos || !GetScrollInfo(hwnd, bar, &info))
        return FALSE;
    *minPos = info.nMin;
    *maxPos = info.nMax;
    return TRUE;
}
