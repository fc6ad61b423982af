// "SysMonthCal32": one month of days to choose from, with arrows to the
// months around it. The date-time picker drops one down as a pop-up that
// holds the capture, so a press outside it closes it.

#include <algorithm>

#include "CommonControls.h"
#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"
#include "internal/DateTimeFormat.h"

namespace win32::controls {

namespace {

// Keeps one selected day and a separate month in view, and turns clicks and keys into changes of
// either. Clicks in the grid and movement keys pass through UserSelect, which clamps the day to
// the optional range, brings its month into view and notifies the owner when the day moved. The
// title arrows change the view alone. Hit testing takes its rectangles from
// CalendarLayout::Measure, and painting hands the current state to PaintCalendar.
constexpr int kEdge = 2;

// Today's date, its time of day zero.
SYSTEMTIME Today()
{
    const SYSTEMTIME now = LocalNow();
    SYSTEMTIME t{};
    t.wYear = now.wYear;
    t.wMonth = now.wMonth;
    t.wDay = now.wDay;
    return Normalised(t);
}

// Drops the time of day, so that two TimeKey values can be compared as whole days.
SYSTEMTIME DateOnly(const SYSTEMTIME& t)
{
    SYSTEMTIME d{};
    d.wYear = t.wYear;
    d.wMonth = t.wMonth;
    d.wDay = t.wDay;
    return Normalised(d);
}

// Holds no window handle of its own; Handle receives it with each message and passes it on.
class MonthCalendarControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    // The owner of a drop-down calendar is the picker that made it.
    HWND Target(HWND hwnd) const { return m_picker ? m_picker : ParentOf(hwnd); }
    void Notify(HWND hwnd, UINT code);
    SYSTEMTIME Clamped(SYSTEMTIME t) const;
    // A change of the selection by the user; MCN_SELCHANGE when it moved.
    void UserSelect(HWND hwnd, const SYSTEMTIME& date);
    bool DateAt(POINT p, SYSTEMTIME* date) const;

