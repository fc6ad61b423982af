// "SysDateTimePick32": a date or time shown as the fields of its format. Keys
// edit the selected field (arrows step it, digits and letters type it), a
// press on the button drops a month calendar down to choose the day from,
// and every change the parent is told of with DTN_DATETIMECHANGE.

#include <algorithm>

#include "CommonControls.h"
#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"
#include "internal/DateTimeFormat.h"

namespace win32::controls {

namespace {

// All three are in pixels: the margin inside the client area, the side of the check box, and the
// space between the box and the text.
constexpr int kEdge = 2;
constexpr int kBox = 13;
constexpr int kGap = 4;

// Folds A to Z only, so 'J' (74) becomes 'j' (106); other characters come back unchanged.
char16_t Lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Holds the state of one picker. User edits go through Change, which clamps, stores, repaints and
// notifies; a DTM_SETSYSTEMTIME is refused when out of range instead of being clamped. Half-typed
// digits live apart from m_time until they are committed or forgotten.
class DateTimePickerControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    // Client coordinates, worked out afresh for each paint and each press, so both agree on where
    // things are. rects runs parallel to m_elements, literals included; checkBox stays empty
    // without DTS_SHOWNONE.
    struct Layout
    {
        RECT checkBox{};
        RECT button{};
        std::vector<RECT> rects;
    };
    Layout Measure(HWND hwnd) const;
    std::vector<std::u16string> Texts() const;
    bool UpDown(HWND hwnd) const { return (StyleOf(hwnd) & DTS_UPDOWN) != 0; }
    bool ShowNone(HWND hwnd) const { return (StyleOf(hwnd) & DTS_SHOWNONE) != 0; }

    void SetFormat(HWND hwnd, const char16_t* format);
    // The editable field from `from` in direction step (+1, -1), or -1.
    int FieldFrom(int from, int step) const;
    // Literal doubles as the answer for "no field selected", so callers test for it before they
    // step or type.
    DateField Field() const;
    void SelectField(HWND hwnd, int index);
    void ForgetTyped() { m_typed = 0, m_typedDigits = 0; }
    // A year typed in part is taken when the field is left.
    void CommitTyped(HWND hwnd);
    void Type(HWND hwnd, char16_t c);
    SYSTEMTIME Clamped(SYSTEMTIME t) const;
    bool InRange(const SYSTEMTIME& t) const;
    // A change by the user: kept inside the range, checks the box.
    void Change(HWND hwnd, SYSTEMTIME t);
    void NotifyChange(HWND hwnd);
    void SetChecked(HWND hwnd, bool checked);
    void Drop(HWND hwnd);
    // With choose false the calendar's day is dropped and m_time stays as it was.
    void CloseUp(HWND hwnd, bool choose);

    // Kept while the box is unchecked, so checking it again brings the same time back.
    SYSTEMTIME m_time = LocalNow();
    bool m_checked = true;
    std::u16string m_format; // empty: the style's own
    std::vector<DateElement> m_elements;
    // Index into m_elements, or -1 when the format has no editable field.
    int m_field = -1;
    int m_typed = 0;
    // Counted apart from m_typed because leading zeros don't show in the number: "05" is 5 with
    // two digits.
    int m_typedDigits = 0;
    // Tells which ends of m_range count; an end whose flag is clear must not be compared against.
    DWORD m_rangeFlags = 0;
    SYSTEMTIME m_range[2]{};
    // Not null exactly while a calendar is held; it decides whether keys go to the fields or to
    // the calendar.
    HWND m_calendar = nullptr;
    bool m_focused = false;
    HFONT m_font = nullptr;
    // Null falls back to m_font when the calendar drops. Neither font is deleted by this class, so
    // the caller keeps ownership.
    HFONT m_calendarFont = nullptr;
};

std::vector<std::u16string> DateTimePickerControl::Texts() const
{
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const DateElement& e = m_elements[i];
        // Only a year is shown as typed. The other fields put each accepted digit into m_time at
        // once, so their normal text is already current.
        if (static_cast<int>(i) == m_field && e.field == DateField::Year && m_typedDigits > 0) {
            // The digits typed so far stand in the field until the year is whole.
            std::u16string digits;
            // Peels digits off the low end and puts each in front. With m_typed 5 and
            // m_typedDigits 2 it gives "5", then "05"; counting digits instead of stopping at zero
            // keeps the leading zero.
            for (int v = m_typed, n = 0; n < m_typedDigits; ++n, v /= 10)
                digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
            texts.push_back(digits);
        } else {
            texts.push_back(DateElementText(e, m_time));
        }
    }
    return texts;
}

