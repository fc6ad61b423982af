// The train's vehicles as the driver's pointer meets them: a ray against
// the box of each vehicle's ends, the nearest met first.

#include "DrivePick.h"

#include <gtest/gtest.h>

#include <vector>

namespace drivepicktests {

drive::DriveVehicleView Vehicle(float frontX, float frontY, float frontZ, float rearX, float rearY, float rearZ,
                                int16_t cellX = 0)
{
    drive::DriveVehicleView v;
    v.front = WorldCoordinate(cellX, 0, frontX, frontY, frontZ);
    v.rear = WorldCoordinate(cellX, 0, rearX, rearY, rearZ);
    return v;
}

TEST(DrivePick, ARayMeetsTheNearestVehicleWithinTheBoxOfItsEndsAndNothingBesideOrAboveIt)
{
    // Along x: a locomotive from x 100 back to 84 and a wagon from 83 to 70,
    // their ends 5 m up; a third one in the next cell east; one with no length.
    const std::vector<drive::DriveVehicleView> train = {
        Vehicle(100.0f, 20.0f, 5.0f, 84.0f, 20.0f, 5.0f),
        Vehicle(83.0f, 20.0f, 5.0f, 70.0f, 20.0f, 5.0f),
        Vehicle(10.0f, 20.0f, 5.0f, 0.0f, 20.0f, 5.0f, 1),
        Vehicle(50.0f, 20.0f, 5.0f, 50.0f, 20.0f, 5.0f),
    };
    struct Case
    {
        const char* what;
        float origin[3];
        float direction[3];
        int32_t vehicle;
        float distance; // when met
    };
    const float w = drive::kVehicleWidth;
    const Case cases[] = {
        {"from the side through the locomotive's middle", {92, 0, 7}, {0, 1, 0}, 0, 20.0f - w / 2},
        {"from the side through the wagon", {75, 40, 6}, {0, -1, 0}, 1, 20.0f - w / 2},
        {"from behind along the track: the wagon first", {60, 20, 7}, {1, 0, 0}, 1, 10.0f},
        {"from ahead along the track: the locomotive first", {120, 20, 7}, {-1, 0, 0}, 0, 20.0f},
        {"down onto the locomotive's roof", {90, 20, 30}, {0, 0, -1}, 0, 30.0f - 5.0f - drive::kVehicleHeight},
        {"through the gap between them", {83.5f, 0, 7}, {0, 1, 0}, -1, 0},
        {"over the roofs", {92, 0, 5.0f + drive::kVehicleHeight + 0.1f}, {0, 1, 0}, -1, 0},
        {"under the ends' height", {92, 0, 4.9f}, {0, 1, 0}, -1, 0},
        {"beside the train, along it", {110, 20.0f + w / 2 + 0.1f, 7}, {-1, 0, 0}, -1, 0},
        {"away from the train", {92, 0, 7}, {0, -1, 0}, -1, 0},
        {"from inside the locomotive", {92, 20, 7}, {0, 1, 0}, 0, 0.0f},
        {"the next cell's vehicle, in metres of cell (0, 0)", {725, 0, 7}, {0, 1, 0}, 2, 20.0f - w / 2},
        {"where the vehicle without length stands", {50, 0, 7}, {0, 1, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        float distance = -1.0f;
        EXPECT_EQ(drive::DriveVehicleAtRay(train, c.origin, c.direction, distance), c.vehicle) << c.what;
        if (c.vehicle >= 0)
            EXPECT_NEAR(distance, c.distance, 1e-3f) << c.what;
        else
            EXPECT_EQ(distance, -1.0f) << c.what << ": the distance is left alone";
    }
}

TEST(DrivePick, AVehicleOnAGradientIsMetAboveTheLineOfItsEnds)
{
    // Climbing 1 in 10 from its front at x 0 (z 0) to its rear at x 20 (z 2).
    const std::vector<drive::DriveVehicleView> train = {Vehicle(0.0f, 0.0f, 0.0f, 20.0f, 0.0f, 2.0f)};
    struct Case
    {
        const char* what;
        float x, z;
        bool met;
    };
    const Case cases[] = {
        {"low at its front end", 1.0f, 0.3f, true},
        {"as low at its rear end: below it", 19.0f, 0.3f, false},
        {"just above the line at its rear", 19.0f, 2.1f, true},
        {"just below its roof at its rear", 19.0f, 1.9f + drive::kVehicleHeight - 0.05f, true},
        {"above its roof at its front", 1.0f, drive::kVehicleHeight + 0.2f, false},
    };
    for (const Case& c : cases) {
        const float origin[3] = {c.x, -10.0f, c.z}, direction[3] = {0.0f, 1.0f, 0.0f};
        float distance = 0.0f;
        EXPECT_EQ(drive::DriveVehicleAtRay(train, origin, direction, distance), c.met ? 0 : -1) << c.what;
    }
}

} // namespace drivepicktests
