#include "module/TestTrack.h"

#include "tests/DriverFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace driverfakes;

class TestWorldFake : public TestTrackWorld
{
public:
    bool IsWhollyDerailed(DrivingTrain& train) override { return derailed.count(train.GetId()) != 0; }
    bool HasLeadVehicle(DrivingTrain&) override { return true; }
    void DestroyTrain(DrivingTrain& train) override
    {
        calls.push_back("destroy " + std::to_string(train.GetId()));
        auto& list = world->trains;
        list.erase(std::remove_if(list.begin(), list.end(), [&](FakeTrain* t) { return t == &train; }), list.end());
    }
    void StopTrain(DrivingTrain& train) override { calls.push_back("stop " + std::to_string(train.GetId())); }
    void PlaceAtCourseStart(DrivingTrain& train, const KUID&) override
    {
        calls.push_back("place " + std::to_string(train.GetId()));
    }
    KUID GetVehicleKUID(DrivingVehicle&) override { return KUID(9, 9, 0); }
    void ShowWarning(const std::string& text) override { calls.push_back("warn " + text); }
    void Confirm(const std::string& text, std::function<void(bool)> answer) override
    {
        calls.push_back("confirm " + text);
        pending = std::move(answer);
    }
    void ContinueClose(bool close) override { calls.push_back(close ? "close" : "cancel close"); }
    TagContainer GetSettingsSection(const char*) override { return settings; }
    void SetSettingsSection(const char* name, const TagContainer& section) override
    {
        calls.push_back(std::string("settings ") + name);
        settings = section;
    }
    bool CourseExists(const KUID&) override { return false; }
    void ReloadEngineSpec(const KUID& engine) override { calls.push_back("reload " + std::to_string(engine.contentId)); }
    int32_t GetInterfaceUnits() override { return units; }
    void SetInterfaceUnits(int32_t value) override { units = value; }
    TagContainer SaveGraphList() override { return TagContainer::MakeNew(); }

    FakeWorld* world = nullptr;
    std::set<uint32_t> derailed;
    std::vector<std::string> calls;
    std::function<void(bool)> pending;
    TagContainer settings;
    int32_t units = 0;
};

class NoDisplayedWorld : public TestTrackDisplayedWorld
{
public:
    float GetClockTime() override { return clock; }
    void SetClockTime(float t) override { clock = t; }
    bool IsClockRunning() override { return true; }
    int32_t GetMode() override { return 0; }
    bool GetFocusControls(TestTrackControls&) override { return false; }
    std::unique_ptr<TestTrackSnapshot> TakeSnapshot() override { return std::make_unique<TestTrackSnapshot>(); }
    void ApplySnapshot(const TestTrackSnapshot&) override {}
    TagContainer SaveGraphList() override { return TagContainer::MakeNew(); }
    void ClearGraphs() override {}
    void LoadGraphList(const TagContainer&) override {}
    float clock = 30.0f;
};

class NoWorker : public TestTrackWorkerLink
{
public:
    bool Start(uint64_t) override { return true; }
    void Destroy() override { ++destroyed; }
    bool PostPlay(float, float) override { return true; }
    bool PostSeek(float) override { return true; }
    bool PostRestart(std::unique_ptr<TestTrackSnapshot>, bool fromZero, TagContainer) override
    {
        restarts.push_back(fromZero);
        return true;
    }
    int destroyed = 0;
    std::vector<bool> restarts;
};

class TestTrackModuleTest : public ::testing::Test
{
protected:
    TestTrackModuleTest()
    {
        testWorld.world = &world;
        for (uint32_t i = 0; i < 3; ++i) {
            trains[i].id = 10 + i;
            trains[i].Build(vehicles, int32_t(i == 1 ? 4 : 2));
        }
    }
    FakeWorld world;
    FakeCameras cameras;
    FakeDialogs dialogs;
    std::vector<std::unique_ptr<FakeVehicle>> vehicles;
    FakeTrain trains[3];
    TestWorldFake testWorld;
    NoDisplayedWorld displayed;
    NoWorker worker;
    TestTrack module{world, cameras, dialogs, testWorld, displayed, worker};
};

