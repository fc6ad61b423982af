#pragma once

#include "GLDeviceQueue.h"
#include "views/FrameBufferManager.h"
#include "views/RenderTarget.h"

#include <cstdint>

namespace E2 {

class RenderContextOpenGL;
class RenderWindow;

// A target frame of the OpenGL back end; its targets are attached to the
// drawing context's own framebuffer when it is bound.
class RenderTargetFrameOpenGL : public RenderTargetFrame
{
public:
    RenderTargetFrame* Clone() const override;
};

// Makes a frame (or the device window) the destination of a context, changing
// only the attachments that differ from the frame bound before it. Runs on the
// thread the context is current on.
class FrameBufferManagerOpenGL : public FrameBufferManager
{
public:
    static constexpr int32_t kModePush = 1;
    static constexpr int32_t kModePop = 2;

    explicit FrameBufferManagerOpenGL(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}
    RenderTargetFrame* CreateFrame() override;
    // The frame after none; null binds the device window's own buffers.
    bool BindAttachments(RenderContext* context, RenderTargetFrame* frame) override;
    // A frame stack's change of frame; a frame without any target stands for
    // the window's own buffers at its size (a window's output frame).
    bool BindStackFrame(RenderContext* owner, RenderWindow* window, RenderTargetFrame* previous,
                        RenderTargetFrame* next, int32_t mode, bool clearColour, bool clearDepth) override;
    void BindStackAttachment(RenderContext* owner, RenderTargetFrame* frame, int32_t kind, int32_t index,
                             OffscreenRenderTarget* target, int32_t level) override;
    static bool IsWindowFrame(const RenderTargetFrame* frame);

    // Binds next (or, when null, the window's buffers), compared with
    // previous, sets the viewport to its size and, on a push, clears what the
    // flags ask. False when the frame's targets cannot be rendered into.
    bool BindFrame(RenderContextOpenGL* context, RenderTargetFrame* previous, RenderTargetFrame* next, int32_t mode,
                   bool clearColour, bool clearDepth);
    // The same; binding no frame with a window given also sets the viewport
    // (and scissor box) to the size of the window's output frame. The context
    // stays current where it is: the window's own buffers are those of the
    // drawable the context is current on.
    bool BindFrame(RenderContextOpenGL* context, RenderWindow* window, RenderTargetFrame* previous,
                   RenderTargetFrame* next, int32_t mode, bool clearColour, bool clearDepth);
    // Attaches a target to the current frame: kind 1 at the colour index and
    // layer, kind 2 as the frame's depth (its own kind decides depth or depth
    // and stencil).
    void BindFrameWithAttachment(RenderTargetFrame* current, int32_t kind, int32_t colourIndex,
                                 OffscreenRenderTarget* target, int32_t layer);

    // A list's clears of the bound frame: bit 0 colour buffer 0 to the colour
    // (a second colour target to 0), bit 1 depth (writes switched on), bit 2
    // stencil to 0; depth clears to 0 under reversed depth, else 1.
    static void ClearTargets(RenderContextOpenGL* context, const RenderTargetFrame* frame, uint32_t flags,
                             const float colour[4]);

private:
    GLDeviceQueueRef m_queue;
};

} // namespace E2
