/*
 * Adapts the producers' stitched-mesh requests and completions to the world's own classes, and
 * reads the world's buffers back in the producers' terms. A wrapped request describes all its
 * chunks at the first question about a piece and answers later ones from that description, taking
 * client materials from a key table shared by the sink and its wrappers. Finishing hooks,
 * transforms and float parameters are passed to the producer's request with the piece number as
 * chunk number. ReadBuffers goes the other way: from each built piece back to its wrapper, and so
 * to the request and mesh material.
 */
#include "stitched/StitchedMeshWorldSink.h"

#include "client/MeshClientBuild.h"
#include "interface/VertexDecl.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitching/StitchWorldCompletion.h"
#include "stitching/StitchWorldRequest.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"
#include "renderables/W2RenderWorld.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The client material a mesh material's pieces are placed by: the one
// loaded meshes get, or (serverless) one of the sink's own that no server
// knows. Any thread.
class StitchedMeshWorldSink::MaterialKeys
{
public:
    explicit MaterialKeys(bool serverless) : m_serverless(serverless) {}
    bool Serverless() const { return m_serverless; }
    CXAutoReference<ClientMaterial> For(MeshRenderMaterial& material)
    {
        // With a scene the table and its lock are not used at all.
        if (!m_serverless)
            return MakeClientMaterial(material);
        std::lock_guard<std::mutex> hold(m_lock);
        // The lookup inserts an empty entry for a material not seen before, and the null key marks
        // it as still to be filled. A second chunk of the same material finds the key set and gets
        // the same client material.
        Entry& entry = m_keys[&material];
        if (!entry.key) {
            // The hold keeps the address from naming another material later.
            entry.material = CXAutoReference<MeshRenderMaterial>::Share(&material);
            entry.key = ClientMaterial::MakeServerless();
            // Copied once, when the key is made: a later change of the mesh material's blend mode
            // or draw group does not reach an existing key.
            entry.key->SetBlendMode(material.GetBlendMode());
            entry.key->SetDrawGroup(material.GetDrawGroup());
        }
        return entry.key;
    }

private:
    struct Entry
    {
        CXAutoReference<MeshRenderMaterial> material;
        CXAutoReference<ClientMaterial> key;
    };
    const bool m_serverless;
    std::mutex m_lock;
    // Entries are not erased, so each keyed mesh material stays referenced until the sink and the
    // last wrapper have let the table go.
    std::map<const MeshRenderMaterial*, Entry> m_keys;
};

namespace StitchedMeshWorldSinkLocal {

// A producer's request as the world's: chunk c is piece c.
class WrappedRequest final : public StitchWorldRequest
{
public:
    // Takes ownership of the request. No chunk is looked at yet; that waits until Described is
    // first needed.
    WrappedRequest(StitchedMeshRequest* request, std::shared_ptr<StitchedMeshWorldSink::MaterialKeys> keys)
        : m_request(request), m_keys(std::move(keys))
    {
        kind = request->stitchClass;
        owner = request->owner;
        cell = W2RenderCell{request->cellX, request->cellY};
        asset = request->asset;
        // Loaded once, so the three tests below judge the same set of options even if the atomic
        // changes meanwhile.
        const uint8_t options = request->optionFlags.load();
        uint32_t flags = 0;
        if (options & StitchedMeshRequest::kOptionDrawA)
            flags |= kDrawA;
        if (options & StitchedMeshRequest::kOptionDrawB)
            flags |= kDrawB;
        if (options & StitchedMeshRequest::kOptionAsyncId)
            flags |= kDeferredRemoval;
        creationFlags.store(flags);
    }

    StitchedMeshRequest& Inner() const { return *m_request; }
    // The mesh material of a piece the world placed (so described already).
    const MeshRenderMaterial* MeshMaterial(uint32_t piece) const
    {
        const auto& all = Described();
        // Null both for a number past the end and for a chunk that Described gave up.
        return piece < all.size() ? all[piece].material.Get() : nullptr;
    }

