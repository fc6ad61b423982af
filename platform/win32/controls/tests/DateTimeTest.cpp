// The date-time picker and its drop-down month calendar: formats, the value
// messages, field editing by keys, the range, the calendar chosen from by
// keys and clicks, the "none" check box, and what the parent is told.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "internal/CalendarLayout.h"
#include "internal/ControlSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

// Builds a value without checking it, so impossible dates such as month 13 reach the picker and
// its refusal can be tested. The weekday stays 0; the picker has to work it out.
SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}

// Each test builds its own picker on the shown parent, drives it by messages, keys or clicks, then
// compares the picker's state with the notifications gathered in notes.
class DateTime : public ControlTest
{
protected:
    // A copy of what one WM_NOTIFY carried. For codes other than DTN_DATETIMECHANGE, flags and
    // time stay zero and say nothing.
    struct Note
    {
        UINT code;
        HWND from;
        UINT_PTR id;
        DWORD flags; // of a DTN_DATETIMECHANGE
        SYSTEMTIME time;
    };
    void SetUp() override
    {
        // The base creates the parent window that the hook compares against, so it runs first.
        ControlTest::SetUp();
        // The notifications' records live on the sender's stack: copied as they come.
        Recorder::Get().SetHook([this](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            // Other messages pass through the hook too; their lParam is no NMHDR pointer, so the
            // message is checked before the cast.
            if (msg == WM_NOTIFY && hwnd == parent) {
                const auto* h = reinterpret_cast<const NMHDR*>(lParam);
                Note n{h->code, h->hwndFrom, h->idFrom, 0, {}};
                // Only this code is known to head an NMDATETIMECHANGE; the larger structure is
                // read for no other.
                if (h->code == DTN_DATETIMECHANGE) {
                    n.flags = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->dwFlags;
                    n.time = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st;
                }
                notes.push_back(n);
            }
            // The hook only watches and gives no result of its own.
            return std::nullopt;
        });
    }
    // In order of arrival. Creating and setting a picker may add entries, so tests clear this just
    // before the part they count.
    std::vector<Note> notes;
    // A null format sends no DTM_SETFORMATW and leaves the format the style chose. The default
    // format puts the month first, the day second and the year third, an order the key tests rely
    // on.
    HWND Picker(DWORD style = 0, const char16_t* format = u"MM/dd/yyyy", int w = 200)
    {
        HWND hwnd = Make(DATETIMEPICK_CLASSW, WS_BORDER | WS_TABSTOP | style, u"DateTime", 10, 10, w, 24);
        EXPECT_NE(hwnd, nullptr);
        if (format)
            SendMessageW(hwnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format));
        return hwnd;
    }
    // True if the picker took the value. A refusal is a result that tests check, so it raises no
    // failure here.
    static bool Set(HWND picker, const SYSTEMTIME& t)
    {
        return SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)) != FALSE;
    }
    // Fails the test unless the picker holds a value. For a picker that may be empty, send
    // DTM_GETSYSTEMTIME directly and compare with GDT_NONE.
    static SYSTEMTIME Get(HWND picker)
    {
        SYSTEMTIME t{};
        EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)), GDT_VALID);
        return t;
    }
    // The DTN_ and MCN_ codes the parent was sent, in order.
    std::vector<UINT> Notes()
    {
        std::vector<UINT> codes;
        for (const Note& n : notes)
            codes.push_back(n.code);
        return codes;
    }
    // Counts value changes from every source: a successful Set is reported just as a key or click
    // is.
    size_t Changes()
    {
        size_t n = 0;
        for (UINT c : Notes())
            n += c == DTN_DATETIMECHANGE ? 1 : 0;
        return n;
    }
    // Null while no calendar is open, which is how the tests tell that it has closed.
    HWND Calendar(HWND picker) { return reinterpret_cast<HWND>(SendMessageW(picker, DTM_GETMONTHCAL, 0, 0)); }
    // Aims 6 pixels inside the right edge of the client area at half its height, so it follows the
    // picker's width.
    void ClickButton(HWND picker)
    {
        RECT r;
        GetClientRect(picker, &r);
        ClickAt(picker, r.right - 6, r.bottom / 2);
    }
};