TEST_F(TestTrackModuleTest, OnlyTestingAndTheTrainEditModesAreAllowed)
{
    for (int32_t mode = 0; mode < 16; ++mode)
        EXPECT_EQ(module.IsModeAllowed(mode), mode == 0 || mode == 11 || mode == 12) << mode;
    EXPECT_FALSE(module.SetMode(5, true));
    EXPECT_EQ(TestTrack::GetInterfaceLibraryKUID(), KUID(401543, 3000, 0));
}

TEST_F(TestTrackModuleTest, LeavingTestingStopsTrainsAndRemovesDerailedOnes)
{
    world.trains = {&trains[0], &trains[1]};
    testWorld.derailed = {10};
    ASSERT_TRUE(module.SetMode(11, true));
    EXPECT_EQ(module.GetMode(), 11);
    EXPECT_EQ(testWorld.calls, (std::vector<std::string>{"destroy 10", "stop 11"}));
}

TEST_F(TestTrackModuleTest, EnteringTestingKeepsTheLargestTrainAtTheCourseStart)
{
    world.trains = {&trains[0], &trains[1], &trains[2]};
    module.GetRun().StartWorker();
    ASSERT_TRUE(module.SetMode(11, true));
    testWorld.calls.clear();
    ASSERT_TRUE(module.SetMode(0, true));
    EXPECT_EQ(testWorld.calls, (std::vector<std::string>{"destroy 10", "destroy 12", "place 11"}));
    EXPECT_FLOAT_EQ(displayed.clock, 0.0f);
    EXPECT_EQ(worker.restarts, std::vector<bool>{true});
}

TEST_F(TestTrackModuleTest, ASteamTrainRefusesTestingAndKeepsEveryTrain)
{
    world.trains = {&trains[0], &trains[1]};
    ASSERT_TRUE(module.SetMode(12, true));
    static_cast<FakeVehicle*>(trains[1].vehicles[2])->steam = true;
    testWorld.calls.clear();
    EXPECT_FALSE(module.SetMode(0, true));
    EXPECT_EQ(module.GetMode(), 12);
    ASSERT_EQ(testWorld.calls.size(), 1u);
    EXPECT_EQ(testWorld.calls[0].rfind("warn ", 0), 0u);
    EXPECT_EQ(world.trains.size(), 2u);
}

// The done-means: the exit prompt reverts the engines edited in memory.
TEST_F(TestTrackModuleTest, TheExitPromptRevertsInMemoryEditsAndKeepsTheTest)
{
    module.GetCourse() = {KUID(), 300, {{500.0f, 0.0f, 1.0f}}};
    module.RequestExit();
    EXPECT_TRUE(module.quitPromptOpen);
    testWorld.pending(false);
    EXPECT_FALSE(module.quitPromptOpen);
    EXPECT_EQ(testWorld.calls.back(), "cancel close");

    module.SetEngineSpecEdited(KUID(3, 1004, 0), true);
    module.RequestExit();
    EXPECT_NE(testWorld.calls.back(), testWorld.calls.front());
    module.GetRun().StartWorker();
    testWorld.pending(true);
    const std::vector<std::string> tail(testWorld.calls.end() - 3, testWorld.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"reload 1004", "settings testtrack-previous-test", "close"}));
    EXPECT_TRUE(module.GetEngineEdits().IsEmpty());
    EXPECT_EQ(worker.destroyed, 1);
    EXPECT_FALSE(module.GetRun().HasWorker());

    // The next session reads the test back.
    TestTrack next(world, cameras, dialogs, testWorld, displayed, worker);
    next.LoadPreviousTest();
    EXPECT_EQ(next.GetCourse().duration, 300);
    ASSERT_EQ(next.GetCourse().sections.size(), 1u);
    EXPECT_FLOAT_EQ(next.GetCourse().sections[0].length, 500.0f);
}

} // namespace
