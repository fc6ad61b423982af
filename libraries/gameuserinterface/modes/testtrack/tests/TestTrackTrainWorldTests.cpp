/*
 * Checks the course and train operations of TestTrackTrainWorld against a harness cell and train
 * list, with no interface behind them. A fixture wires the cell, the harness and the list together
 * and hands them to the world, whose trackmark callback collects names in a vector. The tests then
 * lay a course, create a train in the same list and compare what the world reports with what the
 * train itself says. The settings test instead goes through the global asset index, which it
 * resets at both ends.
 */
#include "world/TestTrackTrainWorld.h"

#include "HarnessVehicle.h"
#include "driver/DrivingTrainAdapters.h"
#include "graph/WorldCel.h"
#include "hud/DrivingHUDPanels.h"
#include "index/AssetIndex.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The world-facing half with the interface's answers left empty.
class TrainWorld final : public TestTrackTrainWorld
{
public:
    using TestTrackTrainWorld::TestTrackTrainWorld;
    // These answers are constants, so a test that depends on derailment, display units or a
    // spawned train needs its own override first.
    bool IsWhollyDerailed(DrivingTrain&) override { return false; }
    bool HasLeadVehicle(DrivingTrain&) override { return true; }
    void ShowWarning(const std::string&) override {}
    void Confirm(const std::string&, std::function<void(bool)>) override {}
    void ContinueClose(bool) override {}
    void ReloadEngineSpec(const KUID&) override {}
    int32_t GetInterfaceUnits() override { return 0; }
    void SetInterfaceUnits(int32_t) override {}
    TagContainer SaveGraphList() override { return TagContainer::MakeNew(); }
    void ClearGraphs() override {}
    std::vector<TestTrackPreviousTest::Car> GetDefaultConsist() override { return {}; }
    int32_t SpawnTestTrain(const std::vector<TestTrackPreviousTest::Car>&, const KUID&, std::string&) override
    {
        return 0;
    }
    void ShowResults(const std::string&, const std::string&) override {}
    void RunScriptsOnce() override {}
    void OpenNewTestDialog() override {}
    void TakeOwnership(DrivingTrain&) override {}
    void ForceUpdateControls(DrivingTrain&) override {}
    void SelectAddVehicleTool() override {}
};

const KUID kLoco(700001, 610, 0);
const KUID kWagon(700001, 611, 0);

class TestTrackTrainWorldTest : public ::testing::Test
{
protected:
    // The harness and the list refer to each other: the list takes the harness when it is
    // constructed, so the pointers back can only be filled in here, once both exist.
    TestTrackTrainWorldTest()
    {
        trains.cel = &cel;
        trains.trainList = &list;
        HarnessWorld::VehicleKind loco;
        loco.kuid = kLoco;
        loco.name = "loco";
        loco.engine = true;
        HarnessWorld::VehicleKind wagon;
        wagon.kuid = kWagon;
        wagon.name = "wagon";
        trains.vehicleKinds = {loco, wagon};
    }
    // Gives -1 when the train has no front end or stands on another stretch than the course start,
    // a value no real distance can match. The start is read at call time, so the result follows a
    // newly marked one.
    float FrontDistance(TrainControls& train)
    {
        Trackpos front;
        return train.GetFrontEndPosition(front) && front.stretchId == world.GetCourseStart().stretchId
                   ? front.GetDistanceFromStart()
                   : -1.0f;
    }

    // Declaration order matters: the list is built from the harness, and the world from the list,
    // the cell and a callback that writes to marks. Each must be declared before its user, which
    // also makes it outlive that user.
    WorldCel cel;
    HarnessWorld trains;
    TrainList list{trains};
    std::vector<std::string> marks;
    TrainWorld world{list, cel, [this](const Trackpos&, const std::string& name) { marks.push_back(name); }};
};

