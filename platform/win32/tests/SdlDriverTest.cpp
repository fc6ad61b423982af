/*
 * Drives the SDL desktop driver against an X server, with command-line tools acting as other
 * clients: they find windows, send input and take pictures. Most tests skip when Xvfb is absent
 * and otherwise hand a body to a child process, whose outcome comes back as a bool. Such a body
 * starts a desktop session, registers a class, creates windows, waits until the server shows them
 * and then compares the layer's view with the server's. Window procedures and timers report
 * through globals that the pump's predicates read. At the end the window goes first, then the
 * class, and the driver last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Win32.h"
#include "DesktopTestSupport.h"
#include "XvfbServer.h"
#include "gdi/Screenshot.h"
#include <SDL.h>

#include "HeadlessDriver.h"
#include "NonClientLayout.h"
#include "menus/MenuLocal.h"
#include "sdl/SdlDriver.h"
#include "sdl/SdlXErrors.h"
#include "sdl/SdlXFullScreen.h"

namespace {

// What reached the window of the first desktop test. The window procedure writes it and the test
// reads it, both under the mutex.
struct Seen
{
    std::mutex mutex;
    int downs = 0;
    int ups = 0;
    POINT down{};
    std::u16string chars;
};

Seen g_seen;

// Records clicks and characters and paints a short text. The other messages take the default path,
// which includes erasing with the class brush; the pixel checks look for that brush's colour.
LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN: {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        ++g_seen.downs;
        // The position is in client coordinates, so the test has to subtract the window's origin
        // from the point it clicked.
        g_seen.down = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return 0;
    }
    case WM_LBUTTONUP: {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        ++g_seen.ups;
        return 0;
    }
    case WM_CHAR: {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        g_seen.chars.push_back(char16_t(wParam));
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SetBkMode(dc, TRANSPARENT);
        // The text starts at 10,10, well away from the pixel at 250,150 that the test samples for
        // the background.
        TextOutW(dc, 10, 10, u"Vosk", 4);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The shared objects of this process whose file names hold any of the given words.
std::vector<std::string> LoadedLibrariesNaming(std::initializer_list<const char*> words)
{
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        // Mappings without a file behind them have no slash in their line and are passed over.
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        // Only the file name is compared, so a word that occurs in a directory name does not
        // count.
        const std::string name = std::filesystem::path(path).filename().string();
        for (const char* w : words) {
            // A library is mapped in several pieces, each with its own line, so a path already
            // found is not added again.
            if (name.find(w) != std::string::npos && std::find(found.begin(), found.end(), path) == found.end())
                found.push_back(path);
        }
    }
    return found;
}

} // namespace

namespace {

// Declared ahead so that the test can stand before the body it runs.
void ShowClickAndType();

} // namespace

TEST(SdlDriver, RealWindowUnderXvfbShowsItsSurfaceAndTakesClicksAndText)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    // The body runs in a child process, so the session, driver and SDL state it sets up do not
    // carry over into the other tests.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ShowClickAndType)) << "the child's failures are printed above";
}

namespace {

void ShowClickAndType()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    // The session's screen is 800 wide. The positions used in these tests, and the windows meant
    // to cover the screen, rely on it.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DesktopProc;
    wc.lpszClassName = u"VoskSdlTest";
    wc.hbrBackground = CreateSolidBrush(RGB(200, 40, 90));
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"VoskSdlTest", u"vosk sdl test", WS_POPUP | WS_VISIBLE, 50, 40, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    UpdateWindow(hwnd);
    // Shown and presented once the X server maps it.
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk sdl test"}), 0);
    // The predicate stays false, so this pumps for the full second and gives the surface time to
    // be presented before the picture is taken.
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(1));

    const std::string dir = vosktest::ArtefactsFolder();
    const std::string root = dir + "/sdl-root.png";
    ASSERT_EQ(vosktest::RunQuiet({"import", "-window", "root", root}), 0);
    // The window stands at 50,40, so its pixel 250,150 is at 300,190 on the root. RGB(200, 40, 90)
    // is C8, 28, 5A in hexadecimal.
    EXPECT_EQ(vosktest::PixelOf(root, 50 + 250, 40 + 150), "C8285A");
    EXPECT_EQ(vosktest::PixelOf(root, 20, 20), "000000"); // the root window around it
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, dir + "/sdl-window.png"));
    // The same pixel without the window's offset, since this picture holds the window alone.
    EXPECT_EQ(vosktest::PixelOf(dir + "/sdl-window.png", 250, 150), "C8285A");
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, dir + "/sdl-window.bmp"));
    EXPECT_EQ(vosktest::PixelOf(dir + "/sdl-window.bmp", 250, 150), "C8285A");
    // Shown through a plain window surface: no GL driver was loaded for it.
    const std::vector<std::string> gl = LoadedLibrariesNaming({"libGL", "libEGL", "_dri.so", "libgallium"});
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(gl.empty()) << "a GL library is loaded: " << gl.front();

    // A stock cursor becomes SDL's system cursor.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
    // A zero wait is used to let the driver take up the change before SDL is asked about it.
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));

    // A click and typed text from the X server arrive as messages.
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "mousemove", "150", "120", "click", "1"}), 0);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "type", "--delay", "20", "ab"}), 0);
    // Input sent by another process arrives some time later, so this waits for the release and
    // both characters, with ten seconds as the limit.
    EXPECT_TRUE(vosktest::PumpFor(
        [] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            return g_seen.ups >= 1 && g_seen.chars.size() >= 2;
        },
        std::chrono::seconds(10)));
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        EXPECT_EQ(g_seen.downs, 1);
        EXPECT_EQ(g_seen.ups, 1);
        // Screen point 150,120 less the window's origin 50,40 gives 100,80.
        EXPECT_EQ(g_seen.down.x, 100);
        EXPECT_EQ(g_seen.down.y, 80);
        EXPECT_EQ(g_seen.chars, u"ab");
    }
    DestroyWindow(hwnd);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    // A class can only be unregistered once its windows are gone, and its brush is deleted after
    // the class that refers to it.
    UnregisterClassW(u"VoskSdlTest", nullptr);
    DeleteObject(wc.hbrBackground);
    win32::SdlDriver::Shutdown();
}

} // namespace

namespace {

// What the menu-bar window saw, and what was seen while its pop-up was open.
struct MenuSeen
{
    // Set by the first WM_INITMENUPOPUP, so that only one timer is started.
    bool popupOpened = false;
    // Ends the test's wait. It is set even when no pop-up was found.
    bool shot = false;
    RECT popup{};
    std::string popupPixel;
    std::string barPixel;
    int commands = 0;
    // The middle of the first bar item, in screen coordinates: the point the test clicks.
    POINT barItem{};
    int barItemLeft = 0;
};

// Filled in partly by the test before the click, and partly by the window procedure and the timer
// while the menu is open.
MenuSeen g_menu;

// Writes a colour as red, green, blue, in the same form as the pixel strings it is compared with.
// A COLORREF keeps red in its lowest byte, so printing the number itself would reverse the order.
// Six digits and the terminator fit in the eight characters.
std::string Hex(COLORREF c)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

HWND FindPopup()
{
    // All top-level windows: a forked child's thread id is not the one its queue was made with.
    HWND found = nullptr;
    // The callback gets the address of found through its LPARAM, stores the first visible menu
    // window there and returns FALSE to stop the search. Without a match found stays null, which
    // the test also uses to check that the menu has closed.
    EnumWindows(
        [](HWND hwnd, LPARAM out) {
            char16_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (std::u16string(name) == u"VoskPopupMenu" && IsWindowVisible(hwnd)) {
                *reinterpret_cast<HWND*>(out) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs inside the menu loop, once the pop-up has been presented.
void ShootOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer goes on firing until it is killed, and one picture is enough.
    KillTimer(nullptr, timer);
    HWND popup = FindPopup();
    if (popup) {
        GetWindowRect(popup, &g_menu.popup);
        const std::string dir = vosktest::ArtefactsFolder();
        const std::string root = dir + "/menubar-open-root.png";
        // If the picture cannot be taken, both pixel strings stay empty and the colour checks in
        // the test fail.
        if (vosktest::RunQuiet({"import", "-window", "root", root}) == 0) {
            g_menu.popupPixel = vosktest::PixelOf(root, g_menu.popup.right - 8, g_menu.popup.top + 12);
            // Two pixels in from the item's left edge is beside its text, so the sample shows the
            // item's background.
            g_menu.barPixel = vosktest::PixelOf(root, g_menu.barItemLeft + 2, g_menu.barItem.y);
        }
        win32::Screenshot::SaveWindow(popup, dir + "/menubar-popup.png");
    }
    g_menu.shot = true;
    // Leaves the menu loop without choosing anything, which lets the test's own wait come back and
    // see the flag set above.
    EndMenu();
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITMENUPOPUP:
        if (!g_menu.popupOpened) {
            g_menu.popupOpened = true;
            // Time for SDL to map and present the pop-up before the shot.
            SetTimer(nullptr, 0, 700, &ShootOpenMenu);
        }
        return 0;
    case WM_COMMAND:
        // Counted to show that ending the menu did not send a command.
        ++g_menu.commands;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Opens a menu with a real click on the bar, has a timer photograph it while the menu loop is
// running, and checks the colours and positions afterwards.
void OpenMenuFromTheBar()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());

    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = u"VoskSdlMenuTest";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_TRUE(RegisterClassW(&wc));
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 101, u"&Open\tCtrl+O");
    AppendMenuW(file, MF_STRING, 102, u"&Save");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, 103, u"E&xit");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING, 201, u"&Copy");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), u"&Edit");
    HWND hwnd = CreateWindowExW(0, u"VoskSdlMenuTest", u"vosk menu bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 360,
                                240, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(GetMenu(hwnd), bar);
    UpdateWindow(hwnd);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk menu bar"}), 0);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(1));

    // The middle of "File" in the bar, on the screen.
    RECT wr;
    GetWindowRect(hwnd, &wr);
    // Must be given the same style and size as the window, and the menu flag, or the item's
    // computed position will miss the bar drawn on the screen.
    const win32::NonClientLayout l = win32::NonClientLayout::Of(WS_OVERLAPPEDWINDOW, 0, true, 360, 240);
    win32::menus::Menu items;
    ASSERT_TRUE(win32::menus::Snapshot(bar, &items));
    RECT barRect = l.menuBar;
    // The layout counts from the window's corner; the pointer and the root picture need screen
    // coordinates.
    OffsetRect(&barRect, wr.left, wr.top);
    // Item 0 is File because it was appended to the bar first.
    const RECT item = win32::menus::BarItemRects(items, barRect)[0];
    g_menu.barItem = POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    g_menu.barItemLeft = item.left;
    const std::string dir = vosktest::ArtefactsFolder();
    ASSERT_EQ(vosktest::RunQuiet({"import", "-window", "root", dir + "/menubar-closed-root.png"}), 0);
    // Takes the colour at this point before the click, so that the highlight seen there later can
    // only come from opening the menu.
    EXPECT_EQ(vosktest::PixelOf(dir + "/menubar-closed-root.png", item.left + 2, g_menu.barItem.y),
              Hex(GetSysColor(COLOR_MENUBAR)));

    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "mousemove", std::to_string(g_menu.barItem.x),
                                  std::to_string(g_menu.barItem.y), "click", "1"}),
              0);
    // The click starts the menu loop from inside this pump. The timer's callback runs in that
    // loop, sets the flag and ends the menu.
    EXPECT_TRUE(vosktest::PumpFor([] { return g_menu.shot; }, std::chrono::seconds(10)));
    EXPECT_TRUE(g_menu.popupOpened);
    // The pop-up hangs below its item, in the menu colour, and the item is lit while it is open.
    EXPECT_EQ(g_menu.popup.left, item.left);
    EXPECT_EQ(g_menu.popup.top, item.bottom);
    EXPECT_EQ(g_menu.popupPixel, Hex(GetSysColor(COLOR_MENU)));
    EXPECT_EQ(g_menu.barPixel, Hex(GetSysColor(COLOR_MENUHILIGHT)));
    EXPECT_EQ(g_menu.commands, 0) << "closed without a choice";
    // A low bound that only rules out an empty or cut-off picture.
    EXPECT_GT(std::filesystem::file_size(dir + "/menubar-popup.png"), 200u);
    EXPECT_EQ(FindPopup(), nullptr);

    DestroyWindow(hwnd);
    DestroyMenu(bar);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    UnregisterClassW(u"VoskSdlMenuTest", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, AMenuOpenedFromTheMenuBarUnderXvfbIsScreenshotted)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&OpenMenuFromTheBar)) << "the child's failures are printed above";
}

namespace {

// Looks a window up by its title, since the tests hold window handles and not SDL windows. It
// tries the ids 1 to 63, skips those SDL does not know, and returns null if no title matches.
SDL_Window* SdlWindowTitled(const char* title)
{
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::string(SDL_GetWindowTitle(w)) == title)
            return w;
    }
    return nullptr;
}

void ChangeModesOnTheDesktop()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());

    // The modes are SDL's list of the X server's; its own is among them.
    DEVMODEW dm{};
    dm.dmSize = sizeof(dm);
    bool ownListed = false;
    DWORD count = 0;
    // The index runs until the call reports no further mode. The limit of 256 stops a list that
    // would not end, and the check below that count stayed under it shows the list ended by
    // itself.
    for (; count < 256 && EnumDisplaySettingsW(nullptr, count, &dm); ++count)
        ownListed = ownListed || (dm.dmPelsWidth == 800 && dm.dmPelsHeight == 600);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 256u);
    EXPECT_TRUE(ownListed);
    DEVMODEW current{};
    current.dmSize = sizeof(current);
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current));
    EXPECT_EQ(current.dmPelsWidth, 800u);
    EXPECT_EQ(current.dmPelsHeight, 600u);
    EXPECT_EQ(current.dmBitsPerPel, 32u);

    // A mode the display lacks is refused plainly; its own is taken.
    DEVMODEW odd = current;
    odd.dmPelsWidth = 123;
    odd.dmPelsHeight = 77;
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &odd, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_BADMODE);
    // CDS_TEST only asks whether the mode would do; the next call takes it.
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &current, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &current, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_SUCCESSFUL);

    // A window without a caption over the whole screen goes full screen in that mode.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VoskSdlFullTest";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"VoskSdlFullTest", u"vosk full screen", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(1));
    SDL_Window* sdl = SdlWindowTitled("vosk full screen");
    ASSERT_NE(sdl, nullptr);
    // Nothing here asks for full screen outright. It follows from the mode taken above and a
    // frameless window that covers all 800 by 600 pixels.
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
    // Back to the desktop's own mode: the window is an ordinary one again.
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    // Passing no mode returns to the desktop's own. The pump gives the driver the chance to turn
    // the window back before its flags are read.
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);

    DestroyWindow(hwnd);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    UnregisterClassW(u"VoskSdlFullTest", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, DisplayModesComeFromSdlAndFullScreenWindowsTakeThem)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ChangeModesOnTheDesktop)) << "the child's failures are printed above";
}

namespace {

// What the X server says of the window: its size (xwininfo) and whether its
// state property holds the full-screen mark (xprop), both read by other clients.
struct XSeen
{
    int width = 0, height = 0;
    bool fullScreen = false;
};

XSeen SeenByTheServer(SDL_Window* window)
{
    // The tools address a window by its X id, which is not the id SDL gives it.
    const std::string id = std::to_string(win32::sdlx::X11WindowOf(window));
    XSeen seen;
    int status = 0;
    const std::string info = vosktest::RunCapturing("xwininfo -id " + id, status);
    // Reads the number that follows a label; atoi skips the spaces between them. A missing label
    // gives -1, which matches no real size, so a failed call is not mistaken for a result.
    const auto number = [&info](const char* label) {
        const size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    seen.width = number("Width:");
    seen.height = number("Height:");
    // The mark counts as present if its name occurs anywhere in the listed state property.
    seen.fullScreen =
        vosktest::RunCapturing("xprop -id " + id + " _NET_WM_STATE", status).find("_NET_WM_STATE_FULLSCREEN") !=
        std::string::npos;
    return seen;
}

void MarkFullScreenWindows()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VoskSdlDesktopFullTest";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"VoskSdlDesktopFullTest", u"vosk desktop full", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                60, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Shown once the X server maps it: a bounded wait, the window's pumped meanwhile.
    ASSERT_TRUE(vosktest::PumpFor(
        [] {
            return vosktest::RunQuiet({"xdotool", "search", "--onlyvisible", "--name", "vosk desktop full"}) == 0;
        },
        std::chrono::seconds(60)));
    SDL_Window* sdl = SdlWindowTitled("vosk desktop full");
    ASSERT_NE(sdl, nullptr);
    // Asks the server again and again until size and mark both match, because changes to a window
    // reach it some time after the call. A state that does not come within the minute gives false.
    const auto seenAs = [sdl](int width, int height, bool fullScreen) {
        return vosktest::PumpFor(
            [&] {
                const XSeen seen = SeenByTheServer(sdl);
                return seen.width == width && seen.height == height && seen.fullScreen == fullScreen;
            },
            std::chrono::seconds(60));
    };
    EXPECT_TRUE(seenAs(400, 300, false));

    // One change to the same window: the style and the screen rectangle it gets, and whether it
    // should then carry the full-screen mark.
    struct Step
    {
        const char* name;
        DWORD style;
        RECT frame;
        bool fullScreen;
    };
    // The mark needs both a frameless style and full cover of the 800 by 600 screen. A rectangle
    // from -10,-10 to 810,610 covers it; one ending at 590 leaves ten rows free and does not. The
    // order matters, since each row starts from the state the one before left: the last two have
    // to take the mark away and keep it away.
    const Step steps[] = {
        {"framed over the screen", WS_OVERLAPPEDWINDOW, {0, 0, 800, 600}, false},
        {"frameless over the screen", WS_POPUP, {0, 0, 800, 600}, true},
        {"frameless beyond the screen", WS_POPUP, {-10, -10, 810, 610}, true},
        {"frameless off one edge", WS_POPUP, {0, 0, 800, 590}, false},
        {"framed again in its place", WS_OVERLAPPEDWINDOW, {60, 50, 460, 350}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // This replaces the whole style, so WS_VISIBLE has to be put back in or the window would
        // lose it.
        SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(step.style | WS_VISIBLE));
        const RECT& r = step.frame;
        // SWP_FRAMECHANGED makes the new style take effect on the frame. Without it the old frame
        // may stay in use.
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | SWP_NOZORDER);
        EXPECT_TRUE(seenAs(r.right - r.left, r.bottom - r.top, step.fullScreen));
        // Compares the layer's own answer as well, which could differ from what the server
        // reports.
        EXPECT_EQ(win32::sdlx::HasFullScreenState(sdl), step.fullScreen);
    }
    // Hidden and shown again over the screen: still the full-screen window.
    SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));
    SetWindowPos(hwnd, nullptr, 0, 0, 800, 600, SWP_FRAMECHANGED | SWP_NOZORDER);
    // No new position is given between hiding and showing, so the mark must come back from the
    // window's state alone.
    ShowWindow(hwnd, SW_HIDE);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(seenAs(800, 600, true));

    DestroyWindow(hwnd);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    UnregisterClassW(u"VoskSdlDesktopFullTest", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

// Without a display mode of its own, a frameless window that covers the
// screen is marked as the desktop's full-screen window, and the mark goes
// when it no longer covers the screen or takes its frame again.
TEST(SdlDriver, AFramelessWindowOverTheWholeScreenIsTheDesktopsFullScreenWindow)
{
    // This test also reads the server's view through xprop and xwininfo, so it is skipped when
    // either of them is absent.
    if (!vosktest::XvfbServer::Available() ||
        vosktest::RunQuiet({"sh", "-c", "command -v xprop && command -v xwininfo"}) != 0)
        GTEST_SKIP() << "Xvfb, xprop or xwininfo is not installed: the desktop driver's test needs them";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&MarkFullScreenWindows)) << "the child's failures are printed above";
}

namespace {

// Counts the start and end messages of the move loop; the test waits for the end and expects one
// start.
struct DragSeen
{
    int enters = 0;
    int exits = 0;
};

DragSeen g_drag;

// Counts the messages and still passes them all on, because the default procedure is what turns a
// press on the caption into a move.
LRESULT DragWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ENTERSIZEMOVE)
        ++g_drag.enters;
    if (msg == WM_EXITSIZEMOVE)
        ++g_drag.exits;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Drags a window by its caption with real pointer input and checks that the layer and SDL agree on
// where it ends up.
void DragByTheCaption()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DragWindowProc;
    wc.lpszClassName = u"VoskSdlDragTest";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"VoskSdlDragTest", u"vosk drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    UpdateWindow(hwnd);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk drag"}), 0);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(1));
    const win32::NonClientLayout l = win32::NonClientLayout::Of(WS_OVERLAPPEDWINDOW, 0, false, 300, 200);
    // A point 120 pixels into the window and halfway down the caption, clear of the frame on the
    // left and of the buttons on the right.
    const int cx = 100 + 120, cy = 80 + (l.caption.top + l.caption.bottom) / 2;
    // The X server's own press, moves and release, sent from beside the loop
    // that the press starts on this thread.
    std::thread hand([cx, cy] {
        // The press has to come from another thread: once it arrives, this test's thread is inside
        // the move loop and could not send the moves and the release itself.
        vosktest::RunQuiet({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "mousedown", "1"});
        // Four steps of 20 across and 10 down add up to 80 and 40, so the window goes from 100,80
        // to the 180,120 expected below.
        for (int step = 1; step <= 4; ++step) {
            vosktest::RunQuiet(
                {"xdotool", "mousemove", std::to_string(cx + 20 * step), std::to_string(cy + 10 * step)});
        }
        vosktest::RunQuiet({"xdotool", "mouseup", "1"});
    });
    const bool ended = vosktest::PumpFor([] { return g_drag.exits > 0; }, std::chrono::seconds(10));
    // Joined before the first check that can return early, since destroying a thread that has not
    // been joined ends the process.
    hand.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(g_drag.enters, 1);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 180);
    EXPECT_EQ(r.top, 120);
    // The X window went with it.
    SDL_Window* sdl = nullptr;
    for (Uint32 id = 1; id < 64 && !sdl; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::string(SDL_GetWindowTitle(w)) == "vosk drag")
            sdl = w;
    }
    ASSERT_NE(sdl, nullptr);
    int sx = 0, sy = 0;
    // Asks SDL as well, so a move that changed only the layer's own rectangle would be caught.
    SDL_GetWindowPosition(sdl, &sx, &sy);
    EXPECT_EQ(sx, 180);
    EXPECT_EQ(sy, 120);
    DestroyWindow(hwnd);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    UnregisterClassW(u"VoskSdlDragTest", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, ACaptionDraggedUnderXvfbMovesTheWindow)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&DragByTheCaption)) << "the child's failures are printed above";
}

namespace {

// Windows made hidden, moved and sized while hidden (as a toolkit window is
// laid out before it is shown), then shown: the X server shows each where the
// layer says, not where it was made.
void MoveHiddenThenShow(bool acceleratedSurfaces)
{
    // An accelerated window surface makes SDL recreate the X window when the
    // surface is first made, which is when the window is first shown.
    if (acceleratedSurfaces)
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    // The session starts after the variable is set, so SDL finds it when it makes its first
    // surface.
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VoskSdlHiddenMoveTest";
    wc.hbrBackground = CreateSolidBrush(RGB(30, 160, 70));
    ASSERT_TRUE(RegisterClassW(&wc));
    struct Case
    {
        const char16_t* title;
        const char* name;
        RECT made;      // where CreateWindowEx put it
        bool presented; // shown once, then hidden, before it was moved
    };
    const Case cases[] = {{u"vosk hidden move", "vosk hidden move", RECT{0, 0, 200, 200}, false},
                          {u"vosk rehidden move", "vosk rehidden move", RECT{0, 0, 200, 200}, true}};
    const std::string dir = vosktest::ArtefactsFolder();
    // The first case has not been on the screen before it is moved; the second was shown and
    // hidden, so its surface already exists by then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd =
            CreateWindowExW(0, u"VoskSdlHiddenMoveTest", c.title, WS_POPUP, c.made.left, c.made.top,
                            c.made.right - c.made.left, c.made.bottom - c.made.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
        if (c.presented) {
            ShowWindow(hwnd, SW_SHOWNA);
            // Waits for the server to show the window really, so that the hiding that follows is
            // that of a presented window.
            ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", c.name}), 0);
            vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(200));
            ShowWindow(hwnd, SW_HIDE);
            vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(200));
        }
        // First a move alone, with the size arguments ignored, then a move and a resize together.
        // Both happen while the window is hidden, with a pump after each, so the driver deals with
        // them separately.
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
        vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(50));
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 440, 330, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
        vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(50));
        ShowWindow(hwnd, SW_SHOWNA);
        UpdateWindow(hwnd);
        ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", c.name}), 0);
        vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(300));
        RECT r{};
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.left, 440);
        EXPECT_EQ(r.top, 330);
        const std::string root = dir + "/sdl-hidden-move-root.png";
        ASSERT_EQ(vosktest::RunQuiet({"import", "-window", "root", root}), 0);
        // RGB(30, 160, 70) is 1E, A0, 46. The two samples lie five pixels inside opposite corners
        // of the 300 by 200 window, at 445,335 and 735,525, so a wrong size is caught as well as a
        // wrong place.
        EXPECT_EQ(vosktest::PixelOf(root, 440 + 5, 330 + 5), "1EA046");
        EXPECT_EQ(vosktest::PixelOf(root, 440 + 295, 330 + 195), "1EA046");
        // The window was made from 0,0 to 200,200, which does not overlap its new place, so this
        // pixel must show the bare root.
        EXPECT_EQ(vosktest::PixelOf(root, c.made.left + 5, c.made.top + 5), "000000")
            << "still drawn where it was made";
        DestroyWindow(hwnd);
        vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(100));
    }
    UnregisterClassW(u"VoskSdlHiddenMoveTest", nullptr);
    DeleteObject(wc.hbrBackground);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, AWindowMovedWhileHiddenShowsWhereTheLayerPutsIt)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { MoveHiddenThenShow(false); }))
        << "the child's failures are printed above";
#if !defined(__SANITIZE_THREAD__)
    // SDL's accelerated surfaces run the system's GL libraries, whose own locking
    // ThreadSanitizer cannot follow; the variant runs in the other builds.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { MoveHiddenThenShow(true); }))
        << "with accelerated window surfaces: the child's failures are printed above";
#endif
}

// Asks the driver's rule directly for windows of various styles. The windows stay hidden and no X
// server is needed, so this test has no skip.
TEST(SdlDriver, OnlyWindowsThatMayBeActivatedTakeTheDesktopsFocus)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VoskSdlFocusRuleTest";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND owner = CreateWindowExW(0, u"VoskSdlFocusRuleTest", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case
    {
        const char* what;
        DWORD exStyle;
        DWORD style;
        bool owned;
        bool activates;
    };
    // Two things keep a window from taking focus in this table: WS_EX_NOACTIVATE, even on a framed
    // window, and a tool window without a caption. A tool window with a caption does take it, and
    // so does a frameless pop-up that is not a tool window.
    const Case cases[] = {
        {"a framed top-level window", 0, WS_OVERLAPPEDWINDOW, false, true},
        {"a caption-less full-screen pop-up", 0, WS_POPUP, false, true},
        {"an owned dialog", WS_EX_DLGMODALFRAME, WS_POPUP | WS_CAPTION | WS_SYSMENU, true, true},
        {"a captioned tool window", WS_EX_TOOLWINDOW, WS_POPUP | WS_CAPTION, true, true},
        {"a drop-down list", WS_EX_TOOLWINDOW, WS_POPUP | WS_BORDER | WS_VSCROLL, true, false},
        {"a calendar", WS_EX_TOOLWINDOW, WS_POPUP | WS_BORDER, true, false},
        {"a menu", WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WS_POPUP, true, false},
        {"a non-activating window", WS_EX_NOACTIVATE, WS_OVERLAPPEDWINDOW, false, false},
    };
    for (const Case& c : cases) {
        HWND hwnd = CreateWindowExW(c.exStyle, u"VoskSdlFocusRuleTest", u"w", c.style, 10, 10, 100, 100,
                                    c.owned ? owner : nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr) << c.what;
        EXPECT_EQ(win32::SdlDriver::TakesActivationFromDesktop(hwnd), c.activates) << c.what;
        DestroyWindow(hwnd);
    }
    // A null handle is answered with false.
    EXPECT_FALSE(win32::SdlDriver::TakesActivationFromDesktop(nullptr));
    DestroyWindow(owner);
    UnregisterClassW(u"VoskSdlFocusRuleTest", nullptr);
}

namespace {

// What xwininfo says of the shown X window of that name: its override-redirect state.
std::string OverrideRedirectOf(const std::string& name)
{
    // The name is hashed because it contains a space; each name also gets a file of its own.
    const std::string out =
        vosktest::ArtefactsFolder() + "/xwininfo-" + std::to_string(std::hash<std::string>()(name)) + ".txt";
    // The ^ and $ keep the search to the whole title, and head takes the first match if there are
    // several. The search waits until the window is visible.
    const std::string script =
        "xwininfo -id \"$(xdotool search --sync --onlyvisible --name '^" + name + "$' | head -n 1)\" > '" + out + "'";
    if (vosktest::RunQuiet({"sh", "-c", script}) != 0)
        return "<no window>";
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) {
        const size_t at = line.find("Override Redirect State:");
        if (at != std::string::npos)
            return line.substr(line.find_last_of(' ') + 1);
    }
    return "<unknown>";
}

// Shows one window of each kind with a common owner and asks the server whether a window manager
// would handle it.
void PopUpsAreTheDesktopsPopUps()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VoskSdlPopupKindTest";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND owner = CreateWindowExW(0, u"VoskSdlPopupKindTest", u"vosk owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case
    {
        const char16_t* title;
        const char* name;
        DWORD exStyle;
        DWORD style;
        const char* overrideRedirect;
    };
    // An override-redirect window is one the window manager does not place or frame. The list and
    // the menu need that to stay where they are put, while the captioned dialog remains an
    // ordinary window.
    const Case cases[] = {
        {u"vosk list", "vosk list", WS_EX_TOOLWINDOW, WS_POPUP | WS_BORDER, "yes"},
        {u"vosk menu", "vosk menu", WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WS_POPUP, "yes"},
        {u"vosk dialog", "vosk dialog", WS_EX_DLGMODALFRAME, WS_POPUP | WS_CAPTION | WS_SYSMENU, "no"},
    };
    std::vector<HWND> made;
    for (const Case& c : cases) {
        HWND hwnd = CreateWindowExW(c.exStyle, u"VoskSdlPopupKindTest", c.title, c.style | WS_VISIBLE, 80, 80, 120, 90,
                                    owner, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        made.push_back(hwnd);
    }
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(OverrideRedirectOf("vosk owner"), "no");
    for (const Case& c : cases)
        EXPECT_EQ(OverrideRedirectOf(c.name), c.overrideRedirect) << c.name;
    // The pop-ups go before their owner, because destroying the owner would destroy them too and
    // leave these handles stale.
    for (HWND hwnd : made)
        DestroyWindow(hwnd);
    DestroyWindow(owner);
    vosktest::PumpFor([] { return false; }, std::chrono::seconds(0));
    UnregisterClassW(u"VoskSdlPopupKindTest", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, PopUpsAreLeftAloneByTheDesktopsWindowManager)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&PopUpsAreTheDesktopsPopUps))
        << "the child's failures are printed above";
}

namespace {

// The windows that received a press, in order of arrival. The window procedure adds to the list
// and the test reads it, both under the mutex.
struct PressedBy
{
    std::mutex mutex;
    std::vector<HWND> windows;
};

PressedBy g_pressed;

// Serves both windows, so the recorded handle tells which of them was pressed.
LRESULT RecordPressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN) {
        std::lock_guard<std::mutex> lock(g_pressed.mutex);
        g_pressed.windows.push_back(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Two overlapping windows; the X server is told to show the lower one on top
// (as a click does without a window manager): a click where they overlap
// reaches the one the desktop shows, and the layer then has it on top.
void ClickTheWindowShownOnTop()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordPressProc;
    wc.lpszClassName = u"VoskSdlRaiseTest";
    ASSERT_TRUE(RegisterClassW(&wc));
    // Covers 50,50 to 350,250, and the next window 150,100 to 450,300. They share 150,100 to
    // 350,250, so the click at 200,150 falls inside both.
    HWND lower = CreateWindowExW(0, u"VoskSdlRaiseTest", u"vosk lower", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND upper = CreateWindowExW(0, u"VoskSdlRaiseTest", u"vosk upper", WS_POPUP | WS_VISIBLE, 150, 100, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    // Puts the upper window on top explicitly, so the test does not rest on the order of creation.
    ASSERT_TRUE(SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk upper"}), 0);
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(GetTopWindow(nullptr), upper);
    // Raises the window through the server alone. The layer is not told, so until the click its
    // order and the screen's may differ, which is the situation under test.
    ASSERT_EQ(
        vosktest::RunQuiet({"sh", "-c", "xdotool windowraise $(xdotool search --onlyvisible --name 'vosk lower')"}), 0);
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "mousemove", "200", "150", "click", "1"}), 0);
    vosktest::PumpFor(
        [] {
            std::lock_guard<std::mutex> lock(g_pressed.mutex);
            return !g_pressed.windows.empty();
        },
        std::chrono::seconds(5));
    {
        std::lock_guard<std::mutex> lock(g_pressed.mutex);
        // The press must arrive once, not at both windows.
        ASSERT_EQ(g_pressed.windows.size(), 1u);
        EXPECT_EQ(g_pressed.windows[0], lower) << "the press reached the window the layer had on top";
    }
    // After the click the layer's order has followed the screen.
    EXPECT_EQ(GetTopWindow(nullptr), lower);
    DestroyWindow(upper);
    DestroyWindow(lower);
    UnregisterClassW(u"VoskSdlRaiseTest", nullptr);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, AClickReachesTheWindowTheDesktopShowsOnTop)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ClickTheWindowShownOnTop)) << "the child's failures are printed above";
}

namespace {

// Raised by the window procedure and read by the wait below.
std::atomic<int> g_closeCommands{0};

LRESULT CountCloseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits of this wParam for itself, so they are masked off before
    // the comparison.
    if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        ++g_closeCommands;
        // The close command is carried out here, which is what lets the test check that the handle
        // is gone.
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Another X client destroys the window under the program: the process goes
// on, and the window is closed as its close button would close it.
void LoseTheWindowToAnotherClient()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountCloseProc;
    wc.lpszClassName = u"VoskSdlLostTest";
    wc.hbrBackground = CreateSolidBrush(RGB(20, 90, 200));
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"VoskSdlLostTest", u"vosk lost window", WS_POPUP | WS_VISIBLE, 40, 40, 200, 150,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    UpdateWindow(hwnd);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk lost window"}), 0);
    vosktest::PumpFor([] { return false; }, std::chrono::milliseconds(200));
    // Destroys the X window from outside, without a request to the program first.
    ASSERT_EQ(vosktest::RunQuiet({"sh", "-c", "xdotool windowclose $(xdotool search --name 'vosk lost window')"}), 0);
    // Frames go on being drawn into the lost window until it is closed.
    EXPECT_TRUE(vosktest::PumpFor(
        [&] {
            // The window may be closed during the wait, and the predicate can run again
            // afterwards, so the handle is checked before it is invalidated.
            if (IsWindow(hwnd))
                InvalidateRect(hwnd, nullptr, TRUE);
            return g_closeCommands.load() > 0;
        },
        std::chrono::seconds(10)));
    // The loss is reported as one close command, even though drawing went on in the meantime.
    EXPECT_EQ(g_closeCommands.load(), 1);
    EXPECT_FALSE(IsWindow(hwnd));
    UnregisterClassW(u"VoskSdlLostTest", nullptr);
    DeleteObject(wc.hbrBackground);
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SdlDriver, AWindowAnotherClientDestroysIsClosedAndTheProgramGoesOn)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&LoseTheWindowToAnotherClient))
        << "the child's failures are printed above";
}
