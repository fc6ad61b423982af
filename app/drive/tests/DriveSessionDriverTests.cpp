// The drive's driver character in this process, over a database of the
// sample content: the session's driver seated in the player's train with
// the session's order, orders that hand the train to the player or drive it,
// and the world's replication manager stepped with the drive.

#include "DriveSession.h"
#include "DriveSampleContent.h"
#include "items/WorldList.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "junctions/MOJunction.h"
#include "cameras/MOCamera.h"
#include "objects/MapKindWorld.h"
#include "commands/DriverScheduleDisplay.h"
#include "kinds/SpecKinds.h"
#include "member/W2ReplicationMember.h"
#include "objects/MapKindSpecFactories.h"
#include "precache/PrecacheManager.h"
#include "replication/ReplicationSeams.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/TrackMeshSpecs.h"
#include "state/W2WorldState.h"
#include "MapObjectAssetSpec.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "persistence/W2WorldFileIO.h"
#include "persistence/W2AssetServices.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUIDSet.h"
#include "specs/SavegameAssetSpec.h"
#include "products/ProductQueue.h"
#include "vehicle/MOVehicle.h"
#include "overlays/LabelOverlay.h"
#include "world/VehicleWorld.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "vertices/GroundVertexAccessor.h"
#include "PlatformPhysics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drivesessiondrivertest {

constexpr float kStep = 1.0f / 30.0f;
const char* const kSampleDriver = "<kuid:-1:990007>";
const char* const kSampleLocomotive = "<kuid:-1:990004>";
// Placed on the sample route: the platform by the track, the level crossing and the hut.
constexpr KUID kPlatform{-1, 990018, 127};
constexpr KUID kCrossing{-1, 990020, 127};
constexpr KUID kHut{-1, 990014, 127};

std::string Text(const KUID& kuid)
{
    return kuid.ToString().TextOrEmpty();
}

class DriveSessionDriverTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ready = vosktest::SampleDriveContentInstalled();
    }
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
    void SetUp() override { ASSERT_TRUE(s_ready); }

    // The sample session with the order given in place of its own.
    static void Load(drive::DriveSession& session, const std::string& order)
    {
        drive::DriveRequest request;
        request.order = order;
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
    }
    // Steps with the player's controls held each step as the game window hands them.
    static void Drive(drive::DriveSession& session, int32_t steps, float throttle, bool brake)
    {
        for (int32_t i = 0; i < steps; ++i) {
            session.SetThrottle(throttle);
            session.SetBrake(brake);
            session.Step(kStep);
        }
    }
    static std::vector<std::string> OrderNames(const drive::DriveDriverView& driver)
    {
        std::vector<std::string> names;
        for (const drive::DriveOrderView& order : driver.orders)
            names.push_back(order.name);
        return names;
    }

    static inline bool s_ready = false;
};

// The sample session names its driver and the order "drive": one driver of
// that asset, in the train's locomotive, its one order running, the player
// at the controls.
TEST_F(DriveSessionDriverTest, TheSampleSessionsDriverSitsInTheLocomotiveWithTheSessionsOrder)
{
    drive::DriveSession session;
    Load(session, "");
    EXPECT_EQ(session.Order(), "drive");
    const std::vector<drive::DriveDriverView> drivers = session.Drivers();
    ASSERT_EQ(drivers.size(), 1u);
    const drive::DriveDriverView& driver = drivers.front();
    EXPECT_EQ(Text(driver.kuid), kSampleDriver);
    EXPECT_EQ(driver.name, "Sample Driver");
    const std::vector<drive::DriveVehicleView> vehicles = session.TrainVehicles();
    ASSERT_GE(driver.vehicle, 0);
    ASSERT_LT(size_t(driver.vehicle), vehicles.size());
    EXPECT_EQ(Text(vehicles[size_t(driver.vehicle)].kuid), kSampleLocomotive);
    EXPECT_EQ(OrderNames(driver), std::vector<std::string>{"drive"});
    EXPECT_EQ(driver.current, 0);
    EXPECT_TRUE(driver.executing);
    EXPECT_FALSE(driver.driving);
    // The drive's own orders have no asset: the order bar shows the built-in icon.
    EXPECT_EQ(Text(driver.orders.front().icon), Text(DriverScheduleIconEntry::kBuiltInIcon));
}

// Which orders move the train without the player's throttle, and whether the
// player's controls count: in "drive" the player drives, in "drive-on" the
// driver does (the throttle closed and the brake held are refused), "stop"
// leaves the standing train standing and ends.
TEST_F(DriveSessionDriverTest, AnOrderMovesTheTrainOnlyWhereTheDriverDrivesOrThePlayerOpensTheThrottle)
{
    struct Case
    {
        const char* order;
        float throttle;
        bool brake;
        bool moves;
        bool driving;
        std::vector<std::string> ordersAfter;
    };
    const Case cases[] = {
        {"drive", 0.0f, false, false, false, {"drive"}},
        {"drive", 1.0f, false, true, false, {"drive"}},
        {"drive-on", 0.0f, false, true, true, {"drive-on"}},
        {"drive-on", 0.0f, true, true, true, {"drive-on"}},
        {"stop", 0.0f, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " throttle " + std::to_string(c.throttle) + (c.brake ? " brake" : ""));
        drive::DriveSession session;
        Load(session, c.order);
        Drive(session, 240, c.throttle, c.brake);
        if (c.moves) {
            EXPECT_GT(session.Speed(), 0.5f);
            EXPECT_GT(session.TrackDistance(), 1.0);
        } else {
            EXPECT_LT(session.Speed(), 0.01f);
            EXPECT_LT(session.TrackDistance(), 0.01);
        }
        const std::vector<drive::DriveDriverView> drivers = session.Drivers();
        ASSERT_EQ(drivers.size(), 1u);
        EXPECT_EQ(drivers.front().driving, c.driving);
        EXPECT_EQ(OrderNames(drivers.front()), c.ordersAfter);
        EXPECT_EQ(drivers.front().current, c.ordersAfter.empty() ? -1 : 0);
    }
}

// A train led by the sample tank engine has the steam cab's handles: its
// plant takes the regulator (0 .. 1) and the reverser (-1 .. 1, read back
// in its valve gear's steps of cut-off), each held to its range; a value
// that is no number leaves the handle as it was. The diesel's train has none.
TEST_F(DriveSessionDriverTest, ASteamLocomotivesRegulatorAndReverserAreItsTrainsHandles)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        bool tank;
        float regulator, reverser;
        bool steam;
        // Unchanged: the handles read as before.
        bool unchanged;
        float regulatorAfter, reverserAfter;
    };
    const Case cases[] = {
        {"the diesel", false, 0.6f, 0.5f, false, false, 0.0f, 0.0f},
        {"part open, mid gear", true, 0.6f, 0.5f, true, false, 0.6f, 0.37f * 4.0f / 3.0f},
        {"past the stops", true, 2.0f, -3.0f, true, false, 1.0f, -1.0f},
        {"no numbers", true, nan, nan, true, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DriveSession session;
        drive::DriveRequest request;
        if (c.tank)
            request.consist = {KUID(-1, 990006, 127)};
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
        session.Step(kStep);
        const drive::DriveHandlesView before = session.Handles();
        session.SetRegulator(c.regulator);
        session.SetSteamReverser(c.reverser);
        session.Step(kStep);
        const drive::DriveHandlesView after = session.Handles();
        EXPECT_EQ(after.steam, c.steam);
        EXPECT_NEAR(after.regulator, c.unchanged ? before.regulator : c.regulatorAfter, 1e-5f);
        EXPECT_NEAR(after.steamReverser, c.unchanged ? before.steamReverser : c.reverserAfter, 1e-5f);
        EXPECT_FLOAT_EQ(after.throttle, 0.0f) << "the throttle is not the regulator";
    }
}

