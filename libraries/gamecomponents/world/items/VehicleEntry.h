#pragma once

#include "kuid/KUID.h"
#include "text/ZelString.h"

#include <cstdint>
#include <vector>

// One vehicle of a train to be created or listed: its asset, its running
// number text and whether it runs the same way as the train.
struct VehicleEntry
{
    KUID vehicle;
    Zel::String name;
    uint8_t facing = 1; // 1: the same way as the train

    // An entry of a vehicle standing in a train; reversed: its
    // reversed-in-train mark is set.
    static VehicleEntry FromVehicle(const KUID& asset, const Zel::String& runningNumber, bool reversed);
};

// What the length of a train reads of each vehicle's spec, in metres.
struct VehicleLengths
{
    float front = 0.0f;
    float back = 0.0f;
    float maxCouplerGap = 0.0f;
};

// The vehicle specs as the entries reach them (the vehicle kinds install
// theirs). The default finds none.
class VehicleEntrySpecs
{
public:
    virtual ~VehicleEntrySpecs() = default;
    // False when the KUID names no vehicle asset. A lookup takes one use of
    // the spec and gives it back before it answers.
    virtual bool GetLengths(const KUID&, VehicleLengths&) { return false; }

    static void Install(VehicleEntrySpecs* specs);
    static VehicleEntrySpecs& Get();
};

// The vehicles of a train in its order.
class VehicleEntryList
{
public:
    std::vector<VehicleEntry> entries;

    // Metres of track the train takes: every found vehicle's front and back
    // lengths, and half the maximum coupler gap of each found vehicle after
    // the first found. Vehicles without a spec add nothing.
    float GetLength() const;
};
