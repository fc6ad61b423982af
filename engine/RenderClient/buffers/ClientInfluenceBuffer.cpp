/*
 * Loads influence records through the server's own call for them and keeps the block until the
 * proxy is destroyed. No load event is armed, so the inherited wait returns at once and progress
 * shows only in the load state.
 */
#include "buffers/ClientInfluenceBuffer.h"

ClientInfluenceBuffer::~ClientInfluenceBuffer()
{
    // Nulling the pointer keeps the base destructor, which runs next, from handling the block
    // again.
    delete[] m_data;
    m_data = nullptr;
}

bool ClientInfluenceBuffer::LoadInfluences(uint8_t* influences, uint32_t count)
{
    if (m_loaded || !influences || !CreateServerObject(influences, kInfluenceBytes, int32_t(count)))
        return false;
    m_data = influences;
    if (const E2::ServerUse server = Server())
        server->LoadInfluenceBuffer(m_handle, influences, count, false, true, E2::ServerInterface::Completion());
    m_elementSize = kInfluenceBytes;
    m_elementCount = int32_t(count);
    m_mode = kModeInfluenceCopy;
    m_loaded = true;
    return true;
}

int32_t ClientInfluenceBuffer::GetLoadState() const
{
    if (!m_loaded || m_handle == 0)
        return kFailed;
    const E2::ServerUse server = Server();
    return server ? server->GetInfluenceBufferState(m_handle) : kFailed;
}
