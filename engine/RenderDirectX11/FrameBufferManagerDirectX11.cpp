/*
 * Translates the server's target frames into Direct3D output bindings on the owner's context. A
 * frame supplies its own views, no frame means the bound window's swap chain, and with neither the
 * outputs are unbound. Binding a stack frame may first switch windows, then binds, then clears, in
 * that order; replacing one attachment rebuilds the whole set of views.
 */
#include "FrameBufferManagerDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "TexturesDirectX11.h"
#include "views/RenderTarget.h"

namespace E2 {

namespace {

// Closes gaps between colour views: views at 0 and 2 are bound to slots 0 and 1. With no colour
// view the count is 0 and depth alone is bound.
void SetViews(ID3D11DeviceContext* context, const FrameViewsDirectX11& views)
{
    ID3D11RenderTargetView* packed[4] = {};
    UINT count = 0;
    for (ID3D11RenderTargetView* view : views.colour)
        if (view)
            packed[count++] = view;
    context->OMSetRenderTargets(count, count ? packed : nullptr, views.depth);
}

} // namespace

bool FrameBufferManagerDirectX11::BindAttachments(RenderContext* context, RenderTargetFrame* frame)
{
    DeviceContextDirectX11* own = DeviceContextOf(context);
    ID3D11DeviceContext* device = own ? own->GetDeviceContext() : nullptr;
    RenderDeviceDirectX11* server = own ? own->GetDevice() : nullptr;
    if (!device || !server || !own->GetState())
        return false;
    if (frame) {
        FrameViewsDirectX11 views;
        server->GetFrameViews(frame, views);
        SetViews(device, views);
        // The viewport follows the target's size here, as binding outputs does not change it in
        // Direct3D 11.
        own->GetState()->SetViewport(RenderContextState::Rect{0, 0, int32_t(frame->GetWidth()),
                                                              int32_t(frame->GetHeight())});
        return true;
    }
    SwapChainRecordDirectX11 record;
    if (own->GetBoundWindow() && server->GetSwapChainRecord(own->GetBoundWindow(), record)) {
        FrameViewsDirectX11 views;
        views.colour[0] = record.renderTarget;
        views.depth = record.depthStencil;
        SetViews(device, views);
        own->GetState()->SetViewport(RenderContextState::Rect{0, 0, int32_t(record.width), int32_t(record.height)});
        return true;
    }
    // Neither frame nor window: this still counts as success, and the viewport stays as it was.
    device->OMSetRenderTargets(0, nullptr, nullptr);
    return true;
}

bool FrameBufferManagerDirectX11::BindStackFrame(RenderContext* owner, RenderWindow* window, RenderTargetFrame*,
                                                 RenderTargetFrame* next, int32_t mode, bool clearColour,
                                                 bool clearDepth)
{
    // The window's own buffers: the context draws into that window from now
    // on, its chain made again when the window's size changed.
    DeviceContextDirectX11* own = DeviceContextOf(owner);
    // Must come before BindAttachments, which reads the bound window to find the swap chain.
    if (!next && window && own)
        own->SwitchWindow(own->GetBoundWindow(), window);
    if (!BindAttachments(owner, next))
        return false;
    // Clearing follows the bind so that it reaches the new targets; any mode but 1 keeps their
    // contents. The context and state were checked by the successful bind.
    if (mode == 1 && (clearColour || clearDepth)) {
        static const float kZero[4] = {};
        DeviceContextOf(owner)->GetState()->ClearTargets(clearColour, kZero, clearDepth);
    }
    return true;
}

void FrameBufferManagerDirectX11::BindStackAttachment(RenderContext* owner, RenderTargetFrame* frame, int32_t kind,
                                                      int32_t index, OffscreenRenderTarget* target, int32_t)
{
    DeviceContextDirectX11* own = DeviceContextOf(owner);
    ID3D11DeviceContext* device = own ? own->GetDeviceContext() : nullptr;
    if (!device || !frame || !own->GetDevice())
        return;
    FrameViewsDirectX11 views;
    own->GetDevice()->GetFrameViews(frame, views);
    // A null target, or one of another type, gives a null view, which takes that attachment out of
    // the set.
    auto* replacement = dynamic_cast<RenderTextureBufferDirectX11*>(target);
    if (kind == kTargetColour && index >= 0 && index < RenderTargetFrame::kColourAttachments)
        views.colour[index] = replacement ? replacement->GetRenderTargetView() : nullptr;
    else if (kind == kTargetDepth)
        views.depth = replacement ? replacement->GetDepthStencilView() : nullptr;
    // OMSetRenderTargets replaces all outputs at once, so the frame's other views are passed again
    // with the changed one.
    SetViews(device, views);
}

} // namespace E2
