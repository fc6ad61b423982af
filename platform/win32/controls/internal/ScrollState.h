#pragma once
// The range, page and position of one scroll bar, with Windows' rules for
// keeping the position inside the range.

#include "Win32Controls.h"

namespace win32::controls {

struct ScrollState
{
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
    int pressed = 0; // the part held down, for the bars of windows

    // SetScrollInfo's change; the new position.
    int Apply(const SCROLLINFO& info);
    void Fill(SCROLLINFO* info) const;
    // The largest position the page allows.
    int MaxPos() const;
};

} // namespace win32::controls
