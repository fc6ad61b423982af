#pragma once

#include "chunks/IndexedMeshFile.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;

// Loading one indexed-mesh file (".im", ".pm") of an asset into one level of
// detail: one chunk and one material per drawable chunk of the file, the
// bones (INFL, SKEL or the default bone of a skinned level) and the
// attachment points. The vertex formats, by texture-coordinate sets and
// whether the level is skinned or the chunk's material wants tangents (its
// name ends in ".tbumptex" or ".tbumpenv" and the GEOM carries tangents):
//
//   sets  skinned  tangents  format
//   1     yes      either    S0_P3fWi4BWg4fN3fTg3fT02f
//   1     no       yes       S0_P3fN3fTg3fT02f
//   1     no       no        S0_P3fN3fT02f
//   2     ...      ...       the same with T12f appended
//
// Elements the file does not give (a skinned format's tangent without file
// tangents) are zero; weights start as (1, 0, 0, 0) on bone 0 until the
// weight pass writes them.

// Fills lod (skinned set by the caller, not yet shared) from the file at
// path in the asset. False, with the reason logged, when the file is
// missing or damaged; the level is then to be dropped.
bool LoadE2MeshObject(HolvarIndexedMeshDefinition& lod, HolvarAssetAccessor* accessor, const CXString& path);

// The format of a chunk (one of the table's names); null for a set count
// other than 1 or 2.
const char* ChooseMeshVertexFormat(uint32_t texCoordSets, bool skinned, bool tangents);
// Whether the material's name asks for tangents (byte comparison).
bool MaterialWantsTangents(const Zel::PString& materialName);

// The chunk's vertex and index blocks in the format for its material; the
// geometry comes checked from the reader. False (logged) when the format is
// unknown.
bool BuildChunkGeometry(const IndexedMeshGeometry& geometry, const Zel::PString& materialName, bool skinned,
                        MeshChunkData& chunk);
