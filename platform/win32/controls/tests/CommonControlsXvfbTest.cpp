// The common controls in real use: a window on a private X server, driven
// by xdotool as a user would, and the X server's screenshots read back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CommonControls.h"
#include "DesktopTestSupport.h"
#include "TestSupport.h"
#include "Win32Controls.h"
#include "XvfbServer.h"
#include "internal/CalendarLayout.h"
#include "internal/ControlSupport.h"
#include "sdl/SdlDriver.h"

namespace {

// The condition is never true, so this pumps for the full 250 ms and gives painting and the X
// server time to finish before a screenshot.
void Settle()
{
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(250));
}

// The pixels of a rectangle of an image file (screen coordinates), as
// ImageMagick lists them; empty when it cannot be read.
std::string PixelText(const std::string& image, const RECT& r)
{
    const std::string out = image + ".crop.txt";
    // ImageMagick's geometry is width x height + left + top: the one pixel at 203, 153 becomes
    // 1x1+203+153.
    const std::string geometry = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                                 std::to_string(r.left) + "+" + std::to_string(r.top);
    if (vosktest::RunQuiet({"convert", image, "-crop", geometry, "txt:" + out}) != 0)
        return std::string();
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The first line is a header that itself begins with '#'. Dropping it lets PixelOf take the
    // first '#' as the start of a colour.
    const size_t body = text.find('\n');
    return body == std::string::npos ? std::string() : text.substr(body + 1);
}

// A short stand-in for a rectangle's pixels, to compare two screenshots by.
std::string Pixels(const std::string& image, const RECT& r)
{
    const std::string text = PixelText(image, r);
    return text.empty() ? std::string("<unreadable>") : std::to_string(std::hash<std::string>()(text));
}

// One pixel as "RRGGBB".
std::string PixelOf(const std::string& image, int x, int y)
{
    const std::string text = PixelText(image, RECT{x, y, x + 1, y + 1});
    const size_t hash = text.find('#');
    return hash == std::string::npos ? std::string() : text.substr(hash + 1, 6);
}

// A COLORREF keeps red in its lowest byte, so the parts are printed one by one to get
// ImageMagick's order. RGB(200, 220, 240) becomes C8DCF0.
std::string Hex(COLORREF c)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

