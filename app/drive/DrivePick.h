#pragma once

#include "DriveRenderer.h"
#include "kuid/KUID.h"

#include <cstdint>

namespace drive {

class DriveSession;

// What a pixel of the drive's picture shows among its placed objects.
struct DrivePicked
{
    KUID kuid;
    uint32_t id = 0;
};

// The placed object whose meshes the pixel's ray (DriveScreenRay) meets
// first, as the world's object list picks (Objects::Pick: shown, unlocked,
// within its range; levers as its rule ranks them), read on the world's
// thread from the meshes its mesh objects loaded. False when the ray meets
// none, the view is refused or no route is loaded.
bool DrivePickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                       DrivePicked& picked);
// The same pick, and the object picked gets the user's click along the ray
// (MapKindBase::OnUserClick: a junction lever throws its junction ...).
// False when nothing was picked or the object took no click; picked names
// what was picked either way.
bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DrivePicked& picked);

} // namespace drive
