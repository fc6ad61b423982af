/*
 * Checks how a train's length is added up from its vehicles and what an entry keeps of the vehicle
 * it was made from. Specs puts itself in place as the source of vehicle lengths for as long as it
 * lives, and Train turns content ids into a list of entries whose length the cases then compare.
 */
#include "items/VehicleEntry.h"

#include <gtest/gtest.h>

#include <map>

namespace vehicleentrytest {

struct Specs : VehicleEntrySpecs
{
    std::map<int32_t, VehicleLengths> byContent;
    int lookups = 0;
    // Installing here and clearing in the destructor keeps the lengths of one test out of the
    // next, which the last check of this file relies on.
    Specs() { VehicleEntrySpecs::Install(this); }
    ~Specs() override { VehicleEntrySpecs::Install(nullptr); }
    bool GetLengths(const KUID& kuid, VehicleLengths& out) override
    {
        ++lookups;
        const auto it = byContent.find(kuid.contentId);
        if (it == byContent.end())
            return false;
        out = it->second;
        return true;
    }
};

VehicleEntryList Train(std::initializer_list<int32_t> contents)
{
    VehicleEntryList list;
    for (int32_t content : contents)
        list.entries.push_back(VehicleEntry::FromVehicle(KUID(1, content, 0), Zel::String("1234"), false));
    return list;
}

TEST(VehicleEntryList, TheLengthOfATrainIsItsVehiclesAndHalfTheirCouplerGaps)
{
    Specs specs;
    specs.byContent[11] = {5.25f, 5.75f, 0.08f};
    specs.byContent[20] = {10.0f, 10.0f, 1.0f};
    struct Case
    {
        std::initializer_list<int32_t> train;
        float metres;
    };
    // A vehicle with known lengths adds front plus back, 5.25 + 5.75 = 11 for content 11, and half
    // its own gap if a known vehicle came before it. So {11, 11} gives 22 + 0.04, and {11, 99, 20}
    // gives 11 + 20 + 0.5, the unknown 99 adding nothing.
    for (const Case& c : {Case{{}, 0.0f}, Case{{11}, 11.0f}, Case{{11, 11}, 22.04f}, Case{{99, 11}, 11.0f},
                          Case{{11, 99, 20}, 31.5f}, Case{{20, 11}, 31.04f}}) {
        const VehicleEntryList list = Train(c.train);
        EXPECT_FLOAT_EQ(list.GetLength(), c.metres) << c.train.size();
    }
    // Float arithmetic, as the train measures it.
    EXPECT_EQ(Train({11, 11}).GetLength(), 11.0f + 11.0f + 0.08f * 0.5f);
}

TEST(VehicleEntry, FromAVehicleKeepsItsNumberAndFacing)
{
    const VehicleEntry ahead = VehicleEntry::FromVehicle(KUID(1, 2, 0), Zel::String("D1015"), false);
    const VehicleEntry back = VehicleEntry::FromVehicle(KUID(1, 2, 0), Zel::String("D1015"), true);
    EXPECT_EQ(ahead.facing, 1);
    EXPECT_EQ(back.facing, 0);
    EXPECT_EQ(std::string(back.name.Text()), "D1015");
    EXPECT_EQ(back.vehicle, KUID(1, 2, 0));
    // Without installed specs nothing is found.
    EXPECT_EQ(Train({11}).GetLength(), 0.0f);
}

} // namespace vehicleentrytest
