#pragma once
// Where the parts of a month calendar lie, for its painting and its hit
// tests alike: the title with the month arrows, the weekday row and six weeks
// of seven days.

#include "Win32Controls.h"

namespace win32::controls {

struct CalendarLayout
{
    int cellWidth = 0;
    int cellHeight = 0;
    RECT title{};
    RECT previous{}; // the arrow to the month before
    RECT next{};     // and after
    RECT weekdays{};
    RECT grid{}; // six rows of seven cells
    SIZE size{}; // the whole calendar

    static CalendarLayout Measure(HFONT font);
    // The cell of a grid row and column (0..5, 0..6).
    RECT Cell(int row, int column) const;
};

// The date the first cell of a month's grid shows: the Sunday on or before
// the first of the month.
SYSTEMTIME FirstShownDay(int year, int month);

} // namespace win32::controls