// Only a locomotive pulls: the sample wagons' engine spec has their brakes
// but no traction motor, so under a wide open throttle (and regulator) the
// wagons give no force at any step, behind the diesel or the tank engine,
// while the locomotive's moves the train.
TEST_F(DriveSessionDriverTest, OnlyTheLocomotiveOfTheSampleTrainGivesTractiveEffort)
{
    const KUID diesel(-1, 990004, 127), tank(-1, 990006, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    struct Case
    {
        const char* what;
        KUID locomotive;
        bool steam;
    };
    const Case cases[] = {
        {"behind the diesel", diesel, false},
        {"behind the tank engine", tank, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DriveSession session;
        drive::DriveRequest request;
        request.consist = {c.locomotive, red, blue};
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
        session.SetSteamReverser(1.0f);
        float pulled = 0.0f;
        for (int32_t i = 0; i < 150; ++i) {
            session.SetThrottle(1.0f);
            session.SetRegulator(1.0f);
            session.SetBrake(false);
            session.Step(kStep);
            const std::vector<drive::DriveVehicleView> vehicles = session.TrainVehicles();
            ASSERT_EQ(vehicles.size(), 3u);
            EXPECT_EQ(vehicles[0].steam, c.steam);
            pulled = std::max(pulled, vehicles[0].tractiveForce);
            EXPECT_EQ(vehicles[1].tractiveForce, 0.0f) << "the red wagon at step " << i;
            EXPECT_EQ(vehicles[2].tractiveForce, 0.0f) << "the blue wagon at step " << i;
        }
        if (!c.steam) {
            EXPECT_GT(pulled, 100000.0f) << "the diesel's own traction";
        }
        EXPECT_GT(session.Speed(), 0.5f);
        EXPECT_GT(session.TrackDistance(), 1.0);
    }
}

// The shipped sessions: the default one drives the diesel, the steam one the
// tank engine, each with the two wagons, the session's driver in the
// locomotive; the locomotive's own handles (throttle, or regulator and
// reverser) take the train off.
TEST_F(DriveSessionDriverTest, TheSteamSessionDrivesTheTankEngineAndTheDefaultOneTheDiesel)
{
    const KUID diesel(-1, 990004, 127), tank(-1, 990006, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    struct Case
    {
        const char* what;
        KUID session;
        KUID locomotive;
        bool steam;
    };
    const Case cases[] = {
        {"no session named", KUID::Null(), diesel, false},
        {"the steam session", KUID(-1, 990031, 127), tank, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DriveSession session;
        drive::DriveRequest request;
        request.session = c.session;
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
        const std::vector<drive::DriveVehicleView> vehicles = session.TrainVehicles();
        ASSERT_EQ(vehicles.size(), 3u);
        EXPECT_EQ(vehicles[0].kuid, c.locomotive);
        EXPECT_EQ(vehicles[1].kuid, red);
        EXPECT_EQ(vehicles[2].kuid, blue);
        EXPECT_EQ(session.Handles().steam, c.steam);
        EXPECT_EQ(session.Order(), "drive");
        const std::vector<drive::DriveDriverView> drivers = session.Drivers();
        ASSERT_EQ(drivers.size(), 1u);
        EXPECT_EQ(drivers.front().vehicle, 0) << "the driver sits in the locomotive";
        if (c.steam) {
            session.SetSteamReverser(1.0f);
            session.SetRegulator(1.0f);
        }
        Drive(session, 150, 1.0f, false);
        EXPECT_GT(session.Speed(), 0.5f);
        EXPECT_GT(session.TrackDistance(), 1.0);
    }
}

// The steam session stands the sample's open wagon, loaded with its four
// crates, in the middle of the passing loop (x 720 to 775, south of the main
// line), braked: the tank engine drives off past it and it stays. A request
// naming its own standing trains stands those in place of the session's.
TEST_F(DriveSessionDriverTest, TheSteamSessionStandsItsLoadedOpenWagonInThePassingLoop)
{
    const KUID steam(-1, 990031, 127), wagon(-1, 990034, 127), blue(-1, 990002, 127);
    drive::DriveSession session;
    drive::DriveRequest request;
    request.session = steam;
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    ASSERT_EQ(session.TrainVehicles().size(), 3u) << "the player's train as before";
    const std::vector<std::vector<drive::DriveVehicleView>> standing = session.StandingTrains();
    ASSERT_EQ(standing.size(), 1u);
    ASSERT_EQ(standing[0].size(), 1u);
    const drive::DriveVehicleView& at = standing[0][0];
    EXPECT_EQ(at.kuid, wagon);
    const auto x = [](const WorldCoordinate& p) { return float(p.cellX) * WorldCoordinate::kCellSize + p.x; };
    const auto y = [](const WorldCoordinate& p) { return float(p.cellY) * WorldCoordinate::kCellSize + p.y; };
    for (const WorldCoordinate& end : {at.front, at.rear}) {
        EXPECT_GT(x(end), 720.0f);
        EXPECT_LT(x(end), 775.0f);
    }
    const WorldCoordinate player = session.TrainVehicles().at(0).front;
    EXPECT_NEAR(y(at.front), y(player) - 4.5f, 0.5f) << "on the loop, beside the main line";
    int32_t crates = -1;
    EXPECT_TRUE(session.WithTrainVehicle(1, 0, [&](TrainVehicle& vehicle) {
        auto* v = dynamic_cast<MOVehicle*>(&vehicle);
        crates = v && v->CountQueues() == 1 && v->GetQueue(0) ? v->GetQueue(0)->GetCount() : -1;
    }));
    EXPECT_EQ(crates, 4) << "loaded";
    session.SetSteamReverser(1.0f);
    session.SetRegulator(1.0f);
    Drive(session, 150, 1.0f, false);
    EXPECT_GT(session.TrackDistance(), 1.0) << "the tank engine drives off";
    const drive::DriveVehicleView still = session.StandingTrains().at(0).at(0);
    EXPECT_NEAR(x(still.front), x(at.front), 0.05f) << "the wagon stays braked";

    drive::DriveSession own;
    request.standing.push_back(drive::DriveStandingTrain{{blue}, 8, 45.0f});
    ASSERT_TRUE(own.Load(request, error)) << error;
    ASSERT_EQ(own.StandingTrains().size(), 1u);
    ASSERT_EQ(own.StandingTrains()[0].size(), 1u);
    EXPECT_EQ(own.StandingTrains()[0][0].kuid, blue) << "the request's in place of the session's";
}

// A session's standing train that lacks its vehicles, its stretch or its
// distance, or stands off its stretch, is refused with its reason, and the
// drive loads nothing.
TEST_F(DriveSessionDriverTest, ASessionsStandingTrainWithoutItsPlaceOrVehiclesIsRefused)
{
    const KUID steam(-1, 990031, 127), wagon(-1, 990034, 127);
    const auto makeSession = [&](const char* name, const std::function<void(TagContainer&)>& edit) {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        const CXAutoReference<HolvarAssetAccessor> folder = handle.GetAccessor();
        TagContainer config = TagContainer::MakeNew();
        EXPECT_TRUE(folder && config.LoadFromFile(folder.Get(), CXString("config.txt"), "txt"));
        const TagContainer from = KOBGetAssetConfig(steam);
        config.SetString(TagContainer::MakeTagName("kind"), from.GetString(TagContainer::MakeTagName("kind")));
        config.SetKUID(TagContainer::MakeTagName("map-kuid"),
                       from.GetAsKUID(TagContainer::MakeTagName("map-kuid"), KUID::Null()));
        TagContainer drive = TagContainer::MakeNew();
        drive.CopyFrom(from.GetSoup(TagContainer::MakeTagName("drive")));
        TagContainer train = TagContainer::MakeNew();
        TagContainer vehicles = TagContainer::MakeNew();
        vehicles.SetKUID(TagContainer::MakeTagName("0"), wagon);
        train.SetSoup(TagContainer::MakeTagName("vehicles"), vehicles);
        train.SetInt(TagContainer::MakeTagName("stretch"), 8);
        train.SetFloat(TagContainer::MakeTagName("distance"), 45.0f);
        edit(train);
        TagContainer list = TagContainer::MakeNew();
        list.SetSoup(TagContainer::MakeTagName("0"), train);
        drive.RemoveTag(TagContainer::MakeTagName("standing"));
        drive.SetSoup(TagContainer::MakeTagName("standing"), list);
        config.SetSoup(TagContainer::MakeTagName("drive"), drive);
        EXPECT_TRUE(config.SaveToFile(folder.Get(), CXString("config.txt"), "txt"));
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        return handle.GetKUID();
    };
    struct Case
    {
        const char* what;
        std::function<void(TagContainer&)> edit;
        const char* said;
    };
    const char* const needs = "'s standing train 1 needs its vehicles, a stretch and a distance along it";
    const Case cases[] = {
        {"as made", [](TagContainer&) {}, nullptr},
        {"no vehicles", [](TagContainer& t) { t.RemoveTag(TagContainer::MakeTagName("vehicles")); }, needs},
        {"no stretch", [](TagContainer& t) { t.RemoveTag(TagContainer::MakeTagName("stretch")); }, needs},
        {"a negative stretch", [](TagContainer& t) { t.SetInt(TagContainer::MakeTagName("stretch"), -3); }, needs},
        {"no distance", [](TagContainer& t) { t.RemoveTag(TagContainer::MakeTagName("distance")); }, needs},
        {"off its stretch's end",
         [](TagContainer& t) { t.SetFloat(TagContainer::MakeTagName("distance"), 1.0e6f); },
         "standing train 1 could not be made"},
        {"on no stretch of the route",
         [](TagContainer& t) { t.SetInt(TagContainer::MakeTagName("stretch"), 100000); },
         "standing train 1 could not be made"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KUID kuid = makeSession(("Standing " + std::to_string(++n)).c_str(), c.edit);
        drive::DriveSession session;
        drive::DriveRequest request;
        request.session = kuid;
        std::string error;
        const bool loaded = session.Load(request, error);
        if (!c.said) {
            ASSERT_TRUE(loaded) << error;
            ASSERT_EQ(session.StandingTrains().size(), 1u);
            EXPECT_EQ(session.StandingTrains()[0].at(0).kuid, wagon);
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_TRUE(session.StandingTrains().empty());
        EXPECT_TRUE(session.TrainVehicles().empty()) << "nothing loaded";
    }
}

// A consist asset named as the train stands for its vehicles, in its order
// (each forward, a turned one too); one that lists none is refused.
TEST_F(DriveSessionDriverTest, AConsistAssetNamedAsTheTrainGivesItsVehiclesInOrder)
{
    const KUID tank(-1, 990006, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    const auto makeConsist = [](const char* name, const std::vector<KUID>& cars) {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        const CXAutoReference<HolvarAssetAccessor> folder = handle.GetAccessor();
        TagContainer config = TagContainer::MakeNew();
        EXPECT_TRUE(folder && config.LoadFromFile(folder.Get(), CXString("config.txt"), "txt"));
        config.SetString(TagContainer::MakeTagName("kind"), Zel::PString("consist"));
        TagContainer list = TagContainer::MakeNew();
        for (size_t i = 0; i < cars.size(); ++i) {
            TagContainer car = TagContainer::MakeNew();
            car.SetKUID(TagContainer::MakeTagName("car-kuid"), cars[i]);
            // The second turned.
            car.SetInt(TagContainer::MakeTagName("car-dir"), i == 1 ? 1 : 0);
            // Each but the second with its number.
            if (i != 1)
                car.SetInt(TagContainer::MakeTagName("car-num"), int32_t(4100 + i));
            list.SetSoup(TagContainer::MakeTagName(std::to_string(i).c_str()), car);
        }
        config.SetSoup(TagContainer::MakeTagName("consist-list"), list);
        EXPECT_TRUE(config.SaveToFile(folder.Get(), CXString("config.txt"), "txt"));
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        return handle.GetKUID();
    };
    const KUID train = makeConsist("Tank and two wagons", {tank, blue, red});
    const KUID empty = makeConsist("No vehicles", {});

    drive::DriveSession session;
    drive::DriveRequest request;
    request.consist = {train};
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    const std::vector<drive::DriveVehicleView> vehicles = session.TrainVehicles();
    ASSERT_EQ(vehicles.size(), 3u);
    EXPECT_EQ(vehicles[0].kuid, tank);
    EXPECT_EQ(vehicles[1].kuid, blue);
    EXPECT_EQ(vehicles[2].kuid, red);
    // The consist's running numbers, behind the front vehicle too.
    EXPECT_EQ(vehicles[0].runningNumber, "4100");
    EXPECT_EQ(vehicles[2].runningNumber, "4102");
    EXPECT_TRUE(session.Handles().steam);
    // The turned wagon stands facing back: its rear end coupler to coupler
    // with the engine's rear, its front end with the last wagon's front.
    EXPECT_EQ((std::vector<bool>{vehicles[0].reversed, vehicles[1].reversed, vehicles[2].reversed}),
              (std::vector<bool>{false, true, false}));
    const auto apart = [](const WorldCoordinate& a, const WorldCoordinate& b) {
        const WorldCoordinate::Vector d = a.Difference(b);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    EXPECT_LT(apart(vehicles[1].rear, vehicles[0].rear), 0.05f);
    EXPECT_LT(apart(vehicles[1].front, vehicles[2].front), 0.05f);
    const WorldCoordinate::Vector engine = vehicles[0].front.Difference(vehicles[0].rear);
    const WorldCoordinate::Vector wagon = vehicles[1].front.Difference(vehicles[1].rear);
    EXPECT_LT(engine.x * wagon.x + engine.y * wagon.y, 0.0f) << "it faces the other way";
    // It keeps its place and facing as the train runs.
    ASSERT_TRUE(session.GiveOrder("drive-on", true));
    for (int i = 0; i < 30; ++i)
        session.Step(1.0f / 30.0f);
    const std::vector<drive::DriveVehicleView> after = session.TrainVehicles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].kuid, blue);
    EXPECT_TRUE(after[1].reversed);
    EXPECT_LT(apart(after[1].rear, after[0].rear), 0.5f);
    // Saved and resumed, the wagon stands turned again, coupled as it was.
    const KUID saved = session.SaveGame("The turned wagon", KUID::Null(), nullptr, error);
    ASSERT_FALSE(saved.IsNull()) << error;
    {
        drive::DriveSession resumed;
        drive::DriveRequest again;
        again.savedGame = saved;
        ASSERT_TRUE(resumed.Load(again, error)) << error;
        const std::vector<drive::DriveVehicleView> back = resumed.TrainVehicles();
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ((std::vector<bool>{back[0].reversed, back[1].reversed, back[2].reversed}),
                  (std::vector<bool>{false, true, false}));
        EXPECT_LT(apart(back[1].rear, after[1].rear), 0.05f) << "where it stood";
        EXPECT_LT(apart(back[1].rear, back[0].rear), 0.5f);
    }
    EXPECT_TRUE(KOBDeleteAsset(saved, true, nullptr));

    drive::DriveSession refused;
    request.consist = {empty};
    EXPECT_FALSE(refused.Load(request, error));
    EXPECT_EQ(error, "the consist " + Text(empty) + " lists no vehicle");
    EXPECT_TRUE(KOBDeleteAsset(train, true, nullptr));
    EXPECT_TRUE(KOBDeleteAsset(empty, true, nullptr));
}

// A saved game keeps the train it was driven with and the steam cab's
// handles: resumed without a consist, the tank engine named at the start
// stands again with its regulator and reverser where they were; a consist
// named with it that is not its train is refused, as is the session's.
TEST_F(DriveSessionDriverTest, ASavedGameResumesWithTheNamedTrainAndItsSteamHandles)
{
    const KUID tank(-1, 990006, 127), red(-1, 990001, 127);
    drive::DriveSession session;
    drive::DriveRequest request;
    request.consist = {tank, red};
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    session.SetRegulator(0.6f);
    session.SetSteamReverser(0.5f);
    for (int32_t i = 0; i < 60; ++i)
        session.Step(kStep);
    const drive::DriveHandlesView handles = session.Handles();
    ASSERT_TRUE(handles.steam);
    ASSERT_GT(session.TrackDistance(), 0.1) << "the tank engine moved off";
    uint32_t stretch = 0;
    float distance = 0.0f;
    ASSERT_TRUE(session.FrontPosition(stretch, distance));
    const KUID saved = session.SaveGame("The tank engine", KUID::Null(), nullptr, error);
    ASSERT_FALSE(saved.IsNull()) << error;

    struct Case
    {
        const char* what;
        std::vector<KUID> consist;
        bool resumes;
    };
    const Case cases[] = {
        {"no consist named", {}, true},
        {"the same train named", {tank, red}, true},
        {"another train of its length", {tank, KUID(-1, 990002, 127)}, false},
        {"the session's", {KUID(-1, 990004, 127), red, KUID(-1, 990002, 127)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DriveSession resumed;
        drive::DriveRequest again;
        again.savedGame = saved;
        again.consist = c.consist;
        std::string why;
        ASSERT_EQ(resumed.Load(again, why), c.resumes) << why;
        if (!c.resumes) {
            EXPECT_EQ(why, W2WorldFileIO::Localised("$savegame_err_invalid_read"));
            continue;
        }
        const std::vector<drive::DriveVehicleView> vehicles = resumed.TrainVehicles();
        ASSERT_EQ(vehicles.size(), 2u);
        EXPECT_EQ(vehicles[0].kuid, tank);
        EXPECT_EQ(vehicles[1].kuid, red);
        uint32_t resumedStretch = 0;
        float resumedDistance = 0.0f;
        ASSERT_TRUE(resumed.FrontPosition(resumedStretch, resumedDistance));
        EXPECT_EQ(resumedStretch, stretch);
        EXPECT_NEAR(resumedDistance, distance, 0.01f);
        const drive::DriveHandlesView after = resumed.Handles();
        EXPECT_TRUE(after.steam);
        EXPECT_NEAR(after.regulator, handles.regulator, 1e-5f);
        EXPECT_NEAR(after.steamReverser, handles.steamReverser, 1e-5f);
        EXPECT_NEAR(after.regulator, 0.6f, 1e-5f);
    }
    // No saved game of the sample session outlives the test.
    EXPECT_TRUE(KOBDeleteAsset(saved, true, nullptr));
}

// A saved drive whose train is named, not the session's, lists that train's
// vehicles and what they use in its dependency table, so the check before a
// load names them where they are missing; here, where all are installed,
// the check finds every asset as it was saved.
TEST_F(DriveSessionDriverTest, ASavedGameOfANamedTrainListsItsVehiclesForTheCheckBeforeALoad)
{
    const KUID tank(-1, 990006, 127), red(-1, 990001, 127), steamEngine(-1, 990026, 127);
    drive::DriveSession session;
    drive::DriveRequest request;
    request.consist = {tank, red};
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    const KUID saved = session.SaveGame("The named train", KUID::Null(), nullptr, error);
    ASSERT_FALSE(saved.IsNull()) << error;

    const SpecReference spec = W2AssetServices::Get().GetSpec(saved, &SpecTypeTestFor<SavegameSpec>);
    const auto* savegame = spec.As<SavegameAssetSpec>();
    ASSERT_NE(savegame, nullptr);
    std::unique_ptr<CXStream> file = savegame->GetAccessor()->OpenForReading(CXString("data.save"), 0);
    ASSERT_TRUE(file);
    uint32_t header[2] = {0, 0};
    ASSERT_EQ(file->ReadBytes(header, sizeof header), sizeof header);
    std::vector<KUID> listed;
    for (uint32_t i = 0; i < header[1]; ++i) {
        uint8_t entry[SavegameAssetSpec::kDependencyRecordSize];
        ASSERT_EQ(file->ReadBytes(entry, sizeof entry), sizeof entry);
        int32_t content = 0;
        uint32_t packed = 0;
        std::memcpy(&content, entry, 4);
        std::memcpy(&packed, entry + 4, 4);
        listed.push_back(KUID::Unpack(packed, content));
    }
    file.reset();
    for (const KUID& kuid : {tank, steamEngine, red})
        EXPECT_NE(std::find(listed.begin(), listed.end(), kuid), listed.end()) << Text(kuid);

    KUIDSet absent, notLocal, changed;
    EXPECT_TRUE(savegame->CheckDependencies(absent, notLocal, changed));
    EXPECT_EQ(absent.Size(), 0u);
    EXPECT_EQ(notLocal.Size(), 0u);
    EXPECT_EQ(changed.Size(), 0u);
    EXPECT_TRUE(KOBDeleteAsset(saved, true, nullptr));
}

// The check before a load tells an asset changed since the save by its
// change stamp: a wagon of the player's own (a clone of the red one, so not
// original) saved, then edited and committed, shows as changed in the game
// saved before the commit and not in the one saved after it.
TEST_F(DriveSessionDriverTest, AVehicleCommittedSinceASaveShowsAsChangedAtTheCheckBeforeALoad)
{
    const KUID tank(-1, 990006, 127), red(-1, 990001, 127);
    const KUID wagon = KOBCloneAsset(red, kKOBCloneNewAsset, nullptr);
    ASSERT_FALSE(wagon.IsNull());
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, wagon, kKOBOpenForEdit, nullptr));
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    }
    drive::DriveSession session;
    drive::DriveRequest request;
    request.consist = {tank, wagon};
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    const KUID before = session.SaveGame("Before the edit", KUID::Null(), nullptr, error);
    ASSERT_FALSE(before.IsNull()) << error;
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, wagon, kKOBOpenForEdit, nullptr));
        const CXAutoReference<HolvarAssetAccessor> folder = handle.GetAccessor();
        ASSERT_TRUE(folder);
        std::unique_ptr<CXStream> note = folder->OpenForWriting(CXString("notes.txt"), 26);
        ASSERT_TRUE(note);
        const char text[] = "repainted";
        ASSERT_EQ(note->Write(text, sizeof text - 1), sizeof text - 1);
        note.reset();
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    }
    const KUID after = session.SaveGame("After the edit", KUID::Null(), nullptr, error);
    ASSERT_FALSE(after.IsNull()) << error;

    const struct
    {
        KUID save;
        bool changed;
    } cases[] = {{before, true}, {after, false}};
    for (const auto& c : cases) {
        const SpecReference spec = W2AssetServices::Get().GetSpec(c.save, &SpecTypeTestFor<SavegameSpec>);
        const auto* savegame = spec.As<SavegameAssetSpec>();
        ASSERT_NE(savegame, nullptr);
        KUIDSet absent, notLocal, changed;
        ASSERT_TRUE(savegame->CheckDependencies(absent, notLocal, changed));
        EXPECT_EQ(absent.Size() + notLocal.Size(), 0u) << Text(c.save);
        EXPECT_EQ(changed.Contains(wagon), c.changed) << Text(c.save);
        EXPECT_EQ(changed.Size(), c.changed ? 1u : 0u) << Text(c.save);
    }
    EXPECT_TRUE(KOBDeleteAsset(before, true, nullptr));
    EXPECT_TRUE(KOBDeleteAsset(after, true, nullptr));
    EXPECT_TRUE(KOBDeleteAsset(wagon, true, nullptr));
}

// The driver's tracking view goes through the placed camera nearest the
// train that sees it: a static camera 30 m beside the front vehicle looking
// at it wins over a tracking one 120 m off and a nearer static one looking
// away; with the static one gone the tracking one follows the vehicle asked
// about; each choice makes the chosen camera's scene camera the active one
// and lets go of the one before, and none is active when none sees the train.
TEST_F(DriveSessionDriverTest, TheTrackingViewGoesThroughTheNearestPlacedCameraThatSeesTheTrain)
{
    drive::DriveSession session;
    Load(session, "");
    const std::vector<drive::DriveVehicleView> train = session.TrainVehicles();
    ASSERT_GE(train.size(), 2u);
    // Across the track from the front vehicle, and along it.
    WorldCoordinate front = train[0].front, rear = train[0].rear;
    const WorldCoordinate::Vector along = front.Difference(rear);
    const float length = std::sqrt(along.x * along.x + along.y * along.y);
    ASSERT_GT(length, 1.0f);
    const float ax = along.x / length, ay = along.y / length;
    auto beside = [&](float across, float ahead, float up) {
        WorldCoordinate at = front;
        at.TranslateXYZ(-ay * across + ax * ahead, ax * across + ay * ahead, up);
        return at;
    };
    struct Placed
    {
        int32_t mode;
        WorldCoordinate at, lookAt;
        uint32_t id = kWorldNoId;
        MOCamera* camera = nullptr;
    };
    std::vector<Placed> placed = {
        {0, beside(30, 0, 5), front},               // sees the front vehicle 30 m off
        {1, beside(-120, 0, 10), front},            // tracking, 120 m off
        {0, beside(15, 0, 5), beside(60, 0, 5)},    // 15 m off, looking away
    };
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList* list) {
        ASSERT_NE(list, nullptr);
        MapKindWorld* kinds = MapKindWorld::Find(&world);
        ASSERT_NE(kinds, nullptr);
        for (Placed& p : placed) {
            p.camera = new MOCamera(kinds, SpecReference(), p.mode);
            p.camera->StorePosition(p.at);
            p.camera->SetLookAt(p.lookAt);
            p.id = list->Add(p.camera, WorldList::kModeLowest);
            ASSERT_NE(p.id, kWorldNoId);
        }
    }));
    auto activeOnes = [&] {
        std::vector<bool> active;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            for (const Placed& p : placed)
                active.push_back(p.camera && p.camera->IsActive());
        }));
        return active;
    };
    session.Step(kStep);

    drive::DrivePlacedCameraView view;
    ASSERT_TRUE(session.ChoosePlacedCamera(0, view));
    EXPECT_EQ(view.id, placed[0].id);
    EXPECT_FALSE(view.tracking);
    const auto apart = [](const WorldCoordinate& a, const WorldCoordinate& b) {
        const WorldCoordinate::Vector d = a.Difference(b);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    EXPECT_LT(apart(view.eye, placed[0].at), 1e-3f);
    EXPECT_LT(apart(view.target, front), 1e-3f) << "its own look-at point";
    EXPECT_EQ(activeOnes(), (std::vector<bool>{true, false, false}));
    // Seen from its scene camera, which stands where it stands and looks
    // along its view toward the look-at point.
    const auto unitTo = [](const WorldCoordinate& from, const WorldCoordinate& to) {
        const WorldCoordinate::Vector d = to.Difference(from);
        const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return WorldCoordinate::Vector{d.x / n, d.y / n, d.z / n};
    };
    const auto expectLook = [](const WorldCoordinate::Vector& look, const WorldCoordinate::Vector& wanted) {
        EXPECT_NEAR(look.x, wanted.x, 1e-3f);
        EXPECT_NEAR(look.y, wanted.y, 1e-3f);
        EXPECT_NEAR(look.z, wanted.z, 1e-3f);
    };
    const auto sceneCameras = [&] {
        std::vector<bool> made;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            for (const Placed& p : placed)
                made.push_back(p.camera && p.camera->GetSceneCamera() != 0);
        }));
        return made;
    };
    EXPECT_NE(view.sceneCamera, 0);
    EXPECT_FALSE(view.scripted);
    expectLook(view.look, unitTo(placed[0].at, front));
    EXPECT_EQ(sceneCameras(), (std::vector<bool>{true, false, false}));

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->Remove(placed[0].camera);
        delete placed[0].camera;
        placed[0].camera = nullptr;
    }));
    ASSERT_TRUE(session.ChoosePlacedCamera(1, view));
    EXPECT_EQ(view.id, placed[1].id);
    EXPECT_TRUE(view.tracking);
    // It looks at the vehicle asked about: the second one, between its ends.
    auto within = [](const WorldCoordinate& point, const drive::DriveVehicleView& vehicle) {
        const WorldCoordinate::Vector a = point.Difference(vehicle.front), b = point.Difference(vehicle.rear);
        const WorldCoordinate::Vector l = vehicle.front.Difference(vehicle.rear);
        const auto norm = [](const WorldCoordinate::Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y); };
        return norm(a) + norm(b) < norm(l) + 0.5f;
    };
    EXPECT_TRUE(within(view.target, train[1]));
    EXPECT_FALSE(within(view.target, train[0]));
    EXPECT_EQ(activeOnes(), (std::vector<bool>{false, true, false}));
    // The deleted camera took its scene camera with it; the tracking one's
    // turns from where it stands to the vehicle it follows.
    EXPECT_EQ(sceneCameras(), (std::vector<bool>{false, true, false}));
    EXPECT_LT(apart(view.eye, placed[1].at), 1e-3f);
    expectLook(view.look, unitTo(placed[1].at, view.target));

    session.ReleasePlacedCamera();
    EXPECT_EQ(activeOnes(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(sceneCameras(), (std::vector<bool>{false, false, false}));
    // Moved out of reach, no camera sees the train.
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        placed[1].camera->SetPosition(beside(-400, 0, 10));
    }));
    EXPECT_FALSE(session.ChoosePlacedCamera(0, view));
    EXPECT_EQ(activeOnes(), (std::vector<bool>{false, false, false}));
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        for (Placed& p : placed)
            if (p.camera) {
                list->Remove(p.camera);
                delete p.camera;
                p.camera = nullptr;
            }
    }));
}

