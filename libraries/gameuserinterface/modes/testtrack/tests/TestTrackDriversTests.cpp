// The test track's drivers: a course's orders read and written as the
// course asset holds them; the displayed world's driver holds its orders
// without acting, the worker's copy (loaded from the displayed world's
// train state) begins the front order and runs the queue, and a snapshot of
// a running order goes on where it stood in another copy.

#include "world/TestTrackDrivers.h"
#include "world/TestTrackWorldModule.h"

#include "DriverOrderStandIns.h"
#include "HarnessVehicle.h"
#include "PostedJobSupport.h"
#include "files/TagDatabaseFile.h"
#include "graph/WorldCel.h"
#include "index/AssetIndex.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testtrackdriverstests {

const KUID kLoco(700001, 610, 0);
const KUID kWagon(700001, 611, 0);
const KUID kDriveOn(700001, 620, 0);
const KUID kStop(700001, 621, 0);
const KUID kTurn(700001, 622, 0);
const KUID kNoCommand(700001, 629, 0);

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string Text(const TagContainer& container)
{
    std::string text;
    TagDatabaseFile::WriteTextToString(container, text);
    return text;
}

TagContainer Parse(const std::string& text)
{
    TagContainer container = TagContainer::MakeNew();
    TagDatabaseFile::ReadTextFromMemory(container, text.data(), text.size(), nullptr, false);
    return container;
}

// The course's commands: drive-on, stop and turn (the stand-ins' orders).
std::shared_ptr<DriverCommand> MakeCommand(const KUID& kuid)
{
    using vosktest::StandInOrderKind;
    static const std::map<KUID, StandInOrderKind> kCommands = {{kDriveOn, StandInOrderKind::kDriveOn},
                                                               {kStop, StandInOrderKind::kStop},
                                                               {kTurn, StandInOrderKind::kTurn}};
    return vosktest::MakeStandInCommand(kCommands, kuid);
}

// A world's trains over the harness' vehicles on a track cell.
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
    ~WorldTrains()
    {
        for (TrainControls* train : list.GetTrains())
            train->DestroyTrain(false);
    }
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

std::vector<uint8_t> Save(TestTrackWorldTrainState& state)
{
    CXStreamDynamicBuffer out;
    state.Save(out);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

bool Load(TestTrackWorldTrainState& state, const std::vector<uint8_t>& bytes, size_t count)
{
    CXStreamDynamicBuffer in;
    in.Write(bytes.data(), count);
    in.Seek(0, 0);
    return state.Load(in);
}

// The course's "driver-commands" read in order: a child without a KUID is
// passed over, a child without properties gets empty ones; written again,
// the orders give the same text, child for child.
TEST(TestTrackDriverOrders, ACoursesDriverCommandsReadInOrderAndWriteBackTheSameText)
{
    const std::string written = "0\n{\n  kuid <kuid:700001:620>\n  properties\n  {\n    speed 12.5\n"
                                "    note \"first\"\n  }\n}\n1\n{\n  kuid <kuid:700001:621>\n  properties\n  {\n  }\n}\n";
    const TagContainer container = Parse(written);
    const std::vector<TestTrackDriverOrder> orders = ReadTestTrackDriverOrders(container);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].command, kDriveOn);
    EXPECT_FLOAT_EQ(orders[0].properties.GetFloat(Tag("speed"), 0.0f), 12.5f);
    EXPECT_STREQ(orders[0].properties.GetString(Tag("note")).TextOrEmpty(), "first");
    EXPECT_EQ(orders[1].command, kStop);
    EXPECT_EQ(Text(WriteTestTrackDriverOrders(orders)), Text(container));

    struct Case
    {
        const char* text;
        std::vector<KUID> commands;
    };
    const Case cases[] = {
        {"", {}},
        {"0\n{\n  properties\n  {\n  }\n}\n1\n{\n  kuid <kuid:700001:621>\n}\n", {kStop}},
        {"0\n{\n  kuid <kuid:700001:622>\n}\n1\n{\n  kuid <kuid:700001:620>\n}\n", {kTurn, kDriveOn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TestTrackDriverOrder> read = ReadTestTrackDriverOrders(Parse(c.text));
        ASSERT_EQ(read.size(), c.commands.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].command, c.commands[i]);
            ASSERT_TRUE(read[i].properties.IsAssigned());
            EXPECT_EQ(read[i].properties.GetTagCount(), 0u);
        }
    }
    EXPECT_TRUE(ReadTestTrackDriverOrders(TagContainer()).empty());
    EXPECT_TRUE(ReadTestTrackCourseOrders(KUID::Null()).empty());
}

class TestTrackDriversTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        vosktest::StandInOrdersBegun::Clear();
    }
    void TearDown() override { AssetIndex::Global().Reset(); }

    // Runs the body on a world's thread, with the world's trains and a
    // course laid and one train of a loco and a wagon at its start.
    void InWorld(const std::function<void(W2WorldState&, WorldTrains&, TestTrackLoadedCourse&)>& body)
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TestTrackDrivers"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldTrains trains(world);
            TestTrackLoadedCourse loaded;
            TestTrackWorldTrains found{&trains.list, &trains.cel};
            ASSERT_TRUE(LoadTestTrackCourseInto(found, KUID::Null(), KUID::Null(),
                                                {{kLoco, std::string(), true}, {kWagon, std::string(), true}}, loaded,
                                                {TestTrackTrackSection{}}, 60));
            ASSERT_EQ(trains.WithVehicles().size(), 1u);
            body(world, trains, loaded);
        }));
    }
};

// The displayed world's driver takes the course's orders in its train's
// front locomotive and holds them: the train's controls stay as they were.
// An order whose command makes nothing is left out with a line naming it;
// new orders replace the old ones.
TEST_F(TestTrackDriversTest, TheDisplayedWorldsDriverHoldsTheCoursesOrdersWithoutActing)
{
    InWorld([](W2WorldState&, WorldTrains& trains, TestTrackLoadedCourse&) {
        TrainControls& train = *trains.WithVehicles()[0];
        train.throttle = 0.4f;
        const int32_t autopilot = train.GetAutopilotMode();
        TestTrackDrivers shown(trains.list, &MakeCommand, false);
        std::vector<std::string> problems;
        DriverScript* driver = shown.GiveOrders(
            train, {{kStop, TagContainer::MakeNew()}, {kNoCommand, TagContainer::MakeNew()}, {kDriveOn, TagContainer::MakeNew()}},
            problems, "failed:");
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetVehicle(), train.GetVehicles()[0]);
        EXPECT_EQ(driver->GetTrain(), &train);
        EXPECT_EQ(shown.GetDriver(train), driver);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], "failed: <kuid:700001:629>");
        const std::vector<TestTrackDriverOrder> held = shown.GetOrders(train);
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0].command, kStop);
        EXPECT_EQ(held[1].command, kDriveOn);
        EXPECT_FLOAT_EQ(train.throttle, 0.4f);
        EXPECT_EQ(train.GetAutopilotMode(), autopilot);
        shown.Update();
        EXPECT_EQ(shown.GetOrders(train).size(), 2u) << "a holding world's queue moved on";

        problems.clear();
        EXPECT_EQ(shown.GiveOrders(train, {{kTurn, TagContainer::MakeNew()}}, problems, "failed:"), driver);
        EXPECT_TRUE(problems.empty());
        ASSERT_EQ(shown.GetOrders(train).size(), 1u);
        EXPECT_EQ(shown.GetOrders(train)[0].command, kTurn);
        shown.RemoveDriver(train);
        EXPECT_EQ(shown.GetDriver(train), nullptr);
    });
}

