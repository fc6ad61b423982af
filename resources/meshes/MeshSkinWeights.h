#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"

#include <cstdint>

// A skinned vertex blends at most four bones. Bone indexes are bytes, so a
// level whose weighted bones lie at position 256 or later cannot be drawn:
// the pass refuses it rather than bind those vertices to the wrong bone.
inline constexpr uint32_t kMaxBonesPerVertex = 4;
inline constexpr uint32_t kMaxSkinBoneIndex = 255;

// Fills the bone-weight and bone-index elements of every vertex of a freshly
// loaded skinned level from its bones' influences: a vertex keeps its four
// strongest bones, its weights normalised and its slots in bone-name order;
// a vertex without influences follows its chunk's bone (or the root). Marks
// the bones in use and sets the level's has-skin-weights flag. A fault in
// the data stops the pass with a log line; the load still stands.
void ConfigureMeshVertexWeights(HolvarIndexedMeshDefinition& lod);