// A placed camera a script asked for is the tracking view's, seen or not,
// before any nearer one; once the driver leaves that view the nearest that
// sees the train is chosen again. A camera no longer listed is no choice.
TEST_F(DriveSessionDriverTest, AScriptsPlacedCameraIsTheTrackingViewsUntilTheDriverLeavesIt)
{
    drive::DriveSession session;
    Load(session, "");
    const std::vector<drive::DriveVehicleView> train = session.TrainVehicles();
    ASSERT_FALSE(train.empty());
    const WorldCoordinate front = train[0].front;
    auto offset = [&](float dx, float dy, float dz) {
        WorldCoordinate at = front;
        at.TranslateXYZ(dx, dy, dz);
        return at;
    };
    // A tracking camera beside the train, and a static one far out of reach
    // looking away from it.
    MOCamera* near = nullptr;
    MOCamera* far = nullptr;
    uint32_t nearId = kWorldNoId, farId = kWorldNoId;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList* list) {
        ASSERT_NE(list, nullptr);
        MapKindWorld* kinds = MapKindWorld::Find(&world);
        near = new MOCamera(kinds, SpecReference(), 1);
        near->StorePosition(offset(20, 20, 5));
        near->SetLookAt(front);
        far = new MOCamera(kinds, SpecReference(), 0);
        far->StorePosition(offset(500, 0, 30));
        far->SetLookAt(offset(900, 0, 30));
        nearId = list->Add(near, WorldList::kModeLowest);
        farId = list->Add(far, WorldList::kModeLowest);
    }));
    ASSERT_NE(nearId, kWorldNoId);
    ASSERT_NE(farId, kWorldNoId);
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    drive::DrivePlacedCameraView view;

    struct Turn
    {
        const char* what;
        uint32_t asked;   // the script's camera (kNoPlacedCamera: none)
        bool release;     // the driver left the view before this choice
        uint32_t chosen;
        bool scripted;
    };
    const uint32_t none = drive::DriveInterfaceLink::kNoPlacedCamera;
    const Turn turns[] = {
        {"the nearest that sees the train", none, false, nearId, false},
        {"the script's, out of reach", farId, false, farId, true},
        {"still the script's at the next update", none, false, farId, true},
        {"the driver left the view", none, true, nearId, false},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        if (turn.release)
            session.ReleasePlacedCamera();
        if (turn.asked != none)
            link.SetScriptedPlacedCamera(turn.asked);
        ASSERT_TRUE(session.ChoosePlacedCamera(0, view));
        EXPECT_EQ(view.id, turn.chosen);
        EXPECT_EQ(view.scripted, turn.scripted);
        EXPECT_NE(view.sceneCamera, 0);
    }
    EXPECT_EQ(link.GetScriptedPlacedCamera(), none);
    // The static camera far off looks along +x, away from the train.
    link.SetScriptedPlacedCamera(farId);
    ASSERT_TRUE(session.ChoosePlacedCamera(0, view));
    EXPECT_NEAR(view.look.x, 1.0f, 1e-3f);
    EXPECT_NEAR(view.look.y, 0.0f, 1e-3f);
    EXPECT_NEAR(view.look.z, 0.0f, 1e-3f);
    bool nearActive = true, farActive = false;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        nearActive = near->IsActive();
        farActive = far->IsActive();
        list->Remove(far);
        delete far;
    }));
    EXPECT_FALSE(nearActive);
    EXPECT_TRUE(farActive);
    // Gone from the list, the script's camera gives way to the nearest.
    ASSERT_TRUE(session.ChoosePlacedCamera(0, view));
    EXPECT_EQ(view.id, nearId);
    EXPECT_FALSE(view.scripted);
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->Remove(near);
        delete near;
    }));
}

