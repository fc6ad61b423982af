#pragma once

#include <cstdint>
#include <functional>
#include <span>

class MeshRenderMaterial;
class StitchedMeshRequest;
namespace E2 {
class VertexDecl;
}

// One stitched buffer as a reader sees it: its key (material, format,
// stitch class, cell), its arrays (positions in metres of its cell, indices
// counted from its first vertex) and the chunks placed in them, each with
// its request. Valid only inside the read that showed it.
struct StitchedBufferRead
{
    struct Piece
    {
        const StitchedMeshRequest* request = nullptr;
        uint64_t chunk = 0;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    // The same for the buffer's whole life.
    const void* identity = nullptr;
    // Changes whenever its arrays do.
    uint32_t published = 0;
    const MeshRenderMaterial* material = nullptr;
    const E2::VertexDecl* decl = nullptr;
    uint32_t stride = 0;
    int32_t stitchClass = 0;
    int16_t cellX = 0;
    int16_t cellY = 0;
    std::span<const uint8_t> vertices;
    std::span<const uint16_t> indices;
    std::span<const Piece> pieces;
};

// A stitched-mesh world's buffers for the readers that draw them from their
// arrays: the body runs once with every buffer as it stands, and what it is
// shown (arrays, pieces, their requests) stays valid and unchanged until it
// returns. The body must not hand requests over, withdraw them or read again.
class StitchedMeshBuffers
{
public:
    virtual ~StitchedMeshBuffers() = default;
    virtual void ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const = 0;
};