TEST_F(DateTime, FormatsShowTheirFields)
{
    HWND picker = Picker();
    // An afternoon hour with one-digit minutes and seconds tells the formats apart: 13 shows as 1,
    // 01 or 13, and 5 as 5 or 05.
    ASSERT_TRUE(Set(picker, Time(2026, 12, 19, 13, 5, 9)));
    struct Case
    {
        const char16_t* format;
        const char16_t* shown;
    };
    // Three y's give the full year and a single one only its last digit. Quoted text is copied as
    // it is, a doubled quote gives one quote both inside and outside quoted text, and an unclosed
    // quote runs to the end, so its d stays a letter.
    const Case cases[] = {
        {u"dddMMMdd', 'yyy", u"SatDec19, 2026"},
        {u"M/d/yyyy", u"12/19/2026"},
        {u"dd.MM.yy", u"19.12.26"},
        {u"y", u"6"},
        {u"dddd, MMMM d", u"Saturday, December 19"},
        {u"h:mm:ss tt", u"1:05:09 PM"},
        {u"hh t", u"01 P"},
        {u"HH'h'mm", u"13h05"},
        {u"H:m:s", u"13:5:9"},
        {u"'It''s' d", u"It's 19"},
        {u"d''M", u"19'12"},
        {u"'unclosed d", u"unclosed d"},
        {u"[d]", u"[19]"},
    };
    for (const Case& c : cases) {
        SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(c.format));
        EXPECT_EQ(Text(picker), std::u16string(c.shown)) << std::string(c.format, c.format + 3);
    }
    // No format: the style's own.
    SendMessageW(picker, DTM_SETFORMATW, 0, 0);
    EXPECT_EQ(Text(picker), u"12/19/2026");
    HWND longDate = Picker(DTS_LONGDATEFORMAT, nullptr);
    Set(longDate, Time(2024, 2, 29));
    EXPECT_EQ(Text(longDate), u"Thursday, February 29, 2024");
    HWND timeOnly = Picker(DTS_TIMEFORMAT, nullptr);
    // Hour 0 has to show as 12 AM on the twelve-hour clock.
    Set(timeOnly, Time(2024, 2, 29, 0, 7, 30));
    EXPECT_EQ(Text(timeOnly), u"12:07:30 AM");
}

TEST_F(DateTime, TheValueIsSetCheckedAndReported)
{
    HWND picker = Picker();
    notes.clear();
    ASSERT_TRUE(Set(picker, Time(2023, 7, 4, 23, 59, 58, 750)));
    const SYSTEMTIME got = Get(picker);
    EXPECT_EQ(got.wYear, 2023);
    EXPECT_EQ(got.wMonth, 7);
    EXPECT_EQ(got.wDay, 4);
    // Time() left the weekday at 0, so the 2 was computed from the date.
    EXPECT_EQ(got.wDayOfWeek, 2); // a Tuesday
    EXPECT_EQ(got.wHour, 23);
    EXPECT_EQ(got.wSecond, 58);
    // The 750 milliseconds passed in are dropped.
    EXPECT_EQ(got.wMilliseconds, 0);
    // A set is reported as the user's changes are, with the new value.
    ASSERT_EQ(notes.size(), 1u);
    // UINT is unsigned, so the cast brings back the negative number for the comparison.
    EXPECT_EQ(static_cast<int>(DTN_DATETIMECHANGE), -759);
    EXPECT_EQ(notes[0].code, DTN_DATETIMECHANGE);
    EXPECT_EQ(notes[0].from, picker);
    // Make() gives a control the id 7 unless told otherwise.
    EXPECT_EQ(notes[0].id, 7u);
    EXPECT_EQ(notes[0].flags, static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(notes[0].time.wDay, 4);
    // In order: 29 February outside a leap year, month 13, 31 April, hour 24, minute 60, the last
    // day before 1601, and month 0.
    const SYSTEMTIME bad[] = {Time(2023, 2, 29),       Time(2024, 13, 1),  Time(2024, 4, 31), Time(2024, 1, 1, 24),
                              Time(2024, 1, 1, 0, 60), Time(1600, 12, 31), Time(2024, 0, 1)};
    for (const SYSTEMTIME& t : bad)
        EXPECT_FALSE(Set(picker, t)) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
    // The refused values left the earlier one in place.
    EXPECT_EQ(Get(picker).wYear, 2023);
    // Without DTS_SHOWNONE there is always a value.
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    // 7 is neither GDT_VALID nor GDT_NONE. The next line asks for the value with no place to put
    // it, which is an error and not an empty picker.
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, 7, 0));
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
    HWND optional = Picker(DTS_SHOWNONE);
    ASSERT_TRUE(SendMessageW(optional, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    SYSTEMTIME none{};
    EXPECT_EQ(SendMessageW(optional, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&none)), GDT_NONE);
    // A valid set also ends the empty state.
    ASSERT_TRUE(Set(optional, Time(2020, 1, 1)));
    EXPECT_EQ(Get(optional).wYear, 2020);
}

