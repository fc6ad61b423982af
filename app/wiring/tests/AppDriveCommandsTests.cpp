// The drive's driver commands: a drive whose world runs the program's
// scripts offers the driver the entries of its driver commands' scripts, and
// a pick of one goes to the command's script, whose order the driver runs.
// The command is the sample's own ("driver-command-turn"): its script is the
// installed sample's source compiled over the installed driver classes.

#include "AppWorldScripts.h"
#include "AppMapObjects.h"
#include "AppNavigation.h"

#include "DriveSampleContent.h"
#include "DriverCommandScriptsSupport.h"
#include "DriveSession.h"
#include "assetapi/KOBAssetData.h"
#include "ScriptCompileSupport.h"
#include "ThreeAssetFixture.h"
#include "WorldScriptStandIns.h"
#include "asset/GSOAsset.h"
#include "manager/KOBSpecLookup.h"
#include "menu/GSOMenu.h"
#include "script/DriverScriptNatives.h"
#include "soup/GSOSoup.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"
#include "context/HolvarScriptContext.h"
#include "driver/DriverScript.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "navpoints/NavPoints.h"
#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "context/GSLog.h"
#include "train/TrainControls.h"
#include "state/W2WorldState.h"
#include "world/GSOWorldDriverLists.h"
#include "vehicle/MOVehicle.h"
#include "world/VehicleWorld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace appdrivecommands {

// Of numbers no other suite of the program installs: its suites share one database.
constexpr KUID kTurnCommand{570470, 100311, 0};
constexpr KUID kNoCommand{570470, 100312, 0}; // installed, but a driver character
constexpr KUID kDieselLoco{-1, 990004, 127};
constexpr KUID kBlueWagon{-1, 990002, 127};
constexpr KUID kSampleDriver{-1, 990007, 127};

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The installed sources the command's script builds on, the rest of what
// they name as stand-ins, and the sample's own script.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    static const std::string sample =
        Read(std::string(VOSK_SOURCE_DIR) + "/data/sample/driver-command-turn/turncommand.gs");
    return wiringtest::DriverCommandSources({{"turncommand.gs", sample.c_str()}});
}

// The sample command's configuration with its script as a compiled library.
void EnsureCommandAssets()
{
    static const bool installed = [] {
        const std::string sample = Read(std::string(VOSK_SOURCE_DIR) + "/data/sample/driver-command-turn/config.txt");
        const bool ok = wiringtest::InstallFixtureCommandAssets(
            "drive-commands",
            {{kTurnCommand, "turn", "kind \"drivercommand\"\nscript \"/turncommand\"\nclass \"SampleTurnCommand\"\n"},
             {kNoCommand, "notcommand", "kind \"drivercharacter\"\n"}});
        // The sample's own asset names the class the fixture's library holds.
        return ok && sample.find("class \"SampleTurnCommand\"") != std::string::npos;
    }();
    ASSERT_TRUE(installed);
}

class AppDriveCommands : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The order menu's and the driver's natives, beside the world's.
        GSOMenu::RegisterNatives();
        DriverScriptNatives::RegisterNatives();
        s_scripts = wiringtest::StartDriverCommandScripts("drive-commands", Sources(), wiringtest::DriverCommandInstalled(),
                                                          wiringtest::DriverCommandCompileOrder({"turncommand"}));
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
        // A spec keeps the script class it was given: the sample driver's and
        // the commands' specs are made again over the next libraries (a later
        // round's command script found its driver of another class).
        for (const KUID& kuid : {kSampleDriver, kTurnCommand, kNoCommand})
            vosktest::SpecAssetDatabase::ForgetAsset(kuid);
    }
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        EnsureCommandAssets();
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        GSOSoup::LoadScriptClasses();
        ASSERT_TRUE(GSOMenu::LoadScriptClasses());
    }

    // The sample session with the commands in place of the session's.
    void Load(const std::vector<KUID>& commands)
    {
        drive::DriveRequest request;
        request.commands = commands;
        std::string error;
        ASSERT_TRUE(m_drive.Load(request, error)) << error;
        ASSERT_EQ(m_drive.Drivers().size(), 1u);
        m_driver = m_drive.Drivers().front().id;
    }

    static vosktest::ScriptLibraries* s_scripts;
    drive::DriveSession m_drive;
    uint32_t m_driver = 0;
};

vosktest::ScriptLibraries* AppDriveCommands::s_scripts = nullptr;

