#pragma once

#include <cstdint>

// What vehicles need of the world's editor and driver modules (both answer
// through the world-editor base) and of its window system: the active tool
// (101 is the coupler tool), the driver module's show-couplers flag and
// interface sound events ("cancel"). A world without modules has none.
class VehicleWorldEditor
{
public:
    static constexpr int32_t kCouplerTool = 101;

    virtual ~VehicleWorldEditor() = default;
    // The editor module's active tool, -1 when it does not run.
    virtual int32_t GetEditorActiveToolID() const = 0;
    // The driver module's active tool, -1 when it does not run.
    virtual int32_t GetDriverActiveToolID() const = 0;
    virtual bool DriverShowsCouplers() const = 0;
    virtual void TriggerSoundEvent(const char* event) = 0;
};

// What road traffic needs of the route's settings: the "holdcarz" tag of
// the route details, which keeps traffic off with the route.
class RoadTrafficWorld
{
public:
    virtual ~RoadTrafficWorld() = default;
    virtual bool GetHoldCars() const = 0;
    // Stores "holdcarz" = 1.0 (hold) or removes the tag.
    virtual void SetHoldCars(bool hold) = 0;
};
