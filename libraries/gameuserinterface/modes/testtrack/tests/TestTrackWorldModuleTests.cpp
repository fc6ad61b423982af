#include "world/TestTrackWorldModule.h"

#include "CourseGroundProbe.h"
#include "HarnessVehicle.h"
#include "PostedJobSupport.h"
#include "tests/TestTrackJobsScope.h"
#include "graph/WorldCel.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "hud/DrivingHUDPanels.h"
#include "index/AssetIndex.h"
#include "manager/KOBSpecLookup.h"
#include "state/W2WorldState.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace testtrackworldmodule {

const KUID kLoco(700001, 610, 0);
const KUID kWagon(700001, 611, 0);
const KUID kUnknown(700001, 699, 0);

// A world's trains as the program's finder hands them out: a track cell
// and the harness' vehicles of two kinds, made and dropped on the world's
// thread.
struct WorldTrains
{
    explicit WorldTrains(W2WorldState& world) : list(trains, &world)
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
    TestTrackWorldTrains Found() { return {&list, &cel}; }
    std::vector<TrainControls*> WithVehicles() const
    {
        std::vector<TrainControls*> out;
        for (TrainControls* train : list.GetTrains())
            if (!train->GetVehicles().empty())
                out.push_back(train);
        return out;
    }

    WorldCel cel;
    HarnessWorld trains;
    TrainList list;
};

// The previous test in the user settings: its sections and its train.
void StorePreviousTest(const std::vector<TestTrackTrackSection>& sections,
                       const std::vector<TestTrackPreviousTest::Car>& train)
{
    TestTrackPreviousTest test;
    test.duration = 90;
    test.sections = sections;
    test.hasTrain = !train.empty();
    test.train = train;
    KOBSetSettingsSection("testtrack-previous-test", test.Write(false));
}

class TestTrackWorldModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        m_jobs.Use(TestTrackModuleJobs::Install());
    }
    void TearDown() override
    {
        jobs().SetFinder({});
        jobs().SetDefaultConsist({});
        AssetIndex::Global().Reset();
    }
    static TestTrackModuleJobs& jobs() { return TestTrackModuleJobs::Install(); }

    // Runs the body on a world's thread with its trains found by the jobs.
    void InWorld(const std::function<void(W2WorldState&, WorldTrains&)>& body)
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TestTrackWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldTrains trains(world);
            jobs().SetFinder([&](W2WorldState& w) { return &w == &world ? trains.Found() : TestTrackWorldTrains(); });
            body(world, trains);
            world.SetInterfaceModule(nullptr);
            jobs().SetFinder({});
        }));
    }

private:
    TestTrackJobsScope m_jobs;
};

// How far along the course's run-in the train's front end stands (-1 off it).
float FrontDistance(TrainControls& train, const Trackpos& start)
{
    Trackpos front;
    return train.GetFrontEndPosition(front) && front.stretchId == start.stretchId ? front.GetDistanceFromStart()
                                                                                  : -1.0f;
}

