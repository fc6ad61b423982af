/*
 * Adds a vertex declaration to the basic buffer. The base load calls the overridden registration,
 * so the server learns the declaration before the vertices arrive. Buffers without vertex data
 * skip the load and send just a count.
 */
#include "buffers/ClientVertexBuffer.h"

#include "interface/VertexDecl.h"

uint32_t ClientVertexBuffer::GetStride() const
{
    if (!m_decl || m_decl->GetStreamCount() == 0)
        return 0;
    return uint32_t(m_decl->GetStream(0).stride);
}

E2::ElementCursor ClientVertexBuffer::GetElement(int32_t usage) const
{
    if (!m_decl || !m_data)
        return E2::ElementCursor{};
    // Works on the kept block only, so after a transient load the cursor is empty.
    return MakeElementCursor(*m_decl, usage, m_data);
}

bool ClientVertexBuffer::CreateServerObject(const uint8_t* data, int32_t elementSize, int32_t count)
{
    if (!ClientBuffer::CreateServerObject(data, elementSize, count))
        return false;
    if (const E2::ServerUse server = Server())
        server->SetVertexBufferDecl(m_handle, m_decl);
    return true;
}

bool ClientVertexBuffer::SetVertexCount(uint32_t count)
{
    // Declarations are compared by address, so the buffer must have been built with the very
    // object the lookup returns.
    if (!m_decl || m_decl != E2::GetVertexDecl(Zel::PString("NoVertex")))
        return false;
    // Registration fails when a server object exists, so it is tried only without one; this lets
    // the count be changed repeatedly.
    if (m_handle == 0 && !CreateServerObject(nullptr, 0, 0))
        return false;
    if (const E2::ServerUse server = Server())
        server->SetVertexBufferCount(m_handle, count);
    return true;
}
