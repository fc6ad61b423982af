#pragma once

#include "kinds/SpecKinds.h"

#include <string>
#include <vector>

// A ready-made train ("consist"): its vehicles in order, each with the way
// it faces and its running number, from "consist-list":
//
//   consist-list { 0 { car-kuid <kuid> car-num 1042 car-dir 1 } ... }
//
// An entry without a vehicle is left out; "car-num" 0 gives no number.
class ConsistAssetSpec final : public ConsistSpec
{
public:
    struct Vehicle
    {
        KUID vehicle;
        std::string runningNumber;
        bool reversed = false;
    };

    ConsistAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    const std::vector<Vehicle>& GetVehicles() const { return m_vehicles; }

private:
    std::vector<Vehicle> m_vehicles;
};
