#include "PlatformGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "XvfbServer.h"
#include "events/ZelEventThreadManager.h"
#include "system/ZelParamList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace E2;

namespace {

std::string g_display;

// The root window's pixel at (x, y) as "r,g,b", read by ImageMagick.
std::string ScreenPixel(int x, int y)
{
    const std::string command = "DISPLAY=" + g_display + " import -window root -crop 1x1+" + std::to_string(x) + "+" +
                                std::to_string(y) + " -depth 8 txt:- 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        text += buffer;
    ::pclose(pipe);
    // "0,0: (0,64,128)  #004080  srgb(0,64,128)"
    const size_t open = text.find("(", text.find(':'));
    const size_t close = text.find(")", open);
    if (open == std::string::npos || close == std::string::npos)
        return text;
    return text.substr(open + 1, close - open - 1);
}

void PresentOnTheDisplay()
{
    ::setenv("DISPLAY", g_display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    {
        RenderServerManagerOpenGLWin32 server;
        EXPECT_EQ(server.GetDriver(), PlatformGL::Driver::Sdl);
        Zel::ParamList settings;
        ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(20000));
        if (server.GetLoadState() == RenderServerManager::kLoadReady) {
            const struct
            {
                float r, g, b;
                const char* screen;
            } frames[] = {{1.0f, 0.0f, 0.0f, "255,0,0"}, {0.0f, 0.25f, 0.5f, "0,64,128"}};
            for (const auto& f : frames) {
                uint8_t centre[4] = {};
                EXPECT_TRUE(server.PresentClearedFrame(f.r, f.g, f.b, 1.0f, centre));
                const std::string read = std::to_string(centre[0]) + "," + std::to_string(centre[1]) + "," +
                                         std::to_string(centre[2]);
                EXPECT_EQ(read, f.screen) << "read back";
                // The window (640 x 480 on an 800 x 600 screen) covers the centre wherever it is placed.
                EXPECT_EQ(ScreenPixel(400, 300), f.screen) << "on the screen";
            }
        } else {
            ADD_FAILURE() << "the server did not load on " << g_display;
        }
        EXPECT_TRUE(server.Shutdown());
    }
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace

TEST(OpenGLDesktop, TheClearedFrameReachesTheScreen)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    vosktest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Start("800x600x24"));
    g_display = xvfb.Display();
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&PresentOnTheDisplay));
}
