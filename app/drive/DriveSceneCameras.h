#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace drive {

// The drive world's camera manager: the scene cameras of the placed cameras
// the driver views through, each made while its placed camera is chosen and
// known by a handle above 0. A static one stands where it was made and keeps
// the orientation it was given (its view looks along its -z); a tracking one
// stands there too and turns its x axis toward the point the driver follows.
//
// Kept apart from the drive's session: the cameras' actor headers and the
// ground's cannot share a translation unit.
//
// World thread only; no lock.
class DriveSceneCameras
{
public:
    DriveSceneCameras();
    ~DriveSceneCameras();
    DriveSceneCameras(const DriveSceneCameras&) = delete;
    DriveSceneCameras& operator=(const DriveSceneCameras&) = delete;

    int32_t Create(const WorldCoordinate& at, bool tracking, const Zel::Quaternion& orientation);
    // An unknown handle (already deleted, or 0) changes nothing.
    void Delete(int32_t handle);
    // Where the handle's camera stands and the unit direction it looks in
    // (a tracking one turned toward the followed point first); false for no
    // such camera.
    bool View(int32_t handle, WorldCoordinate& eye, WorldCoordinate::Vector& look);
    void SetFollowedPoint(const WorldCoordinate& at);
    size_t GetCount() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace drive
