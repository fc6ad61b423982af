#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one recording step reads of the worker world: the world's trains in
// list order with the physical values of each vehicle. The world side fills
// these from its trains and vehicles (forces in newtons, accelerations in
// m/s^2, the jerk in m/s^3, the brake system's raw values); the recorder
// converts and clamps them, so the conversions live in one place.
struct TestTrackVehicleSample
{
    uint32_t id = 0;
    std::string displayName;
    // False for a vehicle without physics values: it adds 0 to the train's forces.
    bool hasPhysics = true;
    double engineForce = 0.0;
    double tractiveForce = 0.0;
    double wheelSlipForce = 0.0;
    double resistanceForce = 0.0;
    double brakingForce = 0.0;
    // The brake system's flow value and absolute pressures in its own units.
    double brakeFlow = 0.0;
    double brakePipe = 0.0;
    double brakeCylinder = 0.0;
    double mainReservoir = 0.0;
    double equalisingReservoir = 0.0;
    // Front (first) and rear (second) coupling: stress in newtons, gap in metres.
    double frontCouplerStress = 0.0;
    double rearCouplerStress = 0.0;
    double frontCouplerGap = 0.0;
    double rearCouplerGap = 0.0;
    double jerk[3] = {0.0, 0.0, 0.0};
    double forwardAcceleration = 0.0;
    double lateralAcceleration = 0.0;
};

struct TestTrackTrainSample
{
    uint32_t id = 0;
    std::string displayName;
    double velocity = 0.0;
    // The odometer of the lead vehicle (metres); no lead, no odometer sample.
    bool hasLead = false;
    double leadOdometer = 0.0;
    // Reverser position 0 reverse, 1 neutral, 2 forward.
    int32_t reverser = 1;
    double throttle = 0.0;
    int32_t dynamicBrake = 0;
    double trainBrake = 0.0;
    double independentBrake = 0.0;
    std::vector<TestTrackVehicleSample> vehicles;
};

using TestTrackWorldSample = std::vector<TestTrackTrainSample>;
