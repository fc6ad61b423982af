#pragma once

#include "buffers/ClientIndexBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"

#include <cstdint>
#include <memory>

// One drawable piece of a level of detail: a vertex buffer, an index buffer
// and how to draw them. A chunk may carry vertex and index data not yet made
// into buffers, so a mesh can be built on one thread and committed later.
class ClientChunk : public E2::RefClientObject
{
public:
    // Primitive codes.
    static constexpr uint8_t kPoints = 0;
    static constexpr uint8_t kLines = 1;
    static constexpr uint8_t kLineStrip = 2;
    static constexpr uint8_t kTriangles = 3;
    static constexpr uint8_t kTriangleStrip = 4;

    ClientChunk() : E2::RefClientObject(E2::KindChunk) {}

    // The buffer must not be null; returns true.
    bool SetVertexBuffer(ClientVertexBuffer* buffer);
    bool SetIndexBuffer(ClientIndexBuffer* buffer);
    // Stored and sent on every call.
    void SetPrimitive(uint8_t primitive);
    // A chunk's flags are its draw flags (one byte, the server's chunk flags).
    void SetFlags(uint32_t flags) override;
    void SetIntParam(uint32_t value);
    void SetTexelScale(float scale);

    // Pending data: count vertices of the declaration's size, and count
    // 16-bit indices (count * 2 bytes). Nothing is sent until committed.
    void SetVertexData(E2::VertexDecl* decl, uint64_t count, std::unique_ptr<uint8_t[]> data);
    void SetIndexData(uint64_t count, std::unique_ptr<uint8_t[]> data);
    // From the pending vertex data; {0, null} without it.
    E2::ElementCursor GetVertexElement(int32_t usage) const;
    // Turns the pending data into buffers (which take the blocks over).
    void CommitPendingData();
    // A copy with its own pending data, sharing the buffers; null unless a
    // declaration, vertex data and index data are all pending.
    CXAutoReference<ClientChunk> Clone() const;

    // 2 when a buffer is pending; 1 when every buffer is loaded (also with
    // none); 0 otherwise.
    int32_t GetLoadState() const;
    bool IsLoadFinished() const;
    void WaitForBuffers();

    bool HasVertexBuffer() const { return static_cast<bool>(m_vertexBuffer); }
    ClientVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.Get(); }
    ClientIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.Get(); }
    uint8_t GetPrimitive() const { return m_primitive; }
    uint8_t GetFlags() const { return m_flags; }
    uint32_t GetIntParam() const { return m_intParam; }
    float GetTexelScale() const { return m_texelScale; }
    E2::VertexDecl* GetPendingDecl() const { return m_pendingDecl; }
    uint64_t GetPendingVertexCount() const { return m_pendingVertexCount; }
    const uint8_t* GetPendingVertices() const { return m_pendingVertices.get(); }
    uint64_t GetPendingIndexCount() const { return m_pendingIndexCount; }
    const uint8_t* GetPendingIndices() const { return m_pendingIndices.get(); }

private:
    CXAutoReference<ClientVertexBuffer> m_vertexBuffer;
    CXAutoReference<ClientIndexBuffer> m_indexBuffer;
    uint32_t m_intParam = 0;
    uint8_t m_primitive = kTriangles;
    uint8_t m_flags = 0;
    float m_texelScale = 1.0f;
    E2::VertexDecl* m_pendingDecl = nullptr;
    uint64_t m_pendingVertexCount = 0;
    std::unique_ptr<uint8_t[]> m_pendingVertices;
    uint64_t m_pendingIndexCount = 0;
    std::unique_ptr<uint8_t[]> m_pendingIndices;
};
