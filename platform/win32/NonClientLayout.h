#pragma once
// Where the parts of a window's non-client area lie: frame, caption and its
// buttons, menu bar, scroll bars and size box. The default procedures hit-test,
// size and paint from this one layout, so a click lands on what is drawn.

#include "Win32Types.h"

namespace win32 {

struct NonClientLayout
{
    // All rectangles are in window coordinates (0, 0 is the window's top-left
    // corner); a part the window lacks is empty.
    RECT window{};
    int border = 0; // frame and edges, each side
    bool sizable = false;
    RECT caption{};
    RECT closeButton{};
    RECT maxButton{};
    RECT minButton{};
    RECT menuBar{};
    RECT vScroll{};
    RECT hScroll{};
    RECT sizeBox{}; // the corner between two scroll bars
    RECT client{};

    // The layout of a window of that size. A menu bar shows only on top-level
    // windows; the caller says whether there is one.
    static NonClientLayout Of(DWORD style, DWORD exStyle, bool menu, int width, int height);

    // The HT* code of a point in window coordinates.
    LRESULT HitTest(POINT p) const;
};

} // namespace win32