TEST_F(DateTime, KeysEditTheSelectedField)
{
    HWND picker = Picker();
    Set(picker, Time(2024, 12, 31, 10, 0, 0));
    SetFocus(picker);
    Pump();
    // Drops the report of the Set above, so the count at the end starts with the first key.
    notes.clear();
    struct Step
    {
        const char* what;
        std::u16string typed; // typed text, or empty for the key
        BYTE key;
        const char16_t* shown;
    };
    // The steps share one picker, each starting from the value and field the last one left, so
    // inserting or reordering one changes those after it. A month or day digit shows at once: 2
    // gives day 02, then 5 makes 25. For 39, the 3 gives 03, 39 is no day, and the 9 starts afresh
    // as 09 and moves on to the year. A year shows only after four digits or on leaving the field.
    const Step steps[] = {
        {"up wraps the month", u"", VK_UP, u"01/31/2024"},
        {"down wraps it back", u"", VK_DOWN, u"12/31/2024"},
        {"the day field", u"", VK_RIGHT, u"12/31/2024"},
        {"up wraps the day inside its month", u"", VK_UP, u"12/01/2024"},
        {"home is the first day", u"", VK_HOME, u"12/01/2024"},
        {"end is the last", u"", VK_END, u"12/31/2024"},
        {"one digit that may go on waits", u"2", 0, u"12/02/2024"},
        {"the second makes the day", u"5", 0, u"12/25/2024"},
        {"typing moved to the year; it waits for four digits", u"19", 0, u"12/25/2024"},
        {"the whole year", u"99", 0, u"12/25/1999"},
        {"left to the day", u"", VK_LEFT, u"12/25/1999"},
        {"left to the month", u"", VK_LEFT, u"12/25/1999"},
        {"left stops at the first field", u"", VK_LEFT, u"12/25/1999"},
        {"a digit another may follow waits in the month", u"1", 0, u"01/25/1999"},
        {"the second makes the month and moves on", u"0", 0, u"10/25/1999"},
        {"a day past the month's end restarts the typing", u"39", 0, u"10/09/1999"},
        {"the year field waits", u"04", 0, u"10/09/1999"},
        {"leaving takes 04 as 2004", u"", VK_LEFT, u"10/09/2004"},
    };
    for (const Step& s : steps) {
        if (s.typed.empty())
            Key(s.key);
        else
            Type(s.typed);
        EXPECT_EQ(Text(picker), std::u16string(s.shown)) << s.what;
    }
    // The day follows a month that is shorter.
    Set(picker, Time(2023, 1, 31));
    Key(VK_LEFT);
    Key(VK_UP); // the month field again: February 2023 has 28 days
    EXPECT_EQ(Text(picker), u"02/28/2023");
    // Every step that changed the value was reported, none that did not, and the set.
    EXPECT_EQ(Changes(), 12u + 1u + 1u);
}

