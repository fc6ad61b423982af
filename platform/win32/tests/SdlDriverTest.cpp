#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Win32.h"
#include "XvfbServer.h"
#include "gdi/Screenshot.h"
#include <SDL.h>

#include "HeadlessDriver.h"
#include "sdl/SdlDriver.h"

namespace {

struct Seen
{
    std::mutex mutex;
    int downs = 0;
    int ups = 0;
    POINT down{};
    std::u16string chars;
};

Seen g_seen;

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN: {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        ++g_seen.downs;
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
        TextOutW(dc, 10, 10, u"Vosk", 4);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

std::string Artefacts()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = (ec ? std::filesystem::current_path() : exe.parent_path()) / "artefacts";
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

// Pumps until done() holds or the real-time limit passes; the X server runs
// apart from the test, so its events come when they come.
bool PumpFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
    return done();
}

// The colour of one pixel of an image file, read back through ImageMagick.
std::string PixelOf(const std::string& image, int x, int y)
{
    const std::string out = image + ".pixel.txt";
    if (vosktest::RunQuiet(
            {"convert", image, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:" + out}) != 0)
        return std::string();
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? std::string() : text.substr(hash + 1, 6);
}

} // namespace

namespace {

void ShowClickAndType();

} // namespace

TEST(SdlDriver, RealWindowUnderXvfbShowsItsSurfaceAndTakesClicksAndText)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the desktop driver's test needs it (tools/install-deps.sh lists it)";
    // SDL and the X libraries it loads run in a child that leaves with _exit:
    // their own allocations at exit are not this system's leaks.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ShowClickAndType();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's failures are printed above";
}

namespace {

void ShowClickAndType()
{
    vosktest::XvfbServer x;
    ASSERT_TRUE(x.Start());
    vosktest::EnvironmentGuard env({"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    env.Set("DISPLAY", x.Display());
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Unset("WAYLAND_DISPLAY");
    ASSERT_STREQ(win32::SdlDriver::InstallForEnvironment(), "sdl");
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
    PumpFor([] { return false; }, std::chrono::seconds(1));

    const std::string dir = Artefacts();
    const std::string root = dir + "/sdl-root.png";
    ASSERT_EQ(vosktest::RunQuiet({"import", "-window", "root", root}), 0);
    EXPECT_EQ(PixelOf(root, 50 + 250, 40 + 150), "C8285A");
    EXPECT_EQ(PixelOf(root, 20, 20), "000000"); // the root window around it
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, dir + "/sdl-window.png"));
    EXPECT_EQ(PixelOf(dir + "/sdl-window.png", 250, 150), "C8285A");
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, dir + "/sdl-window.bmp"));
    EXPECT_EQ(PixelOf(dir + "/sdl-window.bmp", 250, 150), "C8285A");

    // A stock cursor becomes SDL's system cursor.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
    PumpFor([] { return false; }, std::chrono::seconds(0));
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));

    // A click and typed text from the X server arrive as messages.
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "mousemove", "150", "120", "click", "1"}), 0);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "type", "--delay", "20", "ab"}), 0);
    EXPECT_TRUE(PumpFor(
        [] {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            return g_seen.ups >= 1 && g_seen.chars.size() >= 2;
        },
        std::chrono::seconds(10)));
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        EXPECT_EQ(g_seen.downs, 1);
        EXPECT_EQ(g_seen.ups, 1);
        EXPECT_EQ(g_seen.down.x, 100);
        EXPECT_EQ(g_seen.down.y, 80);
        EXPECT_EQ(g_seen.chars, u"ab");
    }
    DestroyWindow(hwnd);
    PumpFor([] { return false; }, std::chrono::seconds(0));
    UnregisterClassW(u"VoskSdlTest", nullptr);
    DeleteObject(wc.hbrBackground);
    win32::SdlDriver::Shutdown();
}

} // namespace