    // Chunks given up still count, which keeps piece and chunk numbers equal. Of three chunks with
    // the second unusable, the count is 3 and piece 1 answers with a null material and format.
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
    // The producer's own arrays: they stay valid and unchanged until the
    // piece is built, and the buffer copies them at once.
    const uint8_t* GetPieceVertexData(uint32_t piece) const override
    {
        const auto& all = Described();
        // A null format marks a chunk given up, so the producer is not asked for its arrays.
        if (piece >= all.size() || !all[piece].decl)
            return nullptr;
        return m_request->GetVertexData(piece, all[piece].vertexCount, all[piece].stride);
    }
    const uint16_t* GetPieceIndexData(uint32_t piece) const override
    {
        const auto& all = Described();
        if (piece >= all.size() || !all[piece].decl)
            return nullptr;
        // A piece of no indices still gives its vertices.
        static const uint16_t kNone = 0;
        const uint16_t* indices = m_request->GetIndexData(piece, all[piece].indexCount);
        // A null array becomes the address of kNone only when the count is 0. Null with a count of
        // 12 stays null, so missing data is not taken for an empty piece.
        return indices || all[piece].indexCount != 0 ? indices : &kNone;
    }
    // The producer's hooks see the buffer's whole new arrays and the
    // piece's real place in them.
    void FinishVertices(uint32_t piece, const StitchWorldBufferView& view, uint64_t first, uint64_t count) override
    {
        m_request->FinishVertices(piece, ViewOf(view), first, count);
    }
    void FinishIndices(uint32_t piece, const StitchWorldBufferView& view, uint64_t first, uint64_t count) override
    {
        m_request->FinishIndices(piece, ViewOf(view), first, count);
    }
    bool GetTransform(uint32_t piece, Zel::Matrix4& m) override { return m_request->GetTransform(piece, m); }
    float GetChunkFloatParam(uint32_t piece) override { return m_request->GetChunkFloatParam(piece); }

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

    // A chunk the world cannot place (no material, format or stream, over
    // the chunk limits) gets neither material nor format.
    const std::vector<Piece>& Described() const
    {
        // The first caller fills the vector while others wait. It is not changed afterwards, so
        // the reference returned can be read without a lock.
        std::call_once(m_describedOnce, [this] {
            StitchedMeshRequest& request = *m_request;
            const uint64_t chunks = request.GetChunkCount();
            m_pieces.resize(size_t(chunks));
            for (uint64_t c = 0; c < chunks; ++c) {
                Piece& piece = m_pieces[size_t(c)];
                const uint64_t vertices = request.GetVertexCount(c), indices = request.GetIndexCount(c);
                // Clamped rather than cut: 4294967300 vertices would narrow to 4 and look like a
                // small chunk. The limit test below uses the full 64-bit counts.
                piece.vertexCount = uint32_t(std::min<uint64_t>(vertices, UINT32_MAX));
                piece.indexCount = uint32_t(std::min<uint64_t>(indices, UINT32_MAX));
                const E2::VertexDecl* decl = request.GetVertexDecl(c);
                CXAutoReference<MeshRenderMaterial> material = request.GetMaterial(c);
                // A count equal to the limit is still accepted. The continue leaves the counts set
                // but the materials, format and stride empty.
                if (!material || !decl || decl->GetStreamCount() == 0 || vertices > StitchedMeshRequest::kChunkLimit ||
                    indices > StitchedMeshRequest::kChunkLimit)
                    continue;
                piece.material = material;
                piece.client = m_keys->For(*material);
                piece.decl = decl;
                // Only the first vertex stream is used, which is why a format without streams was
                // turned away above.
                piece.stride = uint32_t(decl->GetStream(0).stride);
            }
        });
        return m_pieces;
    }

    static StitchBufferView ViewOf(const StitchWorldBufferView& from)
    {
        // Copies pointers and counts, not geometry; the view is good only as long as the buffer's
        // arrays are.
        StitchBufferView view;
        view.noData = from.noData;
        view.indices = from.indices;
        view.indexCount = from.indexCount;
        view.vertices = from.vertices;
        view.vertexCount = from.vertexCount;
        view.stride = from.stride;
        view.decl = from.decl;
        return view;
    }

