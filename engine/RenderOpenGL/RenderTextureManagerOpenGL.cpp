#include "RenderTextureManagerOpenGL.h"

#include "RenderTextureBufferOpenGL.h"
#include "log/ZelLogChannel.h"

namespace E2 {

RenderTextureManagerOpenGL::RenderTextureManagerOpenGL(RenderServerManager* server, GLDeviceQueueRef queue)
    : RenderTextureManager(server), m_queue(std::move(queue))
{
}

void RenderTextureManagerOpenGL::StreamOutTextures(void* argument)
{
    if (!m_queue)
        return;
    // The requests are taken under the manager's lock one at a time by the
    // base pass; the GL work runs outside it, on the device thread.
    const bool ran = m_queue->Call(
        [this, argument] {
            RenderTextureManager::StreamOutTextures(argument);
            return true;
        },
        kPassWaitMs);
    if (!ran)
        Zel::LogWarning("RenderTextureManagerOpenGL::StreamOutTextures> the device did not run the pass");
}

bool RenderTextureManagerOpenGL::ReduceBuffer(RenderTextureBuffer* buffer, void*, uint32_t levels)
{
    auto* texture = dynamic_cast<RenderTextureBufferOpenGL*>(buffer);
    if (!texture || levels == 0 || levels > uint32_t(INT32_MAX))
        return false;
    return texture->SetResidentMipCount(int32_t(levels)) != 0;
}

} // namespace E2
