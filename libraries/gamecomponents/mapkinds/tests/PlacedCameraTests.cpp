/*
 * Checks MOCamera against a fake world that records scene cameras instead of drawing through them.
 * The fixture's helper places a camera with a mode, a position and a look-at point; the tests then
 * ask what it sees, move it, save and load it, and let the static choose and switch functions work
 * over several cameras. The world numbers scene cameras from 1 across the whole test, so its made
 * and deleted lists together show which camera got a scene camera, and in what order they were let
 * go.
 */
#include "MapKindsTestSupport.h"

#include "cameras/MOCamera.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace kindstest;

namespace {

class CameraWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    // The id returned is the number of scene cameras made so far, so the first is 1 and a deleted
    // id does not come back. Entry id - 1 of made tells whether that scene camera was a tracking
    // one.
    int32_t CreateSceneCamera(MapKindBase&, bool tracking, const Zel::Quaternion&) override
    {
        made.push_back(tracking);
        return int32_t(made.size());
    }
    void DeleteSceneCamera(int32_t camera) override { deleted.push_back(camera); }
    std::vector<bool> made;
    std::vector<int32_t> deleted;
};

class PlacedCameraTest : public ::testing::Test
{
protected:
    // The world is given a pointer to this cel, so the cel stands first: it is built before the
    // world and destroyed after it.
    WorldCel cel;
    CameraWorld world{&cel};
    SpecMaker specs;

    // Mode 0 gives a static camera and 1 a tracking one. The position goes in before the look-at
    // point, because a look-at point too close to the camera is replaced by one worked out from
    // the camera's position.
    std::unique_ptr<MOCamera> Make(int32_t mode, const WorldCoordinate& at, const WorldCoordinate& lookAt)
    {
        // The order of the mesh table counts: default is 0, static 1 and tracking 2, the numbers
        // GetShownMesh is expected to return below.
        SpecReference spec = specs.Make("kind \"scenery\"\nmesh-table {\ndefault {\n}\nstatic {\n}\ntracking {\n}\n}\n");
        auto camera = std::make_unique<MOCamera>(&world, spec, mode);
        camera->OnCreated();
        camera->StorePosition(at);
        camera->SetLookAt(lookAt);
        return camera;
    }
};

} // namespace

TEST_F(PlacedCameraTest, AStaticCameraSeesInsideItsConeAndATrackingOneWithinItsRange)
{
    std::unique_ptr<MOCamera> fixed = Make(0, At(0, 0, 5), At(100, 0, 5));
    std::unique_ptr<MOCamera> tracking = Make(1, At(0, 0, 5), At(100, 0, 5));
    EXPECT_TRUE(fixed->HasFlagBit(MOCamera::kBitPlacedCamera));
    // Both cameras stand at (0, 0, 5) and look along +x. The static one accepts up to 0.5 rad off
    // that axis: (10, 5) lies at atan(0.5) = 0.46 rad and passes, while a point 7 m up at 10 m
    // lies at atan(0.7) = 0.61 rad and fails. The tracking one turns, so just the range limits it.
    const struct
    {
        WorldCoordinate point;
        bool fixedSees;
        bool trackingSees;
    } cases[] = {
        {At(10, 0, 5), true, true},      // straight ahead
        {At(0.5f, 0, 5), false, true},   // closer than 1 m in front
        {At(10, 10, 5), false, true},    // 45 degrees to the side
        {At(10, 5, 5), true, true},      // inside 0.5 rad
        {At(-10, 0, 5), false, true},    // behind
        {At(10, 0, 12), false, true},    // 35 degrees up
        {At(300, 0, 5), false, false},   // beyond the maximum
    };
    for (const auto& c : cases) {
        float distance = 0.0f;
        EXPECT_EQ(fixed->IsVisibleFrom(c.point, distance, 200.0f), c.fixedSees) << c.point.x << "," << c.point.y;
        EXPECT_EQ(tracking->IsVisibleFrom(c.point, distance, 200.0f), c.trackingSees) << c.point.x;
        // The distance is expected for points that are not seen too: the last case must report 300
        // although both cameras refuse it.
        const WorldCoordinate::Vector v = c.point.Difference(At(0, 0, 5));
        EXPECT_NEAR(distance, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1e-4);
    }
}

