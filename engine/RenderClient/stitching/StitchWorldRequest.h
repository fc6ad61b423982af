#pragma once

#include "kuid/KUID.h"
#include "origin/W2RenderCell.h"

#include <atomic>
#include <cstdint>
#include <set>

class ClientMaterial;
struct StitchWorldPiece;
namespace E2 {
class VertexDecl;
}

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
    static constexpr uint32_t kDeferredRemoval = 1u << 3;
    // State flags.
    static constexpr uint32_t kWithdrawn = 1u << 0;
    static constexpr uint32_t kStitchedBefore = 1u << 1;
    static constexpr uint32_t kHasPieces = 1u << 2;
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

    // Chunks of different kinds never share a buffer.
    int32_t kind = 6;
    // The object whose changes are grouped (processing order, completions).
    const void* owner = nullptr;
    // The cell of the request's position.
    W2RenderCell cell;
    KUID asset;
    std::atomic<uint32_t> creationFlags{0};
    std::atomic<uint32_t> stateFlags{0}; // the world's
    uint64_t id = 0;                     // 0 while in no world
    std::set<StitchWorldPiece*> pieces;
    // Failed stitches so far (the world gives up after a few).
    uint32_t retries = 0;
};
