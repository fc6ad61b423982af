#pragma once

#include "DriveRenderer.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace drive {

class DriveSession;

// What a pixel of the drive's picture shows among its placed objects.
struct DrivePicked
{
    KUID kuid;
    uint32_t id = 0;
    // Its world-item class ("sgOb" a signal ...) and how far along the ray
    // (metres from the eye) its meshes were met.
    uint32_t classId = 0;
    float distance = 0.0f;
    // Its hover hint: a signal's reason, in debug mode with its extended
    // state before it (MOSignal::GetHintText); a junction lever's "$" key
    // when the user may not throw it (MOJunction::GetHintKey); empty for
    // other objects.
    std::string hint, debugHint;
};

// The vehicle of the player's train (its place, front first) a ray meets
// first, and how far along the ray (metres from the origin): the ray (metres
// in cell (0, 0)'s frame, direction a unit vector) against each vehicle's
// box, from its front end to its rear end, kVehicleWidth across and
// kVehicleHeight up from its ends' height. -1 when it meets none.
inline constexpr float kVehicleWidth = 3.2f, kVehicleHeight = 4.6f;
int32_t DriveVehicleAtRay(const std::vector<DriveVehicleView>& vehicles, const float origin[3],
                          const float direction[3], float& distance);

// The placed object whose meshes the pixel's ray (DriveScreenRay) meets
// first, as the world's object list picks (Objects::Pick: shown, unlocked,
// within its range; levers as its rule ranks them), read on the world's
// thread from the meshes its mesh objects loaded; with takingClicks only
// among those that take clicks (flag bit 11). False when the ray meets
// none, the view is refused or no route is loaded.
bool DrivePickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                       DrivePicked& picked, bool takingClicks = false);

// Where a ray from the eye first meets the ground: stepping step metres at a
// time out to reach, the first point that is not above the loaded ground
// (height says the ground's height at a point, NaN where none is loaded),
// the crossing halved down to a centimetre; at is left on the ground there.
// False when the ray meets no loaded ground within reach (it looks above the
// horizon, or only over ground that is not loaded).
using DriveGroundHeight = std::function<float(const WorldCoordinate& at)>;
bool DriveGroundAlongRay(const DriveGroundHeight& height, const WorldCoordinate& eye, const float direction[3],
                         float step, float reach, WorldCoordinate& at);
// The ground under a pixel of the picture seen from the view (null: the
// drive's own), along its ray (DriveScreenRay) out to kDriveGroundReach, on
// the world's ground. False without it, for a refused view or no loaded
// route.
inline constexpr float kDriveGroundStep = 2.0f, kDriveGroundReach = 4000.0f;
bool DriveGroundAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                         WorldCoordinate& at);
// A driver's left click at a pixel on the ground: the ground under it
// searched on the track and reported to the world's scripts
// (DriveSession::ReportTrackClick); false when the ray meets no ground or
// no track lies near it.
bool DriveTrackClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x,
                             float y);

// What a left click on the picture did.
struct DriveClicked
{
    // The object that was given the click's ray.
    DrivePicked picked;
    // Its click handling acted (a lever thrown, a turntable sent on).
    bool taken = false;
    // It asked the driver's camera to look at an object (a signal at its
    // hint object, a turntable at itself): where that object stands.
    bool focused = false;
    WorldCoordinate focus;
    // That object's id in the drive's object list.
    uint32_t focusId = 0;
};

// A left click at the pixel, as the driver's interface hands it on: among
// the placed objects that take clicks (flag bit 11; the others are passed
// over as though not there) the one the pixel's ray meets first, picked as
// DrivePickAtScreen picks, is given the ray (MapKindBase::OnUserClick, in
// the render space of the pick). Answers clicked.taken; clicked names what
// was picked either way.
bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DriveClicked& clicked);
// The same, telling only what was picked.
bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DrivePicked& picked);

} // namespace drive
