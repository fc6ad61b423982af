#pragma once
// The scroll bars of ordinary windows (WS_VSCROLL, WS_HSCROLL) lie in their
// non-client area, which the window manager lays out; the controls layer,
// which has the scroll-bar control's rules, draws and tracks them and
// installs itself here. Without it the bars take their room and do nothing.

#include "Win32.h"

namespace win32 {

class WindowScrollBars
{
public:
    virtual ~WindowScrollBars() = default;
    // Draws the window's bar (SB_HORZ or SB_VERT) into rect of a window DC
    // (window coordinates).
    virtual void Paint(HWND hwnd, HDC windowDC, int bar, const RECT& rect) = 0;
    // A press on the bar at a point (window coordinates): follows the mouse
    // until the button is released, sending the window WM_HSCROLL or WM_VSCROLL.
    virtual void Track(HWND hwnd, int bar, const RECT& rect, POINT point) = 0;
    // The window is being destroyed: what is kept of its bars goes.
    virtual void Forget(HWND hwnd) = 0;

    // Not owned; null removes it.
    static void Install(WindowScrollBars* bars);
    static WindowScrollBars* Current();
};

} // namespace win32