DateTimePickerControl::Layout DateTimePickerControl::Measure(HWND hwnd) const
{
    RECT client;
    GetClientRect(hwnd, &client);
    Layout l;
    const int inner = std::max(0, static_cast<int>(client.bottom) - 2 * kEdge);
    const int buttonWidth = GetSystemMetrics(SM_CXVSCROLL);
    // The inner std::max calls keep a very small window from giving coordinates left of the
    // margin. In a client area of 100 by 24 with a 17 pixel scroll bar width, the button spans x
    // 81 to 98 and y 2 to 22.
    l.button = RECT{std::max(kEdge, static_cast<int>(client.right) - kEdge - buttonWidth), kEdge,
                    std::max(kEdge, static_cast<int>(client.right) - kEdge), kEdge + inner};
    int x = kEdge + 2;
    if (ShowNone(hwnd)) {
        const int top = (client.bottom - kBox) / 2;
        l.checkBox = RECT{x, top, x + kBox, top + kBox};
        // Text starts after the box: 4 + 13 + 4 = 21, against 4 without it.
        x += kBox + kGap;
    }
    const int h = LineHeight(m_font);
    const int y = (client.bottom - h) / 2;
    // Measures the same strings that are painted, so a half-typed year shifts the fields after it
    // in both places.
    for (const std::u16string& text : Texts()) {
        const int w = TextWidth(m_font, text);
        l.rects.push_back(RECT{x, y, x + w, y + h});
        x += w;
    }
    return l;
}

void DateTimePickerControl::SetFormat(HWND hwnd, const char16_t* format)
{
    // Must come before m_elements is replaced, since m_field still indexes the old elements and
    // decides whether the digits are a year.
    CommitTyped(hwnd);
    m_format = format ? std::u16string(format) : std::u16string();
    // A null and an empty format both fall back to the default for the window's style.
    m_elements = ParseDateFormat(m_format.empty() ? DefaultDateFormat(StyleOf(hwnd)) : std::u16string_view(m_format));
    m_field = FieldFrom(0, 1);
    InvalidateRect(hwnd, nullptr, FALSE);
}

int DateTimePickerControl::FieldFrom(int from, int step) const
{
    // The start may lie outside the elements: LEFT from field 0 asks from -1, the loop doesn't run
    // and the result is -1, which SelectField ignores. So the selection stops at either end and
    // doesn't wrap.
    for (int i = from; i >= 0 && i < static_cast<int>(m_elements.size()); i += step) {
        if (IsEditable(m_elements[static_cast<size_t>(i)].field))
            return i;
    }
    return -1;
}

DateField DateTimePickerControl::Field() const
{
    return m_field >= 0 && m_field < static_cast<int>(m_elements.size())
               ? m_elements[static_cast<size_t>(m_field)].field
               : DateField::Literal;
}

