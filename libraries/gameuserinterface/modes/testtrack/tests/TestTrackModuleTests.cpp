/*
 * Drives one test-track module against fakes of its world, its displayed world and its worker, so
 * that each decision shows as a logged call, a counter or a stored value. The fixture owns the
 * fakes and the trains and hands them to the module. A test fills them in, calls the module and
 * compares the log, which it empties between steps so that just the step in question is checked.
 * Later tests put a HUD or the whole HUD layer on the same module and check that graphs, pausing,
 * clock and panels go through it. No simulation and no thread runs here, so the worker's part ends
 * at what it was asked.
 */
#include "module/TestTrack.h"
#include "module/TestTrackHUDLink.h"
#include "module/lyrTestTrackHUD.h"

#include "element/IElement.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"

#include "tests/DriverFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace driverfakes;

// Actions go as short strings into one list, so a test can compare the order of calls across
// different methods. Plain queries, the unit setters and SaveGraphList log nothing. Several tests
// compare the whole list, so a log line added to a silent method could break them.
class TestWorldFake : public TestTrackWorld
{
public:
    // A train counts as derailed once the test has put its id into the set; the vehicles' own
    // state plays no part.
    bool IsWhollyDerailed(DrivingTrain& train) override { return derailed.count(train.GetId()) != 0; }
    bool HasLeadVehicle(DrivingTrain&) override { return true; }
    void DestroyTrain(DrivingTrain& train) override
    {
        // The id is logged first, then the pointer leaves the world's list. The train object
        // belongs to the fixture, so nothing is deleted and a test may still use it. The world
        // pointer must be set by then.
        calls.push_back("destroy " + std::to_string(train.GetId()));
        auto& list = world->trains;
        // Trains are matched by address, not by id. One that is not in the list leaves it as it
        // was, since the range to erase is then empty.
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
        // The answer is kept instead of being given at once, so a test can look at the module
        // while the prompt is open and then reply with pending(true) or pending(false). A second
        // prompt replaces the first one's callback.
        pending = std::move(answer);
    }
    void ContinueClose(bool close) override { calls.push_back(close ? "close" : "cancel close"); }
    TagContainer GetSettingsSection(const char*) override { return settings; }
    void SetSettingsSection(const char* name, const TagContainer& section) override
    {
        calls.push_back(std::string("settings ") + name);
        // One container serves whatever section name is asked for; the name is just logged. It
        // lives in the fake and not in a module, which lets a second module read what the first
        // one saved.
        settings = section;
    }
    bool CourseExists(const KUID&) override { return false; }
    void ReloadEngineSpec(const KUID& engine) override { calls.push_back("reload " + std::to_string(engine.contentId)); }
    int32_t GetInterfaceUnits() override { return units; }
    void SetInterfaceUnits(int32_t value) override { units = value; }
    TagContainer SaveGraphList() override
    {
        // The selection is not empty, so that a new test has something to carry over: "t0/speed"
        // must turn up again among the pending graphs of the new buffers.
        TagContainer list = TagContainer::MakeNew();
        list.SetString(TagContainer::MakeTagName("0"), Zel::PString("t0/speed"));
        return list;
    }
    void ClearGraphs() override { calls.push_back("clear graphs"); }
    // One car, so a test started without a consist logs "spawn 1", which tells it from a test with
    // its own two cars, "spawn 2".
    std::vector<TestTrackPreviousTest::Car> GetDefaultConsist() override { return {{KUID(1, 1, 0), false}}; }
    bool BuildCourse(const std::vector<TestTrackTrackSection>& sections) override
    {
        calls.push_back("course " + std::to_string(sections.size()));
        return true;
    }
    int32_t SpawnTestTrain(const std::vector<TestTrackPreviousTest::Car>& consist, const KUID&, std::string& log) override
    {
        calls.push_back("spawn " + std::to_string(consist.size()));
        log = spawnLog;
        // The result depends on the log alone: 0 with an empty log, 1 with text in it. A result of
        // 1 does not stop the module, as the new-test case still expects a worker after "1
        // warning".
        return spawnLog.empty() ? 0 : 1;
    }
    void ShowResults(const std::string& title, const std::string& log) override
    {
        calls.push_back("results " + title + ": " + log);
    }
    std::string GetAssetName(const KUID&) override { return "Hill course"; }
    void RunScriptsOnce() override { calls.push_back("scripts"); }
    void OpenNewTestDialog() override { calls.push_back("new test dialog"); }
    void TakeOwnership(DrivingTrain& train) override { calls.push_back("own " + std::to_string(train.GetId())); }
    void ForceUpdateControls(DrivingTrain& train) override
    {
        calls.push_back("force controls " + std::to_string(train.GetId()));
    }
    WorldCoordinate MarkCourseStart(DrivingTrain& train) override
    {
        calls.push_back("start at " + std::to_string(train.GetId()));
        return start;
    }
    WorldCoordinate GetCourseStartPosition() override { return start; }
    void SelectAddVehicleTool() override { calls.push_back("add tool"); }
    bool GetLoadedCourse(KUID& course, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override
    {
        // Without sections there is no loaded course, and the three outputs stay untouched. This
        // is the default, so a test that wants a course at start-up has to fill loadedSections
        // first.
        if (loadedSections.empty())
            return false;
        course = KUID(401543, 7000, 0);
        duration = 120;
        sections = loadedSections;
        return true;
    }
    // Both the call that marks the start and the one that reads it return this value; only the
    // marking is logged. Its x and y of 360 are also what the camera test expects below.
    WorldCoordinate start{0, 0, 360.0f, 360.0f, 0.0f, false};
    std::vector<TestTrackTrackSection> loadedSections;

    std::string spawnLog;
    FakeWorld* world = nullptr;
    std::set<uint32_t> derailed;
    std::vector<std::string> calls;
    // Empty until the first Confirm; calling it before then throws std::bad_function_call.
    std::function<void(bool)> pending;
    TagContainer settings;
    int32_t units = 0;
};

// Keeps the clock as a plain value and ignores graph and snapshot changes. TakeSnapshot still
// returns a real, default-made object, so the caller never gets a null pointer from it.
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
    // Starts away from zero, so that a reset of the clock to 0 can be seen.
    float clock = 30.0f;
};

