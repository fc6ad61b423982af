/*
 * Points the camera's x axis from its own position at the target, with z as up; without a target
 * the last orientation stays.
 */
#include "cameras/oCameraTracking.h"

void oCameraTracking::UpdateView(float /*dt*/)
{
    if (!m_target)
        return;
    const WorldCoordinate::Vector d = m_target->GetPosition().Difference(m_cameraPosition);
    Zel::Quaternion orientation;
    orientation.LookAlongX(Zel::Vector3{d.x, d.y, d.z}, Zel::Vector3{0.0f, 0.0f, 1.0f});
    SetLocalOrientation(orientation);
}

void oCameraTracking::UpdateListener()
{
    PlaceListener(m_cameraPosition);
}