// The course goes into the cell with a mark at each section's end; its start
// lies 1080 m along the run-in, whose place is given back.
TEST_F(TestTrackTrainWorldTest, TheCourseIsLaidIntoTheCellWithItsStartOnTheRunIn)
{
    // An empty section list is refused and leaves the start without a stretch.
    EXPECT_FALSE(world.BuildCourse({}));
    EXPECT_FALSE(world.GetCourseStart().GetStretch());
    ASSERT_TRUE(world.BuildCourse({{1000.0f, 0.0f, 0.0f}, {500.0f, 800.0f, 1.5f}}));
    EXPECT_EQ(marks, (std::vector<std::string>{"Trackmark 1", "Trackmark 2"}));
    ASSERT_NE(world.GetCourseStart().GetStretch(), nullptr);
    EXPECT_FLOAT_EQ(world.GetCourseStart().distance, 1080.0f);
    const WorldCoordinate start = world.GetCourseStartPosition();
    EXPECT_TRUE(start.Equals(world.GetCourseStart().GetSplineCoordinate()));
    // A second course replaces the first in the emptied cell.
    marks.clear();
    // The names begin at "Trackmark 1" again, so the numbering belongs to one build. The vector
    // was cleared first because the callback only appends.
    ASSERT_TRUE(world.BuildCourse({{700.0f, 0.0f, 0.0f}}));
    EXPECT_EQ(marks, (std::vector<std::string>{"Trackmark 1"}));
}

// The module's train is the world's by its id: its vehicles' assets, its
// place at the course's start, a new start taken from its front end, its
// stop and its removal act on the world's train.
TEST_F(TestTrackTrainWorldTest, TheModulesTrainIsTheWorldsTrainOnTheCourse)
{
    ASSERT_TRUE(world.BuildCourse({{2000.0f, 0.0f, 0.0f}}));
    // Created at 400 m, the train has to be moved 680 m to pass the 1080 m check below.
    Trackpos away = world.GetCourseStart();
    away.distance = 400.0f;
    TrainControls* train = list.CreateTrain({{kLoco, "", true}, {kWagon, "", true}}, away, 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    DrivingTrainOverTrainControls driving(*train);
    ASSERT_EQ(driving.GetVehicles().size(), 2u);
    EXPECT_EQ(world.GetVehicleKUID(*driving.GetVehicles()[0]), kLoco);
    EXPECT_EQ(world.GetVehicleKUID(*driving.GetVehicles()[1]), kWagon);

    world.PlaceAtCourseStart(driving, KUID::Null());
    EXPECT_NEAR(FrontDistance(*train), 1080.0f, 0.01f);

    Trackpos elsewhere = world.GetCourseStart();
    elsewhere.distance = 700.0f;
    ASSERT_TRUE(train->Reposition(elsewhere));
    // The front is measured before the start is marked, so the expected distance comes from the
    // train and not from the world under test.
    const float front = FrontDistance(*train);
    const WorldCoordinate marked = world.MarkCourseStart(driving);
    EXPECT_NEAR(world.GetCourseStart().distance, front, 0.01f);
    EXPECT_TRUE(marked.Equals(world.GetCourseStartPosition()));

    // Opened fully so that the zero read afterwards can only come from the stop.
    train->throttle = 1.0f;
    world.StopTrain(driving);
    EXPECT_FLOAT_EQ(train->throttle, 0.0f);
    for (TrainVehicle* v : train->GetVehicles())
        EXPECT_FLOAT_EQ(v->GetVelocity(), 0.0f);

    // The pointers are collected now because the removal empties the train's vehicle list. They
    // are read again afterwards, so the harness vehicles must outlive their removal; a count of 1
    // means each was destroyed exactly once.
    std::vector<HarnessVehicle*> made;
    for (TrainVehicle* v : train->GetVehicles())
        made.push_back(static_cast<HarnessVehicle*>(v));
    world.DestroyTrain(driving);
    EXPECT_TRUE(train->GetVehicles().empty());
    for (HarnessVehicle* v : made)
        EXPECT_EQ(v->destroyed, 1);
}

// The previous test's section goes to the user settings and back; an asset
// that is no course does not count as one.
TEST_F(TestTrackTrainWorldTest, SettingsSectionsAreTheUsersAndUnknownCoursesDoNotExist)
{
    // The index is shared by the whole process, so it is reset before and after to keep this
    // section from reaching other tests.
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    TagContainer section = TagContainer::MakeNew();
    section.SetInt(TagContainer::MakeTagName("duration"), 90);
    world.SetSettingsSection("testtrack-previous-test", section);
    // The fallback of 0 differs from the stored 90, so a lost section or tag fails the check.
    EXPECT_EQ(world.GetSettingsSection("testtrack-previous-test").GetInt(TagContainer::MakeTagName("duration"), 0),
              90);
    EXPECT_FALSE(world.CourseExists(KUID(400, 999, 0)));
    AssetIndex::Global().Reset();
}

} // namespace