// A new order waits behind the running one; given now, it takes over: the
// driver that drove stops the train, and the player has the controls again.
TEST_F(DriveSessionDriverTest, AnOrderGivenNowTakesOverAndAQueuedOneWaits)
{
    drive::DriveSession session;
    Load(session, "drive-on");
    Drive(session, 240, 0.0f, false);
    const float speed = session.Speed();
    ASSERT_GT(speed, 0.5f);

    EXPECT_TRUE(session.GiveOrder("stop", false));
    Drive(session, 30, 0.0f, false);
    EXPECT_EQ(OrderNames(session.Drivers().front()), (std::vector<std::string>{"drive-on", "stop"}));
    EXPECT_TRUE(session.Drivers().front().driving);
    EXPECT_GT(session.Speed(), 0.5f);

    // The player's brake released each step waits until the train stands.
    EXPECT_TRUE(session.GiveOrder("stop", true));
    // The train's brakes take it from its speed to a stand within two minutes.
    for (int32_t i = 0; i < 3600 && session.Speed() >= 0.01f; i += 30) {
        const float was = session.Speed();
        Drive(session, 30, 0.0f, false);
        ASSERT_LE(session.Speed(), was);
    }
    EXPECT_LT(session.Speed(), 0.01f);
    EXPECT_TRUE(session.Drivers().front().orders.empty());
    EXPECT_FALSE(session.Drivers().front().driving);
    EXPECT_FALSE(session.Drivers().front().executing);

    // The player's order: the throttle drives again.
    EXPECT_TRUE(session.GiveOrder("drive", true));
    const double before = session.TrackDistance();
    Drive(session, 240, 1.0f, false);
    EXPECT_GT(session.TrackDistance(), before + 1.0);

    EXPECT_FALSE(session.GiveOrder("fly", true));
    EXPECT_EQ(OrderNames(session.Drivers().front()), std::vector<std::string>{"drive"});
}

