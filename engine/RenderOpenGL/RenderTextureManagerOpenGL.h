#pragma once

#include "GLDeviceQueue.h"
#include "textures/RenderTextureManager.h"

namespace E2 {

// The OpenGL texture manager: the draw stage's stream-out pass runs where the
// device context is current, and each reduce request rebuilds its texture
// buffer with only the smaller levels (RenderTextureBufferOpenGL::
// SetResidentMipCount). Keeps no state of its own.
class RenderTextureManagerOpenGL : public RenderTextureManager
{
public:
    static constexpr int32_t kPassWaitMs = 5000;

    RenderTextureManagerOpenGL(RenderServerManager* server, GLDeviceQueueRef queue);
    void StreamOutTextures(void* argument) override;

protected:
    bool ReduceBuffer(RenderTextureBuffer* buffer, void* argument, uint32_t levels) override;

private:
    GLDeviceQueueRef m_queue;
};

} // namespace E2
