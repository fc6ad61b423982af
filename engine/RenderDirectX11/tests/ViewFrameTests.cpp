/*
 * Runs a real server, with its render threads, on the Direct3D device over OpenGL and checks the
 * texels that end up in a window's back buffer. The fixture installs the compiler and the device
 * factory, starts the server and waits for its load. The test then creates a window and a view
 * through the server interface and joins the two. Drawing goes on in other threads, so the test
 * follows it by the swap stage's present count and reads the back buffer through a staging copy.
 * Teardown separates view and window before the server stops.
 */
#include "D3D11Device.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "DrawStageDirectX11.h"
#include "RenderServerManagerDirectX11.h"
#include "SwapStageDirectX11.h"

#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderFailure.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace E2;

namespace viewframetest {

// A system window of the client's.
struct ClientWindow : E2SystemWindow
{
    // The object's own address serves as the handle, so it is never null and differs between live
    // windows.
    void* GetWindowHandle() override { return this; }
    void GetClientSize(int32_t& w, int32_t& h) override
    {
        w = width.load();
        h = height.load();
    }
    // The client resizes it from the test's thread.
    std::atomic<int32_t> width{64};
    std::atomic<int32_t> height{48};
    void GetName(Zel::String& out) override { out = Zel::String("Direct3D 11 view"); }
};

// A server of this back end on the device over OpenGL, its render threads
// running, with a view presented into a window.
class ViewFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        // The process id keeps test processes that run side by side out of each other's shader
        // cache, and clearing the folder makes each test start with an empty one.
        m_cache = std::filesystem::temp_directory_path() / ("vosk-dx11-view-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_cache);
        D3DInstallGlslangCompiler();
        d3d11gl::InstallDeviceFactory();
        settings.Set("ShaderCacheDir", m_cache.c_str());
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(server.Initialize(&settings, load));
        // Set right after Initialize succeeds and before the load is awaited, so a load that fails
        // still leads to a shutdown, while a server that never started is not shut down.
        m_started = true;
        ASSERT_TRUE(server.WaitForLoad(60000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    }
    void TearDown() override
    {
        // Googletest calls TearDown even when an assertion in SetUp failed, so the interface, the
        // view and the window may each be missing here.
        ServerInterfaceMain* iface = server.GetInterface();
        if (iface && m_view) {
            iface->SetWindowView(m_window, 0);
            iface->ReleaseViewResources(m_view);
            iface->ReleaseServerObject(&m_view);
        }
        if (iface && m_window)
            iface->ReleaseServerObject(&m_window);
        if (m_started) {
            EXPECT_TRUE(server.Shutdown());
        }
        while (RenderIface::RenderFailure* failure = server.PopFailure())
            failure->Release();
        // The factory and the compiler hooks are global, so they are emptied once the server has
        // stopped using them.
        D3D11InstallDeviceFactory({});
        ::D3DInstallCompiler({});
        ::D3DInstallReflector({});
        Zel::EventThreadManager::DeleteExisting();
        std::filesystem::remove_all(m_cache);
    }
    // Waits (in slices of the server's clock) until the swap stage presented
    // `count` more frames.
    bool WaitForPresents(uint64_t count)
    {
        RenderSwapStageDirectX11* swap = server.GetSwapStage();
        // The goal is counted from the moment of the call, so frames presented earlier do not
        // satisfy the wait.
        const uint64_t until = swap->GetPresentCount() + count;
        for (int i = 0; i < 10000; ++i) {
            if (swap->GetPresentCount() >= until)
                return true;
            Zel::Sleep(2);
        }
        return false;
    }
    // The window's back buffer through a staging copy, row 0 at the top.
    std::vector<uint32_t> ReadWindow(UINT* width = nullptr)
    {
        // Stays empty when any step fails, so callers check the size before they index it.
        std::vector<uint32_t> texels;
        // The interface hands out the window as an integer that holds its address.
        auto* window = reinterpret_cast<RenderWindow*>(m_window);
        RenderWindow::APIInfo* info = window->AcquireAPIInfo();
        auto* chain = dynamic_cast<SwapChainAPIInfoDirectX11*>(info);
        void* object = nullptr;
        if (chain && chain->swapChain && chain->swapChain->GetBuffer(0, IID_ID3D11Texture2D, &object) == S_OK) {
            auto* buffer = static_cast<ID3D11Texture2D*>(object);
            D3D11_TEXTURE2D_DESC desc{};
            buffer->GetDesc(&desc);
            if (width)
                *width = desc.Width;
            // The CPU cannot map the back buffer itself, and a staging texture may have no bind
            // flags, so the buffer's description is altered before the copy is made.
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            ID3D11Texture2D* staging = nullptr;
            ID3D11DeviceContext* immediate = nullptr;
            server.GetDevice()->GetImmediateContext(&immediate);
            if (server.GetDevice()->CreateTexture2D(&desc, nullptr, &staging) == S_OK) {
                immediate->CopyResource(staging, buffer);
                D3D11_MAPPED_SUBRESOURCE mapped{};
                if (immediate->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
                    texels.resize(size_t(desc.Width) * desc.Height);
                    // Copied row by row because the mapped pitch may be wider than the row's own
                    // bytes.
                    for (UINT y = 0; y < desc.Height; ++y)
                        std::memcpy(texels.data() + size_t(y) * desc.Width,
                                    static_cast<uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch, desc.Width * 4);
                    immediate->Unmap(staging, 0);
                }
                staging->Release();
            }
            immediate->Release();
            buffer->Release();
        }
        if (info)
            info->Release();
        return texels;
    }

    std::filesystem::path m_cache;
    Zel::ParamList settings;
    RenderServerManagerDirectX11 server;
    bool m_started = false;
    ClientWindow m_system;
    // Server objects as integers, where 0 means none; TearDown releases whichever are set.
    uint64_t m_window = 0;
    uint64_t m_view = 0;
};

} // namespace viewframetest

using namespace viewframetest;

TEST_F(ViewFrameTest, AViewForAWindowIsDrawnIntoItsSwapChainAndPresentedEachFrame)
{
    ASSERT_NE(server.GetSwapStage(), nullptr);
    ASSERT_NE(server.GetDrawStage(), nullptr);
    ServerInterfaceMain* iface = server.GetInterface();
    m_window = iface->CreateRenderWindow(&m_system);
    ASSERT_NE(m_window, 0u);
    ASSERT_TRUE(iface->InitRenderWindow(m_window));
    m_view = iface->RegisterClientObject(KindViewport, Zel::String());
    ASSERT_EQ(iface->InitView(m_view, 8, 0, 64, 48, 0), ServerInterfaceMain::kResultQueued);
    const float clear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    iface->SetViewClearColour(m_view, clear);
    iface->SetWindowView(m_window, m_view);
    iface->SetViewEnabled(m_view, 1);
    ASSERT_TRUE(WaitForPresents(3));
    // The swap thread told the draw stage of the frames it presented.
    EXPECT_GT(server.GetDrawStage()->GetSwappedFrame(), 0);
    EXPECT_GE(server.GetDrawStage()->GetViewsDrawn(), 3u);
    const std::vector<uint32_t> frame = ReadWindow();
    ASSERT_EQ(frame.size(), size_t(64 * 48));
    // The first texel, the one at column 32 of row 24 and the last show that the clear covered the
    // whole window. Red is in the low byte. The clear values 0.25 and 0.5 scale to 63.75 and
    // 127.5, hence 64 and 128 with one step of tolerance for rounding.
    for (size_t i : {size_t(0), size_t(64 * 24 + 32), frame.size() - 1}) {
        const uint32_t texel = frame[i];
        EXPECT_NEAR(int(texel & 0xFF), 0, 1) << std::hex << texel;
        EXPECT_NEAR(int((texel >> 8) & 0xFF), 64, 1) << std::hex << texel;
        EXPECT_NEAR(int((texel >> 16) & 0xFF), 128, 1) << std::hex << texel;
        EXPECT_EQ(texel >> 24, 0xFFu) << std::hex << texel;
    }

    // A window made larger gets a chain of its new size at the next frame.
    m_system.width = 80;
    m_system.height = 60;
    // Width and height are stored one after the other while frames go on, so several presents are
    // awaited before the new size is read.
    ASSERT_TRUE(WaitForPresents(3));
    UINT width = 0;
    const std::vector<uint32_t> larger = ReadWindow(&width);
    EXPECT_EQ(width, 80u);
    ASSERT_EQ(larger.size(), size_t(80 * 60));
    // The last texel lies outside the old 64 x 48 area, so its colour shows that the added part is
    // drawn too.
    EXPECT_NEAR(int((larger.back() >> 8) & 0xFF), 64, 1) << std::hex << larger.back();
}