void DateTimePickerControl::SelectField(HWND hwnd, int index)
{
    if (index < 0 || index == m_field)
        return;
    // Runs while m_field still names the field being left; after the switch the digits would be
    // judged against the wrong field.
    CommitTyped(hwnd);
    m_field = index;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void DateTimePickerControl::CommitTyped(HWND hwnd)
{
    if (m_typedDigits == 0)
        return;
    const int typed = m_typed;
    const int digits = m_typedDigits;
    // Cleared before Change, which notifies the parent: a message sent back from there finds
    // nothing left to commit. The values needed are copied first.
    ForgetTyped();
    InvalidateRect(hwnd, nullptr, FALSE);
    // Digits of other fields were applied as they were typed, so forgetting them is enough.
    if (Field() != DateField::Year)
        return;
    // Two digits name a year from 1930 to 2029; more are the year itself.
    const int year = digits <= 2 ? (typed < 30 ? 2000 + typed : 1900 + typed) : typed;
    SYSTEMTIME t = m_time;
    // If the year is refused, m_time stays and the field shows the old year again.
    if (SetFieldValue(&t, DateField::Year, year))
        Change(hwnd, t);
}

void DateTimePickerControl::Type(HWND hwnd, char16_t c)
{
    const DateField field = Field();
    if (field == DateField::Literal)
        return;
    if (c >= u'0' && c <= u'9' && FieldDigits(field) > 0) {
        const int v = c - u'0';
        if (field == DateField::Year) {
            const int width = m_elements[static_cast<size_t>(m_field)].width;
            m_typed = m_typed * 10 + v;
            ++m_typedDigits;
            InvalidateRect(hwnd, nullptr, FALSE);
            // A field of width 2 or less is whole after two digits, a wider one after four, which
            // also bounds m_typed at 9999.
            if (m_typedDigits >= (width <= 2 ? 2 : 4)) {
                // Committed here as well as in SelectField, because when the year is the last
                // field SelectField gets -1 and returns before committing.
                CommitTyped(hwnd);
                SelectField(hwnd, FieldFrom(m_field + 1, 1));
            }
            return;
        }
        // The maximum can depend on the current time, so it is asked for at each digit.
        const int most = FieldMaximum(field, m_time);
        int value = m_typedDigits > 0 ? m_typed * 10 + v : v;
        int digits = m_typedDigits + 1;
        // A digit that would overshoot starts the field over. For a month with maximum 12, 1 then
        // 2 gives 12, but 1 then 3 gives 13, so the value becomes 3 with one digit.
        if (digits > 1 && value > most) {
            value = v;
            digits = 1;
        }
        m_typed = value;
        m_typedDigits = digits;
        SYSTEMTIME t = m_time;
        // A refused value leaves m_time alone, yet its digit still counts, so a leading zero can
        // be followed by the digit that completes it.
        if (SetFieldValue(&t, field, value))
            Change(hwnd, t);
        // Moves on as soon as no further digit could fit. With maximum 12, a typed 2 is whole at
        // once since 20 is too large, while a typed 1 waits because 10 still fits.
        if (digits >= FieldDigits(field) || value * 10 > most) {
            // The field is whole: typing goes on in the next one.
            ForgetTyped();
            SelectField(hwnd, FieldFrom(m_field + 1, 1));
        }
        return;
    }
    const char16_t lower = Lower(c);
    if (field == DateField::MonthName) {
        for (int k = 1; k <= 12; ++k) {
            // Searches from the month after the current one and wraps, so repeating a letter
            // cycles through its months. With English names, J in January (1) reaches June at k =
            // 5: (0 + 5) % 12 + 1 = 6. At k = 12 it is back at the current month.
            const int month = (m_time.wMonth - 1 + k) % 12 + 1;
            if (Lower(MonthName(month, true)[0]) == lower) {
                Change(hwnd, StepField(m_time, DateField::Month, month - m_time.wMonth));
                return;
            }
        }
    } else if (field == DateField::AmPm && (lower == u'a' || lower == u'p')) {
        // Steps only when the letter names the other half of the day; typing p at 15:00 changes
        // nothing.
        if ((lower == u'p') != (m_time.wHour >= 12))
            Change(hwnd, StepField(m_time, DateField::AmPm, 1));
    }
}

bool DateTimePickerControl::InRange(const SYSTEMTIME& t) const
{
    if ((m_rangeFlags & GDTR_MIN) && TimeKey(t) < TimeKey(m_range[0]))
        return false;
    if ((m_rangeFlags & GDTR_MAX) && TimeKey(t) > TimeKey(m_range[1]))
        return false;
    return true;
}

// The maximum is tested last and against the already raised value, so it has the final word.
SYSTEMTIME DateTimePickerControl::Clamped(SYSTEMTIME t) const
{
    if ((m_rangeFlags & GDTR_MIN) && TimeKey(t) < TimeKey(m_range[0]))
        t = m_range[0];
    if ((m_rangeFlags & GDTR_MAX) && TimeKey(t) > TimeKey(m_range[1]))
        t = m_range[1];
    return Normalised(t);
}

void DateTimePickerControl::Change(HWND hwnd, SYSTEMTIME t)
{
    t = Clamped(Normalised(t));
    // Worked out before the members are overwritten. Checking the box counts as a change even when
    // the time is equal; otherwise an equal time sends no notification.
    const bool changed = TimeKey(t) != TimeKey(m_time) || !m_checked;
    m_time = t;
    m_checked = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    // Kept last: the parent handles the notification before SendMessageW returns and may destroy
    // the window, so nothing follows that uses it.
    if (changed)
        NotifyChange(hwnd);
}

void DateTimePickerControl::NotifyChange(HWND hwnd)
{
    HWND parent = ParentOf(hwnd);
    if (!parent)
        return;
    NMDATETIMECHANGE nm{};
    nm.nmhdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), DTN_DATETIMECHANGE};
    // With GDT_NONE the structure still carries m_time; the flag is what tells the parent that no
    // date is set.
    nm.dwFlags = static_cast<DWORD>(m_checked ? GDT_VALID : GDT_NONE);
    nm.st = m_time;
    SendMessageW(parent, WM_NOTIFY, nm.nmhdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void DateTimePickerControl::SetChecked(HWND hwnd, bool checked)
{
    if (checked == m_checked)
        return;
    // Must precede the assignment below, because committing a year goes through Change, which sets
    // m_checked to true and would undo an uncheck.
    CommitTyped(hwnd);
    m_checked = checked;
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyChange(hwnd);
}

void DateTimePickerControl::Drop(HWND hwnd)
{
    if (m_calendar || UpDown(hwnd))
        return;
    CommitTyped(hwnd);
    HWND calendar = CreateWindowExW(WS_EX_TOOLWINDOW, MONTHCAL_CLASSW, u"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, hwnd,
                                    nullptr, nullptr, hwnd);
    if (!calendar)
        return;
    // Stored before the parent is notified, so that DTM_GETMONTHCAL answers with this window
    // during DTN_DROPDOWN.
    m_calendar = calendar;
    SendMessageW(calendar, WM_SETFONT, reinterpret_cast<WPARAM>(m_calendarFont ? m_calendarFont : m_font), FALSE);
    if (m_rangeFlags)
        SendMessageW(calendar, MCM_SETRANGE, m_rangeFlags, reinterpret_cast<LPARAM>(m_range));
    SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&m_time));
    // The parent may change the calendar (DTM_GETMONTHCAL) before it shows.
    NotifyParentHeader(hwnd, DTN_DROPDOWN);
    // The parent's handler may have destroyed the picker or closed the calendar, so both are
    // checked before going on.
    if (!IsWindow(hwnd) || m_calendar != calendar)
        return;
    RECT need{};
    // Asked for after the notification, so a font or style the parent has just set counts in the
    // size.
    SendMessageW(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
    RECT frame;
    GetWindowRect(hwnd, &frame);
    RECT sized = need;
    // The needed size is that of the client area; this adds the border, and the styles must match
    // those given at creation.
    AdjustWindowRectEx(&sized, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW);
    const int w = sized.right - sized.left;
    // Lines up the right edges if asked: a picker from x 100 to 300 with a calendar 180 wide puts
    // it at 120 instead of 100.
    const int x = (StyleOf(hwnd) & DTS_RIGHTALIGN) ? frame.right - w : frame.left;
    // SWP_NOACTIVATE leaves the focus on the picker. Otherwise WM_KILLFOCUS would close the
    // calendar at once, and the keys forwarded from WM_KEYDOWN would not arrive here.
    SetWindowPos(calendar, HWND_TOPMOST, x, frame.bottom, w, sized.bottom - sized.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Presses anywhere reach the calendar, which reports one outside it.
    SetCapture(calendar);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void DateTimePickerControl::CloseUp(HWND hwnd, bool choose)
{
    if (!m_calendar)
        return;
    HWND calendar = m_calendar;
    SYSTEMTIME chosen{};
    // Read before the window is destroyed; afterwards there is no selection to ask for.
    const bool got = SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&chosen)) != FALSE;
    // Cleared before capture is released and the window destroyed, so any message that leads back
    // here during those calls returns at the top.
    m_calendar = nullptr;
    if (GetCapture() == calendar)
        ReleaseCapture();
    DestroyWindow(calendar);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (choose && got) {
        // The calendar chooses the day; the time of day stays.
        SYSTEMTIME t = m_time;
        t.wYear = chosen.wYear;
        t.wMonth = chosen.wMonth;
        t.wDay = chosen.wDay;
        Change(hwnd, t);
    }
    // Change may have let the parent destroy the picker, hence the test before DTN_CLOSEUP.
    if (IsWindow(hwnd))
        NotifyParentHeader(hwnd, DTN_CLOSEUP);
}

