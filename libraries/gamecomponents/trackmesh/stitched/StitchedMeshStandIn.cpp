/*
 * Copies the chunks of handed-over requests into shared vertex and index arrays on the calling
 * thread, grouped by material, vertex format, stitch class and cell. AddRequest runs Stitch, which
 * asks FindBuffer for room; RemoveRequest runs Withdraw, which closes the gaps and rebases what
 * remains. Update is the periodic step that stamps changed buffers, ages completions, drops
 * emptied buffers and frees withdrawn requests. Nothing here locks, so calls from several threads
 * must be serialised by the caller.
 */
#include "stitched/StitchedMeshStandIn.h"

#include "interface/VertexDecl.h"

#include <algorithm>
#include <cstring>

StitchedMeshStandIn::~StitchedMeshStandIn()
{
    Stop();
}

uint64_t StitchedMeshStandIn::AddRequest(StitchedMeshRequest* request)
{
    // Ownership is taken before the checks, so a refused request is deleted here and the caller
    // must not touch it again.
    std::unique_ptr<StitchedMeshRequest> owned(request);
    if (!request || m_stopping)
        return 0;
    uint64_t id = ++m_nextId;
    // The top bit marks an asynchronous identifier: number 5 becomes 0x8000000000000005. The map
    // is keyed by the marked value, so RemoveRequest and Find need it exactly as returned.
    if (request->optionFlags.load() & StitchedMeshRequest::kOptionAsyncId)
        id |= uint64_t(1) << 63;
    request->identifier.store(id);
    m_requests[id] = std::move(owned);
    Stitch(*request);
    return id;
}

// Returns the fullest matching buffer that still has room, or a new one. Materials and formats
// match by pointer, not by content. The returned pointer survives growth of m_buffers, since each
// Buffer is a separate heap object.
StitchedMeshStandIn::Buffer* StitchedMeshStandIn::FindBuffer(MeshRenderMaterial* material, const E2::VertexDecl* decl,
                                                             const StitchedMeshRequest& request, uint64_t vertices,
                                                             uint64_t indices)
{
    Buffer* best = nullptr;
    for (auto& b : m_buffers) {
        if (b->material != material || b->decl != decl || b->stitchClass != request.stitchClass ||
            b->cellX != request.cellX || b->cellY != request.cellY)
            continue;
        const uint64_t haveVertices = b->stride ? b->vertices.size() / b->stride : 0;
        // Both counts must fit. With 65000 vertices present, a chunk of 472 just fits (65472) and
        // one of 473 opens another buffer. The limit also keeps rebased indices within 16 bits.
        if (haveVertices + vertices > StitchedMeshRequest::kChunkLimit ||
            b->indices.size() + indices > StitchedMeshRequest::kChunkLimit)
            continue;
        if (!best || b->vertices.size() > best->vertices.size())
            best = b.get();
    }
    if (best)
        return best;
    auto fresh = std::make_unique<Buffer>();
    fresh->material = material;
    fresh->decl = decl;
    fresh->stitchClass = request.stitchClass;
    fresh->cellX = request.cellX;
    fresh->cellY = request.cellY;
    fresh->stride = uint32_t(decl->GetStream(0).stride);
    m_buffers.push_back(std::move(fresh));
    return m_buffers.back().get();
}

