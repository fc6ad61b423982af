#pragma once

#include "D3D11.h"
#include "stages/RenderStages.h"
#include "views/RenderWindow.h"

#include <atomic>
#include <cstdint>

namespace E2 {

class RenderDrawStageDirectX11;

// The swap-chain record of one render window: the chain, its back buffer's
// render-target view, the depth texture and its depth-stencil view, and the
// size they were made at. The server manager fills and resizes it; going,
// it releases the depth-stencil view, the depth texture and the target view,
// then takes the chain out of full-screen mode and releases it.
class SwapChainAPIInfoDirectX11 : public RenderWindow::APIInfo
{
public:
    // Takes over the caller's references.
    SwapChainAPIInfoDirectX11(uint32_t width, uint32_t height) : width(width), height(height) {}
    ~SwapChainAPIInfoDirectX11() override;

    IDXGISwapChain* swapChain = nullptr;
    ID3D11RenderTargetView* renderTarget = nullptr;
    ID3D11Texture2D* depthTexture = nullptr;
    ID3D11DepthStencilView* depthStencil = nullptr;
    uint32_t width;
    uint32_t height;
};

// Presents a window's swap chain with sync interval 1 and no flags; false
// without one or when the present fails (nothing is reported).
bool PresentWindowDirectX11(RenderWindow* window);

// The Direct3D 11 swap stage: each item drawn for a window presents that
// window's chain; the stage never waits for the draw (no fences on this back
// end).
class RenderSwapStageDirectX11 : public RenderSwapStage
{
public:
    // draw: the stage told of each presented frame (none: no one is told).
    explicit RenderSwapStageDirectX11(RenderDrawStageDirectX11* draw = nullptr) : m_draw(draw) {}
    void Swap(void* context, DrawStateCache* item, int32_t frame) override;
    void WaitForDraw(DrawStateCache* item) override { (void)item; }
    // Tells the draw stage the frame has been presented.
    void EndSwapFrame(int32_t frame) override;
    uint64_t GetPresentCount() const { return m_presents.load(); }

private:
    RenderDrawStageDirectX11* m_draw;
    std::atomic<uint64_t> m_presents{0};
};

} // namespace E2