// The world's course load builds the previous test's course and spawns its
// train at the start of the run-in; the world's test-track job then makes
// the module over the world's trains: it takes the loaded course, views the
// spawned train from outside and offers it as the train under test.
TEST_F(TestTrackWorldModuleTest, TheWorldsJobsLoadTheCourseSpawnTheConsistAndMakeTheModule)
{
    StorePreviousTest({{1000.0f, 0.0f, 0.0f}, {500.0f, 800.0f, 1.5f}}, {{kLoco, false}, {kWagon, true}});
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        world.LoadTestTrackCourse(KUID::Null(), nullptr);
        const std::vector<TrainControls*> spawned = trains.WithVehicles();
        ASSERT_EQ(spawned.size(), 1u);
        ASSERT_EQ(spawned[0]->GetVehicles().size(), 2u);
        EXPECT_EQ(spawned[0]->GetVehicles()[0]->GetVehicleKUID(), kLoco);
        EXPECT_EQ(spawned[0]->GetVehicles()[1]->GetVehicleKUID(), kWagon);
                // The front end at the run-in's end: 1080 m along it, at (360, 360).
        Trackpos front;
        ASSERT_TRUE(spawned[0]->GetFrontEndPosition(front));
        EXPECT_NEAR(front.distance, 1080.0f, 0.01f);
        const WorldCoordinate at = front.GetSplineCoordinate();
        EXPECT_EQ(at.cellX, 0);
        EXPECT_NEAR(at.x, 360.0f, 0.01f);
        EXPECT_NEAR(at.y, 360.0f, 0.01f);

        world.LoadTestTrackUserInterface();
        auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(world.GetDriverModule(), static_cast<W2InterfaceModuleHooks*>(module));
        EXPECT_TRUE(module->GetDrivingWorld().IsLoadedAndReady());
        ASSERT_EQ(module->GetCourse().sections.size(), 2u);
        EXPECT_FLOAT_EQ(module->GetCourse().sections[1].curveRadius, 800.0f);
        EXPECT_EQ(module->GetCourse().duration, 90);
        EXPECT_TRUE(module->GetCourse().courseKuid.IsNull());
        ASSERT_EQ(module->GetDrivingWorld().GetTrainCount(), 1u);
        DrivingTrain* shown = module->GetDrivingWorld().GetTrainAt(0);
        EXPECT_EQ(shown->GetId(), spawned[0]->GetId());
        EXPECT_EQ(module->GetFocusTrain(), shown);
        EXPECT_EQ(module->GetCameraMode(), int32_t(HolvarDriverInterface::kModeExternal));
        EXPECT_EQ(module->GetVehicleKUID(*shown->GetVehicles()[1]), kWagon);
        EXPECT_TRUE(module->GetDialogs().GetWarnings().empty());
        // No worker train is given in this world: the run has no worker.
        EXPECT_FALSE(module->GetRun().HasWorker());
    });
}

// The world's DCC mode is set until the test-track module is made over the
// world, which clears it: the test drives the cab controls, so the driver's
// keys while testing are the cab's, not the DCC ones. Set again, the keys
// follow it.
TEST_F(TestTrackWorldModuleTest, TheModuleClearsTheWorldsDCCModeSoTheCabKeysDrive)
{
    StorePreviousTest({{2000.0f, 0.0f, 0.0f}}, {{kLoco, false}});
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        {
            TestTrackDrivingWorld bare(world, trains.list, {});
            EXPECT_TRUE(bare.IsDCCMode()) << "a world starts in DCC mode";
        }
        world.LoadTestTrackCourse(KUID::Null(), nullptr);
        world.LoadTestTrackUserInterface();
        auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
        ASSERT_NE(module, nullptr);
        EXPECT_FALSE(module->GetDrivingWorld().IsDCCMode());
        ASSERT_NE(module->GetFocusTrain(), nullptr);
        ASSERT_EQ(module->GetMode(), 0);
        module->UpdateInputContext();
        const uint32_t testing = module->GetInputContext();
        EXPECT_TRUE(testing & HolvarDriverInterface::kContextDriver);
        EXPECT_TRUE(testing & HolvarDriverInterface::kContextCab);
        EXPECT_FALSE(testing & HolvarDriverInterface::kContextDCC);
        module->GetDrivingWorld().SetDCCMode(true);
        module->UpdateInputContext();
        EXPECT_TRUE(module->GetInputContext() & HolvarDriverInterface::kContextDCC);
        EXPECT_FALSE(module->GetInputContext() & HolvarDriverInterface::kContextCab);
    });
}

// Leaving the test for the train editor removes a train whose every vehicle
// is derailed and stops one that still stands on the track; back in the
// test the kept train stands at the course's start again.
TEST_F(TestTrackWorldModuleTest, DerailedTrainsGoAndStandingOnesStopOnTheWayToTheEditor)
{
    StorePreviousTest({{2000.0f, 0.0f, 0.0f}}, {{kLoco, false}, {kWagon, false}});
    struct Case
    {
        bool derailFirst, derailSecond;
        size_t trainsLeft;
    };
    for (const Case& c : {Case{true, true, 0u}, Case{true, false, 1u}, Case{false, false, 1u}}) {
        InWorld([&](W2WorldState& world, WorldTrains& trains) {
            world.LoadTestTrackCourse(KUID::Null(), nullptr);
            world.LoadTestTrackUserInterface();
            auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
            ASSERT_NE(module, nullptr);
            ASSERT_EQ(trains.WithVehicles().size(), 1u);
            TrainControls* train = trains.WithVehicles()[0];
            train->throttle = 1.0f;
            static_cast<HarnessVehicle*>(train->GetVehicles()[0])->SetDerailed(c.derailFirst);
            static_cast<HarnessVehicle*>(train->GetVehicles()[1])->SetDerailed(c.derailSecond);
            ASSERT_TRUE(module->SetMode(11, false));
            EXPECT_EQ(module->GetDrivingWorld().GetTrainCount(), c.trainsLeft);
            EXPECT_EQ(trains.WithVehicles().size(), c.trainsLeft);
            if (c.trainsLeft == 0) {
                // Nothing to test: the switch back is refused.
                EXPECT_FALSE(module->SetMode(0, false));
                return;
            }
            EXPECT_FLOAT_EQ(train->throttle, 0.0f);
            Trackpos away = module->GetServices().GetCourseStart();
            away.distance = 600.0f;
            ASSERT_TRUE(train->Reposition(away));
            static_cast<HarnessVehicle*>(train->GetVehicles()[0])->SetDerailed(false);
            ASSERT_TRUE(module->SetMode(0, false));
            EXPECT_NEAR(FrontDistance(*train, module->GetServices().GetCourseStart()), 1080.0f, 0.01f);
        });
    }
}

