/*
 * Manages the drawable state of a chunk as a counted proxy that is copied on write. Setters go
 * through EnsureProxy, which makes a proxy on first use and replaces one that somebody else still
 * references; GetProxyForDraw stamps the current proxy with the global frame and hands out such a
 * reference. New proxies come from the most recently installed maker, or are plain ChunkProxy
 * objects when there is none. The maker list has its own lock, while the chunk's proxy pointer has
 * none here, so changes and draw requests on one chunk must not overlap.
 */
#include "buffers/RenderChunk.h"

#include "buffers/RenderBuffer.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "scene/CullContext.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace E2 {

namespace {
std::atomic<uint32_t> g_chunkFrame{0};
}

namespace chunkmakers {

struct Makers
{
    std::mutex lock;
    std::vector<std::pair<uint64_t, ChunkProxyMaker>> makers;
    // Tokens start at 1 and are not reused, so 0 can stand for no maker installed.
    uint64_t next = 1;
};

Makers& Get()
{
    // Built on first use, so a maker can be installed from another file's static initializer
    // whatever the order of initialization.
    static Makers makers;
    return makers;
}

} // namespace chunkmakers

uint64_t InstallChunkProxyMaker(ChunkProxyMaker maker)
{
    chunkmakers::Makers& m = chunkmakers::Get();
    std::lock_guard<std::mutex> hold(m.lock);
    const uint64_t token = m.next++;
    m.makers.emplace_back(token, std::move(maker));
    return token;
}

// Removal works in any order; once the newest maker is gone, the one installed before it takes
// over. An unknown token changes nothing.
void RemoveChunkProxyMaker(uint64_t token)
{
    chunkmakers::Makers& m = chunkmakers::Get();
    std::lock_guard<std::mutex> hold(m.lock);
    for (auto it = m.makers.begin(); it != m.makers.end(); ++it) {
        if (it->first == token) {
            m.makers.erase(it);
            return;
        }
    }
}

ChunkProxy* MakeChunkProxy()
{
    // The maker is copied under the lock and called after it is left, so it may itself install or
    // remove makers without deadlock.
    ChunkProxyMaker maker;
    {
        chunkmakers::Makers& m = chunkmakers::Get();
        std::lock_guard<std::mutex> hold(m.lock);
        if (!m.makers.empty())
            maker = m.makers.back().second;
    }
    ChunkProxy* made = maker ? maker() : nullptr;
    return made ? made : new ChunkProxy();
}

ChunkProxy::~ChunkProxy()
{
    SetVertexBuffer(nullptr);
    SetIndexBuffer(nullptr);
}

ChunkProxy* ChunkProxy::Copy() const
{
    // Both buffers gain a reference through the setters. The frame stamp is not carried over, as
    // GetProxyForDraw writes it before each draw.
    auto* copy = new ChunkProxy();
    copy->SetVertexBuffer(m_vertices);
    copy->SetIndexBuffer(m_indices);
    copy->m_decl = m_decl;
    copy->primitive = primitive;
    copy->intParam = intParam;
    copy->flags = flags;
    return copy;
}

void ChunkProxy::SetVertexBuffer(RenderVertexBuffer* buffer)
{
    // The new buffer is counted before the old one is released, so setting the same buffer again
    // cannot destroy it in between.
    if (buffer)
        buffer->AddRef();
    if (m_vertices)
        m_vertices->Release();
    m_vertices = buffer;
}

void ChunkProxy::SetIndexBuffer(RenderIndexBuffer* buffer)
{
    if (buffer)
        buffer->AddRef();
    if (m_indices)
        m_indices->Release();
    m_indices = buffer;
}

RenderChunk::~RenderChunk()
{
    PrepareForDelete();
}

bool RenderChunk::PrepareForDelete()
{
    if (ChunkProxy* p = m_proxy) {
        // The member is cleared before the release, so the destructor's call after an earlier
        // PrepareForDelete finds null and does not release twice.
        m_proxy = nullptr;
        p->Release();
    }
    return true;
}

void RenderChunk::SetVertexBuffer(RenderVertexBuffer* buffer)
{
    ChunkProxy* proxy = EnsureProxy();
    proxy->SetVertexBuffer(buffer);
    // A null buffer, or one without a declaration, leaves the proxy's previous declaration in
    // place.
    if (buffer && buffer->GetVertexDecl())
        proxy->SetVertexDecl(buffer->GetVertexDecl());
}

ChunkProxy* RenderChunk::EnsureProxy()
{
    if (!m_proxy) {
        m_proxy = MakeChunkProxy();
    } else if (m_proxy->GetRefCount() > 1) {
        // A frame in flight still draws this one: change a copy.
        ChunkProxy* copy = m_proxy->Copy();
        m_proxy->Release();
        m_proxy = copy;
        ++m_copies;
    }
    return m_proxy;
}

ChunkProxy* RenderChunk::GetProxyForDraw()
{
    if (!m_proxy)
        return nullptr;
    m_proxy->frameStamp = g_chunkFrame.load();
    // This reference is the caller's to release. While it is held, the next change to the chunk
    // goes to a copy.
    m_proxy->AddRef();
    return m_proxy;
}

void RenderChunk::Dump(CullContext& writer) const
{
    if (!writer.IsDumpOn())
        return;
    writer.DumpLine("Chunk: %p", static_cast<const void*>(this));
    writer.OpenDumpGroup();
    writer.DumpDebugName("Chunk", nullptr); // chunks keep no debug name
    writer.DumpLine("Texel Scale: %5.3f", double(m_texelScale));
    if (const ChunkProxy* proxy = m_proxy) {
        VertexDecl* decl = proxy->GetVertexDecl();
        writer.DumpLine("VertexDecl: %s", decl && !decl->GetName().IsNull() ? decl->GetName().Text() : "<undefined>");
        RenderVertexBuffer* vertices = proxy->GetVertexBuffer();
        RenderIndexBuffer* indices = proxy->GetIndexBuffer();
        writer.DumpLine("Num Vertex Buffers: %d", vertices ? 1 : 0);
        writer.OpenDumpGroup();
        if (vertices) {
            // Polygons are counted from the indices when there are any, and from the vertices only
            // without them, so the figure is printed once.
            const auto count = int32_t(vertices->GetElementCount());
            if (indices)
                writer.DumpLine("Vertex Buffer: %p  Num Vertices: %d", static_cast<const void*>(vertices), count);
            else
                writer.DumpLine("Vertex Buffer: %p  Num Vertices: %d  Num Polys: %d",
                                static_cast<const void*>(vertices), count, PrimitiveCount(proxy->primitive, count));
        }
        if (indices) {
            const auto count = int32_t(indices->GetElementCount());
            writer.DumpLine("Index Buffer: %p  Num Indices: %d  Num Polys: %d", static_cast<const void*>(indices),
                            count, PrimitiveCount(proxy->primitive, count));
        }
        writer.CloseDumpGroup();
    }
    writer.CloseDumpGroup();
}

void RenderChunk::SetCurrentFrame(uint32_t frame)
{
    g_chunkFrame.store(frame);
}

uint32_t RenderChunk::GetCurrentFrame()
{
    return g_chunkFrame.load();
}

// The base proxy only carries state and draws nothing.
void ChunkProxy::Draw(DrawListContext&, const DrawMethod&, MaterialProxy*, NodeInstanceRecord*, int32_t) {}

} // namespace E2
