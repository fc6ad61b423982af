#pragma once

#include "io/ZelMemoryBuffer.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

// The indexed-mesh file (".im", ".pm"): a chunk file (chunks/ChunkFile.h) of
// kind "IDXM", read in this fixed order:
//
//   header   "ZIRF" | u32 length (end = offset after it + length) | "IDXM"
//   INFO     u32 length (unused) | u32 version 100..104 | 8 (100, 101), 10 (102,
//            103) or 16 (104) u32 words; word 7 is the number of CHNK records
//   CHNK     u32 length (record end) | u32 version 100 | u32 reserved | MATL | GEOM
//            | optional NINF (only after a GEOM that is not empty)
//   then, while before end: one INFL or SKEL; one ATCH; one PMIN (skipped whole)
//
//   MATL     u32 length | u32 version 102..103 | name | u32 property count (<= 1024)
//            | count x (string, string) | u32 double-sided | f32 opacity | 3 f32 colour A
//            | 3 f32 diffuse | 3 f32 specular | 3 f32 colour D | f32 specular power
//            | u32 texture count | count x (u32 type, string file, f32 amount)
//   GEOM     u32 length (chunk end) | u32 version 101..201 | u32 type | u32 flags (>= 201)
//            | u32 reserved | u32 vertices | u32 second count | u32 indices | u32 extras
//            | u32 uv sets (103..199) | u32 reserved (>= 102) | bone name (>= 200)
//            | vertices x (3 f32 position, sets x 2 f32) | indices x u16 | vertices x 3 f32
//            normals | vertices x 4 bytes (104..199) | extras x 12 bytes | tangents (flags bit 0)
//   NINF     u32 length | u32 version 100 | (indices / 3) x 12 bytes
//   INFL     u32 length (checked) | u32 version 100 | u32 bones (< 1024) | per bone: name,
//            parent, 3 f32 position, 9 f32 rotation, u32 entries, per entry: u32 chunk,
//            u32 weights, weights x (u32 vertex, f32 weight, 3 u32)
//   SKEL     u32 length | u32 version 100 | one BONE: u32 length | u32 version (1, 20, 50,
//            100, 102) | name | 3 f32 position | 4 f32 quaternion | u32 children | children
//   ATCH     u32 length | u32 version 100 | u32 points | per point: path, 9 f32 rotation,
//            3 f32 position
//   PMIN     u32 length | body
//
// Counts from the file are checked against the bytes left before anything is
// allocated, and the bone tree's depth is bounded. Indices are u16, so a GEOM
// of more than 65536 vertices is refused.

struct IndexedMeshTexture
{
    uint32_t type = 0;
    Zel::PString fileName; // after its last separator, lower-cased
    float amount = 0.0f;
};

struct IndexedMeshMaterial
{
    Zel::PString name;
    bool doubleSided = false;
    float opacity = 0.0f;
    float colourA[4] = {};
    float diffuse[4] = {};
    float specular[4] = {};
    float colourD[4] = {};
    float specularPower = 0.0f;
    std::vector<IndexedMeshTexture> textures;
};

struct IndexedMeshGeometry
{
    uint32_t version = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t extraCount = 0;
    uint32_t texCoordSets = 1;
    Zel::PString boneName;
    std::vector<float> positions; // 3 a vertex
    std::vector<float> texCoords; // 2 x sets a vertex
    std::vector<uint16_t> indices;
    std::vector<float> normals;  // 3 a vertex, normalised
    std::vector<float> tangents; // 3 a vertex, only with flags bit 0
};

struct IndexedMeshChunk
{
    IndexedMeshMaterial material;
    IndexedMeshGeometry geometry;
    bool hasNinf = false;
};

struct MeshInfluence
{
    uint32_t chunk = 0;
    std::vector<uint16_t> vertices;
    std::vector<float> weights;
};

struct MeshBone
{
    Zel::PString name;
    Zel::PString parent;
    float position[3] = {};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool used = false; // some vertex is weighted to it
    std::vector<MeshInfluence> influences;
};

struct MeshAttachmentPoint
{
    Zel::PString name;
    Zel::PString parent;
    float orientation[4] = {0, 0, 0, 1}; // unit quaternion x, y, z, w
    float position[3] = {};
};

inline constexpr uint32_t kMaxMeshChunkVertices = 65536;

struct IndexedMeshFile
{
    uint32_t info[16] = {};
    std::vector<IndexedMeshChunk> chunks;
    uint32_t emptyChunks = 0;
    bool hasInfluences = false; // INFL: the mesh is skinned with weights
    bool hasSkeleton = false;   // SKEL
    std::vector<MeshBone> bones;
    std::vector<MeshAttachmentPoint> attachmentPoints;
    bool trailingData = false;
};

// Reads the whole file in the buffer (named with the file's path for the
// messages). False, with the reason logged, when the file cannot be used.
bool ReadIndexedMeshFile(Zel::MemoryBuffer& buffer, IndexedMeshFile& out);

// The readers of single chunks, each at the cursor.
bool ReadInfoChunk(Zel::MemoryBuffer& buffer, uint32_t (&info)[16]);
// empty: the GEOM held no geometry (the record was skipped to its end).
bool ReadChunk(Zel::MemoryBuffer& buffer, IndexedMeshChunk& chunk, uint32_t index, bool& empty);
bool ReadMaterialChunk(Zel::MemoryBuffer& buffer, IndexedMeshMaterial& material);
bool ReadGeometryChunk(Zel::MemoryBuffer& buffer, IndexedMeshGeometry& geometry, uint32_t index, bool& empty);
bool ReadNinfChunk(Zel::MemoryBuffer& buffer, uint32_t indexCount);
// True also when the next tag is neither INFL nor SKEL (cursor left there).
bool ReadInfluenceChunk(Zel::MemoryBuffer& buffer, IndexedMeshFile& mesh);
bool ReadBoneChunk(Zel::MemoryBuffer& buffer, IndexedMeshFile& mesh, const Zel::PString& parent, uint32_t depth);
// True when the next tag is not ATCH (cursor left there).
bool ReadAttachmentChunk(Zel::MemoryBuffer& buffer, IndexedMeshFile& mesh);
