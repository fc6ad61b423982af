#pragma once

#include "chunks/IndexedMeshFile.h"
#include "kuid/KUID.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshRenderMaterial.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;

// The built-in material types a chunk's material becomes. The material
// name's extension (the text from its last '.', only for names longer than 8
// characters; case-sensitive) and the textures present choose:
//
//   ".tbumpgloss"   quorbumpgloss[.blend]      reflection amount set
//   ".tbumpenv"     quorbumpenv[.blend]        texReflCube := the built-in environment texture
//   ".gloss"        quorgloss[.blend]          reflection amount 1.0
//   ".reflect"      quorreflect[.blend]        reflection amount set
//   other, bump     quorStdBump[.blend]
//   other           StdOneTex / StdOneTexBlend
//   no textures     StdZeroTex / StdZeroTexBlend
//
// The second name is the blended one. Texture types: 1 diffuse ("texture0"),
// 8 bump ("texBump"), 9 reflection ("texReflect", its amount the reflection
// amount); others are dropped.

// The texture asset whose texture is every ".tbumpenv" material's cube.
KUID MeshEnvironmentTextureKUID();

// Fills the new material from the chunk's MATL record: type, the instance
// name "Mtl_<mesh path>:<chunk>" with its suffixes, blend mode, textures
// (opened through the texture cache beside the mesh file, without waiting
// for their upload), diffuse and specular colours and the specular power.
// Never fails: a texture that does not open is logged and left out.
bool CreateChunkMaterial(HolvarAssetAccessor* accessor, const CXString& meshPath, MeshRenderMaterial& material,
                         uint32_t chunkIndex, const IndexedMeshMaterial& definition);