RECT OnScreen(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

RECT Inset(RECT r, int by)
{
    InflateRect(&r, -by, -by);
    return r;
}

class Shooter
{
public:
    explicit Shooter(std::string dir) : m_dir(std::move(dir)) {}
    // A screenshot of the whole X screen, named for the step.
    std::string Shoot(const std::string& step)
    {
        // Each step has its own file, so earlier screenshots stay available for the comparisons. A
        // failed shot fails the test, but the name is still returned.
        const std::string file = m_dir + "/controls-" + step + ".png";
        EXPECT_EQ(vosktest::RunQuiet({"import", "-window", "root", file}), 0) << step;
        return file;
    }

private:
    std::string m_dir;
};

// True means that xdotool ran, not that the window has reacted. Callers therefore pump until the
// control's state changes.
bool Click(POINT p)
{
    return vosktest::RunQuiet({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}) == 0;
}

POINT Middle(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

constexpr COLORREF kBackground = RGB(200, 220, 240);

// The whole user session, run in a child process. Its steps build on one another: a control is
// clicked in the state the last step left, and later screenshots are compared with earlier ones,
// so moving or removing a step changes the baseline of those after it. A failed ASSERT returns at
// once and skips the clean-up below, leaving that to the end of the child process.
void DriveTheCommonControls()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    win32::RegisterControlClasses();
    const INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES | ICC_DATE_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VoskXvfbControls";
    wc.hbrBackground = CreateSolidBrush(kBackground);
    ASSERT_TRUE(RegisterClassW(&wc));

    // Made hidden and small at the corner, laid out while hidden, then shown.
    HWND top = CreateWindowExW(0, u"VoskXvfbControls", u"vosk controls", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    auto make = [&](LPCWSTR cls, DWORD style, LPCWSTR text, int x, int y, int w, int h, int id) {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    };
    // Each group box and tab control is made before what lies on it.
    HWND group = make(WC_BUTTONW, BS_GROUPBOX, u"Speed", 10, 10, 200, 90, 10);
    HWND slow = make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, u"Slow", 20, 30, 150, 20, 11);
    HWND fast = make(WC_BUTTONW, BS_AUTORADIOBUTTON, u"Fast", 20, 60, 150, 20, 12);
    HWND combo = make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, u"", 230, 10, 150, 24,
                      13);
    HWND picker = make(DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT | WS_TABSTOP, u"", 230, 50, 150, 24, 14);
    HWND tabs = make(WC_TABCONTROLW, WS_TABSTOP, u"", 10, 110, 370, 170, 15);
    ASSERT_TRUE(group && slow && fast && combo && picker && tabs);
    for (const char16_t* item : {u"Red", u"Green", u"Blue", u"Yellow"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(slow, BM_SETCHECK, BST_CHECKED, 0);
    SYSTEMTIME day{};
    day.wYear = 2026;
    day.wMonth = 12;
    day.wDay = 19;
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    for (const char16_t* title : {u"General", u"Display"}) {
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(title), 0, 0, 0};
        // Index 9 is past the last tab, so each title is appended and General comes first.
        SendMessageW(tabs, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    // Begins as the tab control's own rectangle in the parent's coordinates (10 + 370 = 380, 110 +
    // 170 = 280). The message shrinks it to the page area, so the edit's place follows the height
    // of the tab row.
    RECT page{10, 110, 380, 280};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    HWND edit = make(WC_EDITW, WS_BORDER | WS_TABSTOP, u"", page.left + 10, page.top + 10, 200, 24, 16);
    ASSERT_NE(edit, nullptr);
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(0));
    // The window was made 200 by 200, while the combo box and picker reach to x 380. Changing it
    // while hidden checks that the first showing uses the new place and size.
    ASSERT_TRUE(SetWindowPos(top, nullptr, 200, 150, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE));
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(0));
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    // Waits until the X server has the window on screen; the clicks below go to screen positions
    // and would otherwise miss it.
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk controls"}), 0);
    Settle();
    Shooter shooter(vosktest::ArtefactsFolder());

    // Shown where the layer has it, not where it was made.
    const std::string shown = shooter.Shoot("shown");
    EXPECT_EQ(PixelOf(shown, 200 + 3, 150 + 3), Hex(kBackground));
    // Near the far corner of 400 by 300: a window still 200 by 200 would not reach this pixel.
    EXPECT_EQ(PixelOf(shown, 200 + 396, 150 + 296), Hex(kBackground));
    EXPECT_EQ(PixelOf(shown, 5, 5), "000000");
    // The edit on the tab page shows its frame: the tabs did not paint over it.
    const RECT editFrame = OnScreen(edit);
    EXPECT_EQ(PixelOf(shown, editFrame.left, (editFrame.top + editFrame.bottom) / 2),
              Hex(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(PixelOf(shown, (editFrame.left + editFrame.right) / 2, editFrame.top),
              Hex(GetSysColor(COLOR_WINDOWFRAME)));

    // The drop-down list opens below its field, and a click on an item picks it.
    const RECT field = OnScreen(combo);
    EXPECT_EQ(field.right - field.left, 150);
    const int row = win32::controls::LineHeight(nullptr);
    // A strip below the field, where the open list appears. With rows of 16 pixels it spans window
    // y 36 to 98 and so takes in part of the picker at 50 to 74.
    const RECT under{field.left + 4, field.bottom + 2, field.right - 4, field.bottom + 4 * row};
    const std::string closedField = Pixels(shown, Inset(field, 3));
    ASSERT_TRUE(Click(Middle(field)));
    ASSERT_TRUE(vosktest::PumpFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; },
                        std::chrono::seconds(5)));
    Settle();
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the list closed by itself once shown";
    // The open list holds the mouse capture, which is how its window is found here.
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    const RECT listRect = OnScreen(list);
    EXPECT_EQ(listRect.top, field.bottom);
    const std::string open = shooter.Shoot("combo-open");
    // The list's own background beside the item texts.
    EXPECT_EQ(PixelOf(open, listRect.right - 6, listRect.top + 1 + 2 * row + row / 2), Hex(GetSysColor(COLOR_WINDOW)));
    EXPECT_NE(Pixels(open, under), Pixels(shown, under));
    ASSERT_TRUE(Click(POINT{listRect.left + 10, listRect.top + 1 + 2 * row + row / 2}));
    ASSERT_TRUE(vosktest::PumpFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; },
                        std::chrono::seconds(5)));
    Settle();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    const std::string picked = shooter.Shoot("combo-picked");
    // The strip has to look as it did before the list opened, the part of the picker beneath it
    // included.
    EXPECT_EQ(Pixels(picked, under), Pixels(shown, under)) << "the list is gone";
    EXPECT_NE(Pixels(picked, Inset(field, 3)), closedField) << "the field shows the new item";

    // The date picker's arrow opens its calendar, and a click on a day takes it.
    const RECT pickerRect = OnScreen(picker);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    // The button is as wide as a scroll bar and stands 2 pixels inside the right edge. If that
    // width is 16, the click lands 10 pixels left of the edge.
    ASSERT_TRUE(Click(POINT{pickerRect.right - 2 - arrow / 2, (pickerRect.top + pickerRect.bottom) / 2}));
    // Asked anew each time, because the calendar window exists only while it is dropped down; null
    // means closed.
    auto calendarOf = [&] { return reinterpret_cast<HWND>(SendMessageW(picker, DTM_GETMONTHCAL, 0, 0)); };
    ASSERT_TRUE(vosktest::PumpFor([&] { return calendarOf() != nullptr; }, std::chrono::seconds(5)));
    Settle();
    HWND calendar = calendarOf();
    ASSERT_NE(calendar, nullptr) << "the calendar closed by itself once shown";
    const RECT calendarRect = OnScreen(calendar);
    EXPECT_EQ(calendarRect.top, pickerRect.bottom);
    const std::string calendarOpen = shooter.Shoot("calendar-open");
    EXPECT_NE(Pixels(calendarOpen, Inset(calendarRect, 2)), Pixels(picked, Inset(calendarRect, 2)));
    // Row 2, column 3 of December 2026: the grid begins on Sunday 29 November, so Wednesday the 16th.
    const win32::controls::CalendarLayout l = win32::controls::CalendarLayout::Measure(nullptr);
    // Rows and columns count from 0: row 2 begins 14 days after 29 November, on 13 December, and
    // column 3 is the 16th. The cell is in the calendar's client coordinates, so it is turned into
    // a screen point for the click.
    POINT cell = Middle(l.Cell(2, 3));
    ClientToScreen(calendar, &cell);
    const std::string pickerBefore = Pixels(picked, Inset(pickerRect, 3));
    ASSERT_TRUE(Click(cell));
    ASSERT_TRUE(vosktest::PumpFor([&] { return calendarOf() == nullptr; }, std::chrono::seconds(5)));
    Settle();
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wYear, 2026);
    EXPECT_EQ(got.wMonth, 12);
    EXPECT_EQ(got.wDay, 16);
    const std::string dayPicked = shooter.Shoot("calendar-picked");
    EXPECT_NE(Pixels(dayPicked, Inset(pickerRect, 3)), pickerBefore) << "the field shows the new day";
    EXPECT_EQ(Pixels(dayPicked, Inset(calendarRect, 2)), Pixels(picked, Inset(calendarRect, 2)))
        << "the calendar is gone";

    // A radio inside the group box takes its click.
    const RECT fastRect = OnScreen(fast);
    const RECT slowRect = OnScreen(slow);
    // The marks only, left of the labels.
    const RECT fastMark{fastRect.left, fastRect.top, fastRect.left + 15, fastRect.bottom};
    const RECT slowMark{slowRect.left, slowRect.top, slowRect.left + 15, slowRect.bottom};
    ASSERT_TRUE(Click(POINT{fastRect.left + 8, (fastRect.top + fastRect.bottom) / 2}));
    ASSERT_TRUE(vosktest::PumpFor([&] { return SendMessageW(fast, BM_GETCHECK, 0, 0) == BST_CHECKED; },
                        std::chrono::seconds(5)));
    Settle();
    // Slow begins the group with WS_GROUP and Fast belongs to it, so choosing Fast clears Slow.
    EXPECT_EQ(SendMessageW(slow, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    const std::string radio = shooter.Shoot("radio");
    EXPECT_NE(Pixels(radio, fastMark), Pixels(dayPicked, fastMark)) << "the mark moved to Fast";
    EXPECT_NE(Pixels(radio, slowMark), Pixels(dayPicked, slowMark)) << "and left Slow";
    // Compares two different places, which works because both strips have the same size and the
    // listing counts from the corner of the crop.
    EXPECT_EQ(Pixels(radio, slowMark), Pixels(dayPicked, fastMark)) << "Slow now looks as Fast did";

    // A click on the edit on the tab page focuses it, and typing reaches it.
    const RECT editRect = OnScreen(edit);
    ASSERT_TRUE(Click(POINT{editRect.left + 20, (editRect.top + editRect.bottom) / 2}));
    ASSERT_TRUE(vosktest::PumpFor([&] { return GetFocus() == edit; }, std::chrono::seconds(5)));
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "type", "--delay", "20", "vosk"}), 0);
    // xdotool may finish before the edit has handled the last key, so the text is polled until it
    // is complete.
    ASSERT_TRUE(vosktest::PumpFor(
        [&] {
            char16_t text[16] = {};
            GetWindowTextW(edit, text, 16);
            return std::u16string(text) == u"vosk";
        },
        std::chrono::seconds(5)));
    Settle();
    const std::string typed = shooter.Shoot("tab-edit");
    EXPECT_NE(Pixels(typed, Inset(editRect, 3)), Pixels(radio, Inset(editRect, 3))) << "the typed text shows";
    // Text is drawn in the window text colour inside the edit.
    const std::string inside = PixelText(typed, Inset(editRect, 3));
    EXPECT_NE(inside.find("#" + Hex(GetSysColor(COLOR_WINDOWTEXT))), std::string::npos);

    // The window goes before its class, as a class with a live window cannot be unregistered. The
    // driver is shut down last, once no window needs it.
    DestroyWindow(top);
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(0));
    UnregisterClassW(u"VoskXvfbControls", nullptr);
    DeleteObject(wc.hbrBackground);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(CommonControlsOnTheDesktop, AUserOpensListsAndCalendarsClicksRadiosAndTypesOnATabPage)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh lists it)";
    // The child's checks do not count here one by one; its outcome arrives as a single result.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&DriveTheCommonControls)) << "the child's failures are printed above";
}
