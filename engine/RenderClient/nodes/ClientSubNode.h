#pragma once

#include "nodes/ClientPositionable.h"

// The positionable base of proxies that are not scene nodes of their own
// (lights): they are placed, never added to a scene.
class ClientSubNode : public ClientPositionable
{
public:
    explicit ClientSubNode(int32_t kind) : ClientPositionable(kind) {}
};
