#include "ElementTestSupport.h"

#include "controls/IDatePicker.h"
#include "draw/DisplayInterface.h"
#include "element/IElement.h"
#include "element/UIWindowSystem.h"
#include "window/VWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datepickertest {

// A parent that keeps the events its picker reports.
class EventLog : public IElement
{
public:
    void OnChildEvent(IElement*, int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// The locale's short date pinned to day, month, year with "/".
struct PinnedLocale
{
    PinnedLocale() { TTimeDate::SetDateFormat("d/M/yyyy", "/"); }
    ~PinnedLocale() { TTimeDate::SetDateFormat(nullptr, nullptr); }
};

int64_t LocalMidnight(uint32_t year, uint32_t month, uint32_t day)
{
    TTimeDate date;
    date.SetDate(year, month, day);
    return date.DateToTime64();
}

UIKeyEvent Key(int32_t code)
{
    UIKeyEvent key;
    key.keyCode = code;
    return key;
}

void Type(IDatePicker& picker, const char* digits)
{
    for (const char* c = digits; *c; ++c)
        picker.OnChar(uint32_t(uint8_t(*c)));
}

// The picker's text field that holds the selection.
std::string Selected(const IDatePicker& picker)
{
    const int32_t from = std::min(picker.GetAnchor(), picker.GetCaret());
    const int32_t to = std::max(picker.GetAnchor(), picker.GetCaret());
    return from < 0 ? std::string() : picker.GetText().substr(size_t(from), size_t(to - from));
}

TEST(IDatePicker, TypedFieldsCommitADateUnderThePinnedLocale)
{
    PinnedLocale locale;
    EventLog parent;
    IDatePicker picker(nullptr, &parent);
    IElement::AttachChild(&parent, &picker);
    picker.SetDateFromTime(LocalMidnight(2024, 3, 15));
    ASSERT_EQ(picker.GetText(), "15/3/2024");
    picker.TakeFocus();
    // Focus leaves the caret at the end: the first Left selects the year, the
    // next ones the fields before it; each move commits.
    picker.OnKey(Key(37));
    picker.OnKey(Key(37));
    picker.OnKey(Key(37));
    EXPECT_EQ(picker.GetCurrentField(), 1);
    EXPECT_EQ(Selected(picker), "15");
    Type(picker, "25");
    picker.OnChar('/');
    EXPECT_EQ(picker.GetCurrentField(), 2);
    Type(picker, "12");
    EXPECT_EQ(picker.GetText(), "25/12/2024");
    parent.codes.clear();
    picker.OnKey(Key(13));
    EXPECT_EQ(picker.GetText(), "25/12/2024");
    EXPECT_EQ(picker.Day(), 25u);
    EXPECT_EQ(picker.Month(), 12u);
    EXPECT_EQ(picker.Year(), 2024u);
    EXPECT_EQ(picker.Weekday(), 3u); // a Wednesday
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{IDatePicker::kCommitted}));
    // Right in the last field and Left in the first move nothing and commit nothing.
    picker.OnKey(Key(39));
    picker.OnKey(Key(39));
    parent.codes.clear();
    picker.OnKey(Key(39));
    EXPECT_TRUE(parent.codes.empty());
    // A two-digit year is widened at the commit.
    Type(picker, "15");
    picker.OnKey(Key(13));
    EXPECT_EQ(picker.GetText(), "25/12/2015");
    picker.DetachFromParent();
}

TEST(IDatePicker, DigitsStayWithinTheirFields)
{
    PinnedLocale locale;
    IDatePicker picker(nullptr, nullptr);
    picker.SetDateFromTime(LocalMidnight(2024, 3, 15));
    picker.TakeFocus();
    picker.OnKey(Key(37));
    picker.OnKey(Key(37));
    picker.OnKey(Key(37));
    struct Step
    {
        const char* digit;
        const char* field;
    };
    // 125 is above 31: the last digit and the new one; 259 and 59 both are: the new one alone.
    const Step day[] = {{"1", "1"}, {"2", "12"}, {"5", "25"}, {"9", "9"}};
    for (const Step& s : day) {
        Type(picker, s.digit);
        EXPECT_EQ(Selected(picker), s.field) << s.digit;
    }
    picker.OnKey(Key(39));
    const Step month[] = {{"1", "1"}, {"3", "3"}};
    for (const Step& s : month) {
        Type(picker, s.digit);
        EXPECT_EQ(Selected(picker), s.field) << s.digit;
    }
    picker.OnKey(Key(39));
    // 0243 is 243, kept; 300 lies in 251..999 and leaves the last two digits.
    const Step year[] = {{"2", "2"}, {"0", "20"}, {"2", "202"}, {"4", "2024"}, {"3", "0243"}};
    for (const Step& s : year) {
        Type(picker, s.digit);
        EXPECT_EQ(Selected(picker), s.field) << s.digit;
    }
    picker.OnKey(Key(37));
    picker.OnKey(Key(39));
    const Step fresh[] = {{"3", "3"}, {"0", "30"}, {"0", "00"}};
    for (const Step& s : fresh) {
        Type(picker, s.digit);
        EXPECT_EQ(Selected(picker), s.field) << s.digit;
    }
}

