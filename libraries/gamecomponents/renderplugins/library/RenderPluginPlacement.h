#pragma once

#include "coordinates/WorldCoordinate.h"

#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

#include <cstdint>
#include <functional>

class MeshTableSpecMixin;

// Where a map object's plug-in mesh goes: the cells, position, turn angle and
// instance value the plug-in's instance commands carry.
struct RenderPluginPlacement
{
    int16_t cellX = 0;
    int16_t cellY = 0;
    Zel::Vector3 position;
    float angle = 0.0f;
    float value = 0.0f;
};

// What the map object and its mesh-table entry tell about one instance.
struct RenderPluginPlacementSource
{
    // With a world coordinate the object's cells and metres; without one
    // its plain position.
    bool hasWorldCoordinate = false;
    WorldCoordinate coordinate;
    Zel::Vector3 position;
    Zel::Quaternion orientation;
    // The mesh's local offset and orientation in the object.
    Zel::Vector3 meshOffset;
    Zel::Quaternion meshOrientation;
    // The object's mesh variation.
    float variation = 0.0f;
    // The ground's height at a place (0 when not given).
    std::function<float(const WorldCoordinate& at)> groundHeight;
};

// With a world coordinate (normalised first): its cells, and its metres plus
// the offset turned by the object's orientation; an offset that is not zero
// puts the mesh the offset's height above the ground there. Without one:
// cells 0 and the position plus the offset as it stands. The angle is the
// third Euler angle of the object's orientation times the mesh's.
RenderPluginPlacement PlaceRenderPluginMesh(const RenderPluginPlacementSource& source);

// The mesh's offset and orientation in its object as its table and the meshes
// it has loaded give them, for a world that makes no mesh objects (the route
// editor's, the test track's): the entry's own, hung from the attachment
// point named on its parent entry's mesh, and so on up the chain, as a mesh
// object places it. A point whose mesh is not loaded or lacks it leaves the
// entry on the object, as there; a skinned mesh's point is taken as its file
// gives it (no pose is played here). Nothing (zero, no turn) out of range.
void RenderPluginMeshInTable(MeshTableSpecMixin& table, uint32_t index, Zel::Vector3& position,
                             Zel::Quaternion& orientation);
