#pragma once

#include "cameras/oCamera.h"

// The driving mode's tunnel camera: fixed to the followed train's front
// vehicle at the offset its spec gives ("tunnelcamoffset", (0, 0, 5)
// without one), looking in the vehicle's frame with the free-look angles, so
// it stays usable where an orbit would be inside a tunnel wall.
class oCameraAbove : public oCamera
{
public:
    explicit oCameraAbove(ActorList& list);
    void UpdateView(float dt) override;
};