// Places each usable chunk in a buffer in a fixed order: raw copy, finishing hooks, then the
// transform. The request is marked processed even if some or all of its chunks were skipped.
void StitchedMeshStandIn::Stitch(StitchedMeshRequest& request)
{
    if (request.stateFlags.load() & StitchedMeshRequest::kStateRemoved)
        return;
    const uint64_t chunks = request.GetChunkCount();
    for (uint64_t c = 0; c < chunks; ++c) {
        CXAutoReference<MeshRenderMaterial> material = request.GetMaterial(c);
        const E2::VertexDecl* decl = request.GetVertexDecl(c);
        const uint64_t vertexCount = request.GetVertexCount(c);
        const uint64_t indexCount = request.GetIndexCount(c);
        // Skips this chunk alone; later ones keep their own numbers. Refusing oversized chunks
        // here also means a fresh buffer from FindBuffer has room for whatever gets past this
        // test.
        if (!material || !decl || vertexCount > StitchedMeshRequest::kChunkLimit ||
            indexCount > StitchedMeshRequest::kChunkLimit || decl->GetStreamCount() == 0) {
            ++m_skipped;
            continue;
        }
        Buffer* b = FindBuffer(material.Get(), decl, request, vertexCount, indexCount);
        // The buffer's key is a raw material pointer; this reference keeps the material alive
        // while the buffer is compared by it.
        if (!b->materialHold)
            b->materialHold = material;
        Piece piece;
        piece.request = &request;
        piece.chunk = c;
        piece.firstVertex = uint32_t(b->vertices.size() / b->stride);
        piece.vertexCount = uint32_t(vertexCount);
        piece.firstIndex = uint32_t(b->indices.size());
        piece.indexCount = uint32_t(indexCount);
        b->floatParam = std::max(b->floatParam, request.GetChunkFloatParam(c));
        const uint16_t* indices = request.GetIndexData(c, indexCount);
        const uint8_t* vertices = request.GetVertexData(c, vertexCount, b->stride);
        // The new bytes are zeroed, so a chunk without vertex data keeps its place in the
        // numbering as zeros.
        b->vertices.resize(b->vertices.size() + size_t(vertexCount) * b->stride);
        if (vertices)
            std::memcpy(b->vertices.data() + size_t(piece.firstVertex) * b->stride, vertices, size_t(vertexCount) * b->stride);
        // Chunk indices count from the chunk's own first vertex, so index 5 of a chunk placed at
        // vertex 100 is stored as 105. Without index data, every entry points at the chunk's first
        // vertex.
        for (uint64_t i = 0; i < indexCount; ++i)
            b->indices.push_back(uint16_t((indices ? indices[i] : 0) + piece.firstVertex));
        // Filled only after both arrays have grown, because growth may move them. The view spans
        // the whole buffer, so hooks must start at the first vertex or index passed to them.
        StitchBufferView view;
        view.indices = b->indices.data();
        view.indexCount = b->indices.size();
        view.vertices = b->vertices.data();
        view.vertexCount = b->vertices.size() / b->stride;
        view.stride = b->stride;
        view.decl = decl;
        request.FinishVertices(c, view, piece.firstVertex, vertexCount);
        request.FinishIndices(c, view, piece.firstIndex, indexCount);
        // Runs after the hooks, which therefore see vertices in the chunk's untransformed space.
        Zel::Matrix4 m;
        const bool transform = request.GetTransform(c, m);
        if (transform || request.cellX != b->cellX || request.cellY != b->cellY)
            StitchTransformVertices(*decl, b->vertices.data() + size_t(piece.firstVertex) * b->stride,
                                     uint32_t(vertexCount), b->stride, m,
                                     float(request.cellX - b->cellX) * 720.0f, float(request.cellY - b->cellY) * 720.0f);
        b->pieces.push_back(piece);
        b->dirty = true;
    }
    request.stateFlags.fetch_or(StitchedMeshRequest::kStateProcessed);
}

// Rebuilds the arrays of each buffer that holds pieces of the request, leaving its pieces out. All
// buffers are searched, since one request's chunks may be spread over several. The surviving
// vertices are already finished and transformed, so neither hooks nor transform run again.
void StitchedMeshStandIn::Withdraw(StitchedMeshRequest& request)
{
    for (auto& b : m_buffers) {
        bool touched = false;
        std::vector<Piece> kept;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        for (const Piece& p : b->pieces) {
            if (p.request == &request) {
                touched = true;
                continue;
            }
            // Compacted from the buffer's own arrays, rebased.
            Piece moved = p;
            moved.firstVertex = uint32_t(vertices.size() / b->stride);
            moved.firstIndex = uint32_t(indices.size());
            vertices.insert(vertices.end(), b->vertices.begin() + ptrdiff_t(size_t(p.firstVertex) * b->stride),
                            b->vertices.begin() + ptrdiff_t(size_t(p.firstVertex + p.vertexCount) * b->stride));
            // Takes off the old base and adds the new: with a piece moved from vertex 100 to 40,
            // stored index 105 becomes 45.
            for (uint32_t i = 0; i < p.indexCount; ++i)
                indices.push_back(uint16_t(b->indices[p.firstIndex + i] - p.firstVertex + moved.firstVertex));
            kept.push_back(moved);
        }
        if (touched) {
            b->pieces = std::move(kept);
            b->vertices = std::move(vertices);
            b->indices = std::move(indices);
            b->dirty = true;
        }
    }
}

void StitchedMeshStandIn::RemoveRequest(uint64_t identifier)
{
    auto it = m_requests.find(identifier);
    if (identifier == 0 || it == m_requests.end())
        return;
    StitchedMeshRequest& request = *it->second;
    request.stateFlags.fetch_or(StitchedMeshRequest::kStateRemoved);
    Withdraw(request);
    request.identifier.store(0);
    // The request leaves the map now but is deleted only by the next Update or by Stop. Moving the
    // pointer out first keeps the request alive through the erase; a second removal with the same
    // identifier finds nothing.
    m_deferred.push_back(std::move(it->second));
    m_requests.erase(it);
}

