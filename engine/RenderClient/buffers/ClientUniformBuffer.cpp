/*
 * Loads a uniform block as a single element of the given size. Unlike the base load, it records
 * the block only after the server has accepted it. The mode decides whether the pointer is then
 * kept for the destructor or forgotten.
 */
#include "buffers/ClientUniformBuffer.h"

ClientUniformBuffer::~ClientUniformBuffer()
{
    delete[] m_data;
    m_data = nullptr;
}

bool ClientUniformBuffer::LoadData(uint8_t* data, uint32_t size, int32_t mode)
{
    if (m_loaded || !data || !CreateServerObject(data, int32_t(size), 1))
        return false;
    const bool transient = mode == kModeTransient;
    const E2::ServerUse server = Server();
    // A refusal leaves every field as it was, so the proxy holds no pointer to the block and does
    // not count as loaded.
    if (!server ||
        !server->LoadUniformBuffer(m_handle, data, size, transient, !transient, E2::ServerInterface::Completion()))
        return false;
    m_data = transient ? nullptr : data;
    // A 256-byte block that is kept reports size 256 and count 1; a transient one reports 0 and 0.
    m_elementSize = transient ? 0 : int32_t(size);
    m_elementCount = transient ? 0 : 1;
    m_mode = mode;
    m_loaded = true;
    return true;
}

int32_t ClientUniformBuffer::GetLoadState() const
{
    if (!m_loaded || m_handle == 0)
        return kFailed;
    const E2::ServerUse server = Server();
    return server ? server->GetUniformBufferState(m_handle) : kFailed;
}