// The worker's copy loads the displayed world's state with its driver: the
// copy's driver has the same orders, and as the copy steps the stop order
// (a standing train) ends and the drive-on order begins: the autopilot
// drives. A snapshot of the copy while drive-on runs loads into a second
// copy, whose driver goes on with it (its schedule as it stood, not issued
// again) and whose train's autopilot stays in control; the displayed world
// mirrors the snapshot and hands it on the same way.
TEST_F(TestTrackDriversTest, TheWorkersCopyRunsTheOrdersAndASnapshotGoesOnWhereItStood)
{
    InWorld([](W2WorldState& world, WorldTrains& trains, TestTrackLoadedCourse& loaded) {
        TrainControls& train = *trains.WithVehicles()[0];
        TestTrackDrivers shown(trains.list, &MakeCommand, false);
        std::vector<std::string> problems;
        TagContainer settings = TagContainer::MakeNew();
        settings.SetFloat(Tag("speed"), 12.5f);
        ASSERT_NE(shown.GiveOrders(train, {{kStop, TagContainer::MakeNew()}, {kDriveOn, settings}}, problems, ""),
                  nullptr);
        TestTrackWorldTrainState shownState(trains.list, trains.cel,
                                            [&] { return TestTrackTrainCourse{loaded.sections, loaded.start}; });
        shownState.SetDrivers(&shown);
        const std::vector<uint8_t> seed = Save(shownState);

        WorldTrains copy(world);
        TestTrackDrivers running(copy.list, &MakeCommand, true);
        TestTrackWorldTrainState worker(copy.list, copy.cel);
        worker.SetDrivers(&running);
        ASSERT_TRUE(Load(worker, seed, seed.size()));
        ASSERT_EQ(copy.WithVehicles().size(), 1u);
        TrainControls& made = *copy.WithVehicles()[0];
        DriverScript* driver = running.GetDriver(made);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetVehicle(), made.GetVehicles()[0]);
        std::vector<TestTrackDriverOrder> orders = running.GetOrders(made);
        ASSERT_EQ(orders.size(), 2u);
        EXPECT_EQ(orders[0].command, kStop);
        EXPECT_FLOAT_EQ(orders[1].properties.GetFloat(Tag("speed"), 0.0f), 12.5f);
        EXPECT_EQ(vosktest::StandInOrdersBegun::Count(kDriveOn), 0) << "an order behind the front one began";

        worker.Step(0.1f);
        orders = running.GetOrders(made);
        ASSERT_EQ(orders.size(), 1u) << "the stop order of a standing train did not end";
        EXPECT_EQ(orders[0].command, kDriveOn);
        EXPECT_EQ(vosktest::StandInOrdersBegun::Count(kDriveOn), 1);
        EXPECT_EQ(made.GetAutopilotMode(), 2);
        EXPECT_FLOAT_EQ(made.trainBrakeSetting, 0.0f);
        ASSERT_NE(running.FindSchedule(*driver), nullptr);
        EXPECT_TRUE(running.FindSchedule(*driver)->running);
        // The displayed world's own train is untouched by the copy's run.
        EXPECT_NE(train.GetAutopilotMode(), 2);

        const std::vector<uint8_t> snapshot = Save(worker);
        WorldTrains second(world);
        TestTrackDrivers again(second.list, &MakeCommand, true);
        TestTrackWorldTrainState restored(second.list, second.cel);
        restored.SetDrivers(&again);
        ASSERT_TRUE(Load(restored, snapshot, snapshot.size()));
        ASSERT_EQ(second.WithVehicles().size(), 1u);
        TrainControls& resumed = *second.WithVehicles()[0];
        DriverScript* goesOn = again.GetDriver(resumed);
        ASSERT_NE(goesOn, nullptr);
        ASSERT_EQ(again.GetOrders(resumed).size(), 1u);
        EXPECT_EQ(again.GetOrders(resumed)[0].command, kDriveOn);
        EXPECT_EQ(resumed.GetAutopilotMode(), 2);
        ASSERT_NE(again.FindSchedule(*goesOn), nullptr);
        EXPECT_TRUE(again.FindSchedule(*goesOn)->running);
        restored.Step(0.1f);
        EXPECT_EQ(again.GetOrders(resumed).size(), 1u);
        EXPECT_EQ(resumed.GetAutopilotMode(), 2);

        // The displayed world mirrors a snapshot: its driver's queue is the
        // worker's, still holding (its train's autopilot as the snapshot's).
        ASSERT_TRUE(Load(shownState, snapshot, snapshot.size()));
        ASSERT_EQ(shown.GetOrders(train).size(), 1u);
        EXPECT_EQ(shown.GetOrders(train)[0].command, kDriveOn);
        const std::vector<uint8_t> handedOn = Save(shownState);
        WorldTrains third(world);
        TestTrackDrivers later(third.list, &MakeCommand, true);
        TestTrackWorldTrainState restart(third.list, third.cel);
        restart.SetDrivers(&later);
        ASSERT_TRUE(Load(restart, handedOn, handedOn.size()));
        ASSERT_EQ(third.WithVehicles().size(), 1u);
        DriverScript* handed = later.GetDriver(*third.WithVehicles()[0]);
        ASSERT_NE(handed, nullptr);
        ASSERT_NE(later.FindSchedule(*handed), nullptr);
        EXPECT_TRUE(later.FindSchedule(*handed)->running);
        EXPECT_TRUE(later.FindSchedule(*handed)->driveForever);
        EXPECT_EQ(third.WithVehicles()[0]->GetAutopilotMode(), 2);
        later.RemoveAll();

        // Cut short anywhere in the driver's part: refused, nothing changed.
        for (size_t bytes : {snapshot.size() - 1, snapshot.size() - 5, snapshot.size() - 20, snapshot.size() - 40}) {
            EXPECT_FALSE(Load(restored, snapshot, bytes)) << bytes << " bytes";
            EXPECT_EQ(again.GetDriver(resumed), goesOn) << bytes << " bytes";
        }
        running.RemoveAll();
        again.RemoveAll();
        shown.RemoveAll();
    });
}

