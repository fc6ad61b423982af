#pragma once

#include "cameras/PlannerCameraControl.h"
#include "cameras/oCamera.h"

// The driving mode's roaming camera: it flies over the route as the editor
// does, the free camera control deciding where it stands and looks. Mouse
// movement between frames is gathered (in screen widths and heights) and
// handed to the control once, after the frame's view.
class oCameraRoaming : public oCamera, public PlannerCameraControl
{
public:
    oCameraRoaming(ActorList& list, CameraWorld& world, uint32_t* inputBits, uint32_t* buttonBits);

    void PostUpdate(float dt) override;
    void Rotate(float dx, float dy) override;
    void UpdateView(float dt) override;
    void ApplyToWorld(ActorWorld& world, bool applyFieldOfView) override;
    virtual void ZoomBy(float delta, bool scaled, bool immediate);

    const float (&GetMouse() const)[2] { return m_mouse; }

private:
    float m_mouse[2] = {0.0f, 0.0f};
};
