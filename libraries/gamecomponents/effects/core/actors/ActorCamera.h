#pragma once

#include <cstdint>

class ActorWorld;

// The part of a camera the actor list works with: the active camera feeds
// the world's view, and when it goes the list hands the role to the camera
// whose rank suits best (the cameras themselves live above this layer).
class ActorCamera
{
public:
    virtual ~ActorCamera() = default;
    virtual void SetActive(bool active) = 0;
    virtual void ApplyToWorld(ActorWorld& world, bool applyFieldOfView) = 0;
    virtual int32_t GetRank() const = 0;
};
