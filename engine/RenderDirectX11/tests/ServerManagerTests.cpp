/*
 * Starts the DirectX 11 render server on a recording device and checks what it asks of the device,
 * what it reports about itself and how it fails. The fixture installs a device factory, starts the
 * server, waits until its load is decided, and takes everything down again in a fixed order. Tests
 * read the recorder of the factory's last device for calls and live objects, and drain the
 * server's failure queue for messages. The last test needs no server: it joins a draw stage and a
 * swap stage directly and checks how one waits for the frames of the other.
 */
#include "ChunkDrawDirectX11.h"
#include "D3D11Recording.h"
#include "DeviceContextDirectX11.h"
#include "DrawStageDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "RenderServerManagerDirectX11.h"
#include "SwapStageDirectX11.h"

#include "buffers/RenderChunk.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderFailure.h"
#include "system/ZelParamList.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace E2;

namespace servermanagertest {

// A client window of a size the test sets.
class SizedWindow : public E2SystemWindow
{
public:
    // The object's own address serves as the handle, so the swap chain test can recognise it again
    // in the OutputWindow of the recorded description.
    void* GetWindowHandle() override { return this; }
    void GetClientSize(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
    }
    // Public so that a test can resize the window between two calls; nothing is told of the
    // change, and the new size is seen when GetClientSize is next called.
    int32_t width = 320;
    int32_t height = 200;
};

// A server on the recording device, shut down however the test leaves.
class ServerManagerFixture : public ::testing::Test
{
protected:
    // The server is shut down and destroyed before the device factory is uninstalled and released,
    // and the event threads are deleted last. A test that has shut the server down itself clears
    // m_started, so Shutdown is not called a second time here.
    void TearDown() override
    {
        if (m_started) {
            EXPECT_TRUE(server->Shutdown());
        }
        server.reset();
        D3D11InstallDeviceFactory({});
        factory.reset();
        Zel::EventThreadManager::DeleteExisting();
    }
    // Starts the server and waits for its load to be decided.
    uint8_t Start(d3d11rec::RecordingDeviceFactory::Options options = {})
    {
        factory = d3d11rec::RecordingDeviceFactory::Install(options);
        settings.Set("noMaterialPrograms", "1");
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        server = std::make_unique<RenderServerManagerDirectX11>();
        EXPECT_TRUE(server->Initialize(&settings, load));
        // Set before the wait, so TearDown also shuts down a server whose load failed or ran out
        // of time.
        m_started = true;
        EXPECT_TRUE(server->WaitForLoad(20000));
        return server->GetLoadState();
    }
    // Needs a device made by the installed factory, so it is for use after Start. The test that
    // installs its own factory function reads its device's recorder directly instead.
    d3d11rec::Recorder& Recorder() { return factory->Last()->GetRecorder(); }
    // Empties the server's queue, so a second call returns only what was reported since. Each
    // entry is the kind with the summary and details joined by a bar, which lets a test cut at the
    // bar to compare the summary exactly and still search the details.
    std::vector<std::pair<int32_t, std::string>> Failures()
    {
        std::vector<std::pair<int32_t, std::string>> all;
        while (RenderIface::RenderFailure* failure = server->PopFailure()) {
            all.emplace_back(failure->kind, failure->summary + "|" + failure->details);
            failure->Release();
        }
        return all;
    }

    Zel::ParamList settings;
    std::shared_ptr<d3d11rec::RecordingDeviceFactory> factory;
    std::unique_ptr<RenderServerManagerDirectX11> server;
    bool m_started = false;
};

} // namespace servermanagertest

using namespace servermanagertest;

