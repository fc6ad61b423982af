#pragma once

#include <cstdint>

namespace E2 {

class RenderContext;
class RenderStaticBuffer;

// The factory of device buffers; each back end derives its own. The base
// makes nothing (a back end without buffers fails every geometry load).
class RenderBufferManager
{
public:
    RenderBufferManager();
    virtual ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    static RenderBufferManager* GetPublished();
    static void Publish(RenderBufferManager* manager);

    virtual bool Initialize() { return true; }
    virtual void ShutdownBuffers() {}
    virtual void BeginFrame(int32_t frame) { (void)frame; }
    // A counted device object, or null.
    virtual RenderStaticBuffer* CreateVertexBuffer(RenderContext* context, uint32_t count, uint32_t elementSize,
                                                   bool staticFlag, uint8_t usage, const uint8_t* data,
                                                   bool background);
    // Indices are 16-bit.
    virtual RenderStaticBuffer* CreateIndexBuffer(RenderContext* context, uint32_t count, bool staticFlag,
                                                  uint8_t usage, const uint8_t* data, bool background);
};

} // namespace E2
