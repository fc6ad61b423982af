#pragma once

#include "scene/SceneMath.h"

#include <cstdint>

namespace E2 {

class RenderResource;

// What a culled node hands the draw stage for one view and frame: its
// influence data (not owned here), draw matrix, world position and
// orientation, its scene index (the light index in lit-node sets; negative
// when none), and the two fields the draw stage fills (-1 when built).
struct NodeInstanceRecord
{
    RenderResource* influence = nullptr;
    Matrix4 drawMatrix;
    Vector3 worldPosition;
    Quaternion worldOrientation;
    int32_t sceneIndex = -1;
    int32_t viewKey = -1;
    int32_t nodeSlot = -1;
};

} // namespace E2
