/*
 * Presents a window's swap chain and counts the presents that succeed. Swap reaches the window
 * through the view's proxy and passes it to PresentWindowDirectX11. EndSwapFrame signals the draw
 * stage whether or not anything was presented.
 */
#include "SwapStageDirectX11.h"

#include "DrawStageDirectX11.h"

#include "frame/ViewDrawState.h"
#include "views/RenderView.h"

namespace E2 {

SwapChainAPIInfoDirectX11::~SwapChainAPIInfoDirectX11()
{
    if (depthStencil)
        depthStencil->Release();
    if (depthTexture)
        depthTexture->Release();
    if (renderTarget)
        renderTarget->Release();
    if (swapChain) {
        // A chain must leave full-screen mode before it goes.
        swapChain->SetFullscreenState(0, nullptr);
        swapChain->Release();
    }
}

bool PresentWindowDirectX11(RenderWindow* window)
{
    RenderWindow::APIInfo* info = window ? window->AcquireAPIInfo() : nullptr;
    // The cast gives null for a record of another type, yet the acquired reference must still be
    // released below.
    auto* record = dynamic_cast<SwapChainAPIInfoDirectX11*>(info);
    const bool presented = record && record->swapChain && record->swapChain->Present(1, 0) >= 0;
    if (info)
        info->Release();
    return presented;
}

void RenderSwapStageDirectX11::Swap(void*, DrawStateCache* item, int32_t)
{
    auto* view = dynamic_cast<ViewDrawState*>(item);
    RenderWindow* window = view && view->GetProxy() ? view->GetProxy()->window : nullptr;
    if (window && PresentWindowDirectX11(window))
        m_presents.fetch_add(1);
}

void RenderSwapStageDirectX11::EndSwapFrame(int32_t frame)
{
    if (m_draw)
        m_draw->SignalSwapped(frame);
}

} // namespace E2
