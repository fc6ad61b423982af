// Road traffic over a world's track cell.

#include "VehiclesTestSupport.h"

#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "traffic/TrackRoadNetwork.h"

#include <gtest/gtest.h>

#include <set>

namespace vehicletest::roadnetworktests {

inline constexpr KUID kRoad{400, 940, 0};
inline constexpr KUID kFreeway{400, 941, 0};

// Roads resolve with their traffic values; rail and unknown assets do not.
bool Specs(const KUID& kuid, RoadStretchInfo& out)
{
    if (kuid == kRoad) {
        out.carRate = 5.0f;
        out.speed = 12.0f;
        return true;
    }
    if (kuid == kFreeway) {
        out.carRate = 4.0f;
        out.freeway = true;
        out.lanes = 3;
        return true;
    }
    return false;
}

// Two roads meeting end to end at b (a -> b and c -> b), and a railway.
class TrackRoadNetworkTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    WorldCel cel;
    uint32_t west = 0, east = 0, rail = 0;
    std::unique_ptr<TrackRoadNetwork> network;

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(300, 0));
        const uint32_t c = cel.NewTrackVertex(At(600, 0));
        const uint32_t e = cel.NewTrackVertex(At(0, 500)), f = cel.NewTrackVertex(At(300, 500));
        west = cel.Connect(a, b);
        east = cel.Connect(c, b);
        cel.GetTrackStretch(west)->SetTrackAsset(kRoad);
        cel.GetTrackStretch(east)->SetTrackAsset(kRoad);
        rail = Lay(cel, e, f);
        network = std::make_unique<TrackRoadNetwork>(cel, &Specs);
    }
};

TEST_F(TrackRoadNetworkTest, RoadsJoinAtTheirVerticesAndCarryTheirSpecsAndMarks)
{
    EXPECT_EQ(network->CollectRoads(), (std::vector<int32_t>{int32_t(west), int32_t(east)}));
    RoadStretchInfo info;
    ASSERT_TRUE(network->GetStretch(int32_t(west), info));
    EXPECT_TRUE(info.hasSpec);
    EXPECT_NEAR(info.length, 300.0f, 0.5f);
    EXPECT_FLOAT_EQ(info.speed, 12.0f);
    ASSERT_TRUE(network->GetStretch(int32_t(rail), info));
    EXPECT_FALSE(info.hasSpec);
    EXPECT_FLOAT_EQ(info.carRate, 0.0f);
    EXPECT_FALSE(network->GetStretch(9999, info));

    const struct
    {
        uint32_t from;
        bool atEnd;
        bool joins;
        uint32_t next;
        bool enterAtStart;
    } joins[] = {
        {west, true, true, east, false},                                 // both end at b
        {east, true, true, west, false}, {west, false, false, 0, false}, // a is an open end
        {east, false, false, 0, false},  {rail, true, false, 0, false},
    };
    for (const auto& j : joins) {
        int32_t next = -1;
        bool atStart = true;
        EXPECT_EQ(network->Next(int32_t(j.from), j.atEnd, next, atStart), j.joins) << j.from << " " << j.atEnd;
        if (j.joins) {
            EXPECT_EQ(next, int32_t(j.next)) << j.from;
            EXPECT_EQ(atStart, j.enterAtStart) << j.from;
        }
    }

    // Positions in metres; the offset lies to the right of the way the stretch runs.
    float at[3];
    network->GetPosition(RoadPos{int32_t(west), 100.0f, 1}, 0.0f, at);
    EXPECT_NEAR(at[0], 100.0f, 0.5f);
    EXPECT_NEAR(at[1], 0.0f, 0.01f);
    network->GetPosition(RoadPos{int32_t(west), 100.0f, 1}, 1.7f, at);
    EXPECT_NEAR(at[1], -1.7f, 0.01f);

    TrackStretch* s = cel.GetTrackStretch(east);
    EXPECT_FALSE(network->IsBlocked(int32_t(east)));
    EXPECT_FALSE(network->IsExcluded(int32_t(east)));
    s->SetStateFlags(s->GetStateFlags() | TrackRoadNetwork::kFlagCrossingBlocked);
    EXPECT_TRUE(network->IsBlocked(int32_t(east)));
    EXPECT_FALSE(network->IsExcluded(int32_t(east)));
    s->SetStateFlags((s->GetStateFlags() & ~TrackRoadNetwork::kFlagCrossingBlocked) | TrackRoadNetwork::kFlagNoTraffic);
    EXPECT_FALSE(network->IsBlocked(int32_t(east)));
    EXPECT_TRUE(network->IsExcluded(int32_t(east)));
    std::vector<RoadCrossing> crossings;
    network->GetCrossings(int32_t(east), crossings);
    EXPECT_TRUE(crossings.empty());
}

// Cars spawn at the open ends of the cell's roads only, pass from one road
// onto the next at the shared vertex and never outnumber 51.
TEST_F(TrackRoadNetworkTest, CarsDriveTheCellsRoadsFromOneOntoTheNext)
{
    RoadTrafficManager traffic(*network, nullptr, nullptr, 7);
    traffic.ReadRouteSettings(false, {{"car", 2.5f, {}}});
    for (int32_t road : network->CollectRoads())
        traffic.AddRoad(road);
    EXPECT_EQ(traffic.SpawnPointCount(), 2u);
    EXPECT_FALSE(traffic.Cars().empty());
    // Cars by id: a deleted car's memory may hold a new one.
    std::set<int32_t> onWestTowardB, crossedOntoEast;
    double now = 0.0;
    for (int frame = 0; frame < 3000; ++frame) {
        for (const CarObject* car : traffic.Cars()) {
            EXPECT_TRUE(car->pos.stretch == int32_t(west) || car->pos.stretch == int32_t(east));
            if (car->pos.stretch == int32_t(west) && car->pos.travel > 0)
                onWestTowardB.insert(car->objectId);
            else if (car->pos.stretch == int32_t(east) && onWestTowardB.count(car->objectId)) {
                // Entered at its end (b), it runs toward c.
                EXPECT_EQ(car->pos.travel, -1);
                crossedOntoEast.insert(car->objectId);
            }
        }
        ASSERT_LE(traffic.Cars().size(), 51u);
        traffic.Update(0.1f, now, false);
        now += 0.1;
    }
    EXPECT_FALSE(crossedOntoEast.empty());

    // A road blocked by its crossing takes no new car.
    TrackStretch* s = cel.GetTrackStretch(east);
    s->SetStateFlags(s->GetStateFlags() | TrackRoadNetwork::kFlagCrossingBlocked);
    EXPECT_EQ(traffic.SpawnCar(int32_t(east), 1, false), nullptr);
}

} // namespace vehicletest::roadnetworktests
