/*
 * Takes one window through its swap chain's life on a recording device: presenting by way of a
 * view item, refusing, and teardown. The recorded call strings show which calls reached the chain
 * and in what order.
 */
#include "DirectX11TestSupport.h"
#include "SwapStageDirectX11.h"
#include "frame/ViewDrawState.h"
#include "views/RenderView.h"
#include "views/RenderWindow.h"

#include <string>
#include <vector>

using namespace E2;
using namespace dx11test;

TEST_F(DeviceFixture, AWindowsSwapChainPresentsWithSyncOneAndLeavesFullScreenWhenItGoes)
{
    auto* window = new RenderWindow("swap test");
    auto* record = new SwapChainAPIInfoDirectX11(64, 32);
    record->swapChain = recording->MakeSwapChain();
    record->renderTarget = recording->MakeRenderTargetView();
    record->depthStencil = recording->MakeDepthStencilView();
    // Texts and ids are taken now because the objects are compared again after the window has
    // released them.
    const std::string chain = Ref(record->swapChain);
    const uint32_t chainId = d3d11rec::IdOf(record->swapChain);
    const uint32_t target = d3d11rec::IdOf(record->renderTarget);
    const uint32_t depth = d3d11rec::IdOf(record->depthStencil);
    window->SetAPIInfo(record);
    // The window keeps its own reference, so clearing its API info later is what frees the chain
    // and both views.
    record->Release();

    // A view drawn for the window presents it; any other item does nothing.
    auto* proxy = new ViewProxy();
    window->AddRef();
    window->AddUser();
    proxy->window = window;
    auto* item = new ViewDrawState(nullptr, proxy, nullptr, 1, 0);
    proxy->Release();
    RenderSwapStageDirectX11 stage;
    Recorder().ClearCalls();
    stage.Swap(nullptr, item, 1);
    stage.Swap(nullptr, nullptr, 1);
    EXPECT_EQ(Recorder().Calls(), std::vector<std::string>{"Present " + chain + " 1 0"});
    EXPECT_EQ(stage.GetPresentCount(), 1u);
    // One failure is armed, so the first present answers false and the next one succeeds.
    Recorder().FailCall("Present", E_FAIL, 1);
    EXPECT_FALSE(PresentWindowDirectX11(window)) << "a failed present is not reported, only answered";
    EXPECT_TRUE(PresentWindowDirectX11(window));
    EXPECT_FALSE(PresentWindowDirectX11(nullptr));
    item->Release();

    Recorder().ClearCalls();
    window->SetAPIInfo(nullptr);
    EXPECT_EQ(Recorder().Calls(), std::vector<std::string>{"SetFullscreenState " + chain + " 0"});
    EXPECT_TRUE(Recorder().Object(target).released);
    EXPECT_TRUE(Recorder().Object(depth).released);
    EXPECT_TRUE(Recorder().Object(chainId).released);
    window->Release();
}
