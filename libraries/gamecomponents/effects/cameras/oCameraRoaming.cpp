/*
 * Gathers mouse movement for the free camera control and copies the control's position, pitch and
 * yaw onto the camera. Rotate only adds to m_mouse; PostUpdate hands over the sum once and clears
 * it, so no movement counts twice.
 */
#include "cameras/oCameraRoaming.h"

#include "cameras/CameraMaths.h"

oCameraRoaming::oCameraRoaming(ActorList& list, CameraWorld& world, uint32_t* inputBits, uint32_t* buttonBits)
    : oCamera(list, 1), PlannerCameraControl(world)
{
    SetInputSources(inputBits, buttonBits);
    // Starts the camera at the control's goal, so it has a position before the first UpdateView.
    MoveTo(GetGoal());
}

void oCameraRoaming::PostUpdate(float dt)
{
    PlannerCameraControl::Update(dt, m_mouse);
    m_mouse[0] = m_mouse[1] = 0.0f;
}

void oCameraRoaming::Rotate(float dx, float dy)
{
    int32_t width = 0, height = 0;
    World().GetScreenSize(width, height);
    // A screen side of 0 would divide by zero, so movement along it is dropped. 96 pixels on a
    // 1920 wide screen add 0.05.
    if (width > 0)
        m_mouse[0] += dx / float(width);
    if (height > 0)
        m_mouse[1] += dy / float(height);
}

void oCameraRoaming::UpdateView(float dt)
{
    FollowFocus(dt);
    Normalise();
    UpdateCameraPosition();
    MoveTo(GetCameraCoordinate());
    SetLocalOrientation(cameramath::FromEuler(GetViewPitch(), 0.0f, GetViewYaw()));
}

void oCameraRoaming::ApplyToWorld(ActorWorld& actorWorld, bool applyFieldOfView)
{
    // The base call below gets false because the field of view is dealt with here, and only for a
    // world that is a CameraWorld.
    if (applyFieldOfView)
        if (CameraWorld* world = dynamic_cast<CameraWorld*>(&actorWorld))
            world->SetFieldOfView(m_fieldOfView, 0.0f);
    oCamera::ApplyToWorld(actorWorld, false);
}

void oCameraRoaming::ZoomBy(float delta, bool /*scaled*/, bool immediate)
{
    PlannerCameraControl::ZoomBy(delta, immediate);
}
