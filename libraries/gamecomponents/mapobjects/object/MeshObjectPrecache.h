#pragma once

#include "spec/MeshObjectSpecMixin.h"

// The precache of mesh specs measures the meshes on a temporary mesh object
// of the spec (no world, not stitched): each mesh where the object hangs it,
// on the named attachment points of its parent meshes, with the frame count
// of its animation. Installed once at start-up, ahead of the first precache;
// RemoveMeshObjectPrecacheSubject puts the table's placement back.
void InstallMeshObjectPrecacheSubject();
void RemoveMeshObjectPrecacheSubject();

// The subject itself, for a spec (the maker's product).
std::unique_ptr<MeshPrecacheSubject> MakeMeshObjectPrecacheSubject(MeshObjectSpecMixin& spec);