    // Declared first and so destroyed last: the pieces and the key table are let go before the
    // request is deleted.
    std::unique_ptr<StitchedMeshRequest> m_request;
    std::shared_ptr<StitchedMeshWorldSink::MaterialKeys> m_keys;
    mutable std::once_flag m_describedOnce;
    mutable std::vector<Piece> m_pieces;
};

class WrappedCompletion final : public StitchWorldCompletion
{
public:
    // The base reads the owner from the completion before the member takes it over, so the pointer
    // must not be null.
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

// Whether keys are serverless is settled here once. A scene the world gains later does not change
// it.
StitchedMeshWorldSink::StitchedMeshWorldSink(StitchedMeshWorld& world)
    : m_world(world), m_keys(std::make_shared<MaterialKeys>(!world.GetWorld() || !world.GetWorld()->GetRenderScene()))
{
}

StitchedMeshWorldSink::~StitchedMeshWorldSink() = default;

bool StitchedMeshWorldSink::KeysWithoutServer() const
{
    return m_keys->Serverless();
}

uint64_t StitchedMeshWorldSink::AddRequest(StitchedMeshRequest* request)
{
    // Null gives 0, the same answer as a refusal, so 0 is not a usable identifier.
    if (!request)
        return 0;
    auto* wrapped = new StitchedMeshWorldSinkLocal::WrappedRequest(request, m_keys);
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
    // The wrapper's constructor reads the owner, so null has to stop here.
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
    // Holds the references to give back at the end. Buffers of another type are dropped from the
    // list below but stay in this one, so they are released too.
    std::vector<StitchWorldBuffer*> held;
    m_world.GetBuffers(held);
    std::vector<StitchWorldVertexBuffer*> buffers;
    for (StitchWorldBuffer* buffer : held)
        if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(buffer))
            buffers.push_back(made);
    // A fixed order makes concurrent calls take their Readings in the same sequence.
    std::sort(buffers.begin(), buffers.end());
    {
        // Declared before the pieces and reads so that it is destroyed after them, and scoped so
        // that every Reading ends before its buffer is released.
        std::vector<std::unique_ptr<StitchWorldVertexBuffer::Reading>> readings;
        std::vector<std::vector<StitchedBufferRead::Piece>> pieces;
        std::vector<StitchedBufferRead> reads;
        readings.reserve(buffers.size());
        // Reserved whole: the reads' spans point into it.
        pieces.reserve(buffers.size());
        for (StitchWorldVertexBuffer* buffer : buffers) {
            auto& reading = *readings.emplace_back(std::make_unique<StitchWorldVertexBuffer::Reading>(*buffer));
            // A buffer without vertices gives no entry, though its Reading is still kept until the
            // scope ends.
            if (reading.Vertices().empty())
                continue;
            const StitchWorldBuffer::Key& key = buffer->GetKey();
            StitchedBufferRead read;
            std::vector<StitchedBufferRead::Piece>& own = pieces.emplace_back();
            for (const StitchWorldVertexBuffer::BuiltPiece& built : reading.Pieces()) {
                // Requests that reached the world by another way than this sink have no producer
                // request to name. Their pieces are left out, so the listed pieces need not cover
                // all the vertices.
                const auto* wrapped = dynamic_cast<const WrappedRequest*>(built.request);
                if (!wrapped)
                    continue;
                // The first mesh material found among the wrapped pieces stands for the whole
                // buffer; it stays null if none has one.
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
            // These are views into the Reading's arrays, so the body must not keep them after it
            // returns.
            read.vertices = reading.Vertices();
            read.indices = reading.Indices();
            read.pieces = own;
            reads.push_back(read);
        }
        // Runs exactly once, with an empty span when no buffer holds geometry.
        body(reads);
    }
    for (StitchWorldBuffer* buffer : held)
        buffer->Release();
}