// The driving world lists the world's trains that have vehicles, each behind
// one adapter for as long as it runs; a train emptied outside the module
// (its vehicles gone) leaves the list, and the module's pointer to one of
// its vehicles stays valid, answering as a detached vehicle.
TEST_F(TestTrackWorldModuleTest, TheDrivingWorldListsTrainsWithVehiclesAndRetiresEmptiedOnes)
{
    StorePreviousTest({{2000.0f, 0.0f, 0.0f}}, {{kLoco, false}, {kWagon, false}});
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        world.LoadTestTrackCourse(KUID::Null(), nullptr);
        ASSERT_EQ(trains.WithVehicles().size(), 1u);
        world.LoadTestTrackUserInterface();
        auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
        ASSERT_NE(module, nullptr);
        TestTrackDrivingWorld& driving = module->GetDrivingWorld();
        Trackpos behind = module->GetServices().GetCourseStart();
        behind.distance = 400.0f;
        TrainControls* second = trains.list.CreateTrain({{kWagon, "", true}}, behind, 0, false);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(driving.GetTrainCount(), 2u);
        DrivingTrain* first = driving.GetTrainAt(0);
        EXPECT_EQ(driving.GetTrainAt(0), first);
        EXPECT_EQ(driving.FindTrain(second->GetId()), driving.GetTrainAt(1));
        EXPECT_EQ(driving.TrainOf(*driving.GetTrainAt(1)), second);
        DrivingVehicle* held = driving.GetTrainAt(1)->GetVehicles()[0];
        const DrivingTrain* gone = driving.GetTrainAt(1);
        second->DestroyTrain(false);
        EXPECT_EQ(driving.GetTrainCount(), 1u);
        EXPECT_EQ(driving.GetTrainAt(0), first);
        EXPECT_EQ(driving.FindTrain(second->GetId()), nullptr);
        EXPECT_EQ(driving.TrainOf(*gone), nullptr);
        EXPECT_EQ(held->GetTrain(), nullptr);
        EXPECT_TRUE(held->CannotBeViewed());
    });
}

// Leaving the test track asks first: cancelling withdraws the close and the
// module stays; confirming keeps the test for the next session and quits
// as the driver does, its close going to the main thread.
TEST_F(TestTrackWorldModuleTest, TheExitAsksAndAConfirmedExitClosesTheModule)
{
    StorePreviousTest({{1500.0f, 0.0f, 0.0f}}, {{kLoco, false}});
    std::vector<std::pair<std::string, std::string>> posted;
    jobs().SetMainThreadPoster([&posted](const std::string& m, const std::string& a) { posted.emplace_back(m, a); });
    InWorld([&](W2WorldState& world, WorldTrains&) {
        world.LoadTestTrackCourse(KUID::Null(), nullptr);
        world.LoadTestTrackUserInterface();
        auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
        ASSERT_NE(module, nullptr);
        KOBSetSettingsSection("testtrack-previous-test", TagContainer::MakeNew());
        module->RequestExit();
        ASSERT_TRUE(module->GetDialogs().HasQuestion());
        EXPECT_EQ(module->GetDialogs().GetQuestion(), "$testtrack_prompt_exit");
        EXPECT_TRUE(module->GetDialogs().Answer(false));
        EXPECT_EQ(module->GetDialogs().GetCancelledCloses(), 1);
        EXPECT_TRUE(posted.empty());
        module->RequestExit();
        EXPECT_TRUE(module->GetDialogs().Answer(true));
        EXPECT_FALSE(module->GetDialogs().Answer(true));
        // The test is kept: its course and train are the user's previous test again.
        const TestTrackPreviousTest kept =
            TestTrackPreviousTest::Read(KOBGetSettingsSection("testtrack-previous-test"), TestTrackPreviousTest());
        ASSERT_EQ(kept.sections.size(), 1u);
        EXPECT_FLOAT_EQ(kept.sections[0].length, 1500.0f);
        ASSERT_EQ(kept.train.size(), 1u);
        EXPECT_EQ(kept.train[0].kuid, kLoco);
    });
    jobs().SetMainThreadPoster({});
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>>{{"close-holvar-interface-module", ""}}));
}

