#pragma once

#include <cstdint>

namespace E2 {

class RenderTextureBuffer;

// The light a pass draws for, as the draw methods and lists read it: its
// type, the shadow map it casts (none for point and spot lights) and the set
// of nodes it reaches (bit i for the node of scene index i; none: every node).
struct DrawLightRecord
{
    int32_t lightType = 0; // 0 main, 1 point, 2 spot
    RenderTextureBuffer* shadowTexture = nullptr;
    int32_t shadowLayers = 0;
    const uint32_t* litNodes = nullptr;
    int32_t litNodeWords = 0;
    // World values: a point or spot light's position, the light's direction
    // (the sun's for the main light), put into each node's object space as
    // its "ObjectLightData".
    float position[3] = {};
    float direction[3] = {};

    bool Reaches(int32_t sceneIndex) const
    {
        if (!litNodes || sceneIndex < 0)
            return true;
        const int32_t word = sceneIndex >> 5;
        return word < litNodeWords && (litNodes[word] >> (sceneIndex & 31)) & 1u;
    }
};

} // namespace E2
