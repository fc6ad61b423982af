/*
 * Adds a gliding distance to the base orbit. ZoomBy changes the desired distance and the pitch,
 * while LateUpdate moves the actual distance after it; SetAngles and SetDistance set both, so no
 * glide follows.
 */
#include "cameras/oCameraExternal.h"

#include "cameras/CameraMaths.h"

#include <cmath>

oCameraExternal::oCameraExternal(ActorList& list, CameraWorld* world, int32_t rank)
    : oCamera(list, rank), m_world(world)
{
    m_desiredDistance = m_distance;
}

void oCameraExternal::LateUpdate(float dt)
{
    UpdateView(dt);
    if (m_active)
        UpdateListener();
    // A 0.02 s frame covers 14 % of the gap; the clamp prevents overshoot beyond 1/7 s. This
    // frame's view has already used the old distance.
    const float k = cameramath::Clamp(dt * 7.0f, 0.0f, 1.0f);
    m_distance = (1.0f - k) * m_distance + k * m_desiredDistance;
}

void oCameraExternal::SetAngles(float yaw, float pitch, float distance)
{
    oCamera::SetAngles(yaw, pitch, distance);
    m_desiredDistance = distance;
}

void oCameraExternal::SetDistance(float distance)
{
    m_distance = distance;
    m_desiredDistance = distance;
}

void oCameraExternal::ZoomBy(float delta, bool scaled, bool immediate)
{
    if (!InputUnlocked())
        return;
    float factor = 1.0f;
    if (scaled)
        factor = cameramath::Clamp(std::fabs(m_desiredDistance * 0.01f), 5.0f, 2500.0f);
    m_desiredDistance += factor * delta;
    ClampDistance(m_desiredDistance);
    if (m_desiredDistance < 10.5f)
        m_desiredDistance = 10.5f;
    if (immediate)
        m_distance = m_desiredDistance;
    // The saved pitch returns before the limit is applied again, so repeated zooming never saves
    // an already lowered pitch.
    if (m_savedPitch > kNoSavedPitch) {
        m_pitch = m_savedPitch;
        m_savedPitch = kNoSavedPitch;
    }
    const float limit = PitchLimitForDistance(1.57f, -1.57f);
    m_pitch = cameramath::Clamp(m_pitch, -1.57f, 1.57f);
    if (m_pitch > limit) {
        m_savedPitch = m_pitch;
        m_pitch = limit;
    }
}

float oCameraExternal::GetHeading() const
{
    const float heading = m_target ? cameramath::Heading(m_target->GetOrientation()) : 0.0f;
    // Subtracting pi turns the camera's bearing from the target into its viewing direction; the
    // result is not wrapped.
    return heading + m_yaw - cameramath::kPi;
}

void oCameraExternal::ApplyToWorld(ActorWorld& actorWorld, bool applyDetail)
{
    CameraWorld* world = dynamic_cast<CameraWorld*>(&actorWorld);
    if (!world)
        return;
    if (applyDetail)
        world->SetStitchedZoomFade(cameramath::Clamp(1.0f - (GetViewDistance() - 700.0f) / 300.0f, 0.0f, 1.0f));
    world->SetFocusCoordinate(m_cameraPosition);
    world->SetFocusDirection(GetLocalOrientation());
}