// A stop order runs until the train stands: the order behind it waits till
// then (the player's "drive" does not take the moving train back), and
// starts once the train stands.
TEST_F(DriveSessionDriverTest, AStopOrderRunsUntilTheTrainStandsAndTheNextWaitsForIt)
{
    drive::DriveSession session;
    Load(session, "drive-on");
    Drive(session, 240, 0.0f, false);
    ASSERT_GT(session.Speed(), 0.5f);
    ASSERT_TRUE(session.GiveOrder("stop", true));
    ASSERT_TRUE(session.GiveOrder("drive", false));
    Drive(session, 1, 1.0f, false);
    EXPECT_EQ(OrderNames(session.Drivers().front()), (std::vector<std::string>{"stop", "drive"}));
    EXPECT_EQ(session.Drivers().front().current, 0) << "the stop runs while the train moves";
    int32_t steps = 0;
    while (steps < 3600 && session.Speed() >= 0.01f) {
        const float was = session.Speed();
        Drive(session, 1, 1.0f, false);
        ASSERT_LE(session.Speed(), was + 1e-4f) << "the player's open throttle waits";
        ++steps;
    }
    ASSERT_LT(session.Speed(), 0.01f);
    EXPECT_EQ(OrderNames(session.Drivers().front()), std::vector<std::string>{"drive"});
    const double stood = session.TrackDistance();
    Drive(session, 240, 1.0f, false);
    EXPECT_GT(session.TrackDistance(), stood + 1.0) << "then the player drives";
}

// From the train's top speed on the level, a stop (the driver's order, or
// the player's brake with the throttle closed) slows the train from the first
// second on and brings it to a stand within the full-service brake's reach:
// the cylinders fill to about 68 psi, whose drag with the running
// resistance slows the sample train by about 1 m/s each second, so from
// 23-25 m/s it stands in about half a minute (the brake valve's lap
// position, which holds the brake pipe, left it rolling for minutes).
TEST_F(DriveSessionDriverTest, AStopFromTopSpeedSlowsTheTrainAtOnceAndStandsItWithinTheBrakesReach)
{
    struct Case
    {
        const char* name;
        const char* first;
        float throttle;
        float atLeast;
        bool playerBrakes;
    };
    const Case cases[] = {
        {"the player's full throttle, then a stop order", "drive", 1.0f, 23.0f, false},
        {"the driver driving, then a stop order", "drive-on", 0.0f, 15.0f, false},
        {"the player's full throttle, then the player's brake", "drive", 1.0f, 23.0f, true},
    };
    constexpr int32_t kSecond = 30;
    constexpr int32_t kWithin = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive::DriveSession session;
        Load(session, c.first);
        Drive(session, 30 * kSecond, c.throttle, false);
        ASSERT_GT(session.Speed(), c.atLeast);
        ASSERT_FALSE(session.Derailed());
        if (!c.playerBrakes) {
            ASSERT_TRUE(session.GiveOrder("stop", true));
        }
        // The read-out is the train's last step's travel, so it is held
        // against the speed a second and two seconds before.
        std::vector<float> speeds{session.Speed()};
        int32_t steps = 0;
        while (steps < 300 * kSecond && session.Speed() >= 0.01f) {
            // The player's throttle stays open behind a stop order: the order holds it.
            Drive(session, 1, c.playerBrakes ? 0.0f : c.throttle, c.playerBrakes);
            if (++steps % kSecond != 0 || session.Speed() < 0.01f)
                continue;
            const float now = session.Speed();
            ASSERT_LE(now, speeds.back() + 1e-3f) << "second " << speeds.size();
            if (speeds.size() >= 2) {
                ASSERT_LT(now, speeds[speeds.size() - 2] - 0.5f) << "second " << speeds.size();
            }
            speeds.push_back(now);
        }
        const int32_t seconds = steps / kSecond;
        EXPECT_LT(session.Speed(), 0.01f);
        EXPECT_LE(seconds, kWithin) << "stood after " << seconds << " s";
        EXPECT_GE(seconds, 10) << "no faster than the brakes can";
    }
}

// The order menu's "Change Direction" ("reverse", not queued): a moving
// train is braked to a stand first, then turned round (its last wagon
// leads) and the driver drives it on the other way; a standing train turns
// at once. The queue stays as it was, not run.
TEST_F(DriveSessionDriverTest, AChangeOfDirectionStandsTheTrainTurnsItRoundAndDrivesOn)
{
    struct Case
    {
        const char* name;
        int32_t drivenFirst;
    };
    for (const Case& c : {Case{"moving", 240}, Case{"standing", 0}}) {
        SCOPED_TRACE(c.name);
        drive::DriveSession session;
        Load(session, "drive-on");
        Drive(session, c.drivenFirst, 0.0f, false);
        if (c.drivenFirst > 0) {
            ASSERT_GT(session.Speed(), 3.0f);
        }
        const KUID leading = session.TrainVehicles().front().kuid;
        const KUID last = session.TrainVehicles().back().kuid;
        ASSERT_EQ(Text(leading), kSampleLocomotive);
        const std::vector<std::string> queued = OrderNames(session.Drivers().front());
        ASSERT_TRUE(session.GiveOrder("reverse", true));
        EXPECT_FALSE(session.GiveOrder("reverse-all", true));
        int32_t steps = 0;
        while (steps < 1800 && session.TrainVehicles().front().kuid == leading) {
            const float was = session.Speed();
            Drive(session, 1, 1.0f, false);
            ++steps;
            if (session.TrainVehicles().front().kuid == leading) {
                ASSERT_LE(session.Speed(), was + 1e-3f) << "it slows until it stands, the player's throttle refused";
            }
        }
        ASSERT_EQ(Text(session.TrainVehicles().front().kuid), Text(last)) << "turned round";
        EXPECT_LT(session.Speed(), 0.05f) << "turned at a stand";
        if (c.drivenFirst == 0) {
            EXPECT_LE(steps, 1);
        }
        EXPECT_EQ(OrderNames(session.Drivers().front()), queued) << "the queue stays";
        EXPECT_FALSE(session.Drivers().front().executing);
        const double turned = session.TrackDistance();
        Drive(session, 300, 0.0f, false);
        EXPECT_TRUE(session.Drivers().front().driving) << "the driver drives on";
        EXPECT_GT(session.Speed(), 1.0f);
        EXPECT_GT(session.TrackDistance(), turned + 10.0);
        EXPECT_FALSE(session.Derailed());
    }
}

// A repeating queue sends each order that ends to its back with its number
// (two stops of a standing train end at once, the player's "drive" never):
// without repeat they leave the queue. An empty queue repeats nothing.
TEST_F(DriveSessionDriverTest, ARepeatingQueueSendsEachOrderThatEndsToItsBack)
{
    for (const bool repeat : {true, false}) {
        SCOPED_TRACE(repeat ? "repeat" : "no repeat");
        drive::DriveSession session;
        Load(session, "drive");
        ASSERT_TRUE(session.GiveOrder("stop", true));
        ASSERT_TRUE(session.GiveOrder("stop", false));
        ASSERT_TRUE(session.GiveOrder("drive", false));
        std::vector<uint32_t> numbers;
        const drive::DriveDriverView given = session.Drivers().front();
        for (const drive::DriveOrderView& order : given.orders)
            numbers.push_back(order.number);
        ASSERT_EQ(numbers.size(), 3u);
        ASSERT_TRUE(session.SetRepeat(repeat));
        EXPECT_EQ(session.Drivers().front().repeat, repeat);
        Drive(session, 30, 0.0f, false);
        const drive::DriveDriverView driver = session.Drivers().front();
        std::vector<uint32_t> now;
        for (const drive::DriveOrderView& order : driver.orders)
            now.push_back(order.number);
        if (repeat) {
            EXPECT_EQ(now, (std::vector<uint32_t>{numbers[2], numbers[0], numbers[1]}));
            EXPECT_EQ(OrderNames(driver), (std::vector<std::string>{"drive", "stop", "stop"}));
        } else {
            EXPECT_EQ(now, std::vector<uint32_t>{numbers[2]});
        }
        EXPECT_EQ(driver.current, 0) << "the player's drive runs";
        EXPECT_EQ(driver.repeat, repeat);
        // Emptied, the queue repeats nothing, and cannot be made to.
        ASSERT_TRUE(session.ArrangeOrders({}));
        EXPECT_FALSE(session.Drivers().front().repeat);
        ASSERT_TRUE(session.SetRepeat(true));
        EXPECT_FALSE(session.Drivers().front().repeat);
    }
}

