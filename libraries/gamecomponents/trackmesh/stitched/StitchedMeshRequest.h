#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "kuid/KUID.h"
#include "math/ZelMatrix4.h"
#include "math/ZelQuaternion.h"
#include "memory/CXAutoReference.h"

#include <atomic>
#include <cstdint>
#include <set>

namespace E2 {
class VertexDecl;
}
struct StitchedChunkEntry;

// What a buffer build hands to a request's finishing hooks: the buffer's
// arrays and vertex format. A hook finds an element with the format's
// FindElementOffset (position is key 1); a missing one reads as null.
struct StitchBufferView
{
    uint8_t noData = 0;
    uint16_t* indices = nullptr;
    uint64_t indexCount = 0;
    uint8_t* vertices = nullptr;
    uint64_t vertexCount = 0;
    uint32_t stride = 0;
    const E2::VertexDecl* decl = nullptr;

    // {stride, pointer to the element of vertex 0}, or {0, null}.
    struct Element
    {
        uint32_t stride = 0;
        uint8_t* pointer = nullptr;
    };
    Element FindElement(int32_t usage) const;
};

// One piece of static world geometry described for the stitched-mesh world,
// which copies the chunks of many requests into shared buffers. A request is
// read-only once handed over: its data stays valid and unchanged from
// AddRequest until its chunks are built, its chunk numbering and counts for
// its whole life. The producer keeps only the identifier.
//
// Chunk queries run on the stitched-mesh worker (or in the world's in-fence
// update once the worker was told to stop); option bit 0 is the hand-off
// between the worker and a removal on another thread.
class StitchedMeshRequest
{
public:
    // State flags.
    static constexpr uint8_t kStateRemoved = 0x01;
    static constexpr uint8_t kStateProcessed = 0x02;
    static constexpr uint8_t kStateWaitingBuild = 0x04;
    static constexpr uint8_t kStatePriority = 0x08;
    static constexpr uint8_t kStateNoStatistics = 0x10;
    // Option flags.
    static constexpr uint8_t kOptionBusy = 0x01;
    static constexpr uint8_t kOptionDrawA = 0x02;
    static constexpr uint8_t kOptionDrawB = 0x04;
    static constexpr uint8_t kOptionAsyncId = 0x08;
    // Chunks above these counts never fit a buffer.
    static constexpr uint32_t kChunkLimit = 65472;

    StitchedMeshRequest() = default;
    virtual ~StitchedMeshRequest() = default;
    StitchedMeshRequest(const StitchedMeshRequest&) = delete;
    StitchedMeshRequest& operator=(const StitchedMeshRequest&) = delete;

    virtual uint64_t GetChunkCount() { return 0; }
    // Null means the chunk cannot be placed.
    virtual CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t) { return {}; }
    virtual const E2::VertexDecl* GetVertexDecl(uint64_t) { return nullptr; }
    virtual uint64_t GetVertexCount(uint64_t) { return 0; }
    virtual uint64_t GetIndexCount(uint64_t) { return 0; }
    virtual const uint8_t* GetVertexData(uint64_t, uint64_t /*count*/, uint32_t /*stride*/) { return nullptr; }
    // Indices numbered from the chunk's first vertex.
    virtual const uint16_t* GetIndexData(uint64_t, uint64_t /*count*/) { return nullptr; }
    // Fills M (rows, vectors as rows) from the record; false when it is the
    // identity (no offset, w 1, scales exactly 1).
    virtual bool GetTransform(uint64_t chunk, Zel::Matrix4& m);
    virtual void FinishVertices(uint64_t, const StitchBufferView&, uint64_t /*first*/, uint64_t /*count*/) {}
    virtual void FinishIndices(uint64_t, const StitchBufferView&, uint64_t /*first*/, uint64_t /*count*/) {}
    virtual float GetChunkFloatParam(uint64_t) { return 0.0f; }

    // The record.
    int32_t stitchClass = 6;
    const void* owner = nullptr;
    int16_t cellX = 0;
    int16_t cellY = 0;
    float offset[3] = {0, 0, 0};
    Zel::Quaternion orientation;
    float scale[3] = {1, 1, 1};
    std::atomic<uint8_t> stateFlags{0};
    KUID asset = KUID::Null();
    std::atomic<uint8_t> optionFlags{kOptionDrawA | kOptionDrawB};
    std::atomic<uint64_t> identifier{0};
    std::set<StitchedChunkEntry*> placedChunks;
};

// Moves count vertices of a chunk by M (GetTransform's) plus (dx, dy) on the
// ground plane: positions in full, normals and tangents by M's upper 3 x 3.
// Every stitched world places a chunk's vertices this way after its
// finishing hooks. Only three-float elements move.
void StitchTransformVertices(const E2::VertexDecl& decl, uint8_t* vertices, uint32_t count, uint32_t stride,
                             const Zel::Matrix4& m, float dx, float dy);

// Tells its producer that the stitched changes queued before it are visible.
// Its deletion performs the action; the world deletes it once its owner's
// group is published and one more frame has gone.
class StitchedMeshCompletionRequest
{
public:
    virtual ~StitchedMeshCompletionRequest() = default;
    virtual bool IsReady() { return true; }
    const void* owner = nullptr;
};