TEST_F(ServerManagerFixture, AServerStartsOnTheDeviceWithItsDefaultStateAndAdapter)
{
    d3d11rec::RecordingDeviceFactory::Options options;
    options.adapterName = "Mesa llvmpipe";
    ASSERT_EQ(Start(options), RenderServerManager::kLoadReady);
    EXPECT_TRUE(Failures().empty());
    // A single request shows that the first try succeeded; it names both levels, the higher one
    // first.
    ASSERT_EQ(factory->Requests().size(), 1u);
    EXPECT_EQ(factory->Requests()[0].levels,
              (std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}));
    EXPECT_EQ(factory->Requests()[0].driverType, D3D_DRIVER_TYPE_HARDWARE);
    EXPECT_EQ(server->GetDriverType(), 1);
    EXPECT_EQ(server->GetFeatureLevel(), RenderServerManagerDirectX11::kLevel11_1);
    ASSERT_NE(server->GetImmediateContext1(), nullptr);
    EXPECT_EQ(RenderDeviceDirectX11::GetPublished(), server->GetServerDevice());

    // The default rasterizer state is set with a triangle-list topology.
    ASSERT_NE(server->GetDefaultRasterizerState(), nullptr);
    D3D11_RASTERIZER_DESC raster{};
    server->GetDefaultRasterizerState()->GetDesc(&raster);
    EXPECT_EQ(raster.FillMode, D3D11_FILL_SOLID);
    EXPECT_EQ(raster.CullMode, D3D11_CULL_BACK);
    EXPECT_EQ(raster.FrontCounterClockwise, 1);
    EXPECT_EQ(raster.DepthClipEnable, 1);
    EXPECT_EQ(raster.ScissorEnable, 0);
    const std::vector<std::string> calls = Recorder().Calls();
    const std::string setState = "RSSetState #" + std::to_string(d3d11rec::IdOf(server->GetDefaultRasterizerState()));
    // The search for the topology begins at the state call and not at the start of the list, so it
    // proves that a triangle list was set after the rasterizer state.
    auto stateAt = std::find(calls.begin(), calls.end(), setState);
    ASSERT_NE(stateAt, calls.end());
    EXPECT_NE(std::find(stateAt, calls.end(), "IASetPrimitiveTopology 4"), calls.end());

    const RendererInfoDirectX11 info = server->GetRendererInfo();
    EXPECT_EQ(info.api, "DirectX");
    EXPECT_EQ(info.name, "DirectX11");
    EXPECT_EQ(info.versionText, "11.0");
    EXPECT_EQ(info.vendor, "Mesa llvmpipe");
    EXPECT_EQ(info.renderer, "Mesa llvmpipe");
    EXPECT_EQ(info.versionNumber, 11.0f);
    EXPECT_TRUE(info.capabilityFlag);
    EXPECT_EQ(info.folders, (std::vector<std::string>{"DirectX11", ""}));
    EXPECT_EQ(info.maxUniformBlockSize, 65536);
    EXPECT_EQ(info.textureLimit, 16);
    EXPECT_EQ(info.uniformMatrices, 1024);
    EXPECT_EQ(server->GetRendererName(), "DirectX");
    // The limit is inclusive and holds for each side: 16384 passes, while 16385 fails even with a
    // height of 16.
    EXPECT_TRUE(server->IsTextureSizeSupported(0, 16384, 16384));
    EXPECT_FALSE(server->IsTextureSizeSupported(0, 16385, 16));
    EXPECT_EQ(server->GetViewportBounds()[0], -32768.0f);
    EXPECT_EQ(server->GetViewportBounds()[3], 32767.0f);

    EXPECT_EQ(server->GetBackEndCode(), 3);
    EXPECT_EQ(server->GetUniformListCount(), 3u);
    // The expected answer by flag number, 0 to 11. Flag 5 is true here and false on the 11.0
    // device of the next test. Flag 12 lies past the end and must be answered with false.
    const bool features[12] = {false, false, true, false, true, true, true, false, true, true, false, false};
    for (int32_t flag = 0; flag < 12; ++flag)
        EXPECT_EQ(server->IsFeatureSupported(flag), features[flag]) << flag;
    EXPECT_FALSE(server->IsFeatureSupported(12));

    // The contexts by kind, each on the server's device.
    for (int32_t kind : {1, 2, 3}) {
        RenderContext* context = server->CreateRenderContext(kind);
        auto* own = dynamic_cast<DeviceContextDirectX11*>(context);
        ASSERT_NE(own, nullptr) << kind;
        EXPECT_EQ(own->GetDevice(), server->GetServerDevice());
        // A render thread's start makes its context current on the thread.
        ASSERT_TRUE(context->Initialize(nullptr, 0)) << kind;
        EXPECT_NE(own->GetDeviceContext(), nullptr) << kind;
        EXPECT_EQ(DeviceContextDirectX11::GetCurrentDeviceContext(), own) << kind;
        delete context;
        // Deleting the context that is current on this thread must also clear the thread's entry,
        // or the next lookup would return a dangling pointer.
        EXPECT_EQ(DeviceContextDirectX11::GetCurrentDeviceContext(), nullptr) << kind;
    }
    EXPECT_EQ(server->CreateRenderContext(4), nullptr);
    // The draw stage's chunk proxies are this back end's.
    ChunkProxy* chunk = MakeChunkProxy();
    EXPECT_NE(dynamic_cast<ChunkProxyDirectX11*>(chunk), nullptr);
    delete chunk;

    float matrix[16];
    RenderServerManagerDirectX11::GetDepthCorrectionMatrix(matrix);
    // With 0.5 at index 10 and 0.5 at index 14, depth becomes 0.5 * z + 0.5 * w. For w = 1 that
    // takes -1 to 0 and 1 to 1, from OpenGL's clip range to Direct3D's.
    EXPECT_EQ(matrix[10], 0.5f);
    EXPECT_EQ(matrix[14], 0.5f);
    EXPECT_EQ(matrix[15], 1.0f);

    // Shutdown lets go of every object made on the device.
    d3d11rec::RecordingDevice* device = factory->Last();
    EXPECT_TRUE(server->Shutdown());
    m_started = false;
    EXPECT_EQ(RenderDeviceDirectX11::GetPublished(), nullptr);
    EXPECT_EQ(server->GetDevice(), nullptr);
    // Only the device's own immediate context is left.
    EXPECT_EQ(device->GetRecorder().LiveObjects(), 1u);
}

