/*
 * Rides on the front vehicle, turning offset and look direction by its facing, so the view banks
 * and climbs with it. Without a train or front vehicle the previous view stays.
 */
#include "cameras/oCameraAbove.h"

#include "cameras/CameraMaths.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"

oCameraAbove::oCameraAbove(ActorList& list) : oCamera(list, 1)
{
    m_lookYaw = 0.0f;
}

void oCameraAbove::UpdateView(float /*dt*/)
{
    auto* train = dynamic_cast<TrainControls*>(m_target);
    if (!train || train->GetVehicles().empty() || !train->GetVehicles().front())
        return;
    const TrainVehicle& front = *train->GetVehicles().front();
    const Zel::Quaternion facing = front.GetFacingOrientation();
    const Zel::Vector3 offset = cameramath::Rotate(facing, front.GetTunnelCameraOffset());
    WorldCoordinate position = front.GetTrackCoordinate();
    position.Translate(cameramath::ToVector(offset));
    // The clamp is written back to m_lookPitch, so excess movement does not pile up beyond
    // straight up or down.
    m_lookPitch = cameramath::Clamp(m_lookPitch, -cameramath::kPi / 2.0f, cameramath::kPi / 2.0f);
    const Zel::Quaternion look =
        cameramath::FromEuler(m_lookPitch - cameramath::kPi / 2.0f, cameramath::kPi, m_lookYaw);
    MoveTo(position);
    SetLocalOrientation(animmath::Multiply(facing, look));
}
