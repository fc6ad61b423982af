#pragma once

#include "containers/TagContainer.h"

#include <memory>

class EngineSpec;

// What a vehicle reads of its engine spec: the configuration, the pull at
// full throttle from standstill, the top speed and the steam plant's safety
// valve and cylinder figures, so that only this unit's source needs the
// trains' engine headers.
struct VehicleEngineFigures
{
    TagContainer config;
    // throttle-power at speed 0, notch 8, in kN.
    float standstillPower = 0.0f;
    float maxSpeed = 0.0f;
    bool steam = false;
    double safetyValveLowPressure = 0.0;
    double pistonVolumeMin = 0.0;
    double pistonVolumeMax = 0.0;
    size_t pistonCount = 0;

    static VehicleEngineFigures Of(const EngineSpec& engine);
};
