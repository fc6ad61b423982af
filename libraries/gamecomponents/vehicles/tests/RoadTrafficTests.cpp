#include <gtest/gtest.h>

#include "traffic/Carz.h"
#include "world/VehicleWorldEditor.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace roadtraffictest {

// Straight road stretches along x, each on its own line y = 100 * id, with
// optional links and crossings.
struct FakeRoads : RoadNetwork
{
    std::map<int32_t, RoadStretchInfo> stretches;
    std::map<int32_t, std::vector<RoadCrossing>> crossings;
    std::map<int32_t, bool> blocked;
    bool GetStretch(int32_t id, RoadStretchInfo& out) const override
    {
        auto it = stretches.find(id);
        if (it == stretches.end())
            return false;
        out = it->second;
        return true;
    }
    bool IsShown(int32_t id) const override { return stretches.count(id) != 0; }
    bool IsBlocked(int32_t id) const override
    {
        auto it = blocked.find(id);
        return it != blocked.end() && it->second;
    }
    bool IsExcluded(int32_t) const override { return false; }
    bool Next(int32_t, bool, int32_t&, bool&) const override { return false; }
    void GetCrossings(int32_t id, std::vector<RoadCrossing>& out) const override
    {
        auto it = crossings.find(id);
        if (it != crossings.end())
            out = it->second;
    }
    void GetPosition(const RoadPos& pos, float offset, float out[3]) const override
    {
        out[0] = pos.along;
        out[1] = 100.0f * float(pos.stretch) + offset;
        out[2] = 0.0f;
    }
    void Road(int32_t id, float length, float rate, float speed = 10.0f)
    {
        RoadStretchInfo info;
        info.length = length;
        info.carRate = rate;
        info.speed = speed;
        stretches[id] = info;
    }
};

struct HoldFlag : RoadTrafficWorld
{
    bool hold = false;
    bool GetHoldCars() const override { return hold; }
    void SetHoldCars(bool h) override { hold = h; }
};

class RoadTrafficTest : public ::testing::Test
{
protected:
    FakeRoads roads;
    HoldFlag route;
    std::unique_ptr<RoadTrafficManager> traffic;
    double now = 0.0;

    void Make(bool onTheRight = false)
    {
        traffic = std::make_unique<RoadTrafficManager>(roads, &route, nullptr, 7);
        traffic->ReadRouteSettings(onTheRight, {RoadCarSpec{"car", 2.5f, {}}});
    }
    void Run(float seconds, float step = 0.05f)
    {
        for (float t = 0.0f; t < seconds; t += step) {
            now += step;
            traffic->Update(step, now, false);
        }
    }
};

TEST_F(RoadTrafficTest, AnOpenRoadFillsUpToFiftyOneCars)
{
    for (int32_t id = 1; id <= 40; ++id)
        roads.Road(id, 1000.0f, 3.0f);
    roads.Road(99, 1000.0f, 0.0f);
    Make();
    traffic->AddRoad(99);
    EXPECT_EQ(traffic->SpawnPointCount(), 0u) << "no car rate, no spawn points";
    EXPECT_TRUE(traffic->Cars().empty());
    for (int32_t id = 1; id <= 40; ++id)
        traffic->AddRoad(id);
    // Both ends of every road are open: two spawn points each.
    EXPECT_EQ(traffic->SpawnPointCount(), 80u);
    EXPECT_EQ(traffic->Cars().size(), 51u);
    Run(20.0f);
    EXPECT_LE(traffic->Cars().size(), 51u);
    // Held traffic: switched off, every car goes and none comes.
    traffic->Disable();
    EXPECT_TRUE(route.hold);
    EXPECT_TRUE(traffic->Cars().empty());
    Run(10.0f);
    EXPECT_TRUE(traffic->Cars().empty());
    // Switched on again: one car at each spawn point while there is room.
    traffic->Enable();
    EXPECT_FALSE(route.hold);
    EXPECT_EQ(traffic->Cars().size(), 51u);
    // A route that holds its cars loads with traffic off.
    route.hold = true;
    RoadTrafficManager held(roads, &route, nullptr);
    held.ReadRouteSettings(false, {RoadCarSpec{}});
    EXPECT_FALSE(held.IsEnabled());
    EXPECT_EQ(held.SpawnCar(1, 1, false), nullptr);
}

