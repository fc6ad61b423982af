#include "stitched/StitchedMeshWorldSink.h"

#include "client/MeshClientBuild.h"
#include "interface/VertexDecl.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitching/StitchWorldCompletion.h"
#include "stitching/StitchWorldRequest.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace StitchedMeshWorldSinkLocal {

// A producer's request as the world's: chunk c is piece c.
class WrappedRequest final : public StitchWorldRequest
{
public:
    explicit WrappedRequest(StitchedMeshRequest* request) : m_request(request)
    {
        kind = request->stitchClass;
        owner = request->owner;
        cell = W2RenderCell{request->cellX, request->cellY};
        asset = request->asset;
        if (request->optionFlags.load() & StitchedMeshRequest::kOptionAsyncId)
            creationFlags.fetch_or(kDeferredRemoval);
    }

    StitchedMeshRequest& Inner() const { return *m_request; }
    // The mesh material of a piece the world placed (so described already).
    const MeshRenderMaterial* MeshMaterial(uint32_t piece) const
    {
        const auto& all = Described();
        return piece < all.size() ? all[piece].material.Get() : nullptr;
    }

    uint32_t GetPieceCount() const override { return uint32_t(Described().size()); }
    ClientMaterial* GetPieceMaterial(uint32_t piece) const override
    {
        const auto& all = Described();
        return piece < all.size() ? all[piece].client.Get() : nullptr;
    }
    E2::VertexDecl* GetPieceDecl(uint32_t piece) const override
    {
        const auto& all = Described();
        // The declarations are the process's shared ones; the world does not change them.
        return piece < all.size() ? const_cast<E2::VertexDecl*>(all[piece].decl) : nullptr;
    }
    uint32_t GetPieceVertexCount(uint32_t piece) const override
    {
        const auto& all = Described();
        return piece < all.size() ? all[piece].vertexCount : 0;
    }
    uint32_t GetPieceIndexCount(uint32_t piece) const override
    {
        const auto& all = Described();
        return piece < all.size() ? all[piece].indexCount : 0;
    }
    const uint8_t* GetPieceVertexData(uint32_t piece) const override
    {
        const Geometry* made = Finished(piece);
        return made ? made->vertices.data() : nullptr;
    }
    const uint16_t* GetPieceIndexData(uint32_t piece) const override
    {
        const Geometry* made = Finished(piece);
        if (!made)
            return nullptr;
        // A piece of no indices still gives its vertices.
        static const uint16_t kNone = 0;
        return made->indices.empty() ? &kNone : made->indices.data();
    }

private:
    struct Piece
    {
        CXAutoReference<MeshRenderMaterial> material;
        CXAutoReference<ClientMaterial> client;
        const E2::VertexDecl* decl = nullptr;
        uint32_t stride = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
    };
    struct Geometry
    {
        bool made = false;
        bool usable = false;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };

    // A chunk the world cannot place (no material, format or stream, over
    // the chunk limits) gets neither material nor format.
    const std::vector<Piece>& Described() const
    {
        std::call_once(m_describedOnce, [this] {
            StitchedMeshRequest& request = *m_request;
            const uint64_t chunks = request.GetChunkCount();
            m_pieces.resize(size_t(chunks));
            m_geometry.resize(size_t(chunks));
            for (uint64_t c = 0; c < chunks; ++c) {
                Piece& piece = m_pieces[size_t(c)];
                const uint64_t vertices = request.GetVertexCount(c), indices = request.GetIndexCount(c);
                piece.vertexCount = uint32_t(std::min<uint64_t>(vertices, UINT32_MAX));
                piece.indexCount = uint32_t(std::min<uint64_t>(indices, UINT32_MAX));
                const E2::VertexDecl* decl = request.GetVertexDecl(c);
                CXAutoReference<MeshRenderMaterial> material = request.GetMaterial(c);
                if (!material || !decl || decl->GetStreamCount() == 0 || vertices > StitchedMeshRequest::kChunkLimit ||
                    indices > StitchedMeshRequest::kChunkLimit)
                    continue;
                piece.material = material;
                piece.client = MakeClientMaterial(*material);
                piece.decl = decl;
                piece.stride = uint32_t(decl->GetStream(0).stride);
            }
        });
        return m_pieces;
    }

