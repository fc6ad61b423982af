/*
 * Holds a chunk's buffers and draw settings on the client and forwards changes to the server under
 * m_handle; with no server the local state is still updated. Raw vertex and index blocks can be
 * parked first through SetVertexData and SetIndexData. CommitPendingData then wraps them in
 * buffers and attaches those through the ordinary setters. Clone copies the parked blocks, so it
 * has to run before the commit, which gives them up.
 */
#include "mesh/ClientChunk.h"

#include "interface/VertexDecl.h"

#include <cstring>

namespace ClientChunkLocal {

// Stride of stream 0 alone; a null declaration or one without streams gives 0, which makes any
// byte count derived from it 0 too.
uint32_t VertexSize(const E2::VertexDecl* decl)
{
    return decl && decl->GetStreamCount() != 0 ? uint32_t(decl->GetStream(0).stride) : 0;
}

} // namespace ClientChunkLocal

bool ClientChunk::SetVertexBuffer(ClientVertexBuffer* buffer)
{
    // Read before m_vertexBuffer is replaced below, since the server is told whether the chunk
    // held no vertex buffer until now.
    const bool first = !m_vertexBuffer;
    if (const E2::ServerUse server = Server())
        server->SetChunkVertexBuffer(m_handle, 0, first, buffer ? buffer->GetServerHandle() : 0);
    // Replaced after the send, so the old buffer is still referenced while the server switches to
    // the new handle.
    m_vertexBuffer = CXAutoReference<ClientVertexBuffer>::Share(buffer);
    return true;
}

bool ClientChunk::SetIndexBuffer(ClientIndexBuffer* buffer)
{
    if (const E2::ServerUse server = Server())
        server->SetChunkIndexBuffer(m_handle, buffer ? buffer->GetServerHandle() : 0);
    m_indexBuffer = CXAutoReference<ClientIndexBuffer>::Share(buffer);
    return true;
}

void ClientChunk::SetPrimitive(uint8_t primitive)
{
    m_primitive = primitive;
    if (const E2::ServerUse server = Server())
        server->SetChunkPrimitive(m_handle, primitive);
}

void ClientChunk::SetFlags(uint32_t flags)
{
    // Cut to the low byte before sending, so both sides hold the same value: 0x1FF is stored and
    // sent as 0xFF.
    m_flags = uint8_t(flags);
    if (const E2::ServerUse server = Server())
        server->SetChunkFlags(m_handle, m_flags);
}

void ClientChunk::SetIntParam(uint32_t value)
{
    m_intParam = value;
    if (const E2::ServerUse server = Server())
        server->SetChunkIntParam(m_handle, value);
}

void ClientChunk::SetTexelScale(float scale)
{
    m_texelScale = scale;
    if (const E2::ServerUse server = Server())
        server->SetChunkFloatParam(m_handle, scale);
}

void ClientChunk::SetVertexData(E2::VertexDecl* decl, uint64_t count, std::unique_ptr<uint8_t[]> data)
{
    // Kept as a plain pointer with no reference taken, so the declaration must outlive its use by
    // GetVertexElement, Clone and CommitPendingData.
    m_pendingDecl = decl;
    m_pendingVertexCount = count;
    // Takes ownership; a block parked earlier and not yet committed is freed here.
    m_pendingVertices = std::move(data);
}

void ClientChunk::SetIndexData(uint64_t count, std::unique_ptr<uint8_t[]> data)
{
    m_pendingIndexCount = count;
    m_pendingIndices = std::move(data);
}

E2::ElementCursor ClientChunk::GetVertexElement(int32_t usage) const
{
    if (!m_pendingDecl || !m_pendingVertices)
        return E2::ElementCursor{};
    return MakeElementCursor(*m_pendingDecl, usage, m_pendingVertices.get());
}