    // Must stay declared before m_year and m_month, whose initialisers read it. Its time of day is
    // kept at zero.
    SYSTEMTIME m_selected = Today();
    // The month in view, which differs from the selected month once the arrows have been used.
    int m_year = m_selected.wYear;
    int m_month = m_selected.wMonth;
    // Tells which ends of m_range count: GDTR_MIN for element 0, GDTR_MAX for element 1. An end
    // without its flag is ignored.
    DWORD m_rangeFlags = 0;
    SYSTEMTIME m_range[2]{};
    HWND m_picker = nullptr;
    HFONT m_font = nullptr;
};

// Reports m_selected as both start and end, since one day is all that can be chosen. SendMessageW
// returns only after the target has handled it, so the target's code runs in the middle of the
// caller.
void MonthCalendarControl::Notify(HWND hwnd, UINT code)
{
    HWND target = Target(hwnd);
    if (!target)
        return;
    NMSELCHANGE nm{};
    nm.nmhdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
    nm.stSelStart = m_selected;
    nm.stSelEnd = m_selected;
    SendMessageW(target, WM_NOTIFY, nm.nmhdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

SYSTEMTIME MonthCalendarControl::Clamped(SYSTEMTIME t) const
{
    // The limits are kept as the program gave them, so their time of day is dropped here. With a
    // minimum of the 10th, the 5th becomes the 10th and the 10th itself stays.
    if ((m_rangeFlags & GDTR_MIN) && TimeKey(t) < TimeKey(DateOnly(m_range[0])))
        t = DateOnly(m_range[0]);
    if ((m_rangeFlags & GDTR_MAX) && TimeKey(t) > TimeKey(DateOnly(m_range[1])))
        t = DateOnly(m_range[1]);
    return t;
}

void MonthCalendarControl::UserSelect(HWND hwnd, const SYSTEMTIME& date)
{
    const SYSTEMTIME d = Clamped(DateOnly(date));
    m_year = d.wYear;
    m_month = d.wMonth;
    // Comes before the early return because the view may have been paged away from a day that is
    // chosen again.
    InvalidateRect(hwnd, nullptr, FALSE);
    if (TimeKey(d) == TimeKey(m_selected))
        return;
    // Stored before the notification, which reads m_selected.
    m_selected = d;
    Notify(hwnd, MCN_SELCHANGE);
}

bool MonthCalendarControl::DateAt(POINT p, SYSTEMTIME* date) const
{
    const CalendarLayout l = CalendarLayout::Measure(m_font);
    if (!PtInRect(&l.grid, p))
        return false;
    // PtInRect leaves out the right and bottom edges, so the divisions give rows 0 to 5 and
    // columns 0 to 6. Row 2, column 3 is 2 * 7 + 3 = 17 days after the first day shown.
    const int row = (p.y - l.grid.top) / l.cellHeight;
    const int column = (p.x - l.grid.left) / l.cellWidth;
    if (row > 5 || column > 6)
        return false;
    *date = AddDays(FirstShownDay(m_year, m_month), row * 7 + column);
    return true;
}

LRESULT MonthCalendarControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // Returning -1 makes the creation of the window fail.
        if (!win32::CommonControls::AreRegistered(ICC_DATE_CLASSES))
            return -1;
        // The picker makes its drop-down with itself as the creation parameter.
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A child calendar leaves m_picker null, and its notifications go to the parent instead.
        if (cs && (cs->style & WS_POPUP))
            m_picker = static_cast<HWND>(cs->lpCreateParams);
        return 0;
    }
    case MCM_GETCURSEL:
        if (auto* out = reinterpret_cast<SYSTEMTIME*>(lParam)) {
            *out = m_selected;
            return TRUE;
        }
        return FALSE;
    case MCM_SETCURSEL: {
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!in || !IsValidTime(DateOnly(*in)))
            return FALSE;
        // A selection set by the program is clamped like the user's but sends no notification.
        m_selected = Clamped(DateOnly(*in));
        m_year = m_selected.wYear;
        m_month = m_selected.wMonth;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case MCM_GETMINREQRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam)) {
            const CalendarLayout l = CalendarLayout::Measure(m_font);
            *r = RECT{0, 0, l.size.cx, l.size.cy};
            return TRUE;
        }
        return FALSE;
    case MCM_SETRANGE: {
        auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
        const DWORD flags = static_cast<DWORD>(wParam) & (GDTR_MIN | GDTR_MAX);
        // With no flags set a null range is accepted, and both limits are lifted.
        if (flags && !range)
            return FALSE;
        // Both ends are checked before anything is stored, so a bad date leaves the old range in
        // force.
        if (((flags & GDTR_MIN) && !IsValidTime(DateOnly(range[0]))) ||
            ((flags & GDTR_MAX) && !IsValidTime(DateOnly(range[1]))))
            return FALSE;
        m_rangeFlags = flags;
        if (flags & GDTR_MIN)
            m_range[0] = range[0];
        if (flags & GDTR_MAX)
            m_range[1] = range[1];
        // The old selection may lie outside the new limits; it is moved inside without a
        // notification.
        m_selected = Clamped(m_selected);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case MCM_GETRANGE:
        if (auto* range = reinterpret_cast<SYSTEMTIME*>(lParam)) {
            // An end that is not in force is returned as all zeros, and the flags returned tell
            // the two cases apart.
            range[0] = (m_rangeFlags & GDTR_MIN) ? m_range[0] : SYSTEMTIME{};
            range[1] = (m_rangeFlags & GDTR_MAX) ? m_range[1] : SYSTEMTIME{};
        }
        return static_cast<LRESULT>(m_rangeFlags);
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus between controls.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair can arrive as a double click; handling it alike lets fast
    // clicks on an arrow count.
    case WM_LBUTTONDBLCLK: {
        // The macros keep the sign, which matters under capture, where a press left of or above
        // the window has negative coordinates.
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(hwnd, &client);
        if (!PtInRect(&client, p)) {
            // Only a drop-down holds the capture and so hears presses outside.
            if (m_picker)
                SendMessageW(m_picker, kCalendarDone, FALSE, 0);
            return 0;
        }
        const CalendarLayout l = CalendarLayout::Measure(m_font);
        SYSTEMTIME first{};
        first.wYear = static_cast<WORD>(m_year);
        first.wMonth = static_cast<WORD>(m_month);
        // Paging from the 1st works for months of any length, as that day exists in each of them.
        first.wDay = 1;
        if (PtInRect(&l.previous, p) || PtInRect(&l.next, p)) {
            const SYSTEMTIME view = AddMonths(first, PtInRect(&l.previous, p) ? -1 : 1);
            m_year = view.wYear;
            m_month = view.wMonth;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        SYSTEMTIME date{};
        if (!DateAt(p, &date))
            return 0;
        UserSelect(hwnd, date);
        // The MCN_SELCHANGE handler may have destroyed the window. A click on the day already
        // selected skips that notification and sends MCN_SELECT alone.
        if (IsWindow(hwnd))
            Notify(hwnd, MCN_SELECT);
        return 0;
    }
    case WM_KEYDOWN: {
        // Keys move from the selected day, not from the month in view, so a key pressed after
        // paging brings the view back to the selection.
        SYSTEMTIME target = m_selected;
        switch (wParam) {
        case VK_LEFT:
            target = AddDays(m_selected, -1);
            break;
        case VK_RIGHT:
            target = AddDays(m_selected, 1);
            break;
        case VK_UP:
            target = AddDays(m_selected, -7);
            break;
        case VK_DOWN:
            target = AddDays(m_selected, 7);
            break;
        case VK_PRIOR:
            target = AddMonths(m_selected, -1);
            break;
        case VK_NEXT:
            target = AddMonths(m_selected, 1);
            break;
        case VK_HOME:
            target = FieldLimit(m_selected, DateField::Day, false);
            break;
        case VK_END:
            target = FieldLimit(m_selected, DateField::Day, true);
            break;
        case VK_RETURN:
            // Confirms the current day without changing it; the movement keys never send
            // MCN_SELECT.
            Notify(hwnd, MCN_SELECT);
            return 0;
        default:
            return 0;
        }
        UserSelect(hwnd, target);
        return 0;
    }
    case WM_SETFONT:
        // The font is only borrowed: the handle is used for measuring and painting and is not
        // deleted here.
        m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        CalendarLook look;
        look.year = m_year;
        look.month = m_month;
        look.selected = m_selected;
        // Read again at each paint, so today's mark is right after midnight once the window is
        // redrawn.
        look.today = Today();
        look.font = m_font;
        PaintCalendar(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

// Stacks title, weekday row and six-week grid from the top edge down. With a line height of 16 and
// a widest text of 24, cells are 32 by 20, the title spans 2 to 26, the weekdays 26 to 46 and the
// grid 48 to 168, for a size of 228 by 170.
CalendarLayout CalendarLayout::Measure(HFONT font)
{
    CalendarLayout l;
    const int h = LineHeight(font);
    l.cellWidth = std::max(TextWidth(font, u"Wed"), TextWidth(font, u"30")) + 8;
    l.cellHeight = h + 4;
    const int width = 7 * l.cellWidth;
    l.title = RECT{kEdge, kEdge, kEdge + width, kEdge + h + 8};
    l.previous = RECT{l.title.left, l.title.top, l.title.left + l.cellWidth, l.title.bottom};
    l.next = RECT{l.title.right - l.cellWidth, l.title.top, l.title.right, l.title.bottom};
    l.weekdays = RECT{kEdge, l.title.bottom, kEdge + width, l.title.bottom + l.cellHeight};
    l.grid = RECT{kEdge, l.weekdays.bottom + 2, kEdge + width, l.weekdays.bottom + 2 + 6 * l.cellHeight};
    l.size = SIZE{width + 2 * kEdge, l.grid.bottom + kEdge};
    return l;
}

// The reverse of the division in DateAt. Row and column are not checked against the grid.
RECT CalendarLayout::Cell(int row, int column) const
{
    const int x = grid.left + column * cellWidth;
    const int y = grid.top + row * cellHeight;
    return RECT{x, y, x + cellWidth, y + cellHeight};
}

SYSTEMTIME FirstShownDay(int year, int month)
{
    SYSTEMTIME first{};
    first.wYear = static_cast<WORD>(year);
    first.wMonth = static_cast<WORD>(month);
    first.wDay = 1;
    // Steps back to column 0 of the first row. If DayOfWeek gives 3, three days of the previous
    // month come first and the 1st falls in column 3.
    return AddDays(first, -DayOfWeek(year, month, 1));
}

LRESULT MonthCalendarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<MonthCalendarControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
