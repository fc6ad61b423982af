#pragma once

#include "buffers/ClientBuffer.h"

namespace E2 {
class VertexDecl;
}

// Vertices of one declaration, fixed at construction. A buffer of the
// declaration without vertex data ("NoVertex") carries only a vertex count.
class ClientVertexBuffer : public ClientBuffer
{
public:
    explicit ClientVertexBuffer(E2::VertexDecl* decl) : m_decl(decl) {}

    E2::VertexDecl* GetVertexDecl() const { return m_decl; }
    // The declaration's vertex size (its first stream's).
    uint32_t GetStride() const;
    // Where the element of that usage lies in the first vertex of the kept
    // data; {0, null} without such an element or without data.
    E2::ElementCursor GetElement(int32_t usage) const;
    // For a "NoVertex" buffer only: registers the server object when needed
    // and sends the count. False for any other declaration.
    bool SetVertexCount(uint32_t count);

    // Registers the buffer and tells the server its declaration.
    bool CreateServerObject(const uint8_t* data, int32_t elementSize, int32_t count) override;

protected:
    int32_t GetServerKind() const override { return E2::KindVertexBuffer; }

private:
    E2::VertexDecl* m_decl;
};