// A world given a poster of its own (the game window's test track, whose
// world has no owner window) sends its module's close there and not to the
// program's poster; once that poster is removed the program's takes it again.
TEST_F(TestTrackWorldModuleTest, AWorldsOwnPosterTakesItsModulesCloseBeforeTheProgramsOne)
{
    using Posted = std::vector<std::pair<std::string, std::string>>;
    const Posted close{{"close-holvar-interface-module", ""}};
    struct Case
    {
        const char* what;
        bool own;     // the world is given a poster of its own
        bool removed; // and it is removed before the module is made
        bool ownGets;
    };
    for (const Case& c : {Case{"the program's poster alone", false, false, false},
                          Case{"a poster of the world's", true, false, true},
                          Case{"the world's removed again", true, true, false}}) {
        SCOPED_TRACE(c.what);
        StorePreviousTest({{1500.0f, 0.0f, 0.0f}}, {{kLoco, false}});
        Posted program, own;
        jobs().SetMainThreadPoster([&program](const std::string& m, const std::string& a) { program.emplace_back(m, a); });
        InWorld([&](W2WorldState& world, WorldTrains&) {
            if (c.own)
                jobs().SetMainThreadPoster(world, [&own](const std::string& m, const std::string& a) {
                    own.emplace_back(m, a);
                });
            if (c.removed)
                jobs().SetMainThreadPoster(world, {});
            world.LoadTestTrackCourse(KUID::Null(), nullptr);
            world.LoadTestTrackUserInterface();
            auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
            ASSERT_NE(module, nullptr);
            module->RequestExit();
            EXPECT_TRUE(module->GetDialogs().Answer(true));
            world.SetInterfaceModule(nullptr);
            jobs().SetMainThreadPoster(world, {});
        });
        jobs().SetMainThreadPoster({});
        EXPECT_EQ(own, c.ownGets ? close : Posted());
        EXPECT_EQ(program, c.ownGets ? Posted() : close);
    }
}

// Bad input is refused clearly: a course asset that has no spec leaves the
// world as it was and the module waits for a new test; a vehicle that cannot
// be made spawns no train and the problem is shown once the module starts;
// a world whose trains nobody finds gets no test-track module.
TEST_F(TestTrackWorldModuleTest, BadCoursesVehiclesAndWorldsAreRefusedClearly)
{
    StorePreviousTest({{1000.0f, 0.0f, 0.0f}}, {{kLoco, false}});
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        world.LoadTestTrackCourse(KUID::Null(), nullptr);
        ASSERT_EQ(trains.WithVehicles().size(), 1u);
        const uint32_t before = trains.WithVehicles()[0]->GetId();
        world.LoadTestTrackCourse(KUID(700001, 800, 0), nullptr);
        ASSERT_EQ(trains.WithVehicles().size(), 1u);
        EXPECT_EQ(trains.WithVehicles()[0]->GetId(), before);
        world.LoadTestTrackUserInterface();
        auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
        ASSERT_NE(module, nullptr);
        // The course the refused load did not replace is the module's.
        ASSERT_EQ(module->GetCourse().sections.size(), 1u);
        EXPECT_FLOAT_EQ(module->GetCourse().sections[0].length, 1000.0f);
        EXPECT_TRUE(module->GetDialogs().GetWarnings().empty());
    });
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        jobs().SetNextVehicle(world, kUnknown);
        world.LoadTestTrackCourse(KUID::Null(), nullptr);
        EXPECT_TRUE(trains.WithVehicles().empty());
        world.LoadTestTrackUserInterface();
        auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(module->GetDialogs().GetWarnings().size(), 1u);
        EXPECT_NE(module->GetDialogs().GetWarnings()[0].find("$testtrack_train_spawn_failed"), std::string::npos);
        EXPECT_NE(module->GetDialogs().GetWarnings()[0].find("700001:699"), std::string::npos);
        EXPECT_EQ(module->GetFocusTrain(), nullptr);
    });
    W2WorldState unfound(nullptr, nullptr, nullptr, CXString("NoTrains"));
    bool made = true;
    ASSERT_TRUE(vosktest::RunPostedJob(unfound, [&] {
        unfound.LoadTestTrackUserInterface();
        made = unfound.GetInterfaceModule() != nullptr;
    }));
    EXPECT_FALSE(made);
}