// Accepts every request and only counts or stores it, so the tests follow the path on which the
// worker starts and takes each message. The buffers pointer is not owned; it is there to be
// compared with the module's own.
class NoWorker : public TestTrackWorkerLink
{
public:
    bool Start(uint64_t) override
    {
        ++starts;
        return true;
    }
    void UseBuffers(TestTrackPhysicsBuffers* given, float) override { buffers = given; }
    int starts = 0;
    TestTrackPhysicsBuffers* buffers = nullptr;
    void Destroy() override { ++destroyed; }
    bool PostPlay(float, float) override { return true; }
    bool PostSeek(float) override { return true; }
    bool PostRestart(std::unique_ptr<TestTrackSnapshot>, bool fromZero, TagContainer) override
    {
        // Just the flag is kept. The snapshot is taken by value, so it is destroyed when the call
        // returns.
        restarts.push_back(fromZero);
        return true;
    }
    int destroyed = 0;
    std::vector<bool> restarts;
};

// Shared setup: three trains with ids 10, 11 and 12, of which none is in the world until a test
// lists it.
class TestTrackModuleTest : public ::testing::Test
{
protected:
    TestTrackModuleTest()
    {
        // The module member is built before this body runs, so during its construction the fake
        // still has a null world pointer and the trains have no ids or vehicles.
        testWorld.world = &world;
        for (uint32_t i = 0; i < 3; ++i) {
            trains[i].id = 10 + i;
            // The middle train, id 11, gets 4 and the others 2, so the largest is neither the
            // first nor the last in the list. Code that simply kept an end of the list would fail.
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
    // Declared last because it is given all the others: it is built after them and destroyed
    // before them.
    TestTrack module{world, cameras, dialogs, testWorld, displayed, worker};
};

TEST_F(TestTrackModuleTest, OnlyTestingAndTheTrainEditModesAreAllowed)
{
    for (int32_t mode = 0; mode < 16; ++mode)
        EXPECT_EQ(module.IsModeAllowed(mode), mode == 0 || mode == 11 || mode == 12) << mode;
    // A mode that is not allowed makes SetMode return false, so callers have to look at the
    // result.
    EXPECT_FALSE(module.SetMode(5, true));
    EXPECT_EQ(TestTrack::GetInterfaceLibraryKUID(), KUID(401543, 3000, 0));
}

// A new module looks down from the roaming camera on the end of the run-in,
// where a course's start lies, before any test's view is set.
TEST_F(TestTrackModuleTest, TheModuleStartsOnTheRoamingCameraOverTheRunInsEnd)
{
    EXPECT_EQ(module.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    // The last jump is the module's (switching to roaming may place it first).
    ASSERT_FALSE(cameras.jumps.empty());
    const FakeCameras::Jump& jump = cameras.jumps.back();
    EXPECT_EQ(jump.at.cellX, 0);
    EXPECT_EQ(jump.at.cellY, 0);
    EXPECT_FLOAT_EQ(jump.at.x, 360.0f);
    EXPECT_FLOAT_EQ(jump.at.y, 360.0f);
    EXPECT_FLOAT_EQ(jump.at.z, 0.0f);
    EXPECT_FLOAT_EQ(jump.pitch, 1.2f);
    EXPECT_FLOAT_EQ(jump.yaw, 1.5707964f);
    EXPECT_FLOAT_EQ(jump.distance, 160.0f);
}

// Mode 0 is testing, and a new module is in it. Train 10 is derailed and gets destroyed, train 11
// is whole and gets stopped; the full comparison also shows that the destroyed train is not
// stopped as well.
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
    // The restart asked for below goes to a worker, so one has to be running before testing is
    // entered again.
    module.GetRun().StartWorker();
    ASSERT_TRUE(module.SetMode(11, true));
    // Leaving testing has logged its own stops, which would otherwise stand in front of the calls
    // checked here.
    testWorld.calls.clear();
    ASSERT_TRUE(module.SetMode(0, true));
    // Only the first three calls are fixed; more may follow. The copy needs at least three entries
    // in the log.
    const std::vector<std::string> begin(testWorld.calls.begin(), testWorld.calls.begin() + 3);
    // Trains 10 and 12 have two vehicles each and go, 11 has four and stays. It is placed only
    // after the others are gone.
    EXPECT_EQ(begin, (std::vector<std::string>{"destroy 10", "destroy 12", "place 11"}));
    EXPECT_FLOAT_EQ(displayed.clock, 0.0f);
    // Exactly one restart, asked to begin from zero, to match the clock that went from 30 to 0.
    EXPECT_EQ(worker.restarts, std::vector<bool>{true});
}

TEST_F(TestTrackModuleTest, ASteamTrainRefusesTestingAndKeepsEveryTrain)
{
    world.trains = {&trains[0], &trains[1]};
    ASSERT_TRUE(module.SetMode(12, true));
    // The steam vehicle is the third of train 11, so a check of the first vehicle or the first
    // train alone would miss it. The cast holds because the fixture built every vehicle as a
    // FakeVehicle.
    static_cast<FakeVehicle*>(trains[1].vehicles[2])->steam = true;
    testWorld.calls.clear();
    EXPECT_FALSE(module.SetMode(0, true));
    EXPECT_EQ(module.GetMode(), 12);
    // The warning is the only call, so the refusal comes before any train is destroyed or placed.
    // Destroying first would cost the user trains for a mode that is never entered.
    ASSERT_EQ(testWorld.calls.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the wording free.
    EXPECT_EQ(testWorld.calls[0].rfind("warn ", 0), 0u);
    EXPECT_EQ(world.trains.size(), 2u);
}

// The done-means: the exit prompt reverts the engines edited in memory.
TEST_F(TestTrackModuleTest, TheExitPromptRevertsInMemoryEditsAndKeepsTheTest)
{
    // No course asset, 300 long, one section of 500: the values the next session must read back at
    // the end.
    module.GetCourse() = {KUID(), 300, {{500.0f, 0.0f, 1.0f}}};
    module.RequestExit();
    EXPECT_TRUE(module.quitPromptOpen);
    // Answering no closes the prompt and cancels the close, while the module goes on as before.
    testWorld.pending(false);
    EXPECT_FALSE(module.quitPromptOpen);
    EXPECT_EQ(testWorld.calls.back(), "cancel close");

    module.SetEngineSpecEdited(KUID(3, 1004, 0), true);
    module.RequestExit();
    // The first entry comes from the first request, the last from this one. They differ now that
    // an engine is edited, so the question asked depends on the edits.
    EXPECT_NE(testWorld.calls.back(), testWorld.calls.front());
    module.GetRun().StartWorker();
    testWorld.pending(true);
    const std::vector<std::string> tail(testWorld.calls.end() - 3, testWorld.calls.end());
    // Order matters: the edited engine is reloaded, then the test is saved, and the close comes
    // last, since nothing can be relied on to run after it.
    EXPECT_EQ(tail, (std::vector<std::string>{"reload 1004", "settings testtrack-previous-test", "close"}));
    EXPECT_TRUE(module.GetEngineEdits().IsEmpty());
    EXPECT_EQ(worker.destroyed, 1);
    EXPECT_FALSE(module.GetRun().HasWorker());

    // The next session reads the test back.
    TestTrack next(world, cameras, dialogs, testWorld, displayed, worker);
    // The new module shares only the fakes with the old one, so the test can come back just
    // through the saved settings section.
    next.LoadPreviousTest();
    EXPECT_EQ(next.GetCourse().duration, 300);
    ASSERT_EQ(next.GetCourse().sections.size(), 1u);
    EXPECT_FLOAT_EQ(next.GetCourse().sections[0].length, 500.0f);
}

// Three starts in a row: a course asset with the default consist, a custom course with its own
// consist, and a restart. Worker counts run on through all of them.
TEST_F(TestTrackModuleTest, ANewTestBuildsTheCourseSpawnsTheTrainAndStartsAWorker)
{
    // An empty section list is refused before anything happens: even the graphs are not cleared,
    // so a running test would keep them.
    module.StartNewTest(KUID(7, 1, 0), 420, {}, nullptr, nullptr);
    EXPECT_TRUE(testWorld.calls.empty());

    testWorld.spawnLog = "1 warning";
    module.StartNewTest(KUID(7, 1, 0), 420, {{100.0f, 0.0f, 0.0f}, {200.0f, 0.0f, 0.0f}}, nullptr, nullptr);
    // Graphs are cleared before the course is built, and the train is spawned only once there is
    // track. The results window appears because the spawn log has text, and the run starts all the
    // same.
    const std::vector<std::string> first(testWorld.calls.begin(), testWorld.calls.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"clear graphs", "course 2", "spawn 1",
                                               "results $testtrack_load_results: 1 warning"}));
    EXPECT_EQ(module.GetCourse().duration, 420);
    EXPECT_EQ(module.GetCourse().courseKuid, KUID(7, 1, 0));
    EXPECT_EQ(module.GetTestName(), "Hill course");
    ASSERT_NE(module.GetBuffers(), nullptr);
    EXPECT_EQ(worker.buffers, module.GetBuffers());
    // The buffers are as long as the course's duration, and the worker gets the very same object.
    EXPECT_FLOAT_EQ(module.GetBuffers()->GetDuration(), 420.0f);
    EXPECT_EQ(worker.starts, 1);
    EXPECT_TRUE(module.GetRun().HasWorker());
    // The HUD's selection goes to the buffers, to come back once the worker has graphs.
    TagContainer pending = module.GetBuffers()->TakePendingGraphs();
    EXPECT_STREQ(pending.GetString(TagContainer::MakeTagName("0")).TextOrEmpty(), "t0/speed");

    testWorld.calls.clear();
    testWorld.spawnLog.clear();
    // Two cars given by the caller take the place of the default one, hence "spawn 2" below.
    const std::vector<TestTrackPreviousTest::Car> consist{{KUID(2, 2, 0), false}, {KUID(2, 3, 0), true}};
    module.StartNewTest(KUID(), 60, {{50.0f, 0.0f, 0.0f}}, &consist, nullptr);
    const std::vector<std::string> second(testWorld.calls.begin(), testWorld.calls.begin() + 3);
    EXPECT_EQ(second, (std::vector<std::string>{"clear graphs", "course 1", "spawn 2"}));
    // Without a course asset there is no name to look up, so the key for a custom test stands in
    // for "Hill course".
    EXPECT_EQ(module.GetTestName(), "$testtrack_test_summary_custom");
    // The second start has ended the first run's worker; without that two would serve one module.
    EXPECT_EQ(worker.destroyed, 1);
    EXPECT_EQ(worker.starts, 2);

    testWorld.calls.clear();
    module.RestartTest();
    const std::vector<std::string> third(testWorld.calls.begin(), testWorld.calls.begin() + 2);
    // A restart logs no "course": the track and its duration of 60 stay. The spawn has one car, as
    // in the default consist, not the two given to the test before.
    EXPECT_EQ(third, (std::vector<std::string>{"clear graphs", "spawn 1"}));
    EXPECT_EQ(worker.starts, 3);
    EXPECT_EQ(module.GetCourse().duration, 60);
}

TEST_F(TestTrackModuleTest, ResettingTheViewFollowsTheFirstTrainOrOffersTheAddTool)
{
    module.ResetTest();
    // Without course sections there is nothing to look at, so the new-test dialog opens after the
    // scripts have run.
    EXPECT_EQ(testWorld.calls, (std::vector<std::string>{"scripts", "new test dialog"}));

    module.GetCourse().sections = {{100.0f, 0.0f, 0.0f}};
    // A train without vehicles stands first in the list and must be passed over; train 11 is the
    // first that has some.
    FakeTrain empty;
    empty.id = 30;
    world.trains = {&empty, &trains[1], &trains[2]};
    testWorld.calls.clear();
    module.ResetTest();
    // The order is fixed: scripts, ownership, controls, and only then the mark of the course
    // start. Train 12 is left alone.
    EXPECT_EQ(testWorld.calls, (std::vector<std::string>{"scripts", "own 11", "force controls 11", "start at 11"}));
    EXPECT_EQ(module.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_FLOAT_EQ(cameras.externalDistance, 75.0f);

    world.trains.clear();
    testWorld.calls.clear();
    module.ResetTest();
    // A course but no train: the user is offered the add tool instead of the dialog, and the
    // camera goes back to the roaming view at distance 160 that a new module has.
    EXPECT_EQ(testWorld.calls, (std::vector<std::string>{"scripts", "add tool"}));
    EXPECT_EQ(module.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    ASSERT_FALSE(cameras.jumps.empty());
    EXPECT_FLOAT_EQ(cameras.jumps.back().distance, 160.0f);
}

// Enough windows to make a HUD, with most answers left out: Confirm drops its callback, so a
// question asked through it is never answered.
class LinkWindowsFake : public TestTrackHUDWindows
{
public:
    std::string Localise(const char* key) override { return key; }
    // Nothing can be returned by reference here, so the program ends if a test opens the new-test
    // dialog with this fake. Tests that do so need HUDDialogsFake.
    NewTestServices& GetNewTestServices() override { std::abort(); }
    void OpenSaveAsset(const KUID&, std::function<void(const TestTrackCourseSaver::Request&)>) override {}
    void OpenSaveResults() override {}
    void Confirm(const std::string&, std::function<void()>) override {}
    void EditEngine(const KUID& vehicle) override { edited.push_back(vehicle); }
    void PauseRegister(const std::string&, bool) override {}
    bool IsPauseRegistered(const std::string&) override { return false; }
    void SetGridHidden(bool) override {}
    void ClearGraphAnchors() override {}
    std::vector<KUID> edited;
};

// Every operation comes back empty or false, so no asset is ever made or loaded. The tests need a
// course saver to build the HUD, not to save with it.
class LinkAssetsFake : public TestTrackCourseAssets
{
public:
    KUID CreateAsset() override { return KUID(); }
    KUID OpenForEdit(const KUID&) override { return KUID(); }
    KUID CloneAsset(const KUID&) override { return KUID(); }
    bool LoadConfig(const KUID&, TagContainer&) override { return false; }
    bool SaveConfig(const KUID&, const TagContainer&) override { return false; }
    int32_t Commit(const KUID&, std::string&) override { return 1; }
    void Release(const KUID&) override {}
    void DeleteAsset(const KUID&) override {}
};

class LinkSaveUIFake : public TestTrackCourseSaveUI
{
public:
    std::string Localise(const char* key) override { return key; }
    void ShowWarning(const std::string&) override {}
    void ShowResults(const std::string&, const std::string&) override {}
    void CloseSaveDialog() override {}
    TagContainer WriteDriverCommands() override { return TagContainer::MakeNew(); }
};

// The HUD on the module: graphs of the run go to the HUD's display and back.
TEST_F(TestTrackModuleTest, TheHUDShowsTheRunsGraphsThroughTheModule)
{
    // Each object is declared after those it is given, so the HUD goes first and the display last.
    GraphSampleBuffer::Attachment display;
    TestTrackHUDLink link(module, display);
    LinkWindowsFake windows;
    LinkAssetsFake assets;
    LinkSaveUIFake saveUI;
    TestTrackCourseSaver saver(assets, saveUI);
    TestTrackHUD hud(link, windows, saver);

    // Before any test has started there are no buffers to find the path in, so adding fails.
    EXPECT_FALSE(hud.AddGraph("t0/speed"));
    module.StartNewTest(KUID(), 120, {{100.0f, 0.0f, 0.0f}}, nullptr, nullptr);
    TestTrackTrainSample train;
    train.id = 11;
    train.displayName = "Express";
    // Stands in for the worker, which would make the graphs from its own world. A train without
    // vehicles is enough for "t0/speed".
    module.GetBuffers()->CreateTrainGraphs({train}, false);
    EXPECT_TRUE(hud.AddGraph("t0/speed"));
    EXPECT_EQ(display.GetBuffers().size(), 1u);
    EXPECT_EQ(hud.GetGraphRows()[0].caption, "$testtrack_graph_speed");
    hud.RemoveGraph(0);
    // Removing the row also detaches its buffer from the display; otherwise the curve would still
    // be held there.
    EXPECT_TRUE(display.GetBuffers().empty());
    EXPECT_FLOAT_EQ(link.GetRecordedTime(), 0.0f);
    EXPECT_EQ(link.GetCourse().duration, 120);
}

class HUDNewTestServicesFake : public NewTestServices
{
public:
    std::string Localise(const char* key) override { return key; }
    std::vector<Course> FindCourses() override { return {}; }
    bool GetCourse(const KUID&, int32_t&, std::vector<TestTrackTrackSection>&) override { return false; }
    void ShowNotice(const std::string&) override {}
    void CloseDialog() override {}
};

// Overrides the call that aborts in the base, so the new-test dialog can open. The services are a
// member and live as long as this object.
class HUDDialogsFake : public LinkWindowsFake
{
public:
    NewTestServices& GetNewTestServices() override { return newTest; }
    HUDNewTestServicesFake newTest;
};

// The layer on the driver HUD: the clock's pausers are its pause registry.
TEST_F(TestTrackModuleTest, TheLayerPausesThroughTheWorldClock)
{
    GraphSampleBuffer::Attachment display;
    HUDDialogsFake dialogs;
    LinkAssetsFake assets;
    LinkSaveUIFake saveUI;
    TestTrackCourseSaver saver(assets, saveUI);
    // Takes off the pauser registered under null, so that from here on the clock stands still only
    // because of the layer.
    world.clock.RemovePauser(nullptr);
    // Making the layer pauses the clock at once. It is held by pointer so that the test can
    // destroy it and look at the clock afterwards.
    auto hud = std::make_unique<lyrTestTrackHUD>(module, dialogs, saver, display, 768.0f);
    EXPECT_TRUE(world.clock.IsPaused());
    EXPECT_FALSE(hud->GetDriverBarsVisible());

    hud->GetTestHUD().SetPaused(false);
    EXPECT_FALSE(world.clock.IsPaused());
    // Holding a seek button pauses the clock and letting go lets it run again, since the user had
    // not paused it.
    hud->GetTestHUD().OnSeekButton(false, true);
    EXPECT_TRUE(world.clock.IsPaused());
    hud->GetTestHUD().OnSeekButtonReleased(false);
    EXPECT_FALSE(world.clock.IsPaused());

    world.clock.SetGameTime(75.0);
    module.GetCourse().duration = 150;
    // The HUD takes the new time on a refresh: 75 s reads "01:15", and 75 of 150 puts the seek bar
    // at 0.5. The panel's bottom is 10 above the 768 given as height.
    hud->Refresh(0.1f);
    EXPECT_EQ(hud->GetTestHUD().GetClockText(), "01:15");
    EXPECT_FLOAT_EQ(hud->GetTestHUD().GetSeekValue(), 0.5f);
    EXPECT_FLOAT_EQ(hud->GetTestHUD().GetTimePanelBottom(), 758.0f);

    EXPECT_TRUE(hud->HandleTestMessage("menu-item-selected", "NEWT"));
    ASSERT_NE(hud->GetTestHUD().GetNewTestDialog(), nullptr);
    hud->SetInterfaceVisible(true);
    // Showing the interface again must not bring back the driver's own bars under the test HUD.
    EXPECT_FALSE(hud->GetDriverBarsVisible());
    hud.reset();
    // Destroying the layer takes its pausers off the clock. One left behind would keep the world
    // paused with nobody to release it.
    EXPECT_FALSE(world.clock.IsPaused());
}

// The layer's panels stand under the root it is given and follow each frame.
TEST_F(TestTrackModuleTest, TheLayersPanelsFollowItsRefresh)
{
    GraphSampleBuffer::Attachment display;
    HUDDialogsFake dialogs;
    LinkAssetsFake assets;
    LinkSaveUIFake saveUI;
    TestTrackCourseSaver saver(assets, saveUI);
    // Declared before the layer, so the root outlives the panels placed under it.
    IElement root;
    auto hud = std::make_unique<lyrTestTrackHUD>(module, dialogs, saver, display, 768.0f);
    hud->BuildPanels(root, 1024.0f);
    ASSERT_NE(hud->GetTestPanels(), nullptr);
    EXPECT_EQ(hud->GetTestPanels()->GetTimePanel()->GetParent(), &root);
    world.clock.SetGameTime(75.0);
    module.GetCourse().duration = 150;
    // The widgets take over the HUD's text, seek value and position here; until then they do not
    // know of the new time.
    hud->Refresh(0.1f);
    EXPECT_STREQ(hud->GetTestPanels()->GetClock()->GetText().TextOrEmpty(), "01:15");
    EXPECT_FLOAT_EQ(hud->GetTestPanels()->GetSeekBar()->GetValue(), 0.5f);
    EXPECT_EQ(hud->GetTestPanels()->GetTimePanel()->bottom, 758.0f);
    // Takes effect at once, without another refresh.
    hud->SetInterfaceVisible(false);
    EXPECT_FALSE(hud->GetTestPanels()->GetTimePanel()->IsVisible());
    hud.reset();
    // The layer takes its panels off a root it does not own, which is left empty and still usable.
    EXPECT_EQ(root.FirstChild(), nullptr);
}

// The module's start-up with its HUD's parts: the test track's layer is the
// driver module's HUD and the editor part's GUI layer, the world's loaded
// course is the test (named by its asset), the view is set on the course and
// the run starts on a worker. Without the parts the HUD is the driver HUD;
// without a course the new-test dialog opens and no worker starts.
TEST_F(TestTrackModuleTest, InitInterfaceMakesTheLayerTheModulesHUDAndStartsTheLoadedCourse)
{
    GraphSampleBuffer::Attachment display;
    HUDDialogsFake hudDialogs;
    LinkAssetsFake assets;
    LinkSaveUIFake saveUI;
    TestTrackCourseSaver saver(assets, saveUI);
    // Made after the parts its HUD keeps, so it goes first.
    TestTrack started{world, cameras, dialogs, testWorld, displayed, worker};
    world.trains = {&trains[1]};
    testWorld.loadedSections = {{1000.0f, 0.0f, 0.0f}, {500.0f, 800.0f, 1.5f}};
    // The parts have to be set before InitInterface, which picks the HUD by whether they are
    // there.
    started.SetHUDParts({hudDialogs, saver, display, 768.0f});
    started.InitInterface();
    ASSERT_NE(started.GetTestTrackHUD(), nullptr);
    // The same object is seen through its base classes. The casts are needed because a base part
    // may lie at another address than the whole object.
    EXPECT_EQ(static_cast<HolvarDriverInterfaceHUD*>(started.GetTestTrackHUD()), started.GetHUD());
    EXPECT_EQ(started.GetGUILayer(), static_cast<lyrWorldEditor*>(started.GetHUD()));
    EXPECT_EQ(started.GetCourse().courseKuid, KUID(401543, 7000, 0));
    EXPECT_EQ(started.GetCourse().duration, 120);
    ASSERT_EQ(started.GetCourse().sections.size(), 2u);
    EXPECT_FLOAT_EQ(started.GetCourse().sections[1].curveRadius, 800.0f);
    EXPECT_EQ(started.GetTestName(), "Hill course");
    EXPECT_EQ(started.GetFocusTrain(), &trains[1]);
    EXPECT_NE(std::find(testWorld.calls.begin(), testWorld.calls.end(), "start at 11"), testWorld.calls.end());
    EXPECT_EQ(worker.starts, 1);
    ASSERT_NE(started.GetBuffers(), nullptr);
    EXPECT_EQ(worker.buffers, started.GetBuffers());
    // A second start-up changes nothing.
    started.InitInterface();
    EXPECT_EQ(worker.starts, 1);
}

TEST_F(TestTrackModuleTest, WithoutHUDPartsOrACourseTheDriverHUDWaitsForANewTest)
{
    // The fake has no sections, so it reports no loaded course, and no HUD parts were set: both
    // fallbacks are taken in one start-up.
    module.InitInterface();
    EXPECT_NE(module.GetHUD(), nullptr);
    EXPECT_EQ(module.GetTestTrackHUD(), nullptr);
    EXPECT_TRUE(module.GetCourse().sections.empty());
    EXPECT_NE(std::find(testWorld.calls.begin(), testWorld.calls.end(), "new test dialog"), testWorld.calls.end());
    EXPECT_EQ(worker.starts, 0);
    EXPECT_EQ(module.GetBuffers(), nullptr);
}

} // namespace