// Vertex and index data are handled independently, so either may be missing. Both block pointers
// end up null, so a second call does nothing until new data is parked.
void ClientChunk::CommitPendingData()
{
    if (m_pendingVertices) {
        auto buffer = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(m_pendingDecl));
        // The buffer owns the block once loaded; a refused block is freed here.
        if (buffer->LoadData(m_pendingVertices.get(), int32_t(ClientChunkLocal::VertexSize(m_pendingDecl)),
                             int32_t(m_pendingVertexCount), true, true, ClientBuffer::kModeOwned))
            (void)m_pendingVertices.release();
        // After a successful load the pointer is already null and this does nothing; otherwise it
        // frees the block.
        m_pendingVertices.reset();
        // The setter shares its own reference, so the buffer lives on when the local one goes out
        // of scope.
        SetVertexBuffer(buffer.Get());
    }
    if (m_pendingIndices) {
        auto buffer = CXAutoReference<ClientIndexBuffer>::Adopt(new ClientIndexBuffer());
        // Indices are 2 bytes wide, matching the size Clone uses for its copy.
        if (buffer->LoadData(m_pendingIndices.get(), 2, int32_t(m_pendingIndexCount), true, true,
                             ClientBuffer::kModeOwned))
            (void)m_pendingIndices.release();
        m_pendingIndices.reset();
        SetIndexBuffer(buffer.Get());
    }
}

CXAutoReference<ClientChunk> ClientChunk::Clone() const
{
    // Tested before anything is created, so a chunk that has buffers but no parked data yields
    // null as well.
    if (!m_pendingDecl || !m_pendingIndices || !m_pendingVertices)
        return CXAutoReference<ClientChunk>();
    auto copy = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
    if (m_vertexBuffer)
        copy->SetVertexBuffer(m_vertexBuffer.Get());
    if (m_indexBuffer)
        copy->SetIndexBuffer(m_indexBuffer.Get());
    copy->SetIntParam(m_intParam);
    copy->SetTexelScale(m_texelScale);
    copy->SetPrimitive(m_primitive);
    copy->SetFlags(m_flags);
    // The size comes from the same stride the commit uses: 100 vertices of 32 bytes copy 3200
    // bytes.
    const uint64_t vertexBytes = m_pendingVertexCount * ClientChunkLocal::VertexSize(m_pendingDecl);
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[vertexBytes]);
    std::memcpy(vertices.get(), m_pendingVertices.get(), vertexBytes);
    copy->SetVertexData(m_pendingDecl, m_pendingVertexCount, std::move(vertices));
    const uint64_t indexBytes = m_pendingIndexCount * 2;
    std::unique_ptr<uint8_t[]> indices(new uint8_t[indexBytes]);
    std::memcpy(indices.get(), m_pendingIndices.get(), indexBytes);
    copy->SetIndexData(m_pendingIndexCount, std::move(indices));
    return copy;
}

int32_t ClientChunk::GetLoadState() const
{
    // A missing buffer counts as loaded, so it can't hold the chunk back.
    const int32_t vertices = m_vertexBuffer ? m_vertexBuffer->GetLoadState() : ClientBuffer::kLoaded;
    const int32_t indices = m_indexBuffer ? m_indexBuffer->GetLoadState() : ClientBuffer::kLoaded;
    // Pending is tested first and outranks failure: a failed vertex buffer with a pending index
    // buffer still reports pending, and the failure shows once the other has settled.
    if (vertices == ClientBuffer::kPending || indices == ClientBuffer::kPending)
        return ClientBuffer::kPending;
    if (vertices == ClientBuffer::kLoaded && indices == ClientBuffer::kLoaded)
        return ClientBuffer::kLoaded;
    return ClientBuffer::kFailed;
}

bool ClientChunk::IsLoadFinished() const
{
    // A failed load counts as finished too; GetLoadState tells the two apart.
    return GetLoadState() != ClientBuffer::kPending;
}

void ClientChunk::WaitForBuffers()
{
    if (m_vertexBuffer)
        m_vertexBuffer->WaitForLoad();
    if (m_indexBuffer)
        m_indexBuffer->WaitForLoad();
}