// The test train's state loads into another world's copy of the course: a
// copy that builds lays the saved sections in its own cell, makes the
// saved consist with each vehicle's direction and
// puts the front at the same place of the course with the saved controls;
// loading the same course again moves the trains it has; a cut-short
// state is refused and changes nothing.
TEST_F(TestTrackWorldModuleTest, TheTrainsStateLoadsIntoAWorkersCopyOfTheCourseAtTheSamePlace)
{
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        const std::vector<TestTrackTrackSection> sections = {{1000.0f, 0.0f, 0.0f}, {500.0f, 800.0f, 1.5f}};
        StorePreviousTest(sections, {{kLoco, false}, {kWagon, true}});
        TestTrackLoadedCourse loaded;
        ASSERT_TRUE(LoadTestTrackCourseInto(trains.Found(), KUID::Null(), KUID::Null(), {}, loaded));
        ASSERT_EQ(trains.WithVehicles().size(), 1u);
        TrainControls& train = *trains.WithVehicles()[0];
        // The front some way into the curve (a stretch after the run-in's).
        Trackpos along(&trains.cel, uint32_t(loaded.start.stretchId + 4), 20.0f, 1);
        ASSERT_NE(along.GetStretch(), nullptr);
        ASSERT_TRUE(train.Reposition(along));
        train.throttle = 0.75f;
        train.reverser = 2;
        Trackpos front;
        ASSERT_TRUE(train.GetFrontEndPosition(front));
        const WorldCoordinate there = front.GetSplineCoordinate();
        TestTrackWorldTrainState shown(trains.list, trains.cel,
                                       [&] { return TestTrackTrainCourse{sections, loaded.start}; });
        auto save = [&] {
            CXStreamDynamicBuffer out;
            shown.Save(out);
            return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
        };
        std::vector<uint8_t> saved = save();

        WorldTrains copy(world);
        TestTrackWorldTrainState worker(copy.list, copy.cel);
        auto load = [&](size_t bytes) {
            CXStreamDynamicBuffer in;
            in.Write(saved.data(), bytes);
            in.Seek(0, 0);
            return worker.Load(in);
        };
        ASSERT_TRUE(load(saved.size()));
        const TestTrackTrainCourse built = worker.GetCourse();
        ASSERT_EQ(built.sections.size(), 2u);
        EXPECT_FLOAT_EQ(built.sections[1].curveRadius, 800.0f);
        ASSERT_EQ(copy.WithVehicles().size(), 1u);
        TrainControls* made = copy.WithVehicles()[0];
        ASSERT_EQ(made->GetVehicles().size(), 2u);
        EXPECT_EQ(made->GetVehicles()[0]->GetVehicleKUID(), kLoco);
        EXPECT_FALSE(made->GetVehicles()[0]->IsReversedInTrain());
        EXPECT_EQ(made->GetVehicles()[1]->GetVehicleKUID(), kWagon);
        EXPECT_TRUE(made->GetVehicles()[1]->IsReversedInTrain());
        Trackpos copied;
        ASSERT_TRUE(made->GetFrontEndPosition(copied));
        EXPECT_EQ(copied.stretchId - built.start.stretchId, front.stretchId - loaded.start.stretchId);
        EXPECT_NEAR(copied.distance, front.distance, 0.01f);
        const WorldCoordinate here = copied.GetSplineCoordinate();
        EXPECT_NEAR(here.x, there.x, 0.01f);
        EXPECT_NEAR(here.y, there.y, 0.01f);
        EXPECT_FLOAT_EQ(made->throttle, 0.75f);
        EXPECT_EQ(made->reverser, 2);

        // Back at the start in the shown world: the copy's train moves, not a new one.
        ASSERT_TRUE(train.Reposition(loaded.start));
        saved = save();
        ASSERT_TRUE(load(saved.size()));
        ASSERT_EQ(copy.WithVehicles().size(), 1u);
        EXPECT_EQ(copy.WithVehicles()[0], made);
        ASSERT_TRUE(made->GetFrontEndPosition(copied));
        EXPECT_EQ(copied.stretchId, built.start.stretchId);
        EXPECT_NEAR(copied.distance, 1080.0f, 0.01f);

        // Cut short anywhere: refused, the train where it was.
        ASSERT_TRUE(train.Reposition(along));
        saved = save();
        // No scoped trace here: on the world's thread its storage outlives the test.
        for (size_t bytes : {size_t(0), size_t(4), size_t(20), saved.size() - 1}) {
            EXPECT_FALSE(load(bytes)) << bytes << " bytes";
            ASSERT_TRUE(made->GetFrontEndPosition(copied)) << bytes << " bytes";
            EXPECT_EQ(copied.stretchId, built.start.stretchId) << bytes << " bytes";
        }
        for (TrainControls* t : copy.list.GetTrains())
            t->DestroyTrain(false);
    });
}


