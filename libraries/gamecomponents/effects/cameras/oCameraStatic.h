#pragma once

#include "cameras/oCamera.h"

// A camera placed on the map: it stays where it was put and keeps the
// orientation it was given; the listener is where it stands.
class oCameraStatic : public oCamera
{
public:
    explicit oCameraStatic(ActorList& list) : oCamera(list, 0) {}
    void UpdateView(float /*dt*/) override {}
    void UpdateListener() override;
};