TEST_F(RoadTrafficTest, ACarStopsBeforeACrossingThatIsNotOpen)
{
    roads.Road(1, 1000.0f, 0.0f);
    roads.crossings[1] = {RoadCrossing{500.0f, 77, 3}}; // opening: not open
    Make();
    CarObject* car = traffic->SpawnCar(1, 0, true); // from the start toward the end
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->pos.travel, 1);
    EXPECT_FLOAT_EQ(car->GetTrackOffset(), 1.7f);
    Run(90.0f);
    ASSERT_EQ(traffic->Cars().size(), 1u);
    EXPECT_FLOAT_EQ(car->speed, 0.0f);
    EXPECT_LT(car->pos.along, 500.0f - 2.5f);
    EXPECT_GT(car->pos.along, 480.0f);
    EXPECT_EQ(car->blockingObjectId, 77);
    // It honks only while it stands, not before 30 s of standing.
    EXPECT_GT(car->hornTime, 0.0);
    // Open again: it drives on over the crossing and off the road's end.
    roads.crossings[1][0].state = 0;
    Run(5.0f);
    EXPECT_GT(car->pos.along, 500.0f);
    EXPECT_EQ(car->blockingObjectId, -1);
    Run(60.0f);
    EXPECT_TRUE(traffic->Cars().empty()) << "a car that runs off the road is deleted";

    // A car already on the road the closed crossing blocks drives on.
    roads.crossings[1][0].state = 2;
    roads.blocked[1] = false;
    CarObject* second = traffic->SpawnCar(1, 0, true);
    ASSERT_NE(second, nullptr);
    roads.blocked[1] = true;
    Run(70.0f);
    EXPECT_GT(second->pos.along, 510.0f);
    Run(70.0f);
    EXPECT_TRUE(traffic->Cars().empty());
    EXPECT_EQ(traffic->SpawnCar(1, 0, true), nullptr) << "no spawn on a blocked road";
}

// The horns a traffic sounds: when, which file, where.
struct Horns : RoadTrafficSounds
{
    struct Horn
    {
        double at;
        std::string file;
        float x;
        float speed;
    };
    const double* now = nullptr;
    const CarObject* car = nullptr;
    std::vector<Horn> heard;
    void Honk(const CarObject& honking, const WorldCoordinate& position, const char* file) override
    {
        EXPECT_EQ(&honking, car);
        heard.push_back({*now, file, position.x, honking.speed});
    }
};

// A car held at a crossing arms its horn at its first stop and honks no
// sooner than 30 s later, then every 30 to 90 s while it stands, each time
// one of the four horn files at where it stands; driving on, it is silent.
TEST_F(RoadTrafficTest, AHeldCarHonksOnlyWhileItStandsAndNotBeforeThirtySeconds)
{
    roads.Road(1, 1000.0f, 0.0f);
    roads.crossings[1] = {RoadCrossing{500.0f, 77, 2}}; // closed
    Horns horns;
    horns.now = &now;
    traffic = std::make_unique<RoadTrafficManager>(roads, &route, &horns, 11);
    traffic->ReadRouteSettings(false, {RoadCarSpec{"car", 2.5f, {}}});
    CarObject* car = traffic->SpawnCar(1, 0, true);
    ASSERT_NE(car, nullptr);
    horns.car = car;
    double stoppedAt = -1.0;
    for (int i = 0; i < 12000 && stoppedAt < 0.0; ++i) {
        Run(0.05f);
        if (car->speed == 0.0f)
            stoppedAt = now;
    }
    ASSERT_GT(stoppedAt, 0.0) << "it stops before the crossing";
    EXPECT_TRUE(horns.heard.empty());
    Run(400.0f);
    ASSERT_GE(horns.heard.size(), 4u) << "400 s of standing";
    EXPECT_LE(horns.heard.size(), 14u);
    EXPECT_GE(horns.heard[0].at, stoppedAt + 30.0 - 0.1);
    std::set<std::string> files;
    for (size_t i = 0; i < horns.heard.size(); ++i) {
        const Horns::Horn& h = horns.heard[i];
        files.insert(h.file);
        EXPECT_EQ(h.speed, 0.0f);
        EXPECT_NEAR(h.x, car->pos.along, 1e-3f);
        EXPECT_TRUE(h.file == "sounds/cars/horn0.wav" || h.file == "sounds/cars/horn1.wav" ||
                    h.file == "sounds/cars/horn2.wav" || h.file == "sounds/cars/horn3.wav")
            << h.file;
        if (i > 0) {
            EXPECT_GE(h.at - horns.heard[i - 1].at, 30.0 - 0.1);
            EXPECT_LE(h.at - horns.heard[i - 1].at, 90.0 + 0.1);
        }
    }
    EXPECT_GE(files.size(), 2u) << "the horn files are chosen at random";
    // Open: it drives on without a sound.
    const size_t before = horns.heard.size();
    roads.crossings[1][0].state = 0;
    Run(30.0f);
    EXPECT_GT(car->pos.along, 500.0f);
    EXPECT_EQ(horns.heard.size(), before);
}