// A train turned round (its wagon leading, each vehicle the other way
// about) is turned in a worker's copy made from its state, and a copy whose
// train stands the other way turns it when the state loads.
TEST_F(TestTrackWorldModuleTest, ATurnedTrainsStateLoadsTurnedIntoEveryCopy)
{
    InWorld([](W2WorldState& world, WorldTrains& trains) {
        const std::vector<TestTrackTrackSection> sections = {{2000.0f, 0.0f, 0.0f}};
        StorePreviousTest(sections, {{kLoco, false}, {kWagon, false}});
        TestTrackLoadedCourse loaded;
        ASSERT_TRUE(LoadTestTrackCourseInto(trains.Found(), KUID::Null(), KUID::Null(), {}, loaded));
        ASSERT_EQ(trains.WithVehicles().size(), 1u);
        TrainControls& train = *trains.WithVehicles()[0];
        train.Reverse(true);
        ASSERT_EQ(train.GetVehicles().front()->GetVehicleKUID(), kWagon);
        const bool wagonReversed = train.GetVehicles().front()->IsReversedInTrain();
        TestTrackWorldTrainState shown(trains.list, trains.cel,
                                       [&] { return TestTrackTrainCourse{sections, loaded.start}; });
        CXStreamDynamicBuffer out;
        shown.Save(out);
        const std::vector<uint8_t> saved(out.GetData(), out.GetData() + out.GetSize());
        auto load = [&](TestTrackWorldTrainState& into) {
            CXStreamDynamicBuffer in;
            in.Write(saved.data(), saved.size());
            in.Seek(0, 0);
            return into.Load(in);
        };

        WorldTrains copy(world);
        TestTrackWorldTrainState worker(copy.list, copy.cel);
        ASSERT_TRUE(load(worker));
        ASSERT_EQ(copy.WithVehicles().size(), 1u);
        TrainControls& made = *copy.WithVehicles()[0];
        ASSERT_EQ(made.GetVehicles().size(), 2u);
        EXPECT_EQ(made.GetVehicles()[0]->GetVehicleKUID(), kWagon);
        EXPECT_EQ(made.GetVehicles()[0]->IsReversedInTrain(), wagonReversed);
        EXPECT_EQ(made.GetVehicles()[1]->GetVehicleKUID(), kLoco);

        // The shown world's train back the other way: the state turns it again.
        train.Reverse(true);
        ASSERT_EQ(train.GetVehicles().front()->GetVehicleKUID(), kLoco);
        ASSERT_TRUE(load(shown));
        EXPECT_EQ(train.GetVehicles().front()->GetVehicleKUID(), kWagon);
        EXPECT_EQ(train.GetVehicles().front()->IsReversedInTrain(), wagonReversed);
        for (TrainControls* t : copy.list.GetTrains())
            t->DestroyTrain(false);
    });
}