// The drive offers the commands it was given that are installed driver
// commands; the sample command's script puts its one entry in the driver's
// order menu, naming the command's game object, and none for a driver the
// drive does not have.
TEST_F(AppDriveCommands, TheDrivesCommandsPutTheirScriptsEntriesInTheDriversOrderMenu)
{
    Load({kNoCommand, kTurnCommand, KUID(570470, 100399, 0)});
    EXPECT_EQ(m_drive.Commands(), std::vector<KUID>{kTurnCommand}) << "a driver character and a missing asset offer none";
    const std::vector<drive::DriveCommandItem> menu = m_drive.CommandMenu(m_driver);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].label, "Turn Round Here");
    EXPECT_EQ(menu[0].major, "SampleTurnCommand");
    EXPECT_EQ(menu[0].minor, "turn");
    EXPECT_NE(menu[0].node, 0u);
    EXPECT_TRUE(menu[0].items.empty());
    EXPECT_TRUE(m_drive.CommandMenu(m_driver + 7).empty());
}

// Picked while the player drives, the entry's message reaches the command's
// script, which gives the driver its order: it takes over from the player's
// "drive", shows with its tooltip and its command's icon, brakes the train
// to a stand, turns it round (its last wagon leads) and drives it on.
TEST_F(AppDriveCommands, APickedEntryGivesTheDriverTheScriptsOrderWhichTurnsTheTrainAndDrivesOn)
{
    Load({kTurnCommand});
    const std::vector<drive::DriveCommandItem> menu = m_drive.CommandMenu(m_driver);
    ASSERT_EQ(menu.size(), 1u);
    m_drive.SetThrottle(1.0f);
    for (int i = 0; i < 150; ++i)
        m_drive.Step(0.1f);
    ASSERT_GT(m_drive.Speed(), 2.0f) << "the player drives forward";
    ASSERT_EQ(m_drive.TrainVehicles().front().kuid, kDieselLoco);
    // A pick for no node, or from no driver, sends nothing.
    EXPECT_FALSE(m_drive.PostCommandMessage(m_driver, 0, menu[0].major, menu[0].minor));
    EXPECT_FALSE(m_drive.PostCommandMessage(m_driver + 7, menu[0].node, menu[0].major, menu[0].minor));
    ASSERT_EQ(m_drive.Drivers().front().orders.size(), 1u);

    ASSERT_TRUE(m_drive.PostCommandMessage(m_driver, menu[0].node, menu[0].major, menu[0].minor));
    const drive::DriveDriverView driver = m_drive.Drivers().front();
    ASSERT_EQ(driver.orders.size(), 1u) << "the player's drive gave way";
    EXPECT_EQ(driver.orders[0].name, "");
    EXPECT_EQ(driver.orders[0].tooltip, "Turn Round Here");
    EXPECT_EQ(driver.orders[0].icon, kTurnCommand);
    EXPECT_EQ(driver.orders[0].command, kTurnCommand) << "the order's GetDriverCommand names its command";
    EXPECT_EQ(driver.current, 0);
    EXPECT_FALSE(m_drive.Handles().driver.empty()) << "the driver holds the controls";

    bool stood = false;
    for (int i = 0; i < 900 && !(stood && m_drive.Speed() > 2.0f); ++i) {
        m_drive.Step(0.1f);
        stood = stood || m_drive.Speed() < 0.05f;
    }
    EXPECT_TRUE(stood) << "braked to a stand first";
    EXPECT_EQ(m_drive.TrainVehicles().front().kuid, kBlueWagon) << "turned round";
    EXPECT_GT(m_drive.Speed(), 2.0f) << "and driven on";
    EXPECT_TRUE(m_drive.Drivers().front().driving);
}

// Hears the navigation points' messages in the drive's world.
struct NavListener final : GSRuntime::GSNode
{
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        heard.push_back({router->GetMessageName(message->major).Text(), router->GetMessageName(message->minor).Text(),
                         message->sourceId});
        return true;
    }
    struct Heard
    {
        std::string major, minor;
        uint32_t source = 0;
    };
    std::vector<Heard> heard;
};

