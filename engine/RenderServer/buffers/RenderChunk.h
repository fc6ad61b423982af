#pragma once

#include "server/RenderResource.h"

#include <cstdint>
#include <functional>

namespace E2 {

class CullContext;
class DrawListContext;
class DrawMethod;
class MaterialProxy;
class RenderIndexBuffer;
struct NodeInstanceRecord;
class RenderVertexBuffer;
class VertexDecl;

// What the draw lists draw of a chunk: its buffers (counted), declaration,
// primitive, integer parameter and flags. The draw side holds a reference to
// every proxy it may still draw.
class ChunkProxy : public Zel::ReferenceCount
{
public:
    ChunkProxy() = default;
    ~ChunkProxy() override;
    // A copy with its own references to both buffers, of the same back end.
    virtual ChunkProxy* Copy() const;
    // The back end's draw of the chunk for a draw list; the base draws
    // nothing.
    virtual void Draw(DrawListContext& context, const DrawMethod& method, MaterialProxy* material,
                      NodeInstanceRecord* node, int32_t instances);

    void SetVertexBuffer(RenderVertexBuffer* buffer);
    void SetIndexBuffer(RenderIndexBuffer* buffer);
    void SetVertexDecl(VertexDecl* decl) { m_decl = decl; }
    RenderVertexBuffer* GetVertexBuffer() const { return m_vertices; }
    RenderIndexBuffer* GetIndexBuffer() const { return m_indices; }
    VertexDecl* GetVertexDecl() const { return m_decl; }
    uint8_t primitive = 3;
    int32_t intParam = 0;
    uint32_t flags = 0;
    uint32_t frameStamp = 0;

private:
    RenderVertexBuffer* m_vertices = nullptr;
    RenderIndexBuffer* m_indices = nullptr;
    VertexDecl* m_decl = nullptr;
};

// The back end's chunk proxies: while a maker is installed, every chunk
// that gets its first proxy gets one of the newest maker's (the base proxy
// when none is). Removing a maker uncovers the one before.
using ChunkProxyMaker = std::function<ChunkProxy*()>;
uint64_t InstallChunkProxyMaker(ChunkProxyMaker maker);
void RemoveChunkProxyMaker(uint64_t token);
ChunkProxy* MakeChunkProxy();

// One drawable piece of a mesh. Its proxy is copied, not changed, while
// anyone else (a draw entry of a frame in flight) still holds it.
class RenderChunk : public RenderResource
{
public:
    RenderChunk() = default;
    ~RenderChunk() override;
    bool PrepareForDelete() override;

    ChunkProxy* EnsureProxy();
    void SetIndexBuffer(RenderIndexBuffer* buffer) { EnsureProxy()->SetIndexBuffer(buffer); }
    // The chunk's layout is its vertex buffer's, when the buffer has one.
    void SetVertexBuffer(RenderVertexBuffer* buffer);
    void SetVertexDecl(VertexDecl* decl) { EnsureProxy()->SetVertexDecl(decl); }
    void SetTexelScale(float scale) { m_texelScale = scale; }
    // Stamped with the current frame; the caller takes a reference.
    ChunkProxy* GetProxyForDraw();
    ChunkProxy* PeekProxy() const { return m_proxy; }
    uint8_t& Flags() { return m_flags; }
    float GetTexelScale() const { return m_texelScale; }
    int32_t GetCopyCount() const { return m_copies; }
    // Lists the chunk in a scene dump (nothing while the dump is off).
    void Dump(CullContext& writer) const;

    static void SetCurrentFrame(uint32_t frame);
    static uint32_t GetCurrentFrame();

private:
    ChunkProxy* m_proxy = nullptr;
    uint8_t m_flags = 0;
    float m_texelScale = 1.0f;
    int32_t m_copies = 0;
};

} // namespace E2
