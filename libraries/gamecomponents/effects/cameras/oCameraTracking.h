#pragma once

#include "cameras/oCamera.h"

// A placed camera that stays put but turns to keep its target in view.
class oCameraTracking : public oCamera
{
public:
    explicit oCameraTracking(ActorList& list) : oCamera(list, 0) {}
    void UpdateView(float dt) override;
    void UpdateListener() override;
};
