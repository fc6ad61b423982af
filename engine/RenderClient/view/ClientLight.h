#pragma once

#include "nodes/ClientSubNode.h"

#include <cstdint>

// The client side of a light (kind 20): placed like a node, never added to
// a scene; every setter sends.
class ClientLight : public ClientSubNode
{
public:
    explicit ClientLight(uint32_t lightType);

    void SetColour(const float colour[4]);
    void SetIntensity(float intensity);
    void SetCone(float angle, float value);
};