// In a drive whose world runs scripts, the train passing the sample's track
// mark (a trigger, as the sample has it) completes a point on arrival aimed
// at its default name; the drive's driver, the world's selected one, posts
// "nav-point-reached" for the point and "nav-set-complete" for the set from
// its script object to every listener.
TEST_F(AppDriveCommands, TheDrivesDriverTellsTheNavigationPointsItsTrainReaches)
{
    InstallMapObjectServices();
    InstallNavigationServices();
    Load({});
    NavListener listener;
    uint32_t driverNode = 0;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        NavPoints* nav = NavPoints::Find(&world);
        HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
        ASSERT_NE(nav, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->Router()->AddNode(&listener));
        ASSERT_TRUE(listener.SubscribeByName("nav-point-reached"));
        ASSERT_TRUE(listener.SubscribeByName("nav-set-complete"));
        TagContainer points = TagContainer::MakeNew();
        TagContainer point = TagContainer::MakeNew();
        point.SetString(TagContainer::MakeTagName("tobj"), Zel::PString("Trackmark 30"));
        point.SetInt(TagContainer::MakeTagName("style"), 0);
        points.SetSoup(TagContainer::MakeTagName("0"), point);
        ASSERT_EQ(nav->CreateSet("passing", 0, points, {}), nullptr);
        ASSERT_NE(nav->FindSet("passing")->points[0].targetId, kNavNoTarget) << "the sample's mark by its default name";
        DriverScript* driver = FindSelectedDriver(world);
        ASSERT_NE(driver, nullptr);
        if (GSRuntime::GSGameObject* object = GSOWorldDriverLists::GetDriverObject(world, *driver))
            driverNode = object->nodeId;
    }));
    EXPECT_NE(driverNode, 0u);
    // The mark stands about 100 m ahead of the train.
    m_drive.SetThrottle(1.0f);
    bool complete = false;
    for (int32_t i = 0; i < 900 && !complete; ++i) {
        m_drive.Step(0.1f);
        m_drive.WithWorld([&](W2WorldState& world, WorldList*) { complete = NavPoints::Find(&world)->IsSetComplete("passing"); });
    }
    EXPECT_TRUE(complete);
    EXPECT_LT(m_drive.TrackDistance(), 300.0) << "reached on the way past the mark";
    m_drive.Step(0.1f); // the messages are delivered
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        GSOWorldScriptMembers::GetScriptContext(world)->Router()->RemoveNode(&listener);
    }));
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0].major, "nav-point-reached");
    EXPECT_EQ(listener.heard[0].minor, "passing-0");
    EXPECT_EQ(listener.heard[1].major, "nav-set-complete");
    EXPECT_EQ(listener.heard[1].minor, "passing");
    for (const NavListener::Heard& heard : listener.heard)
        EXPECT_EQ(heard.source, driverNode);
}


// The vehicle the driver sits in gives its scripts the driver's own object
// ("MapObject::GetDriverCharacter"); the train's other vehicles seat nobody.
TEST_F(AppDriveCommands, TheVehicleTheDriverSitsInGivesItsScriptsTheDriversObject)
{
    Load({});
    bool seated = false;
    size_t others = 0, othersSeated = 0;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        DriverScript* driver = FindSelectedDriver(world);
        ASSERT_NE(driver, nullptr);
        auto* vehicle = dynamic_cast<MOVehicle*>(driver->GetVehicle());
        ASSERT_NE(vehicle, nullptr);
        auto* vehicles = dynamic_cast<VehicleWorld*>(vehicle->GetMapKindWorld());
        ASSERT_NE(vehicles, nullptr);
        GSRuntime::GSObjectReference* object = GSOWorldDriverLists::GetDriverObject(world, *driver);
        seated = object && vehicles->GetDriverScriptObject(*vehicle) == object;
        for (WorldVehicle* each : vehicles->Vehicles().Vehicles()) {
            auto* other = dynamic_cast<MOVehicle*>(each);
            if (!other || other == vehicle)
                continue;
            ++others;
            othersSeated += vehicles->GetDriverScriptObject(*other) ? 1 : 0;
        }
    }));
    EXPECT_TRUE(seated);
    EXPECT_GT(others, 0u) << "the sample train has wagons";
    EXPECT_EQ(othersSeated, 0u);
}

// The cab looked through has its script object in the drive's world: the
// locomotive's interior while its cab is viewed, none for a wagon without
// an interior or when no cab is viewed.
TEST_F(AppDriveCommands, TheViewedCabsInteriorHasItsScriptObjectInTheDrivesWorld)
{
    Load({});
    const int32_t seat = m_drive.Drivers().front().vehicle;
    ASSERT_GE(seat, 0);
    const std::vector<drive::DriveVehicleView> vehicles = m_drive.TrainVehicles();
    ASSERT_GE(vehicles.size(), 2u);
    const int32_t wagon = seat == 0 ? 1 : 0;
    const KUID interior = KOBGetAssetConfig(vehicles[size_t(seat)].kuid).GetAsKUID(Zel::PString("interior"), KUID::Null());
    ASSERT_FALSE(interior.IsNull()) << "the sample locomotive has a cab";
    ASSERT_TRUE(KOBGetAssetConfig(vehicles[size_t(wagon)].kuid).GetAsKUID(Zel::PString("interior"), KUID::Null()).IsNull());
    struct Step
    {
        int32_t viewed;
        KUID held;
        const char* why;
    };
    const Step steps[] = {
        {-1, KUID::Null(), "no cab viewed"},
        {seat, interior, "the locomotive's cab"},
        {seat, interior, "still it"},
        {wagon, KUID::Null(), "a wagon has no cab"},
        {seat, interior, "the locomotive's again"},
        {99, KUID::Null(), "no such vehicle"},
    };
    EXPECT_TRUE(m_drive.CabScriptInterior().IsNull()) << "none at the start";
    for (const Step& step : steps) {
        m_drive.SetCabView(step.viewed);
        EXPECT_EQ(m_drive.CabScriptInterior(), step.held) << step.why;
    }
}