// Arranging the queue by its orders' numbers: orders are kept in the order
// given, the rest leave; unknown and repeated numbers are passed over; the
// front's change runs the new front.
TEST_F(DriveSessionDriverTest, ArrangingTheQueueKeepsTheNumberedOrdersInTheirNewOrder)
{
    struct Case
    {
        const char* what;
        std::vector<int> picks; // indexes into the queue "drive-on", "stop", "drive"; -1 an unknown number
        std::vector<std::string> after;
        bool driving;
    };
    const Case cases[] = {
        {"as it was", {0, 1, 2}, {"drive-on", "stop", "drive"}, true},
        {"the back one moved forward", {0, 2, 1}, {"drive-on", "drive", "stop"}, true},
        {"the middle one left", {0, 2}, {"drive-on", "drive"}, true},
        {"repeated and unknown numbers", {0, 0, -1, 2}, {"drive-on", "drive"}, true},
        {"the player's to the front", {2, 0}, {"drive", "drive-on"}, false},
        {"none", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DriveSession session;
        Load(session, "drive-on");
        ASSERT_TRUE(session.GiveOrder("stop", false));
        ASSERT_TRUE(session.GiveOrder("drive", false));
        Drive(session, 60, 0.0f, false);
        const std::vector<drive::DriveOrderView> orders = session.Drivers().front().orders;
        ASSERT_EQ(orders.size(), 3u);
        std::vector<uint32_t> numbers;
        for (int pick : c.picks)
            numbers.push_back(pick < 0 ? 9999u : orders[size_t(pick)].number);
        ASSERT_TRUE(session.ArrangeOrders(numbers));
        Drive(session, 2, 0.0f, false);
        const drive::DriveDriverView driver = session.Drivers().front();
        EXPECT_EQ(OrderNames(driver), c.after);
        EXPECT_EQ(driver.driving, c.driving);
        for (size_t i = 0; i < driver.orders.size(); ++i)
            for (const drive::DriveOrderView& was : orders) {
                if (was.name == driver.orders[i].name) {
                    EXPECT_EQ(driver.orders[i].number, was.number) << "an order keeps its number";
                }
            }
    }
}

// A drive-to order to the platform, 85 m ahead of the train: the driver
// drives there (the player's throttle stays closed) and stops the train at
// it, then the order is done.
TEST_F(DriveSessionDriverTest, ADriveToOrderTakesTheTrainToThePlatformAndStopsItThere)
{
    drive::DriveSession session;
    drive::DriveRequest request;
    request.order = "drive-to";
    request.orderTarget = kPlatform;
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    WorldCoordinate platform;
    bool placed = false;
    for (const drive::DriveSceneryView& object : session.Scenery())
        if (object.kuid == kPlatform) {
            platform = object.position;
            placed = true;
        }
    ASSERT_TRUE(placed);
    auto nearest = [&] {
        float best = 1e9f;
        for (const drive::DriveVehicleView& v : session.TrainVehicles()) {
            best = std::fmin(best, std::hypot(v.front.x - platform.x, v.front.y - platform.y));
            best = std::fmin(best, std::hypot(v.rear.x - platform.x, v.rear.y - platform.y));
        }
        return best;
    };
    EXPECT_GT(nearest(), 50.0f);
    ASSERT_EQ(OrderNames(session.Drivers().front()), std::vector<std::string>{"drive-to"});

    Drive(session, 150, 0.0f, false);
    EXPECT_GT(session.Speed(), 0.5f);
    EXPECT_TRUE(session.Drivers().front().driving);
    EXPECT_EQ(session.Drivers().front().current, 0);

    for (int32_t i = 0; i < 3600 && !session.Drivers().front().orders.empty(); i += 30)
        Drive(session, 30, 0.0f, false);
    EXPECT_TRUE(session.Drivers().front().orders.empty());
    for (int32_t i = 0; i < 3600 && session.Speed() >= 0.01f; i += 30)
        Drive(session, 30, 0.0f, false);
    EXPECT_LT(session.Speed(), 0.01f);
    EXPECT_FALSE(session.Drivers().front().driving);
    EXPECT_FALSE(session.Drivers().front().executing);
    EXPECT_LT(nearest(), 30.0f);
    EXPECT_GT(session.TrackDistance(), 50.0);
}

// The passing loop's west junction thrown for the loop before the driver
// is told to go to the platform on the main line: the route is planned the
// way the train faces, so its junction is set for the main line again and
// the train stops on the platform's track, as with the junction left alone.
TEST_F(DriveSessionDriverTest, ADriveToOrderSetsTheJunctionOnTheWayTheTrainFaces)
{
    uint32_t platformStretch = 0;
    for (const bool thrown : {false, true}) {
        SCOPED_TRACE(thrown ? "thrown for the loop" : "left alone");
        drive::DriveSession session;
        Load(session, "drive");
        int32_t changed = 0;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                auto* lever = dynamic_cast<MOJunction*>(item);
                if (!lever || !thrown)
                    return;
                const int before = lever->GetDirection();
                changed += lever->SetDirection(2) && lever->GetDirection() != before;
            });
        }));
        if (thrown) {
            ASSERT_GT(changed, 0);
        }
        ASSERT_TRUE(session.GiveDriveTo(kPlatform, true));
        for (int32_t i = 0; i < 3600 && !session.Drivers().front().orders.empty(); i += 30)
            Drive(session, 30, 0.0f, false);
        for (int32_t i = 0; i < 3600 && session.Speed() >= 0.01f; i += 30)
            Drive(session, 30, 0.0f, false);
        EXPECT_TRUE(session.Drivers().front().orders.empty());
        uint32_t stretch = 0;
        float along = 0.0f;
        ASSERT_TRUE(session.FrontPosition(stretch, along));
        if (!thrown)
            platformStretch = stretch;
        EXPECT_EQ(stretch, platformStretch);
    }
}

// A drive-to route's junction is set as the train comes near it, not when
// the order is given: with the train stood half way round the oval and the
// passing loop's levers thrown for the loop, each keeps its direction while
// the train is out of its reach, and the one the route needs changed is set
// once the train is near it; the train gets to the platform.
TEST_F(DriveSessionDriverTest, ADriveToOrderSetsEachJunctionAsTheTrainNearsIt)
{
    drive::DriveSession session;
    Load(session, "drive");
    // The player drives the train away round the oval first, and it stops there.
    Drive(session, 900, 1.0f, false);
    ASSERT_TRUE(session.GiveOrder("stop", true));
    for (int32_t i = 0; i < 3600 && session.Speed() >= 0.01f; ++i)
        Drive(session, 1, 0.0f, false);
    // The levers thrown for the loop, and where their junctions are.
    std::vector<std::pair<MOJunction*, WorldCoordinate>> levers;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->ForEach([&](WorldListItem* item) {
            auto* lever = dynamic_cast<MOJunction*>(item);
            if (lever && lever->GetVertex() && lever->SetDirection(2))
                levers.emplace_back(lever, lever->GetVertex()->GetPosition());
        });
    }));
    ASSERT_FALSE(levers.empty());
    const auto directions = [&] {
        std::vector<int> now;
        session.WithWorld([&](W2WorldState&, WorldList*) {
            for (const auto& lever : levers)
                now.push_back(lever.first->GetDirection());
        });
        return now;
    };
    const auto away = [&](size_t k) {
        const WorldCoordinate::Vector d = levers[k].second.Difference(session.TrainVehicles().front().front);
        return std::sqrt(d.x * d.x + d.y * d.y);
    };
    const std::vector<int> thrown = directions();
    for (size_t k = 0; k < levers.size(); ++k)
        ASSERT_GT(away(k), 170.0f) << "lever " << k << " within reach at the start";
    ASSERT_TRUE(session.GiveDriveTo(kPlatform, true));
    // Each lever keeps its direction while the train is out of its reach; one
    // far off at the start is set on the way, once the train is near.
    std::vector<bool> farAtStart, setNear(levers.size(), false);
    for (size_t k = 0; k < levers.size(); ++k)
        farAtStart.push_back(away(k) > 170.0f);
    for (size_t k = 0; k < levers.size(); ++k)
        if (farAtStart[k]) {
            EXPECT_EQ(directions()[k], thrown[k]) << "lever " << k << " set at issue";
        }
    std::vector<int> last = directions();
    for (int32_t i = 0; i < 7200 && !session.Drivers().front().orders.empty(); ++i) {
        Drive(session, 1, 0.0f, false);
        const std::vector<int> now = directions();
        for (size_t k = 0; k < levers.size(); ++k)
            if (now[k] != last[k]) {
                EXPECT_LT(away(k), 170.0f) << "lever " << k << " set from afar";
                setNear[k] = setNear[k] || farAtStart[k];
            }
        last = now;
    }
    EXPECT_NE(std::find(setNear.begin(), setNear.end(), true), setNear.end())
        << "a lever far off at the start is set on the way";
    EXPECT_TRUE(session.Drivers().front().orders.empty()) << "arrived";
    EXPECT_LT(session.Speed(), 2.5f);
}

// Objects the planner cannot drive to (not attached to the track): the
// order ends at once and the train stays where it is.
TEST_F(DriveSessionDriverTest, ADriveToOrderToAnObjectOffTheTrackEndsWithTheTrainStanding)
{
    const KUID targets[] = {kCrossing, kHut};
    for (const KUID& target : targets) {
        SCOPED_TRACE(Text(target));
        drive::DriveSession session;
        drive::DriveRequest request;
        request.order = "drive-to";
        request.orderTarget = target;
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
        Drive(session, 60, 0.0f, false);
        EXPECT_TRUE(session.Drivers().front().orders.empty());
        EXPECT_FALSE(session.Drivers().front().executing);
        EXPECT_LT(session.TrackDistance(), 0.01);
    }
}

// An order the drive does not know, or a drive-to order to an object the
// route does not place, refuses the load with the reason.
TEST_F(DriveSessionDriverTest, AnOrderTheDriveCannotGiveIsRefusedAtTheLoad)
{
    struct Case
    {
        const char* order;
        KUID target;
        const char* reason;
    };
    const Case cases[] = {
        {"fly", KUID::Null(), "\"fly\" is not one the drive knows"},
        {"drive-to", KUID(-1, 990004, 127), "<kuid:-1:990004>, which is not placed on the route"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        drive::DriveSession session;
        drive::DriveRequest request;
        request.order = c.order;
        request.orderTarget = c.target;
        std::string error;
        EXPECT_FALSE(session.Load(request, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(session.Drivers().empty());
    }
}

// A session that counts the manager's updates: each asks the members once.
class CountingSession final : public ReplicationSession
{
public:
    int32_t SendToUser(const std::string&, const TagContainer&) override { return 0; }
    bool NextMessage(std::string&, TagContainer&) override { return false; }
    uint32_t EndpointState() override { return 7; }
    bool IsQueueBusy() override { return false; }
    int32_t FragmentMode() override { return 0; }
    bool HasGroup() override { return true; }
    bool IsGroupOpen() override { return true; }
    bool HasMemberList() override { return true; }
    std::vector<Member> Members() override
    {
        ++updates;
        return {};
    }
    std::string GroupName() override { return "drive"; }
    void SetNativeHandlerMode(bool) override {}
    void PostGroupMessage(const char*, const char*) override {}

    // World thread; read once a step's job has been waited for.
    int32_t updates = 0;
};

// A world with a replication manager (the program's worlds have one) has it
// updated once each step of the drive.
TEST_F(DriveSessionDriverTest, EachStepUpdatesTheWorldsReplicationManager)
{
    // Kept for the process: the drive's own member services may wrap it.
    static W2ReplicationMemberServices replication(W2WorldMemberServices::Get());
    W2WorldMemberServices::Install(&replication);
    CountingSession counting;
    {
        drive::DriveSession session;
        Load(session, "");
        bool started = false;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            ReplicationManager* manager = W2ReplicationMember::Find(world);
            started = manager && manager->StartSession("server", true, &counting);
        }));
        ASSERT_TRUE(started);
        for (int32_t i = 0; i < 5; ++i)
            session.Step(kStep);
        int32_t seen = 0;
        session.WithWorld([&](W2WorldState&, WorldList*) { seen = counting.updates; });
        EXPECT_EQ(seen, 5);
    }
}

