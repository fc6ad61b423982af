// The game window's full screen on a real desktop (a private Xvfb through the
// window layer's desktop driver): toggled on, the window loses its frame,
// takes the screen's size and is the desktop's full-screen window; toggled
// back, it has its frame, place and size again.
#include "GameWindowDesktop.h"
#include "gamewindow/UIWindowHolvarGame.h"
#include "sdl/SdlDriver.h"
#include "sdl/SdlXErrors.h"

#include "DesktopTestSupport.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace game {
namespace {

// Drives a real game window through two rounds of full screen and back, and checks each state from
// two sides. The window layer's own calls (GetWindowRect, GetClientRect, GetFocus) are compared at
// once, while the X server's view, read through xwininfo and xprop, is polled until it agrees. The
// test case checks for the tools, then hands the whole run to a child process. The stubs here give
// the window what it needs to open: a drive source that refuses each request and a title that the
// searches rely on.
class NoDrives final : public GameDriveSource
{
public:
    std::unique_ptr<GameDrive> Open(int32_t, int32_t, std::string& error) override
    {
        error = "no drives here";
        return nullptr;
    }
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override { return {}; }
};

// Returns an unknown key unchanged. The title must stay equal to the one in the xdotool search and
// the SdlWindowTitled call, or neither finds the window.
std::string Title(const std::string& key)
{
    return key == "$gamewindow_title" ? "Vosk full screen game" : key;
}

// The X window's size (xwininfo) and full-screen mark (xprop), as other clients see them.
struct XSeen
{
    // The -1 defaults match no real window size, so a failed reading never equals a wanted state.
    int width = -1, height = -1;
    bool fullScreen = false;
    bool operator==(const XSeen&) const = default;
};

XSeen SeenByTheServer(SDL_Window* window)
{
    const std::string id = std::to_string(win32::sdlx::X11WindowOf(window));
    XSeen seen;
    int status = 0;
    const std::string info = vosktest::RunCapturing("xwininfo -id " + id, status);
    // Reads the number after a label: atoi skips the blanks, so "Width: 1024" gives 1024. A
    // missing label gives -1, which keeps the caller polling.
    const auto number = [&info](const char* label) {
        const size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    seen.width = number("Width:");
    seen.height = number("Height:");
    seen.fullScreen =
        vosktest::RunCapturing("xprop -id " + id + " _NET_WM_STATE", status).find("_NET_WM_STATE_FULLSCREEN") !=
        std::string::npos;
    return seen;
}

SDL_Window* SdlWindowTitled(const std::string& title)
{
    // SDL window ids start at 1, and an id without a window gives null, hence the test before the
    // title is read.
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && title == SDL_GetWindowTitle(w))
            return w;
    }
    return nullptr;
}

void ToggleTheGameWindowsFullScreen()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    NoDrives drives;
    // Declared outside the block because the platform's close callback holds a reference to it.
    bool closed = false;
    {
        GameWindowDesktop platform(drives, &Title, [&closed] { closed = true; });
        UIWindowHolvarGame game(platform);
        platform.Attach(game);
        game.Open();
        platform.SetVisible(true);
        HWND window = platform.GetNativeWindow();
        ASSERT_NE(window, nullptr);
        // Shown once the X server maps it: a bounded wait, the window's pumped meanwhile.
        ASSERT_TRUE(vosktest::PumpFor(
            [] {
                return vosktest::RunQuiet({"xdotool", "search", "--onlyvisible", "--name", "Vosk full screen game"}) ==
                       0;
            },
            std::chrono::seconds(60)));
        SDL_Window* sdl = SdlWindowTitled("Vosk full screen game");
        ASSERT_NE(sdl, nullptr);
        RECT windowed{};
        GetWindowRect(window, &windowed);
        // The size wanted from the X server is the outer rectangle, frame included: edges at 100
        // and 1140 would give a width of 1040.
        const XSeen framed{int(windowed.right - windowed.left), int(windowed.bottom - windowed.top), false};
        // The server applies changes asynchronously, so a single reading could still show the old
        // state.
        const auto seenAs = [sdl](const XSeen& want) {
            return vosktest::PumpFor([&] { return SeenByTheServer(sdl) == want; }, std::chrono::seconds(60));
        };
        EXPECT_TRUE(seenAs(framed));
        EXPECT_FALSE(platform.IsControlFullScreen());

        // The second round starts from a restored window, so anything the first toggle back left
        // wrong shows up here.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            platform.ToggleFullScreen();
            EXPECT_TRUE(platform.IsControlFullScreen());
            RECT r{};
            GetWindowRect(window, &r);
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.right, screenWidth);
            EXPECT_EQ(r.bottom, screenHeight);
            EXPECT_EQ(platform.GetWidth(), screenWidth) << "no frame round the client area";
            EXPECT_EQ(platform.GetHeight(), screenHeight);
            RECT control{};
            GetClientRect(platform.GetControl(), &control);
            EXPECT_EQ(control.right, screenWidth) << "the render control fills the screen";
            EXPECT_EQ(control.bottom, screenHeight);
            EXPECT_EQ(GetFocus(), platform.GetControl());
            EXPECT_TRUE(seenAs(XSeen{screenWidth, screenHeight, true}));

            platform.ToggleFullScreen();
            EXPECT_FALSE(platform.IsControlFullScreen());
            GetWindowRect(window, &r);
            EXPECT_EQ(r.left, windowed.left);
            EXPECT_EQ(r.top, windowed.top);
            EXPECT_EQ(r.right, windowed.right);
            EXPECT_EQ(r.bottom, windowed.bottom);
            EXPECT_EQ(platform.GetWidth(), UIWindowHolvarGame::kMinWidth);
            EXPECT_EQ(platform.GetHeight(), UIWindowHolvarGame::kMinHeight);
            EXPECT_TRUE(seenAs(framed));
        }
        // Posting only queues the message; the close happens while PumpFor runs the queue.
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(vosktest::PumpFor([&closed] { return closed; }, std::chrono::seconds(60)));
    }
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(GameWindowFullScreen, TheWindowTakesTheScreenAndIsTheDesktopsFullScreenWindowUntilToggledBack)
{
    // The && chain fails if one tool is missing, and the shell is not started at all without Xvfb.
    if (!vosktest::XvfbServer::Available() ||
        vosktest::RunQuiet({"sh", "-c", "command -v xdotool && command -v xprop && command -v xwininfo"}) != 0)
        GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is not installed: the desktop test needs them";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ToggleTheGameWindowsFullScreen))
        << "the child's failures are printed above";
}

} // namespace game
