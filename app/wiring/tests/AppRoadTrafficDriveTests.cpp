// The drive's road traffic as driving begins.

#include "AppMapObjects.h"

#include "DriveRun.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "state/W2WorldState.h"
#include "traffic/Carz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace approadtrafficdrive {

// The sample road runs along x 695 through the level crossing, whose road
// is 5 m either side of the line; beyond it one 85 m stretch each way ends
// in a spawn point. Driving begins: the cars there are gone, and one car
// stands in the middle part of each of the two stretches (30 to 70 % along
// from the crossing's road), coming from its open end toward the crossing;
// so both come toward it from either side. Later steps drive them on.
TEST(AppRoadTrafficDrive, WhenDrivingBeginsTheDrivesTrafficStartsAfresh)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    InstallMapObjectServices();
    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(drive::DriveRequest(), error)) << error;
    float crossingY = 0.0f;
    bool crossing = false;
    for (const drive::DriveSceneryView& object : drive.Scenery())
        if (object.crossingState >= 0) {
            crossingY = float(object.position.cellY) * WorldCoordinate::kCellSize + object.position.y;
            crossing = true;
        }
    ASSERT_TRUE(crossing) << "the sample route has its level crossing";
    // The load's cars drive a while: some leave, some near the road's ends.
    for (int frame = 0; frame < 150; ++frame)
        drive.Step(drive::kDriveStepSeconds);
    const size_t before = drive.Cars().size();

    drive.RespawnTraffic();
    const std::vector<drive::DriveCarView> cars = drive.Cars();
    ASSERT_EQ(cars.size(), 2u) << before << " before";
    int fromNorth = 0, fromSouth = 0;
    for (const drive::DriveCarView& car : cars) {
        const float off = car.position[1] - crossingY;
        constexpr float kCrossingRoad = 5.0f, kStretch = 85.0f;
        EXPECT_GE(std::fabs(off), kCrossingRoad + 0.3f * kStretch - 0.1f) << off;
        EXPECT_LE(std::fabs(off), kCrossingRoad + 0.7f * kStretch + 0.1f) << off;
        // Heading toward the crossing: north is yaw 0.
        const float toward = off > 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(std::cos(car.yaw), toward, 0.01f) << off;
        (off > 0 ? fromNorth : fromSouth) += 1;
    }
    EXPECT_EQ(fromNorth, 1);
    EXPECT_EQ(fromSouth, 1);
    size_t listed = 0;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState&, WorldList* list) {
        ASSERT_NE(list, nullptr);
        list->ForEach([&](WorldListItem* item) { listed += dynamic_cast<CarObject*>(item) ? 1 : 0; });
    }));
    EXPECT_EQ(listed, 2u) << "the cars gone left the object list";

    const std::vector<drive::DriveCarView> was = drive.Cars();
    drive.Step(drive::kDriveStepSeconds);
    const std::vector<drive::DriveCarView> now = drive.Cars();
    ASSERT_EQ(now.size(), 2u);
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_NEAR(std::fabs(now[i].position[1] - was[i].position[1]), was[i].speed * drive::kDriveStepSeconds, 0.05f);
}

} // namespace approadtrafficdrive
