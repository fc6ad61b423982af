#pragma once

#include <cstdint>

// What mesh precaching asks of the render client's level-of-detail objects:
// the render client implements these views over its levels, chunks and
// materials; the three queries below read nothing else.

struct ClientVertexElement
{
    uint32_t usage = 0; // 1 position, 16 the fallback position stream
    uint32_t offset = 0; // bytes into a vertex
};

class ClientVertexBufferView
{
public:
    virtual ~ClientVertexBufferView() = default;
    virtual uint32_t GetVertexCount() const = 0;
    virtual uint32_t GetStride() const = 0;
    // The layout's element of that usage, or null.
    virtual const ClientVertexElement* FindElement(uint32_t usage) const = 0;
    // GetVertexCount() * GetStride() bytes, or null.
    virtual const uint8_t* GetVertexData() const = 0;
};

class ClientIndexBufferView
{
public:
    virtual ~ClientIndexBufferView() = default;
    virtual uint32_t GetIndexCount() const = 0;
};

// Data not yet handed to a buffer object: it counts only when it is there.
struct ClientPendingData
{
    const void* data = nullptr;
    uint32_t count = 0;
};

class ClientChunkView
{
public:
    virtual ~ClientChunkView() = default;
    virtual const ClientVertexBufferView* GetVertexBuffer() const = 0;
    virtual const ClientIndexBufferView* GetIndexBuffer() const = 0;
    virtual ClientPendingData GetPendingVertices() const = 0;
    virtual ClientPendingData GetPendingIndices() const = 0;
};

class ClientMaterialView
{
public:
    virtual ~ClientMaterialView() = default;
    virtual const void* GetTexture(const char* name) const = 0;
};

class ClientLODView
{
public:
    virtual ~ClientLODView() = default;
    virtual uint32_t GetChunkCount() const = 0;
    // Null out of range.
    virtual const ClientChunkView* GetChunk(uint32_t index) const = 0;
    virtual uint32_t GetMaterialCount() const = 0;
    virtual const ClientMaterialView* GetMaterial(uint32_t index) const = 0;
};

struct ClientLODBox
{
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};
};

// A chunk of more than this many indices or vertices makes a level large.
inline constexpr uint32_t kClientLODLargeCount = 3000;

bool ClientLODIsLarge(const ClientLODView* level);
// The box around every chunk's vertex positions; zeros without any.
ClientLODBox ClientLODBounds(const ClientLODView* level);
// Asks each material for its "diffuse" texture; the answer is always false.
bool ClientLODMaterialQuery(const ClientLODView* level);
