/*
 * Attaches this camera to one target at a time through Follow, with the destructor leaving the
 * last by following null.
 */
#include "DriveObjectCamera.h"

namespace drive {

DriveObjectCamera::~DriveObjectCamera()
{
    Follow(nullptr);
}

void DriveObjectCamera::Follow(CameraTarget* target)
{
    if (target == m_target)
        return;
    if (CameraTarget* left = m_target) {
        // Cleared before the old target's calls, so Following() already answers null while they
        // run.
        m_target = nullptr;
        left->OnCameraDetached(this);
        left->SetActiveCamera(nullptr);
        left->RemoveCamera(this);
    }
    // The module's camera that views it is that module's active one.
    if (target) {
        m_target = target;
        target->AddCamera(this);
        target->SetActiveCamera(this);
        target->OnCameraAttached(this);
    }
}

void DriveObjectCamera::OnTargetDestroyed(CameraTarget& target)
{
    if (&target == m_target)
        m_target = nullptr;
}

} // namespace drive
