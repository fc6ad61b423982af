/*
 * Shows one dialog filled with the common controls on a virtual X display and saves pictures of it
 * for people to look at. The test runs ShowDemoDialog in a child process, which starts a desktop
 * session, registers the classes, builds the dialog, waits until its window is visible, and takes
 * one picture of the dialog and one of the whole screen. The checks cover only that these steps
 * succeed and that the dialog's picture is not tiny; what it shows is not compared with anything.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "CommonControls.h"
#include "TestSupport.h"
#include "Win32Controls.h"
#include "Win32Gdi.h"
#include "DesktopTestSupport.h"
#include "XvfbServer.h"
#include "gdi/Screenshot.h"
#include "sdl/SdlDriver.h"

namespace {

// Handles messages until the time is up. GetMessageW blocks while the queue is empty, so a 10 ms
// timer keeps waking the loop to look at the clock.
void PumpFor(std::chrono::milliseconds limit)
{
    UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline) {
        // Zero means WM_QUIT and a negative result an error; both end the wait early.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        // Messages go to child controls, so the top-level window is looked up for dialog keys such
        // as Tab. A message handled here has already been dispatched and must not be dispatched
        // again.
        if (!IsDialogMessageW(GetAncestor(msg.hwnd, GA_ROOT), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    KillTimer(nullptr, timer);
}

LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// For a child window the menu argument carries the control id, widened to pointer size first.
HWND Control(HWND parent, LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id)
{
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

// A failed ASSERT returns from here at once and skips the cleanup at the end.
void ShowDemoDialog()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    win32::RegisterControlClasses();
    const INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX),
                                    ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_DATE_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));

    WNDCLASSW wc{};
    wc.lpfnWndProc = DialogProc;
    wc.lpszClassName = u"VoskDemoDialog";
    // DialogProc paints nothing itself; the default handling fills the background with this brush.
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_TRUE(RegisterClassW(&wc));
    // WS_CLIPCHILDREN keeps that fill from painting over the controls. The title is what the
    // xdotool search below looks for.
    HWND dialog = CreateWindowExW(0, u"VoskDemoDialog", u"vosk controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                                  40, 420, 330, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND tabs = Control(dialog, WC_TABCONTROLW, u"", 0, 10, 10, 400, 310, 100);
    for (const char16_t* title : {u"General", u"Display", u"Sound"}) {
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(title), 0, 0, 0};
        // The current count is used as the index, so each tab goes after the last: 0, 1, 2.
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)),
                     reinterpret_cast<LPARAM>(&item));
    }
    Control(dialog, WC_STATICW, u"Name:", SS_LEFT, 24, 48, 60, 20, 101);
    HWND name = Control(dialog, WC_EDITW, u"Vosk", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 90, 46, 150, 22, 102);
    Control(dialog, WC_EDITW, u"secret", WS_BORDER | WS_TABSTOP | ES_PASSWORD, 250, 46, 140, 22, 103);
    HWND box = Control(dialog, WC_BUTTONW, u"Show signals", BS_AUTOCHECKBOX | WS_TABSTOP, 24, 80, 150, 20, 104);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    Control(dialog, WC_BUTTONW, u"Options", BS_GROUPBOX, 200, 76, 190, 70, 105);
    // WS_GROUP starts the radio group; Exact lacks it and so belongs to the same group.
    HWND fast = Control(dialog, WC_BUTTONW, u"Fast", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 212, 96, 80, 20, 106);
    Control(dialog, WC_BUTTONW, u"Exact", BS_AUTORADIOBUTTON, 212, 118, 80, 20, 107);
    SendMessageW(fast, BM_SETCHECK, BST_CHECKED, 0);
    HWND list =
        Control(dialog, WC_LISTBOXW, u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, 24, 110, 160, 90, 108);
    for (const char16_t* item : {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    HWND combo =
        Control(dialog, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP, 200, 156, 190, 24, 109);
    for (const char16_t* item : {u"Summer", u"Winter"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    HWND bar = Control(dialog, WC_SCROLLBARW, u"", SBS_HORZ, 24, 214, 366, 16, 110);
    // Range 0 to 100, page 20, position 30. The page limits the position to 100 - 20 + 1 = 81.
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 100, 20, 30, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    HWND progress = Control(dialog, PROGRESS_CLASSW, u"", 0, 24, 242, 366, 18, 111);
    SendMessageW(progress, PBM_SETPOS, 60, 0);
    HWND date = Control(dialog, DATETIMEPICK_CLASSW, u"DateTime", WS_BORDER | WS_TABSTOP, 24, 278, 190, 24, 112);
    SendMessageW(date, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"dddMMMdd', 'yyy"));
    // The third member is the weekday, left at 0, so 19 is the day and the time is 9:30.
    const SYSTEMTIME day{2026, 12, 0, 19, 9, 30, 0, 0};
    SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    Control(dialog, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 230, 276, 76, 26, IDOK);
    Control(dialog, WC_BUTTONW, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 314, 276, 76, 26, IDCANCEL);
    SetFocus(name);
    SendMessageW(name, EM_SETSEL, 0, -1);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Waits for the X server to show the window; a picture taken earlier could miss it.
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk controls"}), 0);
    PumpFor(std::chrono::milliseconds(500));

    const std::string dir = vosktest::ArtefactsFolder();
    ASSERT_TRUE(win32::Screenshot::SaveWindow(dialog, dir + "/controls-demo.png"));
    // Grabs the whole screen with an outside tool, so this picture doesn't depend on the library's
    // own capture code.
    EXPECT_EQ(vosktest::RunQuiet({"import", "-window", "root", dir + "/controls-demo-root.png"}), 0);
    EXPECT_GT(std::filesystem::file_size(dir + "/controls-demo.png"), 1000u);
    DestroyWindow(dialog);
    PumpFor(std::chrono::milliseconds(0));
    // A class can't be unregistered while a window of it exists, so the dialog is destroyed first.
    UnregisterClassW(u"VoskDemoDialog", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(DemoDialog, EveryControlShownUnderXvfbIsScreenshotted)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh lists it)";
    // The child keeps its desktop session and driver apart from the other tests in this process.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ShowDemoDialog)) << "the child's failures are printed above";
}
