#pragma once

#include "views/FrameBufferManager.h"

#include <cstdint>

namespace E2 {

// Makes a context's current frame the device's targets: a frame's colour
// attachments (the ones with views, packed in order) and depth attachment
// with a viewport of the frame's size; without a frame the bound window's
// back buffer at the window's size; with neither, no targets. A base frame
// for a window's own buffers makes that window the context's first (its
// chain made again when the window's size changed). A push may clear the
// new targets as its flags say.
class FrameBufferManagerDirectX11 : public FrameBufferManager
{
public:
    bool BindAttachments(RenderContext* context, RenderTargetFrame* frame) override;
    bool BindStackFrame(RenderContext* owner, RenderWindow* window, RenderTargetFrame* previous,
                        RenderTargetFrame* next, int32_t mode, bool clearColour, bool clearDepth) override;
    // The current frame with one attachment replaced (kind 1: the colour
    // attachment at index, 2: the depth one); nothing without a frame. The
    // level is not used: targets have one level on this back end.
    void BindStackAttachment(RenderContext* owner, RenderTargetFrame* frame, int32_t kind, int32_t index,
                             OffscreenRenderTarget* target, int32_t level) override;
};

} // namespace E2