TEST_F(RoadTrafficTest, AFasterCarOvertakesOnATwoWayRoad)
{
    roads.Road(1, 3000.0f, 0.0f);
    Make(true); // drive on the right
    CarObject* slow = traffic->SpawnCar(1, 0, true);
    ASSERT_NE(slow, nullptr);
    slow->pos.along = 300.0f;
    slow->targetSpeed = slow->speed = 8.2f;
    CarObject* fast = traffic->SpawnCar(1, 0, true);
    ASSERT_NE(fast, nullptr);
    fast->targetSpeed = fast->speed = 10.9f;
    fast->pos.along = 250.0f;
    EXPECT_FLOAT_EQ(fast->GetTrackOffset(), -1.7f);
    bool swungOut = false;
    for (int i = 0; i < 400 && !(fast->overtakeTarget == nullptr && fast->pos.along > slow->pos.along); ++i) {
        Run(0.05f);
        if (fast->overtakeTarget == slow && fast->overtakeProgress > 0.45f && fast->overtakeProgress < 0.55f)
            swungOut = swungOut || fast->GetTrackOffset() > 1.6f;
    }
    EXPECT_TRUE(swungOut) << "in the middle of the overtake the car runs in the other lane";
    for (int i = 0; i < 400 && fast->overtakeTarget; ++i)
        Run(0.05f);
    EXPECT_EQ(fast->overtakeTarget, nullptr);
    EXPECT_EQ(slow->overtakenBy, nullptr);
    EXPECT_GT(fast->pos.along, slow->pos.along);
    EXPECT_NEAR(fast->GetTrackOffset(), -1.7f, 1e-3f);
}

TEST_F(RoadTrafficTest, DeletedCarsLeaveNoOvertakeBehind)
{
    roads.Road(1, 3000.0f, 0.0f);
    Make();
    CarObject* a = traffic->SpawnCar(1, 0, true);
    CarObject* b = traffic->SpawnCar(1, 1, true);
    ASSERT_TRUE(a && b);
    // The target goes: the overtake ends, its progress back to 0.
    traffic->StartOvertake(*a, *b);
    a->overtakeProgress = 0.4f;
    EXPECT_EQ(b->overtakenBy, a);
    traffic->DeleteCar(b);
    EXPECT_EQ(a->overtakeTarget, nullptr);
    EXPECT_FLOAT_EQ(a->overtakeProgress, 0.0f);
    // The overtaker goes: its target is no longer marked as overtaken.
    CarObject* c = traffic->SpawnCar(1, 1, true);
    ASSERT_NE(c, nullptr);
    traffic->StartOvertake(*c, *a);
    EXPECT_EQ(a->overtakenBy, c);
    traffic->DeleteCar(c);
    EXPECT_EQ(a->overtakenBy, nullptr);
}

TEST_F(RoadTrafficTest, StopsHoldAtTheirPointAndFreewaysChangeLanes)
{
    roads.Road(1, 3000.0f, 0.0f);
    Make();
    CarObject* car = traffic->SpawnCar(1, 0, true);
    ASSERT_NE(car, nullptr);
    // A gap of 0 or less holds the car where it is.
    car->speed = 3.0f;
    traffic->ApproachStop(*car, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(car->speed, 0.0f);
    car->speed = 3.0f;
    traffic->ApproachStop(*car, -2.0f, 0.1f);
    EXPECT_FLOAT_EQ(car->speed, 0.0f);
    // Far from the stop it speeds up; near, it brakes within the gap.
    traffic->ApproachStop(*car, 100.0f, 0.1f);
    EXPECT_GT(car->speed, 0.0f);
    car->speed = 8.0f;
    traffic->ApproachStop(*car, 16.0f, 0.1f);
    EXPECT_NEAR(car->speed, 8.0f - 64.0f / 32.0f * 0.1f, 1e-4f);

    // A two-lane freeway: cars start in lane 0 (+1.7) and overtake into lane 1.
    roads.Road(2, 3000.0f, 0.0f);
    roads.stretches[2].freeway = true;
    roads.stretches[2].lanes = 2;
    CarObject* f = traffic->SpawnCar(2, 1, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->currentLane, 0);
    EXPECT_FLOAT_EQ(f->GetTrackOffset(), 1.7f);
    EXPECT_EQ(f->pos.travel, -1);
    CarObject* g = traffic->SpawnCar(2, 1, true);
    ASSERT_NE(g, nullptr);
    traffic->StartOvertake(*g, *f);
    EXPECT_EQ(g->targetLane, 1);
    for (int i = 0; i < 120; ++i)
        traffic->DriveCar(*g, 0.05f, 0.0);
    EXPECT_EQ(g->overtakeTarget, nullptr);
    EXPECT_EQ(g->currentLane, 1);
    EXPECT_FLOAT_EQ(g->GetTrackOffset(), -1.7f);
}

} // namespace roadtraffictest