// A driver's record read into another world's copy: a front order under
// way goes on as it stood, unless it was driving to a mark, whose route a
// copy that runs its drivers plans again from where the train stands (the
// order begins anew); a copy that only holds its orders keeps it as driving
// to a mark and hands that on in its own record.
TEST_F(TestTrackDriversTest, AFrontOrderDrivingToAMarkBeginsAgainInTheCopyThatRunsIt)
{
    InWorld([](W2WorldState&, WorldTrains& trains, TestTrackLoadedCourse&) {
        TrainControls& train = *trains.WithVehicles()[0];
        struct Case
        {
            bool drivesToMark, runs;
            int32_t begins;
            bool driveForever, handsOn;
            const char* why;
        };
        const Case cases[] = {
            {false, true, 0, false, false, "an order under way goes on as it stood"},
            {true, true, 1, true, false, "a drive to a mark begins again where the drivers run"},
            {true, false, 0, false, true, "a holding copy keeps it driving to a mark"},
            {false, false, 0, false, false, "and hands on nothing it was not given"},
        };
        // (No SCOPED_TRACE on the world's thread: its trace stack would outlive the thread.)
        for (const Case& c : cases) {
            vosktest::StandInOrdersBegun::Clear();
            TestTrackDrivers drivers(trains.list, &MakeCommand, c.runs);
            std::vector<std::string> problems;
            DriverScript* seated = drivers.GiveOrders(train, {{kDriveOn, TagContainer::MakeNew()}}, problems, "");
            ASSERT_NE(seated, nullptr) << c.why;
            TestTrackDrivers::Record record;
            record.present = true;
            record.vehicle = 0;
            record.driver = seated->GetAssetKUID();
            record.orders = {{kDriveOn, TagContainer::MakeNew()}};
            record.begun = true;
            record.schedule.running = true;
            record.autopilot = 2;
            record.drivesToMark = c.drivesToMark;
            const int32_t before = vosktest::StandInOrdersBegun::Count(kDriveOn);
            drivers.Restore(train, record);
            DriverScript* driver = drivers.GetDriver(train);
            ASSERT_NE(driver, nullptr) << c.why;
            EXPECT_EQ(vosktest::StandInOrdersBegun::Count(kDriveOn) - before, c.begins) << c.why;
            ASSERT_NE(drivers.FindSchedule(*driver), nullptr) << c.why;
            EXPECT_EQ(drivers.FindSchedule(*driver)->driveForever, c.driveForever) << c.why;
            CXStreamDynamicBuffer out;
            drivers.SaveDriver(train, out);
            out.Seek(0, 0);
            TestTrackDrivers::Record again;
            ASSERT_TRUE(TestTrackDrivers::ReadRecord(out, again)) << c.why;
            EXPECT_EQ(again.drivesToMark, c.handsOn) << c.why;
            drivers.RemoveAll();
        }
    });
}

