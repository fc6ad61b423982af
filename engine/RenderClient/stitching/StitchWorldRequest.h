#pragma once

#include "kuid/KUID.h"
#include "math/ZelMatrix4.h"
#include "math/ZelQuaternion.h"
#include "origin/W2RenderCell.h"

#include <atomic>
#include <cstdint>
#include <set>

namespace E2 {
class VertexDecl;
}

// A piece's placement (orientation, per-axis scale, offset) as a matrix
// whose rows are the basis and the offset. False when it is the identity.
bool StitchPlacementMatrix(const Zel::Quaternion& orientation, const float scale[3], const float offset[3],
                           Zel::Matrix4& m);

// Vertices placed by M on the ground plane: positions as points of M,
// normals and tangents by its upper 3 x 3 (not renormalised), then the cell
// distance (dx, dy). Only three-float elements move. Every stitched world,
// the stand-in's and the render client's, places its pieces this way.
void StitchMoveVertices(const E2::VertexDecl& decl, uint8_t* vertices, uint64_t count, uint32_t stride,
                        const Zel::Matrix4& m, float dx, float dy);

class ClientMaterial;
struct StitchWorldPiece;
namespace E2 {
class VertexDecl;
}

// What a buffer's rebuild hands a request's finishing hooks: the whole new
// arrays of the buffer and its vertex format, so a hook can adjust the
// piece it was just given. A hook finds an element with FindElement
// (position is usage 1); a missing one reads as {0, null}.
struct StitchWorldBufferView
{
    uint8_t noData = 0; // a rebuild always clears it
    uint16_t* indices = nullptr;
    uint64_t indexCount = 0;
    uint8_t* vertices = nullptr;
    uint64_t vertexCount = 0;
    uint32_t stride = 0;
    const E2::VertexDecl* decl = nullptr;

    struct Element
    {
        uint32_t stride = 0;
        uint8_t* pointer = nullptr; // the element of vertex 0
    };
    Element FindElement(int32_t usage) const;
};

// What a producer of static geometry hands the stitched mesh world: a
// read-only description cut into pieces, each of one material and vertex
// format. Pieces are placed independently, so the pieces of one request may
// lie in different buffers. Requests come from the stitched-mesh heap; from
// StitchedMeshWorld::AddRequest on the world owns them and their creators
// keep only the id. The concrete kinds belong to the track geometry.
class StitchWorldRequest
{
public:
    // Creation flags.
    static constexpr uint32_t kBusy = 1u << 0; // the worker is stitching it
    // Draw flags A and B of the node of a buffer this request is the first
    // to fill (both set unless the producer clears them).
    static constexpr uint32_t kDrawA = 1u << 1;
    static constexpr uint32_t kDrawB = 1u << 2;
    static constexpr uint32_t kDeferredRemoval = 1u << 3;
    // State flags.
    static constexpr uint32_t kWithdrawn = 1u << 0;
    static constexpr uint32_t kStitchedBefore = 1u << 1;
    static constexpr uint32_t kHasPieces = 1u << 2; // placed, its buffer not yet rebuilt
    static constexpr uint32_t kPriority = 1u << 3;
    static constexpr uint32_t kMarksBuffers = 1u << 4;

    StitchWorldRequest() = default;
    virtual ~StitchWorldRequest();
    StitchWorldRequest(const StitchWorldRequest&) = delete;
    StitchWorldRequest& operator=(const StitchWorldRequest&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    virtual uint32_t GetPieceCount() const = 0;
    virtual ClientMaterial* GetPieceMaterial(uint32_t piece) const = 0;
    virtual E2::VertexDecl* GetPieceDecl(uint32_t piece) const = 0;
    virtual uint32_t GetPieceVertexCount(uint32_t piece) const = 0;
    virtual uint32_t GetPieceIndexCount(uint32_t piece) const = 0;
    // The piece's vertices (GetPieceVertexCount of its declaration's
    // stride) and its 16-bit indices, counted from its first vertex; null
    // for a piece whose geometry the buffer does not copy.
    virtual const uint8_t* GetPieceVertexData(uint32_t) const { return nullptr; }
    virtual const uint16_t* GetPieceIndexData(uint32_t) const { return nullptr; }

    // The hooks of a piece's one build, in this order, after its data was
    // copied into the buffer's new arrays (first and count are the piece's
    // place in them). A request whose data is copied only then may leave
    // the finishing to these. The build runs on the world's worker (or on
    // its command thread once the worker has stopped).
    virtual void FinishVertices(uint32_t /*piece*/, const StitchWorldBufferView&, uint64_t /*first*/,
                                uint64_t /*count*/)
    {
    }
    virtual void FinishIndices(uint32_t /*piece*/, const StitchWorldBufferView&, uint64_t /*first*/,
                               uint64_t /*count*/)
    {
    }
    // Fills M (rows, vectors as rows: v' = v M) from the record's
    // orientation, scale and offset; false when it is the identity (no
    // offset, w 1, every scale exactly 1). Positions, and normals and
    // tangents by its upper 3 x 3, are moved by M when it answers true or
    // the request's cell is not the buffer's.
    virtual bool GetTransform(uint32_t piece, Zel::Matrix4& m);
    // The piece's metres per texture unit; the buffer's chunk takes the
    // largest of its pieces' (measured from its arrays when none is above 0).
    virtual float GetChunkFloatParam(uint32_t /*piece*/) { return 0.0f; }

    // Chunks of different kinds never share a buffer.
    int32_t kind = 6;
    // The object whose changes are grouped (processing order, completions).
    const void* owner = nullptr;
    // The cell of the request's position, and the geometry's origin in it.
    W2RenderCell cell;
    float offset[3] = {0, 0, 0};
    Zel::Quaternion orientation;
    float scale[3] = {1, 1, 1};
    KUID asset;
    std::atomic<uint32_t> creationFlags{kDrawA | kDrawB};
    std::atomic<uint32_t> stateFlags{0}; // the world's
    uint64_t id = 0;                     // 0 while in no world
    std::set<StitchWorldPiece*> pieces;
    // Failed stitches so far (the world gives up after a few).
    uint32_t retries = 0;
};
