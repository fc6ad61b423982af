/*
 * Turns each request into plain vertex and index arrays at the call that hands it over, so a test
 * can compare them with what the real world builds. AddRequest files the request under a new id
 * and has Stitch append its chunks to the buffers FindBuffer picks; RemoveRequest takes them out
 * again through Withdraw. Both only mark the buffers they change, and Update turns those marks
 * into publication stamps and moves the completions on. Pieces point at requests without owning
 * them, so a request's pieces have to leave the buffers before it is deleted.
 */
#pragma once

#include "stitched/StitchedMeshBuffers.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitched/StitchedMeshSink.h"
#include "interface/VertexDecl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

// A recording stitched-mesh sink for tests: requests are stitched the moment
// they arrive into buffers of one material, vertex format, stitch class and
// cell (at most 65472 vertices and indices each), which a test reads back.
// Withdrawn chunks leave their buffer at once (the buffer is compacted); withdrawn requests are deleted at the
// next update; an update publishes the changed buffers and a completion runs
// one update after the update that published its owner's changes.
//
// Single-threaded: everything runs on the caller's thread.
class StitchedMeshStandIn : public StitchedMeshSink, public StitchedMeshBuffers
{
public:
    // One chunk's place in its buffer, counted in vertices and indices, not bytes. Pieces lie in
    // the order they were stitched, and Withdraw renumbers them when it closes a gap.
    struct Piece
    {
        StitchedMeshRequest* request = nullptr;
        uint64_t chunk = 0;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    struct Buffer
    {
        MeshRenderMaterial* material = nullptr;
        // Keeps the material alive while the buffer exists, as the plain pointer above only serves
        // for comparing and reading.
        CXAutoReference<MeshRenderMaterial> materialHold;
        const E2::VertexDecl* decl = nullptr;
        int32_t stitchClass = 0;
        int16_t cellX = 0;
        int16_t cellY = 0;
        uint32_t stride = 0;
        std::vector<uint8_t> vertices;
        // Each index counts from the start of the whole buffer, not of its chunk. The limit
        // FindBuffer keeps on the vertices is what lets the raised values fit 16 bits.
        std::vector<uint16_t> indices;
        std::vector<Piece> pieces;
        // The largest parameter of the chunks stitched in so far, starting from 0; a withdrawal
        // leaves it as it is.
        float floatParam = 0.0f;
        bool dirty = false;
        // The frame of the last update that found the buffer dirty; 0 means not published yet.
        uint32_t publishedAt = 0;
    };

    StitchedMeshStandIn() = default;
    ~StitchedMeshStandIn() override;

    uint64_t AddRequest(StitchedMeshRequest* request) override;
    void RemoveRequest(uint64_t identifier) override;
    void AddCompletion(StitchedMeshCompletionRequest* completion) override;
    uint32_t GetFrameCounter() const override { return m_frame; }

    // One in-fence update: raises the frame, publishes, runs the completions
    // that are due and deletes withdrawn requests.
    void Update();
    // Every request and buffer goes; pending completions run.
    void Stop();

    const std::vector<std::unique_ptr<Buffer>>& Buffers() const { return m_buffers; }
    // Every buffer holding geometry, in the order Buffers gives them.
    void ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const override;
    // The request an identifier names, null once withdrawn.
    StitchedMeshRequest* Find(uint64_t identifier) const;
    // Withdrawn requests that still wait for their deletion are not counted.
    size_t CountRequests() const { return m_requests.size(); }
    // Chunks that were given up (no material or format, over the limits).
    uint64_t SkippedChunks() const { return m_skipped; }
    // The positions of every vertex a request's chunks put into buffers,
    // in world-cell-relative metres of the buffer's cell.
    std::vector<Zel::Vector3> PositionsOf(uint64_t identifier) const;

private:
    void Stitch(StitchedMeshRequest& request);
    Buffer* FindBuffer(MeshRenderMaterial* material, const E2::VertexDecl* decl, const StitchedMeshRequest& request,
                       uint64_t vertices, uint64_t indices);
    void Withdraw(StitchedMeshRequest& request);