TEST_F(DateTime, TimeFieldsAndNamesStepAndType)
{
    HWND picker = Picker(0, u"ddd MMM d h:mm tt");
    // 1 March 2024 is a Friday, so one day back crosses into February and lands on the leap day.
    Set(picker, Time(2024, 3, 1, 11, 59, 0));
    SetFocus(picker);
    Pump();
    Key(VK_DOWN); // the weekday moves the date
    EXPECT_EQ(Text(picker), u"Thu Feb 29 11:59 AM");
    Key(VK_RIGHT);
    Type(u"j"); // the next month named with J, from February on
    EXPECT_EQ(Text(picker), u"Sat Jun 29 11:59 AM");
    Type(u"j");
    EXPECT_EQ(Text(picker), u"Mon Jul 29 11:59 AM");
    // One Right leaves the month for the day, the second reaches the hour.
    Key(VK_RIGHT);
    Key(VK_RIGHT); // the hour
    // Stepping the hour keeps its half of the day: 11 AM goes to 12 AM, which is hour 0, not to
    // noon.
    Key(VK_UP);    // stays in the morning
    EXPECT_EQ(Text(picker), u"Mon Jul 29 12:59 AM");
    Key(VK_RIGHT);
    Key(VK_UP); // minutes wrap without touching the hour
    EXPECT_EQ(Text(picker), u"Mon Jul 29 12:00 AM");
    Key(VK_RIGHT);
    // Typing p moves the hour by twelve, from 0 to 12; the Up below switches back to the morning.
    Type(u"p");
    EXPECT_EQ(Text(picker), u"Mon Jul 29 12:00 PM");
    EXPECT_EQ(Get(picker).wHour, 12);
    Key(VK_UP);
    EXPECT_EQ(Get(picker).wHour, 0);
}