TEST_F(ServerManagerFixture, ADriverWithout11_1GetsAnOlderDeviceWithoutItsContext)
{
    d3d11rec::RecordingDeviceFactory::Options options;
    options.offer11_1 = false;
    ASSERT_EQ(Start(options), RenderServerManager::kLoadReady);
    const auto requests = factory->Requests();
    // The request that names 11_1 is turned down by this driver, so a second one follows with 11_0
    // alone.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].levels, std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0});
    EXPECT_EQ(server->GetFeatureLevel(), RenderServerManagerDirectX11::kLevel11_0);
    // Without the 11.1 context feature 5 is off, while feature 4 does not depend on it and stays
    // on.
    EXPECT_EQ(server->GetImmediateContext1(), nullptr);
    EXPECT_FALSE(server->IsFeatureSupported(5));
    EXPECT_TRUE(server->IsFeatureSupported(4));
}

TEST_F(ServerManagerFixture, NoDeviceIsAKindOneFailureWithTheResultAndTheSystemsVersion)
{
    d3d11rec::RecordingDeviceFactory::Options options;
    // Two refusals, so that a retry after the first one fails as well.
    options.failures = 2;
    options.failure = DXGI_ERROR_UNSUPPORTED;
    ASSERT_EQ(Start(options), RenderServerManager::kLoadFailed);
    const auto failures = Failures();
    // The failures come out in the order they were reported: first the cause with the result's
    // name and the system's version, then the step that gave up because of it.
    ASSERT_GE(failures.size(), 2u);
    EXPECT_EQ(failures[0].first, 1);
    EXPECT_EQ(failures[0].second.substr(0, failures[0].second.find('|')),
              "Failed to create DirectX device and swap chain.");
    EXPECT_NE(failures[0].second.find("DXGI_ERROR_UNSUPPORTED"), std::string::npos) << failures[0].second;
    EXPECT_NE(failures[0].second.find("\nWindows version info "), std::string::npos) << failures[0].second;
    EXPECT_EQ(failures[1].second.substr(0, failures[1].second.find('|')), "Failed to initialize the global device.");
    EXPECT_EQ(RenderDeviceDirectX11::GetPublished(), nullptr);
}

