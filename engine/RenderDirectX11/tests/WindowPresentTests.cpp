// A view presented into a window on this back end reaches the window: the
// swap chain made over the client's system window shows its back buffer in
// that window's client area (through the window layer, which the desktop
// driver puts on the display), frame after frame.

#include "D3D11Device.h"
#include "DesktopTestSupport.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "RenderServerManagerDirectX11.h"
#include "SwapStageDirectX11.h"
#include "Win32Calls.h"
#include "Win32Gdi.h"
#include "XvfbServer.h"

#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderFailure.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace dx11windowtests {

using namespace E2;

constexpr int32_t kWidth = 48, kHeight = 32;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The client's system window over a window of the window layer.
struct LayerWindow : E2SystemWindow
{
    explicit LayerWindow(HWND window) : hwnd(window) {}
    void* GetWindowHandle() override { return hwnd; }
    void GetClientSize(int32_t& width, int32_t& height) override
    {
        width = kWidth;
        height = kHeight;
    }
    void GetName(Zel::String& out) override { out = Zel::String("Window"); }
    HWND hwnd;
};

bool WaitForPresents(RenderSwapStageDirectX11* swap, uint64_t count)
{
    const uint64_t until = swap->GetPresentCount() + count;
    for (int i = 0; i < 5000 && swap->GetPresentCount() < until; ++i)
        Zel::Sleep(2);
    return swap->GetPresentCount() >= until;
}

// The server over the installed device, its shaders cached in `cache`,
// loaded and ready.
::testing::AssertionResult StartServer(RenderServerManagerDirectX11& server, Zel::ParamList& settings,
                                       const std::filesystem::path& cache)
{
    settings.Set("ShaderCacheDir", cache.c_str());
    RenderServerSettings load;
    load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
    if (!server.Initialize(&settings, load))
        return ::testing::AssertionFailure() << "the server did not initialise";
    if (!server.WaitForLoad(60000))
        return ::testing::AssertionFailure() << "the server did not load";
    if (server.GetLoadState() != RenderServerManager::kLoadReady)
        return ::testing::AssertionFailure() << "the server loaded to state " << server.GetLoadState();
    return ::testing::AssertionSuccess();
}

// The window shows no view any more, both are released and the server shuts
// down cleanly.
void ReleaseAndShutDown(RenderServerManagerDirectX11& server, uint64_t window, uint64_t view)
{
    ServerInterfaceMain* iface = server.GetInterface();
    iface->SetWindowView(window, 0);
    iface->ReleaseViewResources(view);
    iface->ReleaseServerObject(&view);
    iface->ReleaseServerObject(&window);
    EXPECT_TRUE(server.Shutdown());
    while (RenderIface::RenderFailure* failure = server.PopFailure())
        failure->Release();
}

// The window, the device factory, compiler, event threads and shader cache
// the test set up, gone.
void TearDownBackEnd(HWND hwnd, const std::filesystem::path& cache)
{
    DestroyWindow(hwnd);
    D3D11InstallDeviceFactory({});
    ::D3DInstallCompiler({});
    ::D3DInstallReflector({});
    Zel::EventThreadManager::DeleteExisting();
    std::filesystem::remove_all(cache);
}

TEST(WindowPresentDirectX11, AViewPresentedIntoAWindowShowsThereFrameAfterFrame)
{
    ::unsetenv("DISPLAY");
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("vosk-dx11-window-" + std::to_string(::getpid()));
    D3DInstallGlslangCompiler();
    d3d11gl::InstallDeviceFactory();
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"VoskDx11Present";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"VoskDx11Present", u"present", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    {
        Zel::ParamList settings;
        RenderServerManagerDirectX11 server;
        ASSERT_TRUE(StartServer(server, settings, cache));
        RenderSwapStageDirectX11* swap = server.GetSwapStage();
        ASSERT_NE(swap, nullptr);
        ServerInterfaceMain* iface = server.GetInterface();
        LayerWindow system(hwnd);
        uint64_t window = iface->CreateRenderWindow(&system);
        ASSERT_NE(window, 0u);
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        EXPECT_EQ(iface->InitView(view, 8, 0, kWidth, kHeight, 0), ServerInterfaceMain::kResultQueued);
        iface->SetWindowView(window, view);
        iface->SetViewEnabled(view, 1);
        // Each clear colour in turn fills the window's client area.
        struct Case
        {
            float r, g, b;
            COLORREF shown;
        };
        for (const Case& c : {Case{0.0f, 0.25f, 0.5f, RGB(0, 64, 128)}, Case{1.0f, 0.5f, 0.0f, RGB(255, 128, 0)}}) {
            const float clear[4] = {c.r, c.g, c.b, 1.0f};
            iface->SetViewClearColour(view, clear);
            ASSERT_TRUE(WaitForPresents(swap, 3));
            HDC dc = GetDC(hwnd);
            ASSERT_NE(dc, nullptr);
            for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{kWidth / 2, kHeight / 2},
                                std::pair{kWidth - 1, kHeight - 1}})
                EXPECT_EQ(GetPixel(dc, x, y), c.shown) << x << "," << y;
            ReleaseDC(hwnd, dc);
        }
        ReleaseAndShutDown(server, window, view);
    }
    TearDownBackEnd(hwnd, cache);
}

// On a display the window layer's desktop driver puts the window's surface
// on the screen: the view's clear colour is seen there, in the window.
void ShowOnTheDisplay()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    D3DInstallGlslangCompiler();
    d3d11gl::InstallDeviceFactory();
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("vosk-dx11-display-" + std::to_string(::getpid()));
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"VoskDx11Display";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"VoskDx11Display", u"vosk d3d11 present", WS_POPUP | WS_VISIBLE, 50, 40, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    UpdateWindow(hwnd);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk d3d11 present"}), 0);
    {
        Zel::ParamList settings;
        RenderServerManagerDirectX11 server;
        ASSERT_TRUE(StartServer(server, settings, cache));
        ServerInterfaceMain* iface = server.GetInterface();
        LayerWindow system(hwnd);
        uint64_t window = iface->CreateRenderWindow(&system);
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        EXPECT_EQ(iface->InitView(view, 8, 0, kWidth, kHeight, 0), ServerInterfaceMain::kResultQueued);
        const float clear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
        iface->SetViewClearColour(view, clear);
        iface->SetWindowView(window, view);
        iface->SetViewEnabled(view, 1);
        EXPECT_TRUE(WaitForPresents(server.GetSwapStage(), 3));
        // The desktop driver shows changed surfaces as it pumps.
        vosktest::PumpFor(std::chrono::milliseconds(500));
        const std::string root = vosktest::ArtefactsFolder() + "/dx11-present-root.png";
        ASSERT_EQ(vosktest::RunQuiet({"import", "-window", "root", root}), 0);
        EXPECT_EQ(vosktest::PixelOf(root, 50 + kWidth / 2, 40 + kHeight / 2), "004080");
        EXPECT_EQ(vosktest::PixelOf(root, 50 + kWidth - 1, 40 + kHeight - 1), "004080");
        EXPECT_EQ(vosktest::PixelOf(root, 20, 20), "000000"); // the root window around it
        ReleaseAndShutDown(server, window, view);
    }
    TearDownBackEnd(hwnd, cache);
}

TEST(WindowPresentDirectX11, OnADisplayTheWindowShowsTheViewOnTheScreen)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed: the display test needs it (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ShowOnTheDisplay)) << "the child's failures are printed above";
}

} // namespace dx11windowtests
