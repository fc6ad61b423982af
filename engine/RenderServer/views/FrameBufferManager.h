#pragma once

#include <cstdint>

namespace E2 {

class RenderContext;
class RenderTargetFrame;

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
};

} // namespace E2
