// "msctls_progress32": a bar filled from its range's low end to its position,
// or a marquee that runs on a timer.

#include <algorithm>

#include "CommonControls.h"
#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

// Keeps a range, a position and a step, and answers the progress bar messages from them. Position
// changes go through SetPos, which clamps to the range and redraws only on a real change. The
// marquee is separate: a timer advances an offset while m_marquee is set, and painting receives
// both states.
constexpr UINT_PTR kMarqueeTimer = 1;
constexpr UINT kDefaultMarqueeMs = 30;
constexpr int kMarqueeStep = 5;

class ProgressControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    int SetPos(HWND hwnd, long long pos);

    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    int m_step = 10;
    bool m_marquee = false;
    int m_marqueeOffset = 0;
};

// Returns the position from before the change, which the position messages pass back to their
// sender. Needs m_low <= m_high, as std::clamp is undefined otherwise.
int ProgressControl::SetPos(HWND hwnd, long long pos)
{
    const int old = m_pos;
    m_pos = static_cast<int>(std::clamp<long long>(pos, m_low, m_high));
    if (m_pos != old)
        InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

LRESULT ProgressControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // A common control exists only for programs that asked for its class.
        return win32::CommonControls::AreRegistered(ICC_PROGRESS_CLASS) ? 0 : -1;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        const LRESULT old = MAKELRESULT(m_low, m_high);
        if (msg == PBM_SETRANGE) {
            // The cast to SHORT keeps negative ends: a low word of 0xFFF6 becomes -10.
            m_low = static_cast<SHORT>(LOWORD(lParam));
            m_high = static_cast<SHORT>(HIWORD(lParam));
        } else {
            m_low = static_cast<int>(wParam);
            m_high = static_cast<int>(lParam);
        }
        // The ends must be in order before SetPos clamps to them.
        if (m_high < m_low)
            std::swap(m_low, m_high);
        SetPos(hwnd, m_pos);
        // SetPos redraws only when the position moves, but a new range changes the filled share
        // even when it stays.
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
            *range = PBRANGE{m_low, m_high};
        return wParam ? m_low : m_high;
    case PBM_SETPOS:
        return SetPos(hwnd, static_cast<int>(wParam));
    case PBM_GETPOS:
        return m_pos;
    case PBM_DELTAPOS:
        // Added as long long so that a large delta cannot overflow before it is clamped.
        return SetPos(hwnd, static_cast<long long>(m_pos) + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        const int old = m_step;
        m_step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        long long next = static_cast<long long>(m_pos) + m_step;
        // Past the end the bar starts over from the beginning.
        if (next > m_high && m_high > m_low)
            next = m_low + (next - m_low) % (static_cast<long long>(m_high) - m_low);
        return SetPos(hwnd, next);
    }
    case PBM_SETMARQUEE:
        if (!(StyleOf(hwnd) & PBS_MARQUEE))
            return FALSE;
        m_marquee = wParam != 0;
        if (m_marquee)
            SetTimer(hwnd, kMarqueeTimer, lParam > 0 ? static_cast<UINT>(lParam) : kDefaultMarqueeMs, nullptr);
        else
            KillTimer(hwnd, kMarqueeTimer);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_STYLECHANGED:
        // Losing the style ends the animation, so no timer is left running for a plain bar.
        if (!(StyleOf(hwnd) & PBS_MARQUEE) && m_marquee) {
            m_marquee = false;
            KillTimer(hwnd, kMarqueeTimer);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        // A timer message already queued can still arrive after KillTimer; the flag makes it
        // harmless.
        if (wParam == kMarqueeTimer && m_marquee) {
            RECT client;
            GetClientRect(hwnd, &client);
            const int width = std::max(1, static_cast<int>(client.right));
            // The offset runs a quarter of the width past the right end before it wraps. At width
            // 200 the divisor is 251, so 250 is followed by 255 % 251 = 4.
            m_marqueeOffset = (m_marqueeOffset + kMarqueeStep) % (width + width / 4 + 1);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, which avoids a flash before WM_PAINT.
        return 1;
    case WM_PAINT: {
        ProgressLook look;
        look.low = m_low;
        look.high = m_high;
        look.pos = m_pos;
        look.marquee = m_marquee && (StyleOf(hwnd) & PBS_MARQUEE);
        look.marqueeOffset = m_marqueeOffset;
        PaintProgress(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<ProgressControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