TEST_F(ServerManagerFixture, EachDeviceStepThatFailsStopsTheLoadWithItsText)
{
    // Each row pairs the recorded call that is made to fail with the summary the server must
    // report for it.
    const struct
    {
        const char* call;
        const char* summary;
    } cases[] = {
        {"QueryInterface1", "Failed to create DirectX DirectX 11.1 device context."},
        {"CreateRasterizerState", "Failed to create the default raster state."},
        {"QueryInterfaceDXGIDevice", "Failed to get the DXGI Device."},
        {"GetParentAdapter", "Failed to get the device adapter."},
        {"GetAdapterDesc", "Failed to get the adapter description."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Made now, armed, and handed out by the next request.
        d3d11rec::RecordingDevice* device = d3d11rec::RecordingDevice::Create(true);
        // The recorder has to be armed before the server asks for a device, which is why this test
        // does not use Start, whose factory makes the device on request.
        device->GetRecorder().FailCall(c.call, E_FAIL, 1);
        D3D11InstallDeviceFactory([device](const D3D11DeviceRequest&) {
            // The server gets a reference of its own. The one from Create stays with the test, so
            // the recorder can still be read after the server is gone, and is released at the end
            // of the pass.
            device->AddRef();
            return D3D11DeviceResult{S_OK, device, D3D_FEATURE_LEVEL_11_1};
        });
        settings.Set("noMaterialPrograms", "1");
        server = std::make_unique<RenderServerManagerDirectX11>();
        ASSERT_TRUE(server->Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server->WaitForLoad(20000));
        EXPECT_EQ(server->GetLoadState(), RenderServerManager::kLoadFailed);
        const auto failures = Failures();
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures[0].first, 1);
        EXPECT_EQ(failures[0].second.substr(0, failures[0].second.find('|')), c.summary);
        EXPECT_NE(failures[0].second.find("E_FAIL"), std::string::npos) << failures[0].second;
        // A failed load still has to be shut down. The pass does this itself because m_started
        // stays false here and TearDown would skip it.
        EXPECT_TRUE(server->Shutdown());
        server.reset();
        // Nothing made on the device outlives the failed start but its own
        // immediate context.
        EXPECT_EQ(device->GetRecorder().LiveObjects(), 1u);
        D3D11InstallDeviceFactory({});
        device->Release();
        // Clears the event threads, so the next row starts its server as freshly as the first one
        // did.
        Zel::EventThreadManager::DeleteExisting();
    }
}