// The sample of the world's trains names each vehicle by its asset; a
// second vehicle of the same asset is told apart, so each has its own
// graphs' names and results file.
TEST_F(TestTrackWorldModuleTest, VehiclesOfOneAssetAreSampledUnderNamesOfTheirOwn)
{
    InWorld([](W2WorldState&, WorldTrains& trains) {
        StorePreviousTest({{1000.0f, 0.0f, 0.0f}}, {{kLoco, false}, {kWagon, false}, {kWagon, true}, {kWagon, false}});
        TestTrackLoadedCourse loaded;
        ASSERT_TRUE(LoadTestTrackCourseInto(trains.Found(), KUID::Null(), KUID::Null(), {}, loaded));
        TestTrackWorldTrainState state(trains.list, trains.cel);
        TestTrackWorldSample sample;
        state.Sample(sample);
        ASSERT_EQ(sample.size(), 1u);
        std::vector<std::string> names;
        for (const TestTrackVehicleSample& vehicle : sample[0].vehicles)
            names.push_back(vehicle.displayName);
        const std::string wagon = kWagon.ToString().TextOrEmpty();
        EXPECT_EQ(names, (std::vector<std::string>{kLoco.ToString().TextOrEmpty(), wagon, wagon + " (2)",
                                                   wagon + " (3)"}));
        for (TrainControls* t : trains.list.GetTrains())
            t->DestroyTrain(false);
    });
}

// A load naming no course takes the previous test's sections; only when that
// left none are the default sections built (and the default consist spawned
// on them); without defaults the course stays empty for a new test.
TEST(TestTrackWorldModuleDefaults, ALoadWithoutCourseOrPreviousSectionsBuildsTheDefaultSections)
{
    struct Case
    {
        std::vector<TestTrackTrackSection> previous;
        std::vector<TestTrackTrackSection> defaults;
        size_t sections;
        float firstLength;
        bool spawned;
        // The previous test (of 90 s) is stored; the duration the load gives.
        bool stored = true;
        int32_t duration = 90;
    };
    const std::vector<Case> cases = {
        {{}, {{2000.0f, 0.0f, 0.0f}}, 1u, 2000.0f, true},
        {{{700.0f, 0.0f, 0.0f}, {300.0f, 0.0f, 0.0f}}, {{2000.0f, 0.0f, 0.0f}}, 2u, 700.0f, true},
        {{}, {}, 0u, 0.0f, false},
        // No previous test: the defaults' duration.
        {{}, {{2000.0f, 0.0f, 0.0f}}, 1u, 2000.0f, true, false, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections);
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        if (c.stored)
            StorePreviousTest(c.previous, {});
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TestTrackDefaults"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldTrains trains(world);
            TestTrackLoadedCourse loaded;
            ASSERT_TRUE(LoadTestTrackCourseInto(trains.Found(), KUID::Null(), KUID::Null(), {{kLoco, "", true}},
                                                loaded, c.defaults, 45));
            ASSERT_EQ(loaded.sections.size(), c.sections);
            EXPECT_EQ(loaded.duration, c.duration);
            if (!loaded.sections.empty()) {
                EXPECT_FLOAT_EQ(loaded.sections[0].length, c.firstLength);
            }
            EXPECT_EQ(trains.WithVehicles().size(), c.spawned ? 1u : 0u);
        }));
    }
    AssetIndex::Global().Reset();
}

// A world's course load lays its terrain in the ground set for that world,
// and lays none where no ground is set.
TEST(TestTrackCourseGroundJobs, AWorldsCourseLoadLaysTheGroundSetForIt)
{
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    TestTrackModuleJobs& jobs = TestTrackModuleJobs::Install();
    TestTrackJobsScope scope(jobs);
    jobs.SetDefaultSections({{2000.0f, 0.0f, 0.0f}});
    CourseGroundProbe ground;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TestTrackCourseGround"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldCel cel;
            HarnessWorld trains;
            TrainList list(trains, &world);
            trains.cel = &cel;
            trains.trainList = &list;
            jobs.SetFinder([&](W2WorldState& w) {
                return &w == &world ? TestTrackWorldTrains{&list, &cel} : TestTrackWorldTrains();
            });
            // (No SCOPED_TRACE here: its trace stack is the calling thread's
            // own, and the world's thread may outlive the test's leak check.)
            for (bool withGround : {false, true}) {
                const char* const which = withGround ? "a ground set" : "no ground set";
                jobs.SetCourseGround(world, withGround ? ground.Get() : nullptr);
                world.LoadTestTrackCourse(KUID::Null(), nullptr);
                EXPECT_GT(cel.CountStretches(), 0u) << which;
                EXPECT_EQ(ground.Sections(), withGround ? 14 : 1) << which;
            }
            jobs.SetCourseGround(world, nullptr);
            jobs.SetFinder({});
        }));
    }
    jobs.SetDefaultSections({});
    AssetIndex::Global().Reset();
}

} // namespace testtrackworldmodule
