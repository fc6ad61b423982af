#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshLODTable.h"
#include "text/CXString.h"

class HolvarAssetAccessor;

// A mesh given as a list of indexed-mesh files, one a level of detail: the
// mesh name ends in ".lm" and the list is the file of that name with ".txt"
// appended, a configuration-data text (at most 64 KiB) such as
//
//   version 1.0
//   mesh("1.0")  { name = "body_lod0.im"; }
//   mesh("0.25") { name = "body_lod1.im"; }
//
// Each root entry named "mesh" is one level: its "name" is the file beside
// the list (folded to lower case with '/' separators; a name that climbs
// out of the asset or is absolute is refused), its own value the detail (0
// when absent). The most detailed level comes first; level i switches at
// 50 / detail (detail at least 0.001), the last at FLT_MAX; neighbouring
// skinned levels share one bone table.

inline constexpr uint32_t kMaxLMTXTBytes = 65536;
inline constexpr uint32_t kManyLODs = 10;

// Fills mesh from the list at listPath; false (logged) when the list is
// missing, does not parse, names no level or a level fails to load.
bool LoadE2MeshObjectLMTXT(MeshLODTable& mesh, HolvarAssetAccessor* accessor, const CXString& listPath, bool skinned);

// Makes b's bone list and vertex bone indexes agree with a's, a's list
// growing by b's extra bones; nothing unless both are skinned.
void NormaliseMeshBones(HolvarIndexedMeshDefinition* a, HolvarIndexedMeshDefinition* b);