TEST_F(ServerManagerFixture, AWindowGetsASwapChainOfItsSizeMadeAgainWhenTheSizeChanges)
{
    ASSERT_EQ(Start(), RenderServerManager::kLoadReady);
    SizedWindow system;
    auto* window = new RenderWindow(&system);
    Recorder().ClearCalls();
    ASSERT_TRUE(server->InitWindow(window));
    // One creation leaves two matching entries, and the second of them carries the size and
    // format. The same count gives four after the resize below.
    const auto made = Recorder().Matching("CreateSwapChain #");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[1].find(" 320 200 28"), std::string::npos) << made[1];
    EXPECT_EQ(Recorder().Matching("MakeWindowAssociation").size(), 1u);
    EXPECT_NE(Recorder().Matching("MakeWindowAssociation")[0].find(" 1"), std::string::npos);
    EXPECT_EQ(Recorder().Matching("GetBuffer #").size(), 1u);

    SwapChainRecordDirectX11 record;
    ASSERT_TRUE(server->GetServerDevice()->GetSwapChainRecord(window, record));
    ASSERT_NE(record.renderTarget, nullptr);
    EXPECT_EQ(record.width, 320u);
    EXPECT_EQ(record.height, 200u);
    // Ids are handed out in order of creation, so the chain lies two before the view, as long as
    // nothing else is created between them.
    const d3d11rec::ObjectRecord chain =
        Recorder().Object(d3d11rec::IdOf(record.renderTarget) - 2); // chain, back buffer, view
    EXPECT_EQ(chain.kind, "SwapChain");
    DXGI_SWAP_CHAIN_DESC desc{};
    ASSERT_EQ(chain.desc.size(), sizeof desc);
    std::memcpy(&desc, chain.desc.data(), sizeof desc);
    EXPECT_EQ(desc.BufferDesc.RefreshRate.Numerator, 60u);
    EXPECT_EQ(desc.BufferCount, 1u);
    EXPECT_EQ(desc.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
    EXPECT_EQ(desc.OutputWindow, reinterpret_cast<HWND>(&system));
    EXPECT_EQ(desc.Windowed, 1);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);

    // A draw context switching to the window after a resize makes the chain again.
    system.width = 400;
    system.height = 300;
    DeviceContextDirectX11* context = CreateContextDirectX11(3, server->GetServerDevice());
    ASSERT_TRUE(context->InitializeContext(nullptr, nullptr, 0));
    ASSERT_TRUE(context->SwitchWindow(nullptr, window));
    // Looked up again because the earlier record describes the old chain; its view must be the one
    // in the last bind call below.
    ASSERT_TRUE(server->GetServerDevice()->GetSwapChainRecord(window, record));
    EXPECT_EQ(record.width, 400u);
    EXPECT_EQ(record.height, 300u);
    EXPECT_EQ(Recorder().Matching("CreateSwapChain #").size(), 4u);
    EXPECT_EQ(Recorder().Calls().back(),
              "OMSetRenderTargets 1 #" + std::to_string(d3d11rec::IdOf(record.renderTarget)) + " #0");
    // The window is let go before the context is deleted, while the context can still do it.
    EXPECT_TRUE(context->ReleaseWindow(window));
    delete context;

    // A chain the device cannot make: false, and the device is asked why.
    Recorder().FailCall("CreateSwapChain", E_OUTOFMEMORY, 1);
    EXPECT_FALSE(server->RecreateSwapChain(window));
    EXPECT_EQ(Recorder().Count("GetDeviceRemovedReason"), 1u);
    // The record variable still holds the values of the earlier lookup, so its view counts only if
    // this lookup succeeds. Either no record or a record without a view is accepted.
    EXPECT_FALSE(server->GetServerDevice()->GetSwapChainRecord(window, record) && record.renderTarget);
    EXPECT_TRUE(server->RecreateSwapChain(window));
    window->Release();
}

TEST(DrawStageDirectX11, TheSwapStageTellsTheDrawStageOfEachPresentedFrameWithoutWaiting)
{
    RenderDrawStageDirectX11 draw(nullptr);
    RenderSwapStageDirectX11 swap(&draw);
    EXPECT_EQ(draw.GetSwappedFrame(), 0);
    // A timeout of 0 asks without blocking, and with no frame presented yet the answer is false.
    EXPECT_FALSE(draw.WaitForSwapped(3, 0));
    std::thread swapper([&swap] {
        for (int32_t frame = 1; frame <= 3; ++frame)
            swap.EndSwapFrame(frame);
    });
    // Returns as soon as frame 3 is announced; the 20 seconds are only an upper bound for a slow
    // machine. The thread may also have finished before the wait begins.
    EXPECT_TRUE(draw.WaitForSwapped(3, 20000));
    swapper.join();
    EXPECT_EQ(draw.GetSwappedFrame(), 3);
    // Frames compare by signed difference, so a wrap keeps their order.
    swap.EndSwapFrame(int32_t(0x7FFFFFFF));
    // 0x7FFFFFFF - 0x7FFFFFF0 is 15, not negative, so that frame has passed. 0x80000001 lies 2
    // ahead and is still to come, though as a plain signed number it is the smaller one and would
    // wrongly count as passed.
    EXPECT_TRUE(draw.WaitForSwapped(int32_t(0x7FFFFFF0), 0));
    EXPECT_FALSE(draw.WaitForSwapped(int32_t(0x80000001), 0));

    // A stage that stops wakes its waiter, which gives up.
    std::thread stopper([&draw] { draw.SetRunning(false); });
    EXPECT_FALSE(draw.WaitForSwapped(int32_t(0x80000005), 20000));
    stopper.join();
    EXPECT_FALSE(draw.IsRunning());
    draw.SetRunning(true);
    EXPECT_TRUE(draw.SwapSync(9));
    draw.StartStage();
    // Frames were presented above, but none was drawn by this stage, so the last drawn frame is
    // -1.
    EXPECT_EQ(draw.GetLastDrawnFrame(), -1);
}