// Metres east along the route's x axis (cells are 720 m wide).
double RouteX(const WorldCoordinate& at)
{
    return double(at.cellX) * 720.0 + double(at.x);
}

// A drive-to route that goes through a junction and back through it the
// other way turns the train round past that junction, not when the order is
// given. The route is made here: the oval cut on its far side, so the way
// from the passing loop to the platform (on the main line beside the loop,
// x 665 to 725) runs out of the loop's west end through its junction (x 620)
// and back through it onto the main line. The train stood on the loop runs
// rear first (the planner turns it at issue, as that way is the shorter),
// drives on west until its whole length is past the junction, stands there,
// turns round and drives east to the platform, where it stops; passing the
// platform on the loop, a few metres off, is not arriving there.
TEST_F(DriveSessionDriverTest, ADriveToRouteTurnsTheTrainRoundPastTheJunctionItGoesBackThrough)
{
    constexpr double kWestJunction = 620.0;
    // Stood west of the platform's reach on the loop, and east of it (its run west passes the platform
    // on the loop, within the autopilot's arrival distance: that is not its track); the diesel alone
    // pulls, so it takes 160 and 225 steps of the throttle to get there.
    for (const int32_t frames : {160, 225}) {
        SCOPED_TRACE(frames);
        drive::DriveSession session;
        Load(session, "drive");
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                if (auto* lever = dynamic_cast<MOJunction*>(item))
                    lever->SetDirection(2);
            });
        }));
        Drive(session, frames, 1.0f, false);
        ASSERT_TRUE(session.GiveOrder("stop", true));
        for (int32_t i = 0; i < 3600 && session.Speed() >= 0.01f; ++i)
            Drive(session, 1, 0.0f, false);
        // The train's ends, west and east.
        const auto ends = [&session] {
            std::pair<double, double> span{1e9, -1e9};
            for (const drive::DriveVehicleView& v : session.TrainVehicles())
                for (const WorldCoordinate& at : {v.front, v.rear}) {
                    span.first = std::min(span.first, RouteX(at));
                    span.second = std::max(span.second, RouteX(at));
                }
            return span;
        };
        const std::pair<double, double> start = ends();
        ASSERT_GT(start.first, kWestJunction + 20.0) << "on the loop";
        ASSERT_LT(start.second, 810.0) << "on the loop";
        // The oval cut: the stretch farthest from the train goes.
        const WorldCoordinate front = session.TrainVehicles().front().front;
        ASSERT_TRUE(session.WithTrackAndGround([&](WorldCel& cel, Ground&) {
            uint32_t farthest = 0;
            float reach = 0.0f;
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
                const TrackStretch* stretch = cel.GetTrackStretch(id);
                const TrackVertex* a = stretch ? cel.GetTrackVertex(uint32_t(stretch->GetStartVertexId())) : nullptr;
                if (!a)
                    continue;
                const WorldCoordinate::Vector d = a->GetPosition().Difference(front);
                if (std::hypot(d.x, d.y) > reach) {
                    reach = std::hypot(d.x, d.y);
                    farthest = id;
                }
            }
            ASSERT_GT(reach, 300.0f);
            cel.DeleteTrackStretch(farthest);
        }));
        ASSERT_TRUE(session.GiveDriveTo(kPlatform, true));
        // Where the train's east end got to least, and the least speed once the whole train was past the junction.
        double turnedAt = 1e9;
        float slowestPast = 1e9f;
        for (int32_t i = 0; i < 9000 && !session.Drivers().front().orders.empty(); ++i) {
            Drive(session, 1, 0.0f, false);
            turnedAt = std::min(turnedAt, ends().second);
            if (ends().second < kWestJunction - 5.0)
                slowestPast = std::min(slowestPast, session.Speed());
        }
        EXPECT_TRUE(session.Drivers().front().orders.empty()) << "arrived";
        EXPECT_LT(turnedAt, kWestJunction - 5.0) << "the whole train past the junction before it turned";
        EXPECT_LT(slowestPast, 0.06f) << "it stood there to turn";
        for (int32_t i = 0; i < 3600 && session.Speed() >= 0.01f; ++i)
            Drive(session, 1, 0.0f, false);
        const std::pair<double, double> stop = ends();
        EXPECT_GT(stop.second, 665.0) << "at the platform";
        EXPECT_LT(stop.first, 725.0) << "at the platform";
        EXPECT_GT(stop.first, kWestJunction) << "back east of the junction";
    }
}

// A standing train stands where it was put, braked, without a driver. The
// session's driver moves into a vehicle of it only where the vehicle has an
// engine: a wagon, a place past the train's end, an unknown train or driver
// are refused and leave the driver where it sat; the locomotive takes it,
// the driver's queue emptied, and the player's train is left to the player.
TEST_F(DriveSessionDriverTest, TheDriverMovesIntoAStandingTrainsLocomotiveAndNoWagon)
{
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    drive::DriveSession session;
    drive::DriveRequest request;
    request.standing.push_back(drive::DriveStandingTrain{{blue, diesel, red}, 8, 45.0f});
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    const std::vector<std::vector<drive::DriveVehicleView>> standing = session.StandingTrains();
    ASSERT_EQ(standing.size(), 1u);
    ASSERT_EQ(standing[0].size(), 3u);
    EXPECT_EQ(standing[0][0].kuid, blue);
    EXPECT_EQ(standing[0][1].kuid, diesel);
    const auto driver = [&session] { return session.Drivers().at(0); };
    const drive::DriveDriverView seated = driver();
    ASSERT_EQ(seated.train, 0);
    ASSERT_GE(seated.vehicle, 0);
    EXPECT_EQ(seated.place, seated.vehicle);
    EXPECT_FALSE(seated.orders.empty());
    const uint32_t id = seated.id;

    struct Move
    {
        uint32_t driver;
        int32_t train, place;
        const char* why;
    };
    const Move refused[] = {
        {id, 1, 0, "a wagon of the standing train"},
        {id, 1, 2, "its other wagon"},
        {id, 1, 3, "past its end"},
        {id, 2, 0, "no such train"},
        {id, -1, 0, "no train"},
        {id, 0, seated.vehicle + 1, "a wagon of the player's train"},
        {id + 7, 1, 1, "no such driver"},
    };
    for (const Move& m : refused) {
        EXPECT_FALSE(session.MoveDriver(m.driver, m.train, m.place)) << m.why;
        EXPECT_EQ(driver().train, 0) << m.why;
        EXPECT_EQ(driver().place, seated.vehicle) << m.why;
    }
    EXPECT_TRUE(session.MoveDriver(id, 0, seated.vehicle)) << "where it sits already";
    EXPECT_FALSE(driver().orders.empty()) << "staying in its seat keeps its queue";

    ASSERT_TRUE(session.MoveDriver(id, 1, 1));
    EXPECT_EQ(driver().train, 1);
    EXPECT_EQ(driver().place, 1);
    EXPECT_EQ(driver().vehicle, -1) << "off the player's train";
    EXPECT_TRUE(driver().orders.empty()) << "its queue was emptied";
    Drive(session, 30, 0.5f, false);
    EXPECT_GT(session.Speed(), 0.01f) << "the player has the train the driver left";
    const std::vector<drive::DriveVehicleView> still = session.StandingTrains().at(0);
    ASSERT_EQ(still.size(), 3u);
    EXPECT_NEAR(still[1].front.x, standing[0][1].front.x, 0.05f) << "the standing train stays braked";
    EXPECT_NEAR(still[1].front.y, standing[0][1].front.y, 0.05f);
    // And back into the player's locomotive.
    EXPECT_TRUE(session.MoveDriver(id, 0, seated.vehicle));
    EXPECT_EQ(driver().train, 0);
    EXPECT_EQ(driver().vehicle, seated.vehicle);
}

// A standing train that cannot stand where it is put is the drive's failure.
TEST_F(DriveSessionDriverTest, AStandingTrainOffTheTrackOrWithoutVehiclesIsRefusedAtTheLoad)
{
    const KUID diesel(-1, 990004, 127);
    const struct
    {
        drive::DriveStandingTrain train;
        const char* why;
    } cases[] = {
        {{{diesel}, 9999, 10.0f}, "no such stretch"},
        {{{diesel}, 8, 50.5f}, "past the stretch's end"},
        {{{diesel}, 8, -1.0f}, "before its start"},
        {{{}, 8, 45.0f}, "no vehicles"},
        {{{KUID(-1, 990099, 127)}, 8, 45.0f}, "a vehicle not installed"},
    };
    for (const auto& c : cases) {
        drive::DriveSession session;
        drive::DriveRequest request;
        request.standing.push_back(c.train);
        std::string error;
        EXPECT_FALSE(session.Load(request, error)) << c.why;
        EXPECT_EQ(error.rfind("standing train 1 could not be made (", 0), 0u) << c.why << ": " << error;
    }
}

// The drive's first junction lever: its id, whether its name label shows, its opacity.
struct LeverLabel
{
    uint32_t id = 0;
    bool shown = false;
    float opacity = -1.0f;
    WorldCoordinate at;
    bool inView = false;
};