LRESULT DateTimePickerControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Returning -1 makes the window creation fail.
        if (!win32::CommonControls::AreRegistered(ICC_DATE_CLASSES))
            return -1;
        SetFormat(hwnd, nullptr);
        return 0;
    case WM_DESTROY:
        if (m_calendar) {
            DestroyWindow(m_calendar);
            m_calendar = nullptr;
        }
        return 0;
    case DTM_GETSYSTEMTIME: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out)
            return GDT_ERROR;
        // The caller's structure is left untouched when no date is set.
        if (!m_checked)
            return GDT_NONE;
        *out = m_time;
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        if (static_cast<LRESULT>(wParam) == GDT_NONE) {
            // Without a check box the control can't show "no date", so the request is refused.
            if (!ShowNone(hwnd))
                return FALSE;
            ForgetTyped();
            m_checked = false;
        } else if (static_cast<LRESULT>(wParam) == GDT_VALID) {
            auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
            if (!in || !IsValidTime(*in) || !InRange(*in))
                return FALSE;
            // Forgotten, not committed: a half-typed year would otherwise be applied later over
            // the time set here.
            ForgetTyped();
            m_time = Normalised(*in);
            m_checked = true;
            if (m_calendar)
                SendMessageW(m_calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&m_time));
        } else {
            return FALSE;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        // The parent hears of every set, as of the user's changes.
        NotifyChange(hwnd);
        return TRUE;
    }
    case DTM_SETRANGE: {
        auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
        const DWORD flags = static_cast<DWORD>(wParam) & (GDTR_MIN | GDTR_MAX);
        if (flags && !range)
            return FALSE;
        // Both ends are checked before anything is stored, so a refused call keeps the old range.
        // With no flags set, range is not read and the limits are lifted.
        if (((flags & GDTR_MIN) && !IsValidTime(range[0])) || ((flags & GDTR_MAX) && !IsValidTime(range[1])))
            return FALSE;
        m_rangeFlags = flags;
        if (flags & GDTR_MIN)
            m_range[0] = Normalised(range[0]);
        if (flags & GDTR_MAX)
            m_range[1] = Normalised(range[1]);
        m_time = Clamped(m_time);
        if (m_calendar)
            SendMessageW(m_calendar, MCM_SETRANGE, m_rangeFlags, reinterpret_cast<LPARAM>(m_range));
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case DTM_GETRANGE:
        if (auto* range = reinterpret_cast<SYSTEMTIME*>(lParam)) {
            // Ends that aren't in force are returned zeroed, whatever m_range still holds from an
            // earlier range.
            range[0] = (m_rangeFlags & GDTR_MIN) ? m_range[0] : SYSTEMTIME{};
            range[1] = (m_rangeFlags & GDTR_MAX) ? m_range[1] : SYSTEMTIME{};
        }
        return static_cast<LRESULT>(m_rangeFlags);
    case DTM_SETFORMATW:
        SetFormat(hwnd, reinterpret_cast<const char16_t*>(lParam));
        return TRUE;
    case DTM_GETMONTHCAL:
        return reinterpret_cast<LRESULT>(m_calendar);
    case DTM_SETMCFONT:
        m_calendarFont = reinterpret_cast<HFONT>(wParam);
        if (m_calendar)
            SendMessageW(m_calendar, WM_SETFONT, wParam, lParam);
        return 0;
    case DTM_GETMCFONT:
        return reinterpret_cast<LRESULT>(m_calendarFont);
    case DTM_CLOSEMONTHCAL:
        CloseUp(hwnd, false);
        return 0;
    case kCalendarDone:
        CloseUp(hwnd, wParam != 0);
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && m_calendar && header->hwndFrom == m_calendar && header->code == MCN_SELECT)
            CloseUp(hwnd, true);
        return 0;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        const std::u16string text = FormatDate(m_elements, m_time);
        // Leaves room for the terminator: a buffer of 5 gets 4 characters and a zero, and 4 is
        // returned. The early return for 0 also keeps this subtraction from wrapping.
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(FormatDate(m_elements, m_time).size());
    case WM_SETTEXT:
        // The text follows from m_time and the format, so it can't be set directly.
        return FALSE;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        // Claims Enter and Escape while the calendar is down; a dialog would otherwise take them
        // for its default and cancel buttons.
        if (m_calendar && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_LBUTTONDOWN:
    // Handled like a single press, so fast repeated presses on the button or box each count.
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        // Moving the focus runs other windows' handlers, which may destroy this one.
        if (!IsWindow(hwnd))
            return 0;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Layout l = Measure(hwnd);
        if (ShowNone(hwnd) && PtInRect(&l.checkBox, p)) {
            SetChecked(hwnd, !m_checked);
            return 0;
        }
        if (PtInRect(&l.button, p)) {
            if (UpDown(hwnd)) {
                CommitTyped(hwnd);
                // The upper half of the button steps up: with top 2 and bottom 22, any y below 12.
                const bool up = p.y < (l.button.top + l.button.bottom) / 2;
                if (Field() != DateField::Literal)
                    Change(hwnd, StepField(m_time, Field(), up ? 1 : -1));
            } else {
                Drop(hwnd);
            }
            return 0;
        }
        for (size_t i = 0; i < l.rects.size(); ++i) {
            // Only x is compared, so a press above or below the text still selects its field. A
            // literal selects nothing.
            if (p.x >= l.rects[i].left && p.x < l.rects[i].right && IsEditable(m_elements[i].field)) {
                SelectField(hwnd, static_cast<int>(i));
                break;
            }
        }
        return 0;
    }
    case WM_SYSKEYDOWN:
        // Alt with Up or Down toggles the calendar, and closing it this way takes the chosen day.
        if (wParam == VK_DOWN || wParam == VK_UP) {
            if (m_calendar)
                CloseUp(hwnd, true);
            else
                Drop(hwnd);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: {
        if (m_calendar) {
            // While the calendar is down, keys move its selection.
            if (wParam == VK_RETURN || wParam == VK_F4)
                CloseUp(hwnd, true);
            else if (wParam == VK_ESCAPE)
                CloseUp(hwnd, false);
            else
                SendMessageW(m_calendar, WM_KEYDOWN, wParam, lParam);
            return 0;
        }
        const DateField field = Field();
        switch (wParam) {
        case VK_F4:
            Drop(hwnd);
            break;
        case VK_LEFT:
        case VK_RIGHT: {
            const int step = wParam == VK_LEFT ? -1 : 1;
            SelectField(hwnd, FieldFrom(m_field + step, step));
            break;
        }
        case VK_UP:
        case VK_DOWN:
            CommitTyped(hwnd);
            if (field != DateField::Literal)
                Change(hwnd, StepField(m_time, field, wParam == VK_UP ? 1 : -1));
            break;
        case VK_HOME:
        case VK_END:
            CommitTyped(hwnd);
            if (field != DateField::Literal)
                Change(hwnd, FieldLimit(m_time, field, wParam == VK_END));
            break;
        case VK_SPACE:
            if (ShowNone(hwnd))
                SetChecked(hwnd, !m_checked);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_CHAR:
        // Space is left out because WM_KEYDOWN already uses it to toggle the check box.
        if (!m_calendar && wParam != u' ')
            Type(hwnd, static_cast<char16_t>(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (!m_calendar && delta != 0 && Field() != DateField::Literal) {
            CommitTyped(hwnd);
            // Only the sign of delta matters: each wheel message moves the field by one.
            Change(hwnd, StepField(m_time, Field(), delta > 0 ? 1 : -1));
        }
        return 0;
    }
    case WM_SETFOCUS:
        m_focused = true;
        if (m_field < 0)
            m_field = FieldFrom(0, 1);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        // Comes before CloseUp, so a pending year is stored and the calendar then closes without
        // choosing.
        CommitTyped(hwnd);
        CloseUp(hwnd, false);
        if (IsWindow(hwnd))
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as dealt with, which leaves the drawing to WM_PAINT and avoids
        // flicker.
        return 1;
    case WM_PAINT: {
        const Layout l = Measure(hwnd);
        DateTimeLook look;
        look.texts = Texts();
        look.rects = l.rects;
        look.selected = m_field;
        look.focused = m_focused;
        look.checked = m_checked;
        look.showNone = ShowNone(hwnd);
        look.checkBox = l.checkBox;
        look.upDown = UpDown(hwnd);
        look.button = l.button;
        look.dropped = m_calendar != nullptr;
        look.font = m_font;
        PaintDateTime(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT DateTimePickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<DateTimePickerControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