// An order picked in the order bar's menu: queued (with no settings) before
// the entry the queue's insert position names, used once, else at the back;
// the orders' bytes change with every such edit and equal orders give equal
// bytes. A command that makes nothing or a train without a driver queues
// nothing. The displayed world holds the new order; the worker's copy
// loaded from its state begins it.
TEST_F(TestTrackDriversTest, AnOrderQueuedFromTheBarGoesWhereItsGapSaysAndTheWorkersCopyRunsIt)
{
    InWorld([](W2WorldState& world, WorldTrains& trains, TestTrackLoadedCourse& loaded) {
        TrainControls& train = *trains.WithVehicles()[0];
        TestTrackDrivers shown(trains.list, &MakeCommand, false);
        std::vector<std::string> problems;
        DriverScript* driver = shown.GiveOrders(train, {{kStop, TagContainer::MakeNew()}}, problems, "");
        ASSERT_NE(driver, nullptr);
        struct Case
        {
            const char* what;
            int32_t gap; // the insert position's entry (-1: none)
            KUID command;
            std::vector<KUID> after;
        };
        const Case cases[] = {
            {"at the back without a gap", -1, kDriveOn, {kStop, kDriveOn}},
            {"before the front", 0, kTurn, {kTurn, kStop, kDriveOn}},
            {"before the second", 1, kDriveOn, {kTurn, kDriveOn, kStop, kDriveOn}},
        };
        // (No SCOPED_TRACE on the world's thread: its trace stack would outlive the thread.)
        for (const Case& c : cases) {
            const std::vector<uint8_t> before = shown.GetOrderBytes(train);
            DriverCommands& queue = driver->GetCommands();
            if (c.gap >= 0)
                queue.SetInsertPosition(DriverCommandsPosition(queue, c.gap));
            ASSERT_TRUE(shown.QueueOrder(train, c.command)) << c.what;
            EXPECT_FALSE(queue.GetInsertPosition().IsValid()) << c.what << ": the gap is used once";
            std::vector<KUID> held;
            for (const TestTrackDriverOrder& order : shown.GetOrders(train)) {
                held.push_back(order.command);
                EXPECT_EQ(order.properties.GetTagCount(), 0u) << c.what << ": an order of the bar has settings";
            }
            EXPECT_EQ(held, c.after) << c.what;
            EXPECT_NE(shown.GetOrderBytes(train), before) << c.what;
        }
        // Nothing made, nothing queued; equal orders, equal bytes.
        const std::vector<uint8_t> now = shown.GetOrderBytes(train);
        EXPECT_FALSE(shown.QueueOrder(train, kNoCommand));
        EXPECT_EQ(shown.GetOrderBytes(train), now);
        EXPECT_EQ(shown.GetOrders(train).size(), 4u);
        // An order's settings are in its bytes.
        auto bytesWithSpeed = [&](float speed) {
            TagContainer settings = TagContainer::MakeNew();
            settings.SetFloat(Tag("speed"), speed);
            EXPECT_NE(shown.GiveOrders(train, {{kDriveOn, settings}}, problems, ""), nullptr);
            return shown.GetOrderBytes(train);
        };
        EXPECT_EQ(bytesWithSpeed(4.0f), bytesWithSpeed(4.0f));
        EXPECT_NE(bytesWithSpeed(4.0f), bytesWithSpeed(8.0f));

        // A driver with one queued order: the worker's copy begins it and drives.
        ASSERT_NE(shown.GiveOrders(train, {}, problems, ""), nullptr);
        EXPECT_TRUE(shown.GetOrderBytes(train).empty());
        ASSERT_TRUE(shown.QueueOrder(train, kDriveOn));
        TestTrackWorldTrainState shownState(trains.list, trains.cel,
                                            [&] { return TestTrackTrainCourse{loaded.sections, loaded.start}; });
        shownState.SetDrivers(&shown);
        const std::vector<uint8_t> seed = Save(shownState);
        WorldTrains copy(world);
        TestTrackDrivers running(copy.list, &MakeCommand, true);
        TestTrackWorldTrainState worker(copy.list, copy.cel);
        worker.SetDrivers(&running);
        ASSERT_TRUE(Load(worker, seed, seed.size()));
        ASSERT_EQ(copy.WithVehicles().size(), 1u);
        worker.Step(0.1f);
        DriverScript* runs = running.GetDriver(*copy.WithVehicles()[0]);
        ASSERT_NE(runs, nullptr);
        ASSERT_NE(running.FindSchedule(*runs), nullptr);
        EXPECT_TRUE(running.FindSchedule(*runs)->running);
        EXPECT_TRUE(running.FindSchedule(*runs)->driveForever);
        EXPECT_EQ(copy.WithVehicles()[0]->GetAutopilotMode(), 2);
        EXPECT_NE(train.GetAutopilotMode(), 2) << "the displayed world's driver acted";

        // Without a driver nothing is queued.
        shown.RemoveDriver(train);
        EXPECT_FALSE(shown.QueueOrder(train, kDriveOn));
        EXPECT_TRUE(shown.GetOrderBytes(train).empty());
        running.RemoveAll();
    });
}

