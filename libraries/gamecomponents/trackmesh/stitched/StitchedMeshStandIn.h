#pragma once

#include "stitched/StitchedMeshBuffers.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitched/StitchedMeshSink.h"

#include <map>
#include <memory>
#include <vector>

// A stitched-mesh world without a worker: requests are stitched the moment
// they arrive, as the real world does once its worker has been told to stop,
// into buffers of one material, vertex format, stitch class and cell (at
// most 65472 vertices and indices each). Withdrawn chunks leave their buffer
// at once (the buffer is compacted); withdrawn requests are deleted at the
// next update; an update publishes the changed buffers and a completion runs
// one update after the update that published its owner's changes.
//
// Single-threaded: everything runs on the caller's thread.
class StitchedMeshStandIn : public StitchedMeshSink, public StitchedMeshBuffers
{
public:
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
        CXAutoReference<MeshRenderMaterial> materialHold;
        const E2::VertexDecl* decl = nullptr;
        int32_t stitchClass = 0;
        int16_t cellX = 0;
        int16_t cellY = 0;
        uint32_t stride = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        std::vector<Piece> pieces;
        float floatParam = 0.0f;
        bool dirty = false;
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
    bool m_stopping = false;
    std::map<uint64_t, std::unique_ptr<StitchedMeshRequest>> m_requests;
    std::vector<std::unique_ptr<StitchedMeshRequest>> m_deferred;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    struct PendingCompletion
    {
        std::unique_ptr<StitchedMeshCompletionRequest> completion;
        uint32_t readyAt = 0;
    };
    std::vector<PendingCompletion> m_completions;
};
