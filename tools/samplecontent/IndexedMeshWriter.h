#pragma once

#include "chunks/IndexedMeshFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes an indexed-mesh file (".im") that ReadIndexedMeshFile reads back:
// the "ZIRF"/"IDXM" header, an INFO chunk of version 1.04 whose word 7 is the
// chunk count, and one CHNK record per chunk holding a MATL of version 1.03
// and a GEOM of version 1.02 (one texture coordinate set, no bone, no
// vertex colours, no tangents), then the bones when there are any (an INFL
// of version 100: each bone unrotated at its position, every vertex of its
// chunks weighted 1 to it; a chunk no bone names follows the first bone
// without a parent), then the attachment points when there are any (an ATCH
// of version 100, each point unrotated). NINF records are not
// written: the generated content needs none.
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

// A named point of the mesh ("a.limfront"), at a position, unrotated or
// turned half round the vertical (its +y along the mesh's -y: a vehicle's
// light facing its front end).
struct MeshPoint
{
    std::string name;
    float position[3] = {};
    bool turned = false;
};

// A bone of the mesh ("b.wheel0"), its parent ("" for none) and its
// position in the mesh's frame; the chunks (by index) whose every vertex it
// moves alone.
struct MeshBone
{
    std::string name;
    std::string parent;
    float position[3] = {};
    std::vector<uint32_t> chunks;
};

bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, std::vector<uint8_t>& out, std::string& error);
bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, const std::vector<MeshPoint>& points,
                      std::vector<uint8_t>& out, std::string& error);
// False as well for a bone without a name, a parent not before it among the
// bones, a chunk index past the last chunk or a chunk two bones name.
bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, const std::vector<MeshPoint>& points,
                      const std::vector<MeshBone>& bones, std::vector<uint8_t>& out, std::string& error);

// One key of a bone in an animation frame: its position in its parent's
// frame and its turn (a unit quaternion x, y, z, w).
struct AnimationKey
{
    float position[3] = {};
    float rotation[4] = {0, 0, 0, 1};
};

// The bones of an animation ("b.frame" and its children): the first is the
// root, every other names its parent among those before it.
struct AnimationBone
{
    std::string name;
    std::string parent;
};

// Writes an animation file (".kin"): "ZIRF"/"ANIM", an INFO of version 101
// (frame count, frames a second), an empty EVNT, the SKEL tree of BONE
// chunks and one FRAM a frame with a key for each bone in the tree's
// depth-first order. False, with the reason, for no bones, a bone whose
// parent does not come before it, no frames or a frame without a key for
// each bone.
bool WriteAnimation(const std::vector<AnimationBone>& bones, const std::vector<std::vector<AnimationKey>>& frames,
                    uint32_t framesPerSecond, std::vector<uint8_t>& out, std::string& error);

// An axis-aligned box from (x0, y0, z0) to (x1, y1, z1): 24 vertices (four a
// face, so each face has its own normal and a whole 0..1 texture square) and
// 12 triangles wound counter-clockwise seen from outside.
MeshChunk MakeBox(const IndexedMeshMaterial& material, const float (&from)[3], const float (&to)[3]);

} // namespace meshwriter