// A turn order on a moving train brakes it to a stand, then turns it
// round and drives on; on a standing one it turns at once.
TEST_F(TestTrackDriversTest, ATurnOrderStopsAMovingTrainTurnsItAndDrivesOn)
{
    InWorld([](W2WorldState&, WorldTrains& trains, TestTrackLoadedCourse&) {
        TrainControls& train = *trains.WithVehicles()[0];
        TestTrackDrivers running(trains.list, &MakeCommand, true);
        std::vector<std::string> problems;
        // The train's speed as its next step reads it from its vehicles.
        for (TrainVehicle* vehicle : train.GetVehicles())
            vehicle->SetVelocity(5.0f);
        trains.list.Update(0.001f);
        ASSERT_GT(std::fabs(train.GetVelocityOfTrain()), 1.0f);
        TrainVehicle* front = train.GetVehicles().front();
        DriverScript* driver = running.GiveOrders(train, {{kTurn, TagContainer::MakeNew()}}, problems, "");
        ASSERT_NE(driver, nullptr);
        const TestTrackDrivers::Schedule* schedule = running.FindSchedule(*driver);
        ASSERT_NE(schedule, nullptr);
        EXPECT_TRUE(schedule->turning);
        EXPECT_TRUE(schedule->stopping);
        EXPECT_FLOAT_EQ(train.trainBrakeSetting, 2.0f);
        EXPECT_FLOAT_EQ(train.throttle, 0.0f);
        EXPECT_EQ(train.GetVehicles().front(), front) << "turned before it stood";
        for (TrainVehicle* vehicle : train.GetVehicles())
            vehicle->SetVelocity(0.0f);
        trains.list.Update(0.001f);
        running.Update();
        EXPECT_NE(train.GetVehicles().front(), front) << "it did not turn round";
        schedule = running.FindSchedule(*driver);
        ASSERT_NE(schedule, nullptr);
        EXPECT_FALSE(schedule->turning);
        EXPECT_TRUE(schedule->running);
        EXPECT_EQ(train.GetAutopilotMode(), 2);
        EXPECT_FLOAT_EQ(train.trainBrakeSetting, 0.0f);
        running.RemoveAll();
    });
}

// A turn order that has turned the train and drives on is not made again
// when a snapshot of it loads into another copy: the train there stands as
// the state alone makes it, its schedule still driving on.
TEST_F(TestTrackDriversTest, ATurnAlreadyMadeIsNotMadeAgainWhenASnapshotLoads)
{
    InWorld([](W2WorldState& world, WorldTrains& trains, TestTrackLoadedCourse& loaded) {
        TrainControls& train = *trains.WithVehicles()[0];
        TestTrackDrivers running(trains.list, &MakeCommand, true);
        TestTrackWorldTrainState state(trains.list, trains.cel,
                                       [&] { return TestTrackTrainCourse{loaded.sections, loaded.start}; });
        state.SetDrivers(&running);
        std::vector<std::string> problems;
        const KUID before = train.GetVehicles().front()->GetVehicleKUID();
        ASSERT_NE(running.GiveOrders(train, {{kTurn, TagContainer::MakeNew()}}, problems, ""), nullptr);
        // Standing, it turned at once: the wagon leads.
        ASSERT_NE(train.GetVehicles().front()->GetVehicleKUID(), before);
        const std::vector<uint8_t> snapshot = Save(state);

        // The same state read without drivers: how its trains stand by themselves.
        KUID bareFront;
        {
            WorldTrains bare(world);
            TestTrackWorldTrainState plain(bare.list, bare.cel);
            ASSERT_TRUE(Load(plain, snapshot, snapshot.size()));
            ASSERT_EQ(bare.WithVehicles().size(), 1u);
            bareFront = bare.WithVehicles()[0]->GetVehicles().front()->GetVehicleKUID();
        }
        WorldTrains copy(world);
        TestTrackDrivers again(copy.list, &MakeCommand, true);
        TestTrackWorldTrainState restored(copy.list, copy.cel);
        restored.SetDrivers(&again);
        ASSERT_TRUE(Load(restored, snapshot, snapshot.size()));
        ASSERT_EQ(copy.WithVehicles().size(), 1u);
        TrainControls& made = *copy.WithVehicles()[0];
        EXPECT_EQ(made.GetVehicles().front()->GetVehicleKUID(), bareFront)
            << "the loaded turn order turned the train again";
        // Both stand as the state's train does: turned, the wagon leading.
        EXPECT_EQ(bareFront, train.GetVehicles().front()->GetVehicleKUID());
        DriverScript* driver = again.GetDriver(made);
        ASSERT_NE(driver, nullptr);
        ASSERT_NE(again.FindSchedule(*driver), nullptr);
        EXPECT_TRUE(again.FindSchedule(*driver)->running);
        EXPECT_TRUE(again.FindSchedule(*driver)->driveForever);
        EXPECT_EQ(made.GetAutopilotMode(), 2);
        again.RemoveAll();
        running.RemoveAll();
    });
}

} // namespace testtrackdriverstests