void StitchedMeshStandIn::AddCompletion(StitchedMeshCompletionRequest* completion)
{
    std::unique_ptr<StitchedMeshCompletionRequest> owned(completion);
    if (!completion)
        return;
    if (m_stopping)
        return; // deleted at once: its action runs
    m_completions.push_back(PendingCompletion{std::move(owned), 0});
}

void StitchedMeshStandIn::Update()
{
    // Raised first, so buffers and completions handled below carry the new frame number.
    ++m_frame;
    for (auto& b : m_buffers)
        if (b->dirty) {
            b->dirty = false;
            b->publishedAt = m_frame;
        }
    for (size_t i = 0; i < m_completions.size();) {
        PendingCompletion& c = m_completions[i];
        // A completion takes at least two updates: found ready in frame 7, it is stamped 7, and it
        // is deleted, which runs its action, in frame 8. A readyAt of 0 means not yet ready.
        if (c.readyAt == 0 && c.completion->IsReady()) {
            c.readyAt = m_frame;
        } else if (c.readyAt != 0 && m_frame > c.readyAt) {
            m_completions.erase(m_completions.begin() + ptrdiff_t(i));
            // The erase moved the next completion into slot i, so i must not advance.
            continue;
        }
        ++i;
    }
    // Dirty flags were cleared above, so a buffer emptied since the last update goes now. One
    // emptied by a completion's action during this update is dirty again and stays until the next.
    std::erase_if(m_buffers, [](const std::unique_ptr<Buffer>& b) { return b->pieces.empty() && !b->dirty; });
    m_deferred.clear();
}

void StitchedMeshStandIn::Stop()
{
    // Set before anything is cleared: completions run their actions on deletion, and a request
    // they hand over now is refused with 0. They go first, while buffers and requests still exist;
    // buffers go before the requests their pieces point to.
    m_stopping = true;
    m_completions.clear();
    m_buffers.clear();
    m_requests.clear();
    m_deferred.clear();
}

StitchedMeshRequest* StitchedMeshStandIn::Find(uint64_t identifier) const
{
    auto it = m_requests.find(identifier);
    return it == m_requests.end() ? nullptr : it->second.get();
}

// Gives positions as stored, after hooks and transform, buffer by buffer. An unknown identifier
// yields an empty list, because no piece has a null request.
std::vector<Zel::Vector3> StitchedMeshStandIn::PositionsOf(uint64_t identifier) const
{
    std::vector<Zel::Vector3> out;
    const StitchedMeshRequest* request = Find(identifier);
    for (const auto& b : m_buffers) {
        const int32_t position = b->decl->FindElementOffset(VIT_Position);
        for (const Piece& p : b->pieces) {
            if (p.request != request || position < 0)
                continue;
            for (uint32_t i = 0; i < p.vertexCount; ++i) {
                Zel::Vector3 v;
                std::memcpy(&v, b->vertices.data() + size_t(p.firstVertex + i) * b->stride + position, 12);
                out.push_back(v);
            }
        }
    }
    return out;
}

void StitchedMeshStandIn::ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const
{
    std::vector<std::vector<StitchedBufferRead::Piece>> pieces;
    std::vector<StitchedBufferRead> reads;
    // Reserved whole: the reads' spans point into it.
    pieces.reserve(m_buffers.size());
    reads.reserve(m_buffers.size());
    for (const auto& held : m_buffers) {
        const Buffer& b = *held;
        // Buffers without vertices are left out, so the body may be shown fewer reads than there
        // are buffers.
        if (b.vertices.empty())
            continue;
        std::vector<StitchedBufferRead::Piece>& own = pieces.emplace_back();
        for (const Piece& p : b.pieces)
            own.push_back({p.request, p.chunk, p.firstVertex, p.vertexCount, p.firstIndex, p.indexCount});
        StitchedBufferRead read;
        // The Buffer's own address serves as identity; it stays put when m_buffers grows or is
        // compacted.
        read.identity = &b;
        read.published = b.publishedAt;
        read.material = b.material;
        read.decl = b.decl;
        read.stride = b.stride;
        read.stitchClass = b.stitchClass;
        read.cellX = b.cellX;
        read.cellY = b.cellY;
        read.vertices = b.vertices;
        read.indices = b.indices;
        read.pieces = own;
        reads.push_back(read);
    }
    // The spans refer to the local piece lists and the live arrays, so they must not be kept after
    // the body returns.
    body(reads);
}
