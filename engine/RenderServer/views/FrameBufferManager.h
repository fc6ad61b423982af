#pragma once

#include <cstdint>

namespace E2 {

class OffscreenRenderTarget;
class RenderContext;
class RenderTargetFrame;
class RenderWindow;

// Makes the target frames views render into and makes a frame's attachments
// current on the device. One per process: the server manager makes it at
// start-up and publishes it. The base's frames are plain frames and it binds
// nothing; the back ends derive their own.
class FrameBufferManager
{
public:
    FrameBufferManager() = default;
    virtual ~FrameBufferManager();
    FrameBufferManager(const FrameBufferManager&) = delete;
    FrameBufferManager& operator=(const FrameBufferManager&) = delete;

    static FrameBufferManager* GetPublished();
    static void Publish(FrameBufferManager* manager);

    virtual bool Initialize() { return true; }
    // A new, empty frame of the back end's kind with one reference.
    virtual RenderTargetFrame* CreateFrame();
    // Makes the frame's attachments current (null: the device window's own
    // buffers); false when the device cannot render into them.
    virtual bool BindAttachments(RenderContext* context, RenderTargetFrame* frame)
    {
        (void)context;
        (void)frame;
        return false;
    }
    // A context's frame stack changes its current frame from previous to next
    // (null: the window's own buffers, at the size of the window's output
    // frame); mode 1 is a push, which may clear the new frame as the flags
    // say, mode 2 a pop. The base binds nothing.
    virtual bool BindStackFrame(RenderContext* owner, RenderWindow* window, RenderTargetFrame* previous,
                                RenderTargetFrame* next, int32_t mode, bool clearColour, bool clearDepth);
    // Attaches a target (kind 1 colour at the index, 2 depth) at the level to
    // the current frame. The base attaches nothing.
    virtual void BindStackAttachment(RenderContext* owner, RenderTargetFrame* frame, int32_t kind, int32_t index,
                                     OffscreenRenderTarget* target, int32_t level);
};

} // namespace E2
