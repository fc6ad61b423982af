/*
 * Runs the OpenGL server against a virtual X display and checks that what it draws arrives on the
 * screen, not merely in GL memory. Each test starts an Xvfb server, stores its display name in a
 * shared global and runs one of three void functions in a child. These point SDL at the display,
 * start a server, wait for its load, do their work and shut it down before deleting the event
 * threads. Screen contents come from ImageMagick's import command, whose output is parsed here
 * into a pixel string or a whole image.
 */
#include "PlatformGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderTextureBufferOpenGL.h"
#include "RenderDrawStageOpenGL.h"
#include "RenderSwapStageOpenGL.h"
#include "XvfbServer.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
    // The search starts after the first colon, so for the sample above it takes the text between
    // the first pair of brackets, 0,64,128.
    const size_t close = text.find(")", open);
    // Output of another form is returned whole, so that a failed comparison prints what import
    // said.
    if (open == std::string::npos || close == std::string::npos)
        return text;
    return text.substr(open + 1, close - open - 1);
}

// The whole screen as RGB bytes, read by ImageMagick.
struct Screen
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Rows lie one after another at three bytes a pixel: on a screen 800 wide, (2, 1) starts at
    // byte (800 + 2) * 3 = 2406. The position must lie inside the image.
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool Screenshot(Screen& out)
{
    const std::string command = "DISPLAY=" + g_display + " import -window root -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    int maxValue = 0;
    // A binary PPM has one whitespace byte between header and pixels, which fgetc takes; left in
    // place it would shift each colour by a channel. The value 255 means one byte a channel, and
    // the size limit bounds the buffer at 4096 * 4096 * 3 bytes.
    const bool head = std::fscanf(pipe, "P6 %d %d %d", &out.width, &out.height, &maxValue) == 3 && maxValue == 255 &&
                      out.width > 0 && out.height > 0 && out.width <= 4096 && out.height <= 4096 &&
                      std::fgetc(pipe) != EOF;
    if (head) {
        out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
        const size_t got = std::fread(out.rgb.data(), 1, out.rgb.size(), pipe);
        if (got != out.rgb.size())
            out.rgb.clear();
    }
    ::pclose(pipe);
    return head && !out.rgb.empty();
}

bool Near(const uint8_t* p, int r, int g, int b, int tolerance)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