TEST_F(PlacedCameraTest, PlacementMarkersMovesAndTheRecord)
{
    // The offset is 0.003 by 0.004, so 0.005 m long and under the 0.01 m limit. The replacement
    // counts from the camera, which gives 10 + 1 = 11 and not 11.003.
    std::unique_ptr<MOCamera> c = Make(0, At(10, 10, 0), At(10.003f, 10.004f, 0));
    EXPECT_NEAR(c->GetLookAt().x, 11.0f, 1e-5) << "a look-at point within 0.01 m moves 1 m along +x";
    EXPECT_EQ(c->GetShownMesh(), 1) << "static";
    c->SetMode(1);
    EXPECT_EQ(c->GetShownMesh(), 2) << "tracking";

    // The view leans just 0.2 m over a 50 m drop. The exact comparisons below hold because right
    // and up are then fixed axes, not vectors computed from that tiny lean.
    std::unique_ptr<MOCamera> down = Make(0, At(0, 0, 50), At(0.2f, 0, 0));
    EXPECT_EQ(down->GetViewRight().x, 1.0f);
    EXPECT_EQ(down->GetViewUp().y, 1.0f) << "straight down: the fixed basis";

    c->SetPosition(At(15, 10, 0));
    EXPECT_NEAR(c->GetLookAt().x, 16.0f, 1e-5) << "the look-at point moves with the camera";
    // An x of 1000 m in cell 0 reaches past that cell, so the record must carry it over into cell
    // 1.
    c->SetLookAt(WorldCoordinate(0, 0, 1000.0f, 20.0f, 3.0f, false));
    CXStreamDynamicBuffer out;
    c->Save(out);
    std::vector<uint8_t> saved = Bytes(out);
    ASSERT_GE(saved.size(), 24u);
    // The look-at point is the last 24 bytes of the record, with its x cell as a 16-bit number 4
    // bytes in. The size check above keeps this subtraction from wrapping.
    const size_t base = saved.size() - 24;
    int16_t cellX = 0;
    std::memcpy(&cellX, &saved[base + 4], 2);
    EXPECT_EQ(cellX, 1) << "saved normalised into its cell";
    // Starts with another mode and look-at point, so the values checked after Load can come from
    // the record alone.
    std::unique_ptr<MOCamera> back = Make(0, At(0, 0, 0), At(1, 1, 1));
    ReadStream in(saved);
    back->Load(in.stream);
    EXPECT_EQ(back->GetMode(), 1);
    // Difference takes the cells into account, so the normalised point and the one written with x
    // 1000 in cell 0 compare as the same place.
    const WorldCoordinate::Vector d = back->GetLookAt().Difference(WorldCoordinate(0, 0, 1000.0f, 20.0f, 3.0f, false));
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 0.0f, 1e-6);

    back->SetActive(true);
    back->SetActive(true);
    EXPECT_EQ(world.made, (std::vector<bool>{true})) << "one tracking scene camera";
    back->SetActive(false);
    EXPECT_EQ(world.deleted, (std::vector<int32_t>{1}));
    EXPECT_FALSE(back->IsActive());
}

// The driver's choice: the camera that sees the train nearest, tracking
// cameras asked about the current vehicle and static ones about every
// vehicle, none beyond 200 m.
TEST_F(PlacedCameraTest, TheDriverViewsThroughTheNearestCameraThatSeesTheTrain)
{
    // The train: its current (front) vehicle at x 20, the one behind at x 35.
    const WorldCoordinate current = At(20, 0, 5);
    const std::vector<WorldCoordinate> vehicles = {current, At(35, 0, 5)};
    // Distances that decide the cases: camera 0 is 20 m from the front vehicle, camera 1 is 10 m
    // from it, and camera 2 is 15 m from the rear one. Camera 5 is about 15 m from the rear
    // vehicle but sqrt(16 * 16 + 15 * 15) = 21.9 m from the front one, so it loses to camera 0 as
    // long as tracking cameras are measured to the current vehicle.
    std::unique_ptr<MOCamera> cameras[] = {
        Make(0, At(0, 0, 5), At(100, 0, 5)),     // 0: static, sees the front vehicle 20 m ahead
        Make(1, At(20, 10, 5), At(0, 0, 5)),     // 1: tracking, 10 m beside the front vehicle
        Make(0, At(50, 0, 5), At(-100, 0, 5)),   // 2: static looking back, sees the rear vehicle at 15 m
        Make(0, At(40, 0, 5), At(100, 0, 5)),    // 3: static 5 m past the rear vehicle, looking away
        Make(1, At(20, 250, 5), At(0, 0, 5)),    // 4: tracking, 250 m off
        Make(1, At(36, -15, 5), At(0, 0, 5)),    // 5: tracking, 15 m beside the rear vehicle only
    };
    const struct
    {
        const char* what;
        std::vector<int> placed;
        int chosen; // -1: none
    } cases[] = {
        {"one static camera ahead", {0}, 0},
        {"a tracking camera nearer the current vehicle", {0, 1}, 1},
        {"a static camera that sees the rear vehicle nearer", {0, 2}, 2},
        {"the nearest of the three", {2, 0, 1}, 1},
        {"a camera looking away sees nothing", {3}, -1},
        {"none within 200 m", {4}, -1},
        {"a tracking camera is asked about the current vehicle only", {5, 0}, 0},
        {"none placed", {}, -1},
    };
    for (const auto& c : cases) {
        // Every list begins with a null entry, which the choice has to pass over, even when no
        // camera follows it.
        std::vector<MOCamera*> placed = {nullptr};
        for (int i : c.placed)
            placed.push_back(cameras[i].get());
        MOCamera* chosen = MOCamera::ChooseForTrain(placed, current, vehicles);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : cameras[c.chosen].get()) << c.what;
    }

    // Switching: the one chosen gets its scene camera, the one before lets go of its own.
    MOCamera* active = nullptr;
    MOCamera::SwitchActive(active, cameras[0].get());
    EXPECT_EQ(active, cameras[0].get());
    EXPECT_TRUE(cameras[0]->IsActive());
    EXPECT_EQ(world.made, (std::vector<bool>{false}));
    MOCamera::SwitchActive(active, cameras[1].get());
    EXPECT_FALSE(cameras[0]->IsActive());
    EXPECT_TRUE(cameras[1]->IsActive());
    EXPECT_EQ(world.made, (std::vector<bool>{false, true}));
    // Id 1 belongs to camera 0, the first one activated; camera 1 now holds id 2.
    EXPECT_EQ(world.deleted, (std::vector<int32_t>{1}));
    MOCamera::SwitchActive(active, cameras[1].get());
    EXPECT_EQ(world.made.size(), 2u) << "the same camera again makes no new scene camera";
    EXPECT_EQ(world.deleted.size(), 1u);
    // Switching to null releases the last camera and clears the caller's pointer, which
    // SwitchActive takes by reference.
    MOCamera::SwitchActive(active, nullptr);
    EXPECT_EQ(active, nullptr);
    EXPECT_FALSE(cameras[1]->IsActive());
    EXPECT_EQ(world.deleted, (std::vector<int32_t>{1, 2}));
}
