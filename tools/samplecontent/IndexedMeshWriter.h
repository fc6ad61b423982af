#pragma once

#include "chunks/IndexedMeshFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes an indexed-mesh file (".im") that ReadIndexedMeshFile reads back:
// the "ZIRF"/"IDXM" header, an INFO chunk of version 1.04 whose word 7 is the
// chunk count, and one CHNK record per chunk holding a MATL of version 1.03
// and a GEOM of version 1.02 (one texture coordinate set, no bone, no
// vertex colours, no tangents), then the attachment points when there are
// any (an ATCH of version 100, each point unrotated). Influences, skeletons
// and NINF records are not written: the generated content needs none.
//
// The writer checks what the reader would refuse, so it never produces a
// file that does not load: false, with the reason in error, when a chunk's
// vertex or index arrays disagree with its counts, an index is out of range,
// a chunk holds more vertices than u16 indices reach, or there is no
// geometry at all.
namespace meshwriter {

struct MeshChunk
{
    IndexedMeshMaterial material;
    uint32_t geometryType = 0;
    std::vector<float> positions; // 3 a vertex
    std::vector<float> texCoords; // 2 a vertex
    std::vector<float> normals;   // 3 a vertex
    std::vector<uint16_t> indices;
};

// A named point of the mesh ("a.limfront"), at a position, unrotated.
struct MeshPoint
{
    std::string name;
    float position[3] = {};
};

bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, std::vector<uint8_t>& out, std::string& error);
bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, const std::vector<MeshPoint>& points,
                      std::vector<uint8_t>& out, std::string& error);

// An axis-aligned box from (x0, y0, z0) to (x1, y1, z1): 24 vertices (four a
// face, so each face has its own normal and a whole 0..1 texture square) and
// 12 triangles wound counter-clockwise seen from outside.
MeshChunk MakeBox(const IndexedMeshMaterial& material, const float (&from)[3], const float (&to)[3]);

} // namespace meshwriter
