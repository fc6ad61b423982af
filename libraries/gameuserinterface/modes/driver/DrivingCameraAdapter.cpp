/*
 * Lets the driving module work the world's external, roaming and interior cameras through one rig.
 * Activate maps a choice to a camera, hands it to the actor list and then records it in m_active,
 * which is what GetActive reports. The external target is held in two forms: the camera has the
 * resolved CameraTarget, while m_target keeps the module's own pointer for it. The external and
 * roaming cameras are held by reference and must outlive the rig; calls for a missing interior
 * camera do nothing or return a default position.
 */
#include "driver/DrivingCameraAdapter.h"

#include "actors/ActorList.h"
#include "camera/CameraTarget.h"
#include "cameras/oCameraExternal.h"
#include "cameras/oCameraInterior.h"
#include "cameras/oCameraRoaming.h"

#include <cmath>

DrivingCameraRigOverCameras::DrivingCameraRigOverCameras(ActorList& list, oCameraExternal& external,
                                                         oCameraRoaming& roaming, oCameraInterior* interior,
                                                         TargetResolver resolve)
    : m_list(list), m_external(external), m_roaming(roaming), m_interior(interior), m_resolve(std::move(resolve))
{
}

// Null has two sources here: a value without a case of its own, and Interior when the world has no
// such camera. Activate has to tell both from Camera::None.
oCamera* DrivingCameraRigOverCameras::CameraOf(Camera camera) const
{
    switch (camera) {
    case Camera::External:
        return &m_external;
    case Camera::Roaming:
        return &m_roaming;
    case Camera::Interior:
        return m_interior;
    default:
        return nullptr;
    }
}

void DrivingCameraRigOverCameras::Activate(Camera camera)
{
    oCamera* chosen = CameraOf(camera);
    // A camera the world does not have leaves the current one in place.
    if (!chosen && camera != Camera::None)
        return;
    // Camera::None gets here with a null pointer, which is passed on. m_active changes only past
    // the check above, so a refused choice leaves GetActive in step with the view.
    m_list.SetActiveCamera(chosen);
    m_active = camera;
}

bool DrivingCameraRigOverCameras::SelectTrackingCamera(DrivingVehicle* /*focus*/)
{
    return false;
}

void DrivingCameraRigOverCameras::SetExternalTarget(const void* target)
{
    // Calling an empty std::function throws, hence the test on m_resolve. A target that cannot be
    // resolved ends like a null one: the camera's target becomes null and m_target is cleared, so
    // the previous target is not kept.
    CameraTarget* resolved = target && m_resolve ? m_resolve(target) : nullptr;
    m_target = resolved ? target : nullptr;
    m_external.SetTarget(resolved);
}

const void* DrivingCameraRigOverCameras::GetActiveTarget() const
{
    // The camera is asked first, so a target it dropped by another route than SetExternalTarget is
    // not reported from m_target.
    return m_external.GetTarget() ? m_target : nullptr;
}

WorldCoordinate DrivingCameraRigOverCameras::GetExternalPosition() const
{
    return m_external.GetCameraPosition();
}

WorldCoordinate DrivingCameraRigOverCameras::GetExternalTargetPosition() const
{
    CameraTarget* target = m_external.GetTarget();
    return target ? target->GetPosition() : WorldCoordinate{};
}

float DrivingCameraRigOverCameras::GetExternalDistance() const
{
    return m_external.GetDistance();
}

void DrivingCameraRigOverCameras::SetExternalDistance(float distance)
{
    m_external.SetDistance(distance);
}

float DrivingCameraRigOverCameras::GetExternalYaw() const
{
    return m_external.GetYaw();
}

float DrivingCameraRigOverCameras::GetExternalPitch() const
{
    return m_external.GetPitch();
}

float DrivingCameraRigOverCameras::GetExternalWorldYaw() const
{
    return m_external.GetHeading();
}

void DrivingCameraRigOverCameras::SetExternalView(float yaw, float pitch, float distance)
{
    m_external.SetAngles(yaw, pitch, distance);
}