TEST(IDatePicker, MonthStepsKeepTheDayInsideTheGregorianMonth)
{
    PinnedLocale locale;
    struct Case
    {
        uint32_t year, month, day;
        int32_t step;
        const char* text;
    };
    const Case cases[] = {
        {2024, 1, 31, 1, "29/2/2024"},                                 // a leap year's February
        {2023, 1, 31, 1, "28/2/2023"},  {1900, 1, 31, 1, "28/2/1900"}, // a century is no leap year
        {2000, 3, 31, -1, "29/2/2000"},                                // unless it divides by 400
        {2024, 12, 15, 1, "15/1/2025"}, {2024, 1, 15, -1, "15/12/2023"},
    };
    for (const Case& c : cases) {
        IDatePicker picker(nullptr, nullptr);
        picker.SetDateFromTime(LocalMidnight(c.year, c.month, c.day));
        picker.StepMonth(c.step);
        EXPECT_EQ(picker.GetText(), c.text) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(IDatePicker, CalendarCellsAndPicks)
{
    PinnedLocale locale;
    uint8_t grid[42];
    // March 2024 begins on a Friday: February's last five days, then the 1st and 2nd.
    IDatePicker::FillDayGrid(2024, 3, grid);
    std::vector<int32_t> firstRow, lastRow;
    for (int k = 0; k < 7; ++k) {
        firstRow.push_back(grid[6 * k]);
        lastRow.push_back(grid[6 * k + 5]);
    }
    EXPECT_EQ(firstRow, (std::vector<int32_t>{24, 25, 26, 27, 28, 0, 1}));
    EXPECT_EQ(lastRow, (std::vector<int32_t>{30, 0, 1, 2, 3, 4, 5})); // the 31st, then April
    // September 2024 begins on a Sunday: its whole first row is August's.
    IDatePicker::FillDayGrid(2024, 9, grid);
    EXPECT_EQ(grid[0], 24);
    EXPECT_EQ(grid[6 * 6], 30);
    EXPECT_EQ(grid[1], 0);

    EventLog parent;
    IDatePicker picker(nullptr, &parent);
    IElement::AttachChild(&parent, &picker);
    picker.SetDateFromTime(LocalMidnight(2024, 3, 15));
    const float u = IDatePicker::kCellWidth, v = IDatePicker::kCellHeight;
    auto cell = [&](int row, int column) {
        return picker.PickCell(u / 2 + u * float(column) + 1, v * float(row + 2) + 1);
    };
    EXPECT_FALSE(cell(0, 0)); // 25 February
    EXPECT_TRUE(cell(0, 5));
    EXPECT_EQ(picker.GetText(), "1/3/2024");
    EXPECT_TRUE(cell(4, 6));
    EXPECT_EQ(picker.GetText(), "30/3/2024");
    EXPECT_FALSE(cell(5, 1));                                // 1 April
    EXPECT_FALSE(picker.PickCell(u / 2 + u * 7 + 1, v * 3)); // right of the last column
    EXPECT_EQ(picker.Day(), 30u);
    EXPECT_EQ(parent.codes, (std::vector<int32_t>{IDatePicker::kCommitted, IDatePicker::kCommitted}));
    picker.DetachFromParent();
}

TEST(IDatePicker, TheDropButtonOpensTheCalendarWindow)
{
    PinnedLocale locale;
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    auto* window = new VWindow(&system);
    window->left = 100;
    window->top = 100;
    window->right = 500;
    window->bottom = 400;
    auto* picker = new IDatePicker(&system, window);
    IElement::AttachChild(window, picker);
    picker->left = 200;
    picker->top = 20;
    picker->right = 300;
    picker->bottom = 40;
    VWindow* drop = picker->GetDropWindow();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetZLevel(), 2000);
    EXPECT_FALSE(drop->IsVisible());
    picker->TakeFocus();
    EXPECT_TRUE(picker->OnMouseButton(0, UIPoint{290, 30}, UIMouse::kLeftDown));
    EXPECT_TRUE(picker->OnMouseButton(0, UIPoint{290, 30}, UIMouse::kLeftWasDown));
    EXPECT_TRUE(picker->IsPanelShown());
    EXPECT_TRUE(drop->IsVisible());
    // Under the picker, ending 4 units right of it, in screen coordinates.
    picker->OnResized();
    EXPECT_EQ(drop->left, 100 + 300 - 186.0f);
    EXPECT_EQ(drop->top, 100 + 40.0f);
    {
        // The calendar draws its days and lets the glyph atlas go again.
        uitest::FixedFaces faces;
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        picker->GetDropPanel()->Draw(display);
        display.End();
        EXPECT_GT(target.TriangleCount(), 42u * 2u);
        EXPECT_FALSE(target.bound);
    }
    // The second press and release closes it.
    picker->OnMouseButton(0, UIPoint{290, 30}, UIMouse::kLeftDown);
    picker->OnMouseButton(0, UIPoint{290, 30}, UIMouse::kLeftWasDown);
    EXPECT_FALSE(picker->IsPanelShown());

    // Kept open, the calendar sits in the picker's parent under it.
    picker->KeepPanelOpen();
    EXPECT_EQ(picker->GetDropPanel()->GetParent(), window);
    EXPECT_EQ(picker->GetDropPanel()->left, 300 - 186.0f);
    delete picker;
    delete window;
    system.Update();
}

} // namespace datepickertest