    uint64_t m_nextId = 0;
    uint32_t m_frame = 0;
    uint64_t m_skipped = 0;
    // Set by Stop and not cleared again: later requests and completions are refused.
    bool m_stopping = false;
    std::map<uint64_t, std::unique_ptr<StitchedMeshRequest>> m_requests;
    std::vector<std::unique_ptr<StitchedMeshRequest>> m_deferred;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    struct PendingCompletion
    {
        std::unique_ptr<StitchedMeshCompletionRequest> completion;
        // The frame in which the completion was found ready, 0 until then. Update raises the frame
        // before storing it, so a stored frame is not 0.
        uint32_t readyAt = 0;
    };
    std::vector<PendingCompletion> m_completions;
};

inline StitchedMeshStandIn::~StitchedMeshStandIn()
{
    Stop();
}

// Takes ownership whatever the outcome: a request refused after Stop is deleted on return, with 0
// as its id.
inline uint64_t StitchedMeshStandIn::AddRequest(StitchedMeshRequest* request)
{
    std::unique_ptr<StitchedMeshRequest> owned(request);
    if (!request || m_stopping)
        return 0;
    uint64_t id = ++m_nextId;
    // The option sets the top bit over the running number: a third request that asks for it gets
    // 0x8000000000000003. RemoveRequest and Find need the id with that bit.
    if (request->optionFlags.load() & StitchedMeshRequest::kOptionAsyncId)
        id |= uint64_t(1) << 63;
    request->identifier.store(id);
    m_requests[id] = std::move(owned);
    Stitch(*request);
    return id;
}

// Picks the fullest matching buffer that still has room for the whole chunk, and makes a new one
// when there is none. With a limit of 65472, a buffer of 65000 vertices turns away a chunk of 500
// but takes one of 400. Comparing byte sizes is enough, since buffers of one format share a
// stride.
inline StitchedMeshStandIn::Buffer* StitchedMeshStandIn::FindBuffer(MeshRenderMaterial* material, const E2::VertexDecl* decl,
                                                             const StitchedMeshRequest& request, uint64_t vertices,
                                                             uint64_t indices)
{
    Buffer* best = nullptr;
    for (auto& b : m_buffers) {
        if (b->material != material || b->decl != decl || b->stitchClass != request.stitchClass ||
            b->cellX != request.cellX || b->cellY != request.cellY)
            continue;
        const uint64_t haveVertices = b->stride ? b->vertices.size() / b->stride : 0;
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
    // Buffers are held by pointer, so this address stays good when the list grows later.
    return m_buffers.back().get();
}

inline void StitchedMeshStandIn::Stitch(StitchedMeshRequest& request)
{
    if (request.stateFlags.load() & StitchedMeshRequest::kStateRemoved)
        return;
    const uint64_t chunks = request.GetChunkCount();
    for (uint64_t c = 0; c < chunks; ++c) {
        CXAutoReference<MeshRenderMaterial> material = request.GetMaterial(c);
        const E2::VertexDecl* decl = request.GetVertexDecl(c);
        const uint64_t vertexCount = request.GetVertexCount(c);
        const uint64_t indexCount = request.GetIndexCount(c);
        // A chunk is skipped by itself; the request's other chunks are still stitched, and the
        // request still ends up marked processed. The format is tested for null before its streams
        // are counted.
        if (!material || !decl || vertexCount > StitchedMeshRequest::kChunkLimit ||
            indexCount > StitchedMeshRequest::kChunkLimit || decl->GetStreamCount() == 0) {
            ++m_skipped;
            continue;
        }
        Buffer* b = FindBuffer(material.Get(), decl, request, vertexCount, indexCount);
        if (!b->materialHold)
            b->materialHold = material;
        Piece piece;
        piece.request = &request;
        piece.chunk = c;
        // Taken before the arrays grow, so the old end of the buffer is the chunk's start.
        piece.firstVertex = uint32_t(b->vertices.size() / b->stride);
        piece.vertexCount = uint32_t(vertexCount);
        piece.firstIndex = uint32_t(b->indices.size());
        piece.indexCount = uint32_t(indexCount);
        b->floatParam = std::max(b->floatParam, request.GetChunkFloatParam(c));
        const uint16_t* indices = request.GetIndexData(c, indexCount);
        const uint8_t* vertices = request.GetVertexData(c, vertexCount, b->stride);
        // The new bytes start as zeros, and stay so if the request gives no vertex data.
        b->vertices.resize(b->vertices.size() + size_t(vertexCount) * b->stride);
        if (vertices)
            std::memcpy(b->vertices.data() + size_t(piece.firstVertex) * b->stride, vertices, size_t(vertexCount) * b->stride);
        // Raises the chunk's own indices by its first vertex: a quad's 0, 1, 2 behind a
        // three-vertex triangle become 3, 4, 5. Without index data, each index names the chunk's
        // first vertex.
        for (uint64_t i = 0; i < indexCount; ++i)
            b->indices.push_back(uint16_t((indices ? indices[i] : 0) + piece.firstVertex));
        // Filled in only after both arrays have grown, because growing may move their storage and
        // leave the view's pointers stale.
        StitchBufferView view;
        view.indices = b->indices.data();
        view.indexCount = b->indices.size();
        view.vertices = b->vertices.data();
        view.vertexCount = b->vertices.size() / b->stride;
        view.stride = b->stride;
        view.decl = decl;
        // The hooks get the whole buffer and the chunk's start in it, and run before the
        // transform, so they see the vertices as the request gave them.
        request.FinishVertices(c, view, piece.firstVertex, vertexCount);
        request.FinishIndices(c, view, piece.firstIndex, indexCount);
        Zel::Matrix4 m;
        const bool transform = request.GetTransform(c, m);
        // FindBuffer returns a buffer of the request's own cell, so the cell shift comes to zero
        // here and GetTransform decides.
        if (transform || request.cellX != b->cellX || request.cellY != b->cellY)
            StitchTransformVertices(*decl, b->vertices.data() + size_t(piece.firstVertex) * b->stride,
                                     uint32_t(vertexCount), b->stride, m,
                                     float(request.cellX - b->cellX) * 720.0f, float(request.cellY - b->cellY) * 720.0f);
        b->pieces.push_back(piece);
        b->dirty = true;
    }
    request.stateFlags.fetch_or(StitchedMeshRequest::kStateProcessed);
}

// Rebuilds each buffer's arrays without the request's pieces, closing the gaps. With a triangle of
// 3 vertices gone, the quad behind it moves from vertex 3 to 0, and its index 5 becomes 5 - 3 + 0
// = 2.
inline void StitchedMeshStandIn::Withdraw(StitchedMeshRequest& request)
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
            for (uint32_t i = 0; i < p.indexCount; ++i)
                indices.push_back(uint16_t(b->indices[p.firstIndex + i] - p.firstVertex + moved.firstVertex));
            kept.push_back(moved);
        }
        // A buffer without a piece of this request drops the rebuilt copy and stays clean, so its
        // publication stamp does not change.
        if (touched) {
            b->pieces = std::move(kept);
            b->vertices = std::move(vertices);
            b->indices = std::move(indices);
            b->dirty = true;
        }
    }
}