LeverLabel ReadLeverLabel(drive::DriveSession& session)
{
    LeverLabel label;
    session.WithWorld([&](W2WorldState&, WorldList* list) {
        if (!list)
            return;
        list->ForEach([&](WorldListItem* item) {
            auto* lever = dynamic_cast<MOJunction*>(item);
            if (!lever || label.id)
                return;
            label.id = lever->GetId();
            label.shown = lever->IsNameLabelShown();
            label.opacity = lever->GetNameLabelOpacity();
            label.at = lever->GetPosition();
            label.inView = lever->IsInView();
        });
    });
    return label;
}


// The pointer hovering a placed object (in view) asks for its name label: the
// drive's step fades it in (3 a second) while it was asked for within a
// quarter second, then out, and it leaves the labels drawn over the picture.
// A request for an id the drive has not placed is refused.
TEST_F(DriveSessionDriverTest, AHoveredLeversNameLabelFadesInWhileAskedForAndOutAfter)
{
    drive::DriveSession session;
    drive::DriveRequest request;
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    const LeverLabel first = ReadLeverLabel(session);
    const uint32_t lever = first.id;
    ASSERT_NE(lever, 0u) << "the sample route has a lever";
    // The picture looks at the lever: its leaf is in view.
    session.ShowFrom(first.at);
    ASSERT_TRUE(ReadLeverLabel(session).inView);
    EXPECT_FALSE(session.RequestNameLabel(999999u)) << "no object of that id";
    session.Step(0.1f);
    EXPECT_FALSE(ReadLeverLabel(session).shown) << "not asked for: the drive's switches are off";
    struct Step
    {
        const char* what;
        bool hovered;
        bool shown;
        float opacity;
    };
    const Step steps[] = {
        {"hovered", true, true, 0.3f},          {"still hovered", true, true, 0.6f},
        {"hovered on", true, true, 0.9f},       {"up to full", true, true, 1.0f},
        {"left: asked 0.2 s ago", false, true, 1.0f}, {"0.3 s ago: fading", false, true, 0.7f},
        {"fading on", false, true, 0.4f},            {"fading on", false, true, 0.1f},
        {"below 0: gone", false, false, 0.0f},       {"and stays gone", false, false, 0.0f},
    };
    for (const Step& step : steps) {
        if (step.hovered) {
            EXPECT_TRUE(session.RequestNameLabel(lever));
        }
        session.Step(0.1f);
        const LeverLabel label = ReadLeverLabel(session);
        EXPECT_EQ(label.shown, step.shown) << step.what;
        EXPECT_NEAR(label.opacity, step.opacity, 1e-3f) << step.what;
    }
}

} // namespace drivesessiondrivertest

namespace drivesessiondrivertest {

// The drive's label switch reaches its vehicles' world: the vehicles' name
// labels and, by the user's "multiplayer-names" (on by default), the drivers'
// names; set before a load, the load takes it.
TEST_F(DriveSessionDriverTest, TheLabelSwitchSetsTheVehiclesLabelsAndTheDriversNames)
{
    const auto seen = [](drive::DriveSession& session, bool& vehicles, bool& drivers) {
        return session.WithWorld([&](W2WorldState& world, WorldList*) {
            auto* kinds = dynamic_cast<VehicleWorld*>(MapKindWorld::Find(&world));
            ASSERT_NE(kinds, nullptr);
            vehicles = kinds->GetLabelOptions().vehicles;
            drivers = kinds->showsDriverNames;
        });
    };
    bool vehicles = true, drivers = true;
    {
        drive::DriveSession session;
        EXPECT_FALSE(session.GetVehicleLabels());
        Load(session, "");
        ASSERT_TRUE(seen(session, vehicles, drivers));
        EXPECT_FALSE(vehicles) << "off until switched";
        EXPECT_FALSE(drivers);
        session.SetVehicleLabels(true);
        ASSERT_TRUE(seen(session, vehicles, drivers));
        EXPECT_TRUE(vehicles);
        EXPECT_TRUE(drivers);
        session.SetVehicleLabels(false);
        ASSERT_TRUE(seen(session, vehicles, drivers));
        EXPECT_FALSE(vehicles);
        EXPECT_FALSE(drivers);
    }
    drive::DriveSession session;
    session.SetVehicleLabels(true);
    Load(session, "");
    ASSERT_TRUE(seen(session, vehicles, drivers));
    EXPECT_TRUE(vehicles) << "the switch set before the load";
    EXPECT_TRUE(drivers);
}

// The player's front vehicle's name label as the world's labels hold it.
struct VehicleLabel
{
    bool found = false;
    bool joined = false;
    bool shown = false;
    float opacity = -1.0f;
    bool inOverlay = false;
    bool driverLabel = false;
    std::string name;
    WorldCoordinate at;
};

VehicleLabel ReadVehicleLabel(drive::DriveSession& session)
{
    VehicleLabel label;
    session.WithTrainVehicle(0, 0, [&](TrainVehicle& v) {
        auto* vehicle = dynamic_cast<MOVehicle*>(&v);
        if (!vehicle)
            return;
        label.found = true;
        label.joined = vehicle->TakesPartInNameLabels();
        label.shown = vehicle->IsNameLabelShown();
        label.opacity = vehicle->GetNameLabelOpacity();
        label.name = vehicle->GetDisplayName();
        label.at = vehicle->GetPosition();
        float alongY = 0.0f;
        label.driverLabel = vehicle->GetSecondNameLabelShift(alongY);
        if (W2WorldState* world = vehicle->GetWorld())
            if (LabelOverlay* overlay = world->GetLabelOverlay())
                label.inOverlay = overlay->CountProviders() > 0;
    });
    return label;
}

// The drive's vehicles stand in no list, yet they are in the world's name
// labels: with the vehicle switch on, the player's vehicle's label (its
// display name) fades in at 3 a second and stands in the world's label
// overlay; switched off, it fades out and leaves. The drive is no
// multiplayer game, so no driver label goes with it.
TEST_F(DriveSessionDriverTest, TheVehicleSwitchShowsTheDrivesVehiclesNameLabels)
{
    drive::DriveSession session;
    Load(session, "");
    const VehicleLabel first = ReadVehicleLabel(session);
    ASSERT_TRUE(first.found);
    ASSERT_TRUE(first.joined) << "a vehicle takes part in the name labels";
    ASSERT_FALSE(first.name.empty());
    session.ShowFrom(first.at);
    size_t labelled = 0;
    session.WithWorld([&](W2WorldState& world, WorldList*) {
        if (MapKindWorld* kinds = MapKindWorld::Find(&world))
            labelled = kinds->CountNameLabels();
    });
    EXPECT_GE(labelled, 1u) << "the vehicles joined the world's name labels";
    session.Step(0.1f);
    EXPECT_FALSE(ReadVehicleLabel(session).shown) << "the switch is off";
    struct Step
    {
        const char* what;
        bool on;
        bool shown;
        float opacity;
    };
    const Step steps[] = {
        {"switched on", true, true, 0.3f}, {"rising", true, true, 0.6f},   {"rising on", true, true, 0.9f},
        {"full", true, true, 1.0f},        {"switched off", false, true, 0.7f}, {"fading", false, true, 0.4f},
        {"fading on", false, true, 0.1f},  {"gone", false, false, 0.0f},
    };
    for (const Step& step : steps) {
        session.SetVehicleLabels(step.on);
        session.Step(0.1f);
        const VehicleLabel label = ReadVehicleLabel(session);
        EXPECT_EQ(label.shown, step.shown) << step.what;
        EXPECT_NEAR(label.opacity, step.opacity, 1e-3f) << step.what;
        if (step.shown) {
            EXPECT_TRUE(label.inOverlay) << step.what;
        }
        EXPECT_FALSE(label.driverLabel) << step.what << ": no multiplayer game";
    }
}

// A vehicle derailed in the drive leaves the track and falls onto the
// route's terrain: it comes to rest at the terrain's height where it stops,
// below the track and on along its heading from where it left it.
TEST_F(DriveSessionDriverTest, AForcedDerailmentComesToRestOnTheRoutesGround)
{
    constexpr float kLowered = -3.0f;
    drive::DriveSession session;
    Load(session, "");
    Drive(session, 240, 1.0f, false);
    WorldCoordinate left;
    float speed = 0.0f;
    ASSERT_TRUE(session.WithTrainVehicle(0, 0, [&](TrainVehicle& v) {
        auto* vehicle = dynamic_cast<MOVehicle*>(&v);
        ASSERT_NE(vehicle, nullptr);
        speed = std::fabs(vehicle->GetVelocity());
        left = vehicle->GetPosition();
        // The terrain around it sinks below the track (which keeps its height).
        Ground* ground = GroundWorldMember::FindGround(*vehicle->GetWorld());
        ASSERT_NE(ground, nullptr);
        for (float dx = -80.0f; dx <= 80.0f; dx += 2.5f)
            for (float dy = -80.0f; dy <= 80.0f; dy += 2.5f) {
                WorldCoordinate at = left;
                at.x += dx;
                at.y += dy;
                at.NormaliseIfNeeded();
                if (GroundVertexAccessorRef vertex = ground->GetVertexAccessorAt(at))
                    vertex->SetHeight(kLowered);
            }
        ASSERT_NEAR(ground->GetHeightAt(left), kLowered, 1e-3f);
        ASSERT_TRUE(vehicle->Derail(true, true));
    }));
    ASSERT_GT(speed, 2.0f) << "it derails at speed";
    bool resting = false;
    WorldCoordinate rest;
    for (int i = 0; i < 3000 && !resting; ++i) {
        session.SetThrottle(0.0f);
        session.Step(kStep);
        session.WithTrainVehicle(0, 0, [&](TrainVehicle& v) {
            auto* vehicle = dynamic_cast<MOVehicle*>(&v);
            resting = vehicle && vehicle->GetFreeBody() && vehicle->GetFreeBody()->IsResting();
            if (vehicle)
                rest = vehicle->GetPosition();
        });
    }
    ASSERT_TRUE(resting) << "the derailed vehicle comes to rest";
    float terrain = NAN;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        Ground* ground = GroundWorldMember::FindGround(world);
        ASSERT_NE(ground, nullptr);
        terrain = ground->GetHeightAt(rest);
    }));
    EXPECT_NEAR(rest.z, terrain, 0.02f) << "on the ground's height";
    EXPECT_NEAR(rest.z, kLowered, 0.02f) << "fallen from the track's height " << left.z;
    const WorldCoordinate::Vector moved = rest.Difference(left);
    EXPECT_GT(std::hypot(moved.x, moved.y), 1.0f) << "it slid on from where it left the track";
}

} // namespace drivesessiondrivertest