// What the world's router delivered, as its log tells it: "<major>/<minor>
// <from>-><to>" for each message it took from its queue to its receivers.
std::mutex g_deliveredLock;
std::vector<std::string> g_delivered;
void CollectDelivered(const char* text)
{
    int from = 0, to = 0;
    char major[64] = {}, minor[64] = {};
    const char* dest = std::strstr(text, "' to ");
    const char* names = std::strstr(text, "', message ");
    if (std::sscanf(text, "router message from %d", &from) != 1 || !dest || std::sscanf(dest, "' to %d", &to) != 1 ||
        !names || std::sscanf(names, "', message %63[^,], %63s", major, minor) != 2)
        return;
    std::lock_guard<std::mutex> hold(g_deliveredLock);
    g_delivered.push_back(std::string(major) + "/" + minor + " " + std::to_string(from) + "->" + std::to_string(to));
}

// A hovered vehicle is sent ("Interface-Event", "Mouse-Enter") and then
// "Mouse-Leave" from its own node to itself, which the router delivers at
// the next step; a vehicle without a node (its script never started), a
// place off the train and an unknown object are sent nothing.
TEST_F(AppDriveCommands, AHoveredVehicleWithANodeIsSentMouseEnterThenMouseLeaveFromItself)
{
    Load({});
    int32_t place = -1;
    MOVehicle* seat = nullptr;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        DriverScript* driver = FindSelectedDriver(world);
        ASSERT_NE(driver, nullptr);
        seat = dynamic_cast<MOVehicle*>(driver->GetVehicle());
        ASSERT_NE(seat, nullptr);
        ASSERT_NE(driver->GetTrain(), nullptr);
        const std::vector<TrainVehicle*>& vehicles = driver->GetTrain()->GetVehicles();
        for (size_t i = 0; i < vehicles.size(); ++i)
            if (vehicles[i] == static_cast<TrainVehicle*>(seat))
                place = int32_t(i);
        EXPECT_FALSE(seat->IsAttached()) << "the sample's vehicles run no script";
    }));
    ASSERT_GE(place, 0);
    EXPECT_FALSE(m_drive.PostObjectMessage(place, 0, "Interface-Event", "Mouse-Enter")) << "no node";

    // As a script of the vehicle that handles the event would have it.
    uint32_t node = 0;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        GSRouter* router = GSOWorldScriptMembers::GetScriptContext(world)->Router();
        ASSERT_TRUE(router->AddNode(seat));
        ASSERT_TRUE(seat->SubscribeByName("Interface-Event"));
        node = seat->nodeId;
    }));
    const GSLogCallback previous = GSGetLogCallback();
    GSSetLogCallback(&CollectDelivered);
    struct Restore
    {
        GSLogCallback previous;
        ~Restore() { GSSetLogCallback(previous); }
    } restore{previous};
    {
        std::lock_guard<std::mutex> hold(g_deliveredLock);
        g_delivered.clear();
    }
    EXPECT_TRUE(m_drive.PostObjectMessage(place, 0, "Interface-Event", "Mouse-Enter"));
    EXPECT_TRUE(m_drive.PostObjectMessage(place, 0, "Interface-Event", "Mouse-Leave"));
    EXPECT_FALSE(m_drive.PostObjectMessage(1000, 0, "Interface-Event", "Mouse-Enter")) << "off the train";
    EXPECT_FALSE(m_drive.PostObjectMessage(-1, 0xFFFFFF, "Interface-Event", "Mouse-Enter")) << "no such object";
    m_drive.Step(0.1f);
    GSSetLogCallback(previous);
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        GSOWorldScriptMembers::GetScriptContext(world)->Router()->RemoveNode(seat);
    }));
    std::vector<std::string> toSeat;
    {
        std::lock_guard<std::mutex> hold(g_deliveredLock);
        for (const std::string& one : g_delivered)
            if (one.rfind("Interface-Event/", 0) == 0)
                toSeat.push_back(one);
    }
    const std::string self = " " + std::to_string(node) + "->" + std::to_string(node);
    EXPECT_EQ(toSeat, (std::vector<std::string>{"Interface-Event/Mouse-Enter" + self, "Interface-Event/Mouse-Leave" + self}));
}

} // namespace appdrivecommands