    // The piece's vertices and indices finished on their own: its hooks
    // see a view of this piece alone, vertex 0 and index 0 its first.
    const Geometry* Finished(uint32_t index) const
    {
        const auto& all = Described();
        if (index >= all.size() || !all[index].decl)
            return nullptr;
        std::lock_guard<std::mutex> hold(m_geometryLock);
        Geometry& made = m_geometry[index];
        if (!made.made) {
            made.made = true;
            const Piece& piece = all[index];
            StitchedMeshRequest& request = *m_request;
            const uint16_t* indices = request.GetIndexData(index, piece.indexCount);
            const uint8_t* vertices = request.GetVertexData(index, piece.vertexCount, piece.stride);
            made.vertices.assign(size_t(piece.vertexCount) * piece.stride, 0);
            if (vertices && !made.vertices.empty())
                std::memcpy(made.vertices.data(), vertices, made.vertices.size());
            made.indices.resize(piece.indexCount);
            for (uint32_t i = 0; i < piece.indexCount; ++i)
                made.indices[i] = indices ? indices[i] : 0;
            StitchBufferView view;
            view.indices = made.indices.data();
            view.indexCount = made.indices.size();
            view.vertices = made.vertices.data();
            view.vertexCount = piece.vertexCount;
            view.stride = piece.stride;
            view.decl = piece.decl;
            request.FinishVertices(index, view, 0, piece.vertexCount);
            request.FinishIndices(index, view, 0, piece.indexCount);
            Zel::Matrix4 m;
            if (request.GetTransform(index, m))
                StitchTransformVertices(*piece.decl, made.vertices.data(), piece.vertexCount, piece.stride, m, 0.0f,
                                        0.0f);
            made.usable = true;
        }
        return made.usable ? &made : nullptr;
    }

    std::unique_ptr<StitchedMeshRequest> m_request;
    mutable std::once_flag m_describedOnce;
    mutable std::vector<Piece> m_pieces;
    mutable std::mutex m_geometryLock;
    mutable std::vector<Geometry> m_geometry;
};

class WrappedCompletion final : public StitchWorldCompletion
{
public:
    explicit WrappedCompletion(StitchedMeshCompletionRequest* completion)
        : StitchWorldCompletion(completion->owner), m_completion(completion)
    {
    }
    // Deleting the producer's completion is its action.
    ~WrappedCompletion() override = default;
    bool IsReady() override { return m_completion->IsReady(); }

private:
    std::unique_ptr<StitchedMeshCompletionRequest> m_completion;
};

} // namespace StitchedMeshWorldSinkLocal

uint64_t StitchedMeshWorldSink::AddRequest(StitchedMeshRequest* request)
{
    if (!request)
        return 0;
    auto* wrapped = new StitchedMeshWorldSinkLocal::WrappedRequest(request);
    const uint64_t id = m_world.AddRequest(wrapped);
    // Refused: the world deleted the wrapper, and the request with it.
    if (id != 0)
        request->identifier.store(id);
    return id;
}

void StitchedMeshWorldSink::RemoveRequest(uint64_t identifier)
{
    m_world.RemoveRequest(identifier);
}

void StitchedMeshWorldSink::AddCompletion(StitchedMeshCompletionRequest* completion)
{
    if (!completion)
        return;
    m_world.AddCompletion(new StitchedMeshWorldSinkLocal::WrappedCompletion(completion));
}

uint32_t StitchedMeshWorldSink::GetFrameCounter() const
{
    return m_world.GetServicePass();
}

void StitchedMeshWorldSink::ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const
{
    using StitchedMeshWorldSinkLocal::WrappedRequest;
    std::vector<StitchWorldBuffer*> held;
    m_world.GetBuffers(held);
    std::vector<StitchWorldVertexBuffer*> buffers;
    for (StitchWorldBuffer* buffer : held)
        if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(buffer))
            buffers.push_back(made);
    std::sort(buffers.begin(), buffers.end());
    {
        std::vector<std::unique_ptr<StitchWorldVertexBuffer::Reading>> readings;
        std::vector<std::vector<StitchedBufferRead::Piece>> pieces;
        std::vector<StitchedBufferRead> reads;
        readings.reserve(buffers.size());
        // Reserved whole: the reads' spans point into it.
        pieces.reserve(buffers.size());
        for (StitchWorldVertexBuffer* buffer : buffers) {
            auto& reading = *readings.emplace_back(std::make_unique<StitchWorldVertexBuffer::Reading>(*buffer));
            if (reading.Vertices().empty())
                continue;
            const StitchWorldBuffer::Key& key = buffer->GetKey();
            StitchedBufferRead read;
            std::vector<StitchedBufferRead::Piece>& own = pieces.emplace_back();
            for (const StitchWorldVertexBuffer::BuiltPiece& built : reading.Pieces()) {
                const auto* wrapped = dynamic_cast<const WrappedRequest*>(built.request);
                if (!wrapped)
                    continue;
                if (!read.material)
                    read.material = wrapped->MeshMaterial(built.pieceIndex);
                own.push_back({&wrapped->Inner(), built.pieceIndex, uint32_t(built.vertexStart),
                               uint32_t(built.vertexCount), uint32_t(built.indexStart), uint32_t(built.indexCount)});
            }
            read.identity = buffer;
            read.published = reading.Rebuilds();
            read.decl = key.decl;
            read.stride = key.decl && key.decl->GetStreamCount() > 0 ? uint32_t(key.decl->GetStream(0).stride) : 0;
            read.stitchClass = key.kind;
            read.cellX = key.cell.x;
            read.cellY = key.cell.y;
            read.vertices = reading.Vertices();
            read.indices = reading.Indices();
            read.pieces = own;
            reads.push_back(read);
        }
        body(reads);
    }
    for (StitchWorldBuffer* buffer : held)
        buffer->Release();
}