// Both arguments are increments. Pitch is clamped to plus or minus oCamera::kMaxPitch, so a
// further positive turn at the upper limit leaves it there.
void DrivingCameraRigOverCameras::TurnExternal(float yaw, float pitch)
{
    m_external.SetYaw(m_external.GetYaw() + yaw);
    m_external.SetPitch(std::fmax(-oCamera::kMaxPitch, std::fmin(oCamera::kMaxPitch, m_external.GetPitch() + pitch)));
}

void DrivingCameraRigOverCameras::ZoomExternal(float delta)
{
    m_external.ZoomBy(delta, true, false);
}

// Positions are a cell plus an offset, with 720 units to a cell. From cell 1, x 10 to cell 0, x
// 700 gives dx = 720 - 690 = 30, and with dy 0 the yaw is 0. Only yaw is set; height plays no
// part.
void DrivingCameraRigOverCameras::LookExternalFrom(const WorldCoordinate& from, const WorldCoordinate& to)
{
    // The orbit's yaw that puts the camera on the side of `from`, looking at `to`.
    const double dx = double(from.cellX - to.cellX) * 720.0 + double(from.x - to.x);
    const double dy = double(from.cellY - to.cellY) * 720.0 + double(from.y - to.y);
    // atan2(0, 0) gives 0 and would swing the camera to that yaw, so coinciding points keep the
    // present one.
    if (dx == 0.0 && dy == 0.0)
        return;
    m_external.SetYaw(float(std::atan2(dy, dx)));
}

WorldCoordinate DrivingCameraRigOverCameras::GetInteriorPosition() const
{
    return m_interior ? m_interior->GetCameraPosition() : WorldCoordinate{};
}

void DrivingCameraRigOverCameras::TurnInterior(float yaw, float pitch)
{
    if (m_interior)
        m_interior->SetLookAngles(m_interior->GetLookYaw() + yaw, m_interior->GetLookPitch() + pitch);
}

// The sign of step picks the direction, and a call moves by one view.
void DrivingCameraRigOverCameras::StepInteriorViewPoint(int32_t step, bool fast)
{
    if (!m_interior || step == 0)
        return;
    if (step > 0)
        m_interior->NextView(fast);
    else
        m_interior->PreviousView(fast);
}

void DrivingCameraRigOverCameras::RoamingJumpTo(const WorldCoordinate& at, float pitch, float yaw, float distance)
{
    m_roaming.JumpTo(at, pitch, yaw, distance);
}

void DrivingCameraRigOverCameras::RoamingSetTarget(const WorldCoordinate& at)
{
    // The qualified name picks the control's own SetTarget, without virtual dispatch or a
    // SetTarget declared in the camera class getting in the way.
    m_roaming.PlannerCameraControl::SetTarget(at, false);
}

void DrivingCameraRigOverCameras::RoamingGetView(WorldCoordinate& focus, float& pitch, float& yaw,
                                                 float& distance) const
{
    m_roaming.GetView(focus, pitch, yaw, distance);
}

void DrivingCameraRigOverCameras::RoamingSetDistance(float distance)
{
    // The distance and the distance the control glides to.
    WorldCoordinate focus;
    // The view is read back so that the jump changes nothing but the distance; current is only
    // there to receive the old one.
    float pitch = 0.0f, yaw = 0.0f, current = 0.0f;
    m_roaming.GetView(focus, pitch, yaw, current);
    m_roaming.JumpTo(focus, pitch, yaw, distance);
}

WorldCoordinate DrivingCameraRigOverCameras::GetRoamingCameraPosition() const
{
    return m_roaming.GetCameraCoordinate();
}

void DrivingCameraRigOverCameras::RoamingWriteState(CXStream& stream) const
{
    m_roaming.Write(stream);
}

void DrivingCameraRigOverCameras::RoamingReadState(CXStream& stream)
{
    m_roaming.Read(stream);
}

void DrivingCameraRigOverCameras::ShowCompass(bool on)
{
    m_roaming.ShowCompass(on);
}

// Every camera gets the angle, not just the active one, so a later Activate does not bring back an
// older field of view.
void DrivingCameraRigOverCameras::SetFieldOfView(float radians)
{
    m_external.SetFieldOfView(radians);
    m_roaming.SetFieldOfView(radians);
    if (m_interior)
        m_interior->SetFieldOfView(radians);
}