// An unknown id, or one withdrawn before, is ignored. The request leaves the map at once, so Find
// no longer gives it, but the object lives on until the end of the next update.
inline void StitchedMeshStandIn::RemoveRequest(uint64_t identifier)
{
    auto it = m_requests.find(identifier);
    if (identifier == 0 || it == m_requests.end())
        return;
    StitchedMeshRequest& request = *it->second;
    request.stateFlags.fetch_or(StitchedMeshRequest::kStateRemoved);
    Withdraw(request);
    request.identifier.store(0);
    // Moved out before the erase, which would otherwise delete the request along with its map
    // entry.
    m_deferred.push_back(std::move(it->second));
    m_requests.erase(it);
}

inline void StitchedMeshStandIn::AddCompletion(StitchedMeshCompletionRequest* completion)
{
    std::unique_ptr<StitchedMeshCompletionRequest> owned(completion);
    if (!completion)
        return;
    if (m_stopping)
        return; // deleted at once: its action runs
    m_completions.push_back(PendingCompletion{std::move(owned), 0});
}

// Publishes first, so that a completion found ready in this update has its owner's changes stamped
// already. Withdrawn requests are deleted last, after the completions have run.
inline void StitchedMeshStandIn::Update()
{
    ++m_frame;
    for (auto& b : m_buffers)
        if (b->dirty) {
            b->dirty = false;
            b->publishedAt = m_frame;
        }
    // A completion takes at most one step per update: found ready in frame 1, it is deleted in
    // frame 2, and its deletion runs its action. After an erase the index stays put, as the next
    // entry has slid into its place.
    for (size_t i = 0; i < m_completions.size();) {
        PendingCompletion& c = m_completions[i];
        if (c.readyAt == 0 && c.completion->IsReady()) {
            c.readyAt = m_frame;
        } else if (c.readyAt != 0 && m_frame > c.readyAt) {
            m_completions.erase(m_completions.begin() + ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    // An emptied buffer is normally stamped above and dropped here in the same update. One that a
    // completion's action has just emptied is still dirty, and waits for the next update.
    std::erase_if(m_buffers, [](const std::unique_ptr<Buffer>& b) { return b->pieces.empty() && !b->dirty; });
    m_deferred.clear();
}

inline void StitchedMeshStandIn::Stop()
{
    // Set first, so that whatever a completion's action hands over during the clearing is refused.
    // The completions run while the buffers and requests still exist, and the buffers go before
    // the requests their pieces point at.
    m_stopping = true;
    m_completions.clear();
    m_buffers.clear();
    m_requests.clear();
    m_deferred.clear();
}

inline StitchedMeshRequest* StitchedMeshStandIn::Find(uint64_t identifier) const
{
    auto it = m_requests.find(identifier);
    return it == m_requests.end() ? nullptr : it->second.get();
}

// An id that names no request gives an empty list, as no piece has a null request. Buffers whose
// format has no position are passed over.
inline std::vector<Zel::Vector3> StitchedMeshStandIn::PositionsOf(uint64_t identifier) const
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

// The spans point straight into the buffers' arrays and the local piece lists: they hold only
// during the call, and the body must not add or withdraw requests meanwhile.
inline void StitchedMeshStandIn::ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const
{
    std::vector<std::vector<StitchedBufferRead::Piece>> pieces;
    std::vector<StitchedBufferRead> reads;
    // Reserved whole: the reads' spans point into it.
    pieces.reserve(m_buffers.size());
    reads.reserve(m_buffers.size());
    for (const auto& held : m_buffers) {
        const Buffer& b = *held;
        if (b.vertices.empty())
            continue;
        std::vector<StitchedBufferRead::Piece>& own = pieces.emplace_back();
        for (const Piece& p : b.pieces)
            own.push_back({p.request, p.chunk, p.firstVertex, p.vertexCount, p.firstIndex, p.indexCount});
        StitchedBufferRead read;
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
    // Called exactly once, with an empty span if no buffer holds vertices.
    body(reads);
}