std::string Rgb(const uint8_t* p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// A system window of the client's at the device window's size.
struct ClientWindow : E2SystemWindow
{
    void GetClientSize(int32_t& width, int32_t& height) override
    {
        width = RenderServerManagerOpenGLWin32::kDefaultWidth;
        height = RenderServerManagerOpenGLWin32::kDefaultHeight;
    }
    void GetName(Zel::String& out) override { out = Zel::String("Desktop"); }
};

bool WaitForPresents(RenderSwapStageOpenGL* swap, uint64_t count)
{
    // The target counts from the presents made so far: at 7, a count of 3 waits for 10. The loop
    // gives up after 5000 sleeps of 2 ms, about ten seconds, and the return value tells which it
    // was.
    const uint64_t until = swap->GetPresentCount() + count;
    for (int i = 0; i < 5000 && swap->GetPresentCount() < until; ++i)
        Zel::Sleep(2);
    return swap->GetPresentCount() >= until;
}

// A view drawn for a window, presented by the swap stage frame after frame;
// then the same with the frame-timing ticker over it.
void PresentViewFrames()
{
    ::setenv("DISPLAY", g_display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    {
        // The inner block destroys the server before the event threads are deleted below it.
        RenderServerManagerOpenGLWin32 server;
        Zel::ParamList settings;
        settings.Set("noMaterialPrograms", "1"); // no material is drawn
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(server.Initialize(&settings, load));
        ASSERT_TRUE(server.WaitForLoad(20000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
        RenderSwapStageOpenGL* swap = server.GetSwapStage();
        ASSERT_NE(swap, nullptr);
        // Starts at -1 so that the check for 0 cannot pass on an untouched value.
        int32_t interval = -1;
        ASSERT_TRUE(server.RunOnDeviceThread([&] { interval = PlatformGL::wglGetSwapIntervalEXT(); }));
        EXPECT_EQ(interval, 0) << "presents wait for no refresh";
        ServerInterfaceMain* iface = server.GetInterface();
        ClientWindow system;
        uint64_t window = iface->CreateRenderWindow(&system);
        ASSERT_NE(window, 0u);
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        const int32_t w = RenderServerManagerOpenGLWin32::kDefaultWidth;
        const int32_t h = RenderServerManagerOpenGLWin32::kDefaultHeight;
        EXPECT_EQ(iface->InitView(view, 8, 0, w, h, 0), ServerInterfaceMain::kResultQueued);
        const float clear[4] = {0.0f, 0.25f, 0.5f, 1.0f}; // 0, 64, 128 on the screen
        iface->SetViewClearColour(view, clear);
        iface->SetWindowView(window, view);
        iface->SetViewEnabled(view, 1);
        // Presents may go on while the view is being set up, so the first one counted can still
        // lack it; three leave room for that.
        EXPECT_TRUE(WaitForPresents(swap, 3));

        // The window shows the view's colour: find it on the screen.
        Screen screen;
        ASSERT_TRUE(Screenshot(screen));
        // The box starts inside out, with its minimum at the far edge and its maximum at -1, so
        // the first match sets all four sides and an x1 of -1 means no match.
        int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x)
                if (Near(screen.At(x, y), 0, 64, 128, 1)) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0) << "the view's colour is nowhere on the screen";
        // Both edges are inclusive, hence the one added: columns 80 to 719 are 640 wide.
        EXPECT_EQ(x1 - x0 + 1, w);
        EXPECT_EQ(y1 - y0 + 1, h);
        // Drawn on the draw thread's own context and presented on the swap
        // thread's, both current on the window.
        ASSERT_NE(swap->GetDrawStage(), nullptr);
        EXPECT_GT(swap->GetDrawStage()->GetViewsOnDrawContext(), 0u);
        EXPECT_EQ(swap->GetDrawStage()->GetViewsOnDevice(), 0u);
        EXPECT_GT(swap->GetPresentsOnSwapContext(), 0u);
        EXPECT_EQ(swap->GetPresentsOnSwapContext(), swap->GetPresentCount());

        // The ticker over the bottom right: its translucent purple ground
        // over the view's colour near the top left of its box.
        swap->SetTickerEnabled(true);
        EXPECT_TRUE(WaitForPresents(swap, 3));
        EXPECT_TRUE(swap->IsTickerEnabled());
        ASSERT_TRUE(Screenshot(screen));
        // Turns positions in GL's -1 to 1 range into pixels, with y flipped as the screen counts
        // downwards. For 640 x 480, x is 0.559, giving 498 from the window's left, and y is
        // -0.515, giving 363 from its top.
        const uint8_t* ground = screen.At(x0 + int(w * (1.0f + 0.55f + 0.45f * 0.02f) / 2.0f),
                                          y0 + int(h * (1.0f - (0.5f * 0.97f - 1.0f)) / 2.0f));
        // An even mix of 128,0,128 with the view's 0,64,128 gives these numbers; the tolerance of
        // 3 takes up rounding.
        EXPECT_TRUE(Near(ground, 64, 32, 128, 3)) << "the ticker's ground is " << Rgb(ground);
        const uint8_t* outside = screen.At(x0 + w / 4, y0 + h / 4);
        EXPECT_TRUE(Near(outside, 0, 64, 128, 1)) << "away from the ticker the screen is " << Rgb(outside);

        iface->SetWindowView(window, 0);
        iface->ReleaseViewResources(view);
        iface->ReleaseServerObject(&view);
        iface->ReleaseServerObject(&window);
        EXPECT_TRUE(server.Shutdown());
    }
    Zel::EventThreadManager::DeleteExisting();
}

// Checks each cleared frame twice, by the centre pixel the server reads back and by the pixel on
// the screen, so a frame that is drawn but not shown fails the second check.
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
            // Two different colours, so the second frame cannot pass on what the first left on the
            // screen. 0.25 * 255 is 63.75, which rounds to 64.
            const struct
            {
                float r, g, b;
                const char* screen;
            } frames[] = {{1.0f, 0.0f, 0.0f, "255,0,0"}, {0.0f, 0.25f, 0.5f, "0,64,128"}};
            for (const auto& f : frames) {
                uint8_t centre[4] = {};
                EXPECT_TRUE(server.PresentClearedFrame(f.r, f.g, f.b, 1.0f, centre));
                const std::string read =
                    std::to_string(centre[0]) + "," + std::to_string(centre[1]) + "," + std::to_string(centre[2]);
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

// Under SDL a loading thread's context is made on the control thread and
// made current on the loading thread: a texture it loads there is read back
// whole on the control thread.
void LoadOnALoadingThreadOfTheDisplay()
{
    ::setenv("DISPLAY", g_display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    {
        RenderServerManagerOpenGLWin32 server;
        EXPECT_EQ(server.GetDriver(), PlatformGL::Driver::Sdl);
        Zel::ParamList settings;
        settings.Set("noMaterialPrograms", "1");
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(server.Initialize(&settings, load));
        ASSERT_TRUE(server.WaitForLoad(20000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
        const GLDeviceQueueRef& queue = server.GetDeviceQueue();
        const uint64_t loadsBefore = queue->GetLoadsOnLoadingContexts();
        // Sixteen different values, some not opaque, so a flipped, shifted or alpha-less copy
        // would differ somewhere.
        const uint32_t texels[16] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF102030u, 0xFF405060u,
                                     0xFF708090u, 0xFFA0B0C0u, 0x80FF00FFu, 0x4000FFFFu, 0xFFFFFF00u, 0xFF000000u,
                                     0xFF123456u, 0xFF654321u, 0xFFABCDEFu, 0xFFFEDCBAu};
        RenderTextureBuffer* texture = server.CreateTextureBuffer();
        bool loaded = false;
        bool own = false;
        // Joined at once, so the locals captured by reference outlive the thread. A failed ASSERT
        // in here returns from the lambda and not from the function; loaded then stays false and
        // fails the check after the join.
        std::thread([&] {
            RenderContextOpenGL shared(2, &server);
            RenderContextOpenGL context(1, &server);
            ASSERT_TRUE(context.Initialize(&shared, -1));
            TextureDesc desc;
            MipSource* images = MipSource::FromTexels32(texels, 4, 4, desc);
            loaded = texture->LoadFromImages(images, desc, SamplerDesc(), true, false, true);
            own = PlatformGL::wglGetCurrentContext() != nullptr;
            context.Release();
        }).join();
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(own) << "the loading thread had a context of its own";
        EXPECT_EQ(queue->GetLoadsOnLoadingContexts() - loadsBefore, 1u);
        std::vector<uint8_t> bytes(sizeof texels);
        auto* gl = dynamic_cast<RenderTextureBufferOpenGL*>(texture);
        ASSERT_NE(gl, nullptr);
        ASSERT_TRUE(server.RunOnDeviceThread([&] {
            // Binding the texture in this context makes the changes from the loading context
            // visible here.
            glBindTexture(GL_TEXTURE_2D, gl->GetTextureName());
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // On a little-endian machine 0xFF102030 lies in memory as 30 20 10 FF, the order in
            // which GL_BGRA bytes are read back, so the two arrays compare directly.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        }));
        EXPECT_EQ(std::memcmp(bytes.data(), texels, sizeof texels), 0) << "the texture reads back as loaded";
        texture->Release();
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
    // The size matters to PresentOnTheDisplay, which reads the pixel at 400, 300 as the centre; 24
    // bits give each channel the 8 bits the exact colours need.
    ASSERT_TRUE(xvfb.Start("800x600x24"));
    g_display = xvfb.Display();
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&PresentOnTheDisplay));
}

TEST(OpenGLDesktop, ViewFramesArePresentedToTheWindowWithTheTickerOverThem)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    vosktest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Start("800x600x24"));
    g_display = xvfb.Display();
    // Run in a child, so the environment changes and event threads of the function do not reach
    // this process.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&PresentViewFrames));
}

TEST(OpenGLDesktop, ALoadingThreadLoadsOnAContextOfTheDevicesGroup)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    vosktest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Start("800x600x24"));
    g_display = xvfb.Display();
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&LoadOnALoadingThreadOfTheDisplay));
}
