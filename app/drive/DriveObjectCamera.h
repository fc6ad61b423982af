#pragma once

#include "camera/CameraTarget.h"

namespace drive {

// The showing module's orbit camera as the drive's world sees it. That
// camera lives on the game window's thread and the object it looks at on
// the drive world's, so it cannot attach to the object's camera target
// itself: while the module views a script's object target
// (DriveInterfaceLink::ViewedObjectTarget) this stand-in is attached there
// in its stead, on the drive world's thread. The target then knows a camera
// follows it (a junction lever's set way pulses), and each step hands the
// target's pose across on the link, where the module's camera reads it.
//
// Lock order: none of its own. World thread only; the link's lock is taken
// only inside the link's own calls, never while the world's objects are
// touched, and the module's thread takes none of the world's.
class DriveObjectCamera final : public TargetCamera
{
public:
    DriveObjectCamera() = default;
    // Lets go of the target it is on.
    ~DriveObjectCamera() override;
    DriveObjectCamera(const DriveObjectCamera&) = delete;
    DriveObjectCamera& operator=(const DriveObjectCamera&) = delete;

    // Attached to target (null: to none), leaving the one it was on; the
    // same target again changes nothing.
    void Follow(CameraTarget* target);
    CameraTarget* Following() const { return m_target; }

    // The target went (its object was deleted): it already let go of us.
    void OnTargetDestroyed(CameraTarget& target) override;

private:
    CameraTarget* m_target = nullptr;
};

} // namespace drive
