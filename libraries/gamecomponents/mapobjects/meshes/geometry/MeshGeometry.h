#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

namespace E2 {
class VertexDecl;
}

// The CPU side of a loaded mesh as the world's stitching and precaching read
// it: levels of detail made of chunks, each with its vertex format, vertex
// bytes, 16-bit indices and material. The render client makes its proxies
// from the same data; a mesh kept for stitching never needs them.
//
// Built once by its reader, then shared read-only by count: any thread may
// read it.

// A chunk's material as the mesh file names it: its name, whether both faces
// draw, its textures by slot ("texture0" the diffuse one) and the draw group
// the stitched buffers read.
class MeshMaterial : public DynamicReferenceCount
{
public:
    struct Texture
    {
        Zel::PString slot;
        Zel::PString file;
    };

    Zel::PString name;
    Zel::PString descriptor;
    bool doubleSided = false;
    uint8_t drawGroup = 0;
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {0, 0, 0, 1};
    float specularPower = 0.0f;
    std::vector<Texture> textures;

    // The file of the slot's texture; empty when none.
    Zel::PString GetTexture(const Zel::PString& slot) const;
};

struct MeshChunk
{
    static constexpr int32_t kParamDoubleSided = 2;

    // The key of one of the 31 shared vertex formats (the declaration is
    // looked up by it, never kept: the server may release declarations).
    Zel::PString format;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    CXAutoReference<MeshMaterial> material;
    int32_t intParam = 0;
    float floatParam = 1.0f;
    uint8_t flags = 0;

    // Null for an unknown or empty format: the chunk has no geometry.
    E2::VertexDecl* GetDecl() const;
    bool HasVertices() const { return vertexCount > 0 && vertices.size() >= size_t(vertexCount) * stride && GetDecl(); }
    // The position (3 floats) of vertex i.
    const float* Position(uint32_t i) const;
};

class MeshLOD : public DynamicReferenceCount
{
public:
    Zel::PString name;
    std::vector<MeshChunk> chunks;
    bool loadAnimationData = false;
    uint32_t boneCount = 0;

    uint32_t GetChunkCount() const { return uint32_t(chunks.size()); }
    // Null out of range.
    const MeshChunk* GetChunk(uint32_t i) const { return i < chunks.size() ? &chunks[i] : nullptr; }
    // The sum of the chunks' index counts over 3.
    uint32_t GetPolygonCount() const;
};

struct MeshBox
{
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};
};

class MeshGeometry : public DynamicReferenceCount
{
public:
    struct Level
    {
        CXAutoReference<MeshLOD> lod;
        float switchDistance = 0.0f;
    };
    std::vector<Level> levels;

    uint32_t GetLODCount() const { return uint32_t(levels.size()); }
    MeshLOD* GetLOD(uint32_t i) const { return i < levels.size() ? levels[i].lod.Get() : nullptr; }
    // The axis-aligned box of every vertex of level 0; all zero without one.
    MeshBox ComputeBounds() const;
};