TEST_F(DateTime, TheRangeHoldsTheValue)
{
    HWND picker = Picker();
    Set(picker, Time(2024, 6, 15));
    // The first entry is the earliest value, the second the latest. The end carries a time of day,
    // so noon on the 20th is still inside.
    const SYSTEMTIME range[2] = {Time(2024, 6, 1), Time(2024, 6, 20, 23, 59, 59)};
    ASSERT_TRUE(SendMessageW(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    SYSTEMTIME back[2]{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(back)),
              static_cast<LRESULT>(GDTR_MIN | GDTR_MAX));
    EXPECT_EQ(back[1].wDay, 20);
    EXPECT_FALSE(Set(picker, Time(2024, 6, 21)));
    // One second before the start is already outside.
    EXPECT_FALSE(Set(picker, Time(2024, 5, 31, 23, 59, 59)));
    EXPECT_TRUE(Set(picker, Time(2024, 6, 20, 12)));
    SetFocus(picker);
    Pump();
    Key(VK_RIGHT);
    Key(VK_UP); // the 21st is past the end: the value stops at it
    EXPECT_EQ(Get(picker).wDay, 20);
    // Hour 23 shows that the value became the end of the range itself; merely staying on the 20th
    // would have kept hour 12.
    EXPECT_EQ(Get(picker).wHour, 23);
    Key(VK_LEFT);
    Key(VK_DOWN); // May is before the start
    // 20 May is pulled up to the start, 1 June, so the day changes along with the month.
    EXPECT_EQ(Get(picker).wMonth, 6);
    EXPECT_EQ(Get(picker).wDay, 1);
    // A range that narrows moves the value into it.
    const SYSTEMTIME later[2] = {Time(2024, 6, 10), Time(2024, 6, 12)};
    SendMessageW(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(later));
    // The value was 1 June, before the new start, and moves up to it.
    EXPECT_EQ(Get(picker).wDay, 10);
    const SYSTEMTIME broken[2] = {Time(2024, 2, 30), Time(2024, 6, 12)};
    EXPECT_FALSE(SendMessageW(picker, DTM_SETRANGE, GDTR_MIN, reinterpret_cast<LPARAM>(broken)));
    EXPECT_FALSE(SendMessageW(picker, DTM_SETRANGE, GDTR_MIN, 0));
}

TEST_F(DateTime, TheCalendarDropsDownAndChoosesTheDay)
{
    HWND picker = Picker();
    Set(picker, Time(2026, 12, 19, 8, 30));
    notes.clear();
    ClickButton(picker);
    HWND calendar = Calendar(picker);
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(IsWindowVisible(calendar));
    // With the mouse captured, the calendar also gets presses outside itself, which the last part
    // of this test uses to close it.
    EXPECT_EQ(GetCapture(), calendar);
    EXPECT_EQ(Notes(), (std::vector<UINT>{DTN_DROPDOWN}));
    SYSTEMTIME shown{};
    SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(shown.wDay, 19);
    // It hangs below the picker.
    RECT p, c;
    GetWindowRect(picker, &p);
    GetWindowRect(calendar, &c);
    EXPECT_EQ(c.top, p.bottom);
    EXPECT_EQ(c.left, p.left);
    // Keys move the calendar's day; Return takes it, keeping the time of day.
    Key(VK_RIGHT);
    Key(VK_DOWN);
    EXPECT_EQ(Get(picker).wDay, 19); // not yet
    Key(VK_RETURN);
    EXPECT_EQ(Calendar(picker), nullptr);
    EXPECT_FALSE(IsWindow(calendar));
    SYSTEMTIME got = Get(picker);
    EXPECT_EQ(got.wDay, 27);
    EXPECT_EQ(got.wHour, 8);
    EXPECT_EQ(got.wMinute, 30);
    // The change is reported before the closing, so a parent handling DTN_CLOSEUP can already read
    // the new value.
    EXPECT_EQ(Notes(), (std::vector<UINT>{DTN_DROPDOWN, DTN_DATETIMECHANGE, DTN_CLOSEUP}));
    // A click on a day chooses it: the first cell of December 2026 is Sunday the 29th of November.
    ClickButton(picker);
    calendar = Calendar(picker);
    ASSERT_NE(calendar, nullptr);
    // Measured with the control's own layout code, so the clicks don't depend on fixed pixel
    // positions.
    const win32::controls::CalendarLayout l = win32::controls::CalendarLayout::Measure(nullptr);
    RECT cell = l.Cell(0, 0);
    ClickAt(calendar, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    EXPECT_EQ(Calendar(picker), nullptr);
    got = Get(picker);
    EXPECT_EQ(got.wMonth, 11);
    EXPECT_EQ(got.wDay, 29);
    // The arrow shows the next month; its second row begins on Sunday 6 December.
    ClickButton(picker);
    calendar = Calendar(picker);
    ASSERT_NE(calendar, nullptr);
    // The value is now 29 November, so the calendar opens on November and the arrow leads to
    // December. Turning the page must neither choose a day nor close the calendar, hence the same
    // handle afterwards.
    ClickAt(calendar, (l.next.left + l.next.right) / 2, (l.next.top + l.next.bottom) / 2);
    ASSERT_EQ(Calendar(picker), calendar);
    cell = l.Cell(1, 0);
    ClickAt(calendar, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    EXPECT_EQ(Get(picker).wMonth, 12);
    EXPECT_EQ(Get(picker).wDay, 6);
    // A press outside, or Escape, leaves it without a choice.
    notes.clear();
    ClickButton(picker);
    ASSERT_NE(Calendar(picker), nullptr);
    Key(VK_LEFT);
    Key(VK_ESCAPE);
    EXPECT_EQ(Calendar(picker), nullptr);
    ClickButton(picker);
    calendar = Calendar(picker);
    ASSERT_NE(calendar, nullptr);
    Key(VK_LEFT);
    // A screen point over the parent, away from the picker and its calendar.
    driver_->Click(500, 380);
    Pump();
    EXPECT_FALSE(IsWindow(calendar));
    EXPECT_EQ(Get(picker).wDay, 6);
    // The Left keys moved only the calendar's own day; neither way of leaving passed it to the
    // picker.
    EXPECT_EQ(Changes(), 0u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DateTime, TheNoneBoxTakesTheValueAwayAndBack)
{
    HWND picker = Picker(DTS_SHOWNONE);
    Set(picker, Time(2025, 5, 5));
    notes.clear();
    ClickAt(picker, 2 + 2 + 6, 12); // the box
    SYSTEMTIME t{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)), GDT_NONE);
    // Emptying the picker is reported like any other change, but with GDT_NONE in the flags.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].flags, static_cast<DWORD>(GDT_NONE));
    Key(VK_SPACE);
    // The old date comes back, so emptying the picker had not lost it.
    EXPECT_EQ(Get(picker).wDay, 5);
    // Editing a field brings the value back too.
    Key(VK_SPACE);
    Key(VK_UP);
    EXPECT_EQ(Get(picker).wMonth, 6);
}

TEST_F(DateTime, UpDownArrowsStepTheField)
{
    HWND picker = Picker(DTS_UPDOWN);
    Set(picker, Time(2025, 5, 5));
    RECT r;
    GetClientRect(picker, &r);
    ClickAt(picker, r.right - 6, 4); // the upper arrow
    EXPECT_EQ(Get(picker).wMonth, 6);
    // Two presses of the lower arrow take the month from 6 to 4.
    ClickAt(picker, r.right - 6, r.bottom - 4);
    ClickAt(picker, r.right - 6, r.bottom - 4);
    EXPECT_EQ(Get(picker).wMonth, 4);
    EXPECT_EQ(Calendar(picker), nullptr);
    Key(VK_F4); // no calendar with arrows
    EXPECT_EQ(Calendar(picker), nullptr);
}

TEST_F(DateTime, TheEditedFieldIsHighlightedWhileFocused)
{
    HWND picker = Picker(0, u"MM/dd/yyyy", 200);
    Set(picker, Time(2024, 12, 31));
    // One width serves both fields, which relies on 31 being as wide as 12.
    const int digits = win32::controls::TextWidth(nullptr, u"12");
    // The fields start 4 pixels into the client area, which starts at the border.
    RECT client;
    GetClientRect(picker, &client);
    POINT origin{0, 0};
    // Count() reads the parent's pixels, so the picker's client origin is converted to parent
    // coordinates.
    MapWindowPoints(picker, parent, &origin, 1);
    const int h = win32::controls::LineHeight(nullptr);
    const int top = origin.y + (client.bottom - h) / 2;
    const RECT month{origin.x + 4, top, origin.x + 4 + digits, top + h};
    const RECT day{month.right + win32::controls::TextWidth(nullptr, u"/"), top,
                   month.right + win32::controls::TextWidth(nullptr, u"/") + digits, top + h};
    Capture();
    EXPECT_EQ(Count(month, System(COLOR_HIGHLIGHT)), 0);
    SetFocus(picker);
    Capture();
    const int area = digits * h;
    // The digits cover part of the field in another colour, so only more than half of it is
    // required to be highlighted.
    EXPECT_GT(Count(month, System(COLOR_HIGHLIGHT)), area / 2);
    EXPECT_EQ(Count(day, System(COLOR_HIGHLIGHT)), 0);
    Key(VK_RIGHT);
    Capture();
    EXPECT_EQ(Count(month, System(COLOR_HIGHLIGHT)), 0);
    EXPECT_GT(Count(day, System(COLOR_HIGHLIGHT)), area / 2);
}

} // namespace
