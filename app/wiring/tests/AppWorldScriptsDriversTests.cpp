/*
 * Checks that a world's scripts and the C++ lists behind them show the same driver commands,
 * drivers, session rules and navigation messages. The probe scripts are compiled once for the
 * suite and the fixture assets are installed on first use. Every test builds a world of its own,
 * runs its body as a job posted to that world, and copies most results into locals that are
 * checked once the world is gone. Work reaches the lists by two routes, DriverProbe's calls on
 * World and direct C++ calls, so what one route does can be read back through the other. The
 * script classes count their calls or keep what they were given, which shows how often and with
 * what the C++ side called them.
 */
#include "AppWorldScripts.h"

#include "AppMapObjects.h"
#include "AppNavigation.h"
#include "DriverCommandScriptsSupport.h"
#include "DriverFakes.h"
#include "MapKindsTestSupport.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "driver/DriverLoadJob.h"
#include "driver/HolvarDriverInterface.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "navpoints/NavPoints.h"
#include "objects/MapKindSpec.h"
#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "script/DriverScriptNatives.h"
#include "trackside/MOTrackside.h"
#include "world/GSOWorldObjectMember.h"
#include "ScriptCompileSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "asset/GSOAsset.h"
#include "commands/DriverCommandList.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "manager/KOBSpecLookup.h"
#include "soup/GSOSoup.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "values/GSScriptInstance.h"
#include "world/GSODriverCommand.h"
#include "world/GSOWorld.h"
#include "kuids/GSOKUID.h"
#include "rules/BehaviorList.h"
#include "persistence/W2SessionRules.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "rules/ScenarioBehavior.h"
#include "world/GSOWorldDriverLists.h"
#include "world/GSOWorldRules.h"
#include "world/GSOWorldStateHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace appworldscriptsdrivers {

// The command classes as the installation declares them, and the fixture
// command asset's class, which counts its script's calls.
const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    // The soup's int setter and getter, as the installed Soup declares them.
    {"soup.gs", R"(
include "gs.gs"
final class Soup isclass GSObject {
  public native int GetNamedTagAsInt(string name, int defaultValue);
  public native void SetNamedTag(string name, int value);
};
)"},
    {"drivercommand.gs", R"(
include "gs.gs"
include "asset.gs"
include "soup.gs"
include "drivercharacter.gs"
class Menu isclass GSObject {};
class DriverScheduleCommand isclass GSObject {
  Soup m_properties;
  public Soup GetProperties() { return m_properties; }
  public void SetProperties(Soup soup) { m_properties = soup; }
  public void SetDriverCharacter(DriverCharacter driver) {}
  public bool BeginExecute(DriverCharacter driver) { return false; }
  public bool UpdateExecute(DriverCharacter driver) { return false; }
  public bool EndExecute(DriverCharacter driver) { return true; }
  public bool FailExecute(DriverCharacter driver) { return true; }
  public object GetIcon() { return null; }
  public string GetTooltip() { return ""; }
};
game class DriverCommand isclass GameObject {
  public void Init(Asset asset) {}
  public void AddCommandMenuItem(DriverCharacter driver, Menu menu) {}
  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup) { return null; }
};
)"},
    {"scenariobehavior.gs", R"(
include "gs.gs"
include "asset.gs"
include "soup.gs"
game class PropertyObject isclass GameObject {
  public void SetProperties(Soup soup) {}
  public Soup GetProperties() { return null; }
};
game class ScenarioBehavior isclass PropertyObject {
  public void Init(Asset asset) {}
  public string GetDescription() { return ""; }
  public void Pause(bool paused) {}
  public Soup GetSessionProperties() { return null; }
};
)"},
    {"ruleprobe.gs", R"(
include "scenariobehavior.gs"
game class RuleProbe isclass ScenarioBehavior {
  Soup m_properties;
  int m_inits = 0;
  bool m_paused = false;
  public void Init(Asset asset) { m_inits = m_inits + 1; }
  public void SetProperties(Soup soup) { m_properties = soup; }
  public Soup GetProperties() { return m_properties; }
  public string GetDescription() { return "Probe rule"; }
  public Soup GetSessionProperties() { return m_properties; }
  public void SetSpeed(int speed) { m_properties.SetNamedTag("speed", speed); }
  public int Speed() { return m_properties.GetNamedTagAsInt("speed", -1); }
  public void Pause(bool paused) { m_paused = paused; }
  public int Inits() { return m_inits; }
  public bool Paused() { return m_paused; }
};
game class NotARule isclass GameObject {};
)"},
    {"cmdprobe.gs", R"(
include "drivercommand.gs"
class ProbeOrder isclass DriverScheduleCommand {
  public DriverCharacter driver;
  public object command;
  public void SetDriverCharacter(DriverCharacter given) { driver = given; }
  public bool BeginExecute(DriverCharacter given) { return given != null and given == driver; }
  public bool UpdateExecute(DriverCharacter given) { return false; }
  public object GetIcon() { return command; }
  public string GetTooltip() { return "Go to the yard"; }
};
game class CmdProbe isclass DriverCommand {
  int m_inits = 0;
  int m_menus = 0;
  bool m_asset = false;
  public void Init(Asset asset) { m_inits = m_inits + 1; m_asset = asset != null; }
  public void AddCommandMenuItem(DriverCharacter driver, Menu menu) { if (menu and !driver) m_menus = m_menus + 1; }
  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup) {
    ProbeOrder order = new ProbeOrder();
    order.SetProperties(soup);
    order.command = me;
    DriverScheduleCommand made = order;
    return made;
  }
  public int Inits() { return m_inits; }
  public int Menus() { return m_menus; }
  public bool HadAsset() { return m_asset; }
};
)"},
    {"driverprobe.gs", R"(
include "world.gs"
game class DriverProbe isclass GameObject {
  public DriverCommand Add(Asset asset) { return World.AddDriverCommand(asset); }
  public DriverCommand Find(Asset asset) { return World.FindDriverCommand(asset); }
  public int Count() { DriverCommand[] commands = World.GetDriverCommandList(); return commands.size(); }
  public void Remove(DriverCommand command) { World.RemoveDriverCommand(command); }
  public bool AddDriver(Asset asset) { return World.AddDriverCharacter(asset) != null; }
  public int CountDrivers() { DriverCharacter[] drivers = World.GetDriverCharacterList(); return drivers.size(); }
  public ScenarioBehavior CreateRule(KUID kuid, Soup soup) { return World.CreateBehavior(kuid, soup); }
  public int CountRules() { ScenarioBehavior[] rules = World.GetBehaviors(); return rules.size(); }
  public ScenarioBehavior FirstRule() { ScenarioBehavior[] rules = World.GetBehaviors(); return rules[0]; }
};
)"},
});

constexpr KUID kMenuCommand{570470, 100201, 0};   // supports a null driver
constexpr KUID kPlainCommand{570470, 100202, 0};  // needs a driver
constexpr KUID kBrokenCommand{570470, 100203, 0}; // its class is not in its library
constexpr KUID kDriver{570470, 100204, 0};
// The session save test looks this rule up under a tag name spelling the same two numbers, 570470
// and 100205, so a change here must be made there too.
constexpr KUID kRule{570470, 100205, 0};
constexpr KUID kOtherClassRule{570470, 100206, 0}; // its class is no ScenarioBehavior

// The first two commands share a script and a class and differ in the
// supports-null-driver-character tag, so a difference between them in the menu test comes from
// that tag. The broken command names a class cmdprobe.gs does not define, while the other rule
// names one that exists but is not a ScenarioBehavior, so the two failures are distinct cases.
const std::vector<wiringtest::FixtureCommandAsset> kAssets = {
    {kMenuCommand, "menucommand",
     "kind \"drivercommand\"\nscript \"/cmdprobe\"\nclass \"CmdProbe\"\nsupports-null-driver-character 1\n"},
    {kPlainCommand, "plaincommand", "kind \"drivercommand\"\nscript \"/cmdprobe\"\nclass \"CmdProbe\"\n"},
    {kBrokenCommand, "brokencommand", "kind \"drivercommand\"\nscript \"/cmdprobe\"\nclass \"NoSuchCommand\"\n"},
    {kDriver, "driver", "kind \"drivercharacter\"\n"},
    {kRule, "rule", "kind \"behavior\"\nscript \"/ruleprobe\"\nclass \"RuleProbe\"\n"},
    {kOtherClassRule, "otherrule", "kind \"behavior\"\nscript \"/ruleprobe\"\nclass \"NotARule\"\n"},
};

// The fixture assets installed once into the test program's database.
void EnsureCommandAssets()
{
    vehicletest::EnsureVehicleAssets();
    // A function-local static runs the install on the first call and keeps its answer, so later
    // tests neither install again nor retry a failed install: they fail on the remembered false.
    static const bool installed = wiringtest::InstallFixtureCommandAssets("wiring-commands", kAssets);
    ASSERT_TRUE(installed);
}

// Makes an asset argument for a script call. One reference is added before it is handed out, and
// callers pass the result straight into a probe call without releasing it themselves. The answer
// is 0 when there is no asset or no instance.
uint64_t AssetArg(GSRuntime::GSContext* context, const KUID& kuid)
{
    GSOAsset* asset = GSOAsset::GetOrCreate(context, kuid);
    // An ASSERT cannot be used in a function that returns a value, so a null asset is reported
    // here and then carried on as reference 0.
    EXPECT_NE(asset, nullptr);
    const uint64_t reference = asset ? asset->GetInstance(nullptr) : 0;
    if (reference)
        GSRuntime::GSAddReference(reference);
    return reference;
}

// An int the command's script answers.
int32_t Ask(GSODriverCommand& command, HolvarScriptContext* context, const char* signature)
{
    // The probe's counters start at 0 and go up, so a -1 left by a failed call cannot be mistaken
    // for a count.
    int32_t result = -1;
    // The signature spells the return type, the class and the method, as in
    // "$int@CmdProbe::Inits()". The command must run the class named there, and the method must
    // answer an int, since the answer is written into an int32_t.
    EXPECT_TRUE(GSRuntime::GSCallScriptFunction(command.ScriptClass(), command.Header(), context, signature, &result))
        << signature;
    return result;
}

// The compiled scripts are shared by the whole suite, while GoogleTest builds a new fixture
// object, and so a new probe, for each test. A test that calls the probe starts it on its own
// world and stops it before that world ends.
class AppWorldScriptsDrivers : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Of the names given to CompileOrder, cmdprobe and ruleprobe are the scripts the fixture
        // assets' script tags point to, and driverprobe holds the class SetUp looks up.
        s_scripts = wiringtest::StartDriverCommandScripts(
            "wiring-drivers", kSources, worldscripttest::Installed(),
            worldscripttest::CompileOrder({"cmdprobe", "ruleprobe", "driverprobe"}));
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared as well as deleted, so a second run of the suite in the same
        // process starts from null again.
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        EnsureCommandAssets();
        // The tests hand assets, soups and KUIDs to scripts as objects, so these three native
        // classes are loaded before a test body makes its first argument.
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        GSOSoup::LoadScriptClasses();
        GSOKUID::LoadScriptClasses();
        // A null class here ends SetUp with a fatal failure, and GoogleTest then skips the test
        // body, so the bodies can use the probe without checking its class.
        m_probe.cls = vosktest::ScriptLibraries::Find("driverprobe.gsl", "DriverProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // The object a probe call answered (its count released: the list holds one).
    template <typename... Args>
    GSRuntime::GSObjectReference* Object(const char* signature, Args... args)
    {
        // Stays 0 when the script answers null, and the caller then gets a null pointer. The tests
        // for assets that make nothing rely on this.
        uint64_t result = 0;
        EXPECT_TRUE(m_probe.Run(signature, &result, args...)) << signature;
        // The owner is looked up while the reference is still held; released first, it might no
        // longer name a living object.
        GSRuntime::GSObjectReference* owner = result ? GSRuntime::GSOwnerOf(result) : nullptr;
        if (result)
            GSRuntime::GSReleaseReference(result);
        // The pointer carries no reference of its own. It is good for comparing identities, and
        // for use as long as the world's list keeps the object.
        return owner;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppWorldScriptsDrivers::s_scripts = nullptr;

} // namespace appworldscriptsdrivers

namespace appworldscriptsdrivers {

namespace {

// Builds the properties of an order as a soup with one string tag. The order test makes an order
// with "Yard", replaces it with "Dock" and reads both back through Destination.
TagContainer Order(const char* destination)
{
    TagContainer soup = TagContainer::MakeNew();
    soup.SetString(TagContainer::MakeTagName("destination"), Zel::PString(destination));
    return soup;
}

std::string Destination(const TagContainer& soup)
{
    // A missing tag or a null string comes back as empty text, so a lost property shows up as a
    // mismatch with the expected name.
    return soup.GetString(TagContainer::MakeTagName("destination")).TextOrEmpty();
}

// A driving side with no vehicles, and the fixture driver asset.
class NoVehicles final : public DriverWorld
{
public:
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
};

class FixtureDrivers final : public DriverAssets
{
public:
    bool GetDriverSpec(const KUID& kuid, std::string& name) override
    {
        // The name is filled in for whichever KUID is asked about. It is the returned bool that
        // tells whether the asset is a driver, and it is true for kDriver alone.
        name = "Fixture driver";
        return kuid == kDriver;
    }
};

// Counts by walking the C++ list itself, which gives a figure independent of the one the script
// gets from World.GetDriverCharacterList.
size_t CountDrivers(const DriverCharacterList& list)
{
    size_t n = 0;
    list.ForEach([&](WorldListItem*) { ++n; });
    return n;
}

} // namespace

// A world's scripts reach its own command list: a command asset's command
// is made once (its script's Init run once, with the asset) and found again
// by its asset; an asset whose class does not resolve makes none; a command
// a script removes leaves the list. The list is the world's part's.
TEST_F(AppWorldScriptsDrivers, ScriptsAddFindAndRemoveTheCommandsOfInstalledCommandAssets)
{
    // These live outside the world's scope so they can be checked after it is destroyed. Their
    // starting values all differ from the expected ones, so a job that stops early cannot pass by
    // accident.
    bool hostsList = false, sameAgain = false, foundSame = false, brokenNone = false;
    int32_t counted = -1, inits = -1, hadAsset = -1, countAfterRemove = -1;
    std::vector<KUID> held, afterRemove;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CommandWorld"));
        // An ASSERT or a "return ADD_FAILURE()" inside the job leaves the lambda, not the test.
        // The world is still destroyed in order and the checks below still run, on whatever was
        // gathered by then.
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            // The C++ list is fetched directly from the world so that it can be compared with the
            // one the script host uses.
            DriverCommandList* list = GSOWorldDriverLists::GetCommandList(world);
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            // The probe is started last, so it is not left running when the list or the host turns
            // out to be null.
            if (!list || !host || !m_probe.Start(world))
                return ADD_FAILURE() << "no command list, host or probe";
            hostsList = host->GetDriverCommandList() == list;
            HolvarScriptContext* context = m_probe.context;
            const char* add = "$DriverCommand@DriverProbe::Add(Asset)";
            GSRuntime::GSObjectReference* first = Object(add, AssetArg(context, kMenuCommand));
            // Adding the same asset twice must give the same object back. Testing first as well
            // keeps two null answers from counting as equal.
            sameAgain = first && Object(add, AssetArg(context, kMenuCommand)) == first;
            foundSame =
                first && Object("$DriverCommand@DriverProbe::Find(Asset)", AssetArg(context, kMenuCommand)) == first;
            brokenNone = Object(add, AssetArg(context, kBrokenCommand)) == nullptr;
            GSRuntime::GSObjectReference* plain = Object(add, AssetArg(context, kPlainCommand));
            // Four Add calls were made: the menu command twice, the broken one and the plain one.
            // The repeat and the failure add nothing, so the count is 2.
            counted = m_probe.Int("$int@DriverProbe::Count()");
            // The C++ side is read too, since the script's count alone would not show which assets
            // the commands belong to or in what order they stand.
            for (const auto& command : list->GetCommands())
                held.push_back(command->GetKUID());
            // The menu command was added first and so stands at the front. The cast is needed
            // because the list holds its commands by a base type, which lacks the script class and
            // header the calls need.
            if (auto* made = dynamic_cast<GSODriverCommand*>(list->GetCommands().front().get())) {
                // The command was asked for by two Add calls and one Find, yet Init must have run
                // a single time, so 1 is expected.
                inits = Ask(*made, context, "$int@CmdProbe::Inits()");
                bool asset = false;
                // HadAsset answers a script bool, so it is called directly with a bool to write
                // into instead of through Ask, which reads an int.
                EXPECT_TRUE(GSRuntime::GSCallScriptFunction(made->ScriptClass(), made->Header(), context,
                                                            "$bool@CmdProbe::HadAsset()", &asset));
                // Stored as 1 or 0 so that -1 can still mean the question was not reached.
                hadAsset = asset ? 1 : 0;
            }
            if (plain) {
                const uint64_t reference = plain->GetInstance(nullptr);
                // The object pointer carries no count of its own, so one is added before it is
                // passed as an argument, the same way AssetArg does it.
                GSRuntime::GSAddReference(reference);
                EXPECT_TRUE(m_probe.Run("$void@DriverProbe::Remove(DriverCommand)", reference));
            }
            // Two commands less the plain one leaves 1, and the KUIDs gathered next show that the
            // menu command is the one that stayed.
            countAfterRemove = m_probe.Int("$int@DriverProbe::Count()");
            for (const auto& command : list->GetCommands())
                afterRemove.push_back(command->GetKUID());
            // Stopped inside the job, while the world whose scripts the probe runs on still
            // exists.
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(hostsList);
    EXPECT_TRUE(sameAgain);
    EXPECT_TRUE(foundSame);
    EXPECT_TRUE(brokenNone);
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(held, (std::vector<KUID>{kMenuCommand, kPlainCommand}));
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(hadAsset, 1);
    EXPECT_EQ(countAfterRemove, 1);
    EXPECT_EQ(afterRemove, std::vector<KUID>{kMenuCommand});
}

// The commands the world's factory makes offer the order menu's items
// through their scripts (with no driver, only a command that supports none)
// and make orders: each an object of its script's, named by its command's
// asset, whose properties are what its script keeps, executed by a driver
// through the script with the driver's object, its tooltip and icon (its
// command's asset) the script's.
TEST_F(AppWorldScriptsDrivers, CommandsOfferMenuItemsAndMakeOrdersThroughTheirScripts)
{
    int32_t menuCalls = -1, plainCalls = -1;
    // The plain command's flag starts true because false is expected, and updating below does the
    // same, so values that were not set fail their checks.
    bool supportsNone = false, plainSupportsNone = true;
    KUID orderCommand = KUID::Null(), iconAsset = KUID::Null();
    std::string madeWith, changedTo, tooltip;
    bool begun = false, updating = true, ended = false;
    DriverScheduleCommand::IconAnswer iconAnswer = DriverScheduleCommand::IconAnswer::Other;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("OrderWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            DriverCommandList* list = GSOWorldDriverLists::GetCommandList(world);
            // No probe is started in this test: the commands are driven from C++ and their scripts
            // are called on the world's own context.
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSRuntime::GSClass* menuClass = vosktest::ScriptLibraries::Find("drivercommand.gsl", "Menu");
            if (!list || !context || !menuClass)
                return ADD_FAILURE() << "no command list, context or menu class";
            auto menuCommand = std::dynamic_pointer_cast<GSODriverCommand>(list->AddCommand(kMenuCommand));
            auto plainCommand = std::dynamic_pointer_cast<GSODriverCommand>(list->AddCommand(kPlainCommand));
            if (!menuCommand || !plainCommand)
                return ADD_FAILURE() << "no commands made";
            supportsNone = menuCommand->SupportsNullDriver();
            plainSupportsNone = plainCommand->SupportsNullDriver();
            // CmdProbe counts a menu call when it gets a menu and no driver, so a real object of
            // the Menu class is needed even though the class is empty.
            GSRuntime::GSObject menu;
            ASSERT_TRUE(menu.SetScriptClass(menuClass, context));
            // With a null driver the list must pass over the command that needs one. The menu
            // command's count therefore goes from 0 to 1 and the plain command's stays at 0.
            list->AddMenuItems(nullptr, &menu, false);
            menuCalls = Ask(*menuCommand, context, "$int@CmdProbe::Menus()");
            plainCalls = Ask(*plainCommand, context, "$int@CmdProbe::Menus()");

            // The script's CreateScheduleCommand makes a ProbeOrder, stores the soup in it and
            // points its command field at the CmdProbe object. The properties and the icon read
            // further down come from those two fields.
            std::shared_ptr<DriverScheduleCommand> order = menuCommand->CreateScheduleCommand(Order("Yard"));
            if (!order)
                return ADD_FAILURE() << "no order made";
            orderCommand = order->GetCommandKUID();
            madeWith = Destination(order->GetProperties());
            // The new soup replaces the one the script object holds, so reading "Dock" back shows
            // the order does not answer from a copy taken when it was made.
            order->SetProperties(Order("Dock"));
            changedTo = Destination(order->GetProperties());
            EXPECT_FALSE(menuCommand->HasFailed());

            // A driver of the world executes it through its script.
            NoVehicles vehicles;
            FixtureDrivers assets;
            // Declared after the two objects it is built on, so it is destroyed before them. It is
            // not registered with the world here; the order is executed with a driver passed in
            // directly.
            DriverCharacterList drivers(vehicles, assets);
            DriverScript* driver = drivers.AddDriver(kDriver);
            if (!driver)
                return ADD_FAILURE() << "no driver";
            // ProbeOrder answers true when the driver it is given is not null and is the one it
            // got from SetDriverCharacter. A true result therefore proves both the earlier call
            // and that the same script object was used in each.
            begun = order->BeginExecute(*driver);
            updating = order->UpdateExecute(*driver);
            // ProbeOrder does not define EndExecute, so this true comes from the base class in
            // drivercommand.gs and shows that inherited methods are reached as well.
            ended = order->EndExecute(*driver);
            order->GetTooltip(tooltip);
            // The script answers an object, its CmdProbe. The C++ side has to recognise it as a
            // driver command and turn it into that command's asset KUID.
            iconAnswer = order->GetIcon(iconAsset);
        }));
    }
    EXPECT_TRUE(supportsNone);
    EXPECT_FALSE(plainSupportsNone);
    EXPECT_EQ(menuCalls, 1);
    EXPECT_EQ(plainCalls, 0);
    EXPECT_EQ(orderCommand, kMenuCommand);
    EXPECT_EQ(madeWith, "Yard");
    EXPECT_EQ(changedTo, "Dock");
    EXPECT_TRUE(begun) << "the driver's object, given first to SetDriverCharacter";
    EXPECT_FALSE(updating);
    EXPECT_TRUE(ended);
    EXPECT_EQ(tooltip, "Go to the yard");
    EXPECT_EQ(iconAnswer, DriverScheduleCommand::IconAnswer::DriverCommand);
    EXPECT_EQ(iconAsset, kMenuCommand);
}

// The driver list a world's driving side makes and registers with the
// world's part is the one World's driver natives act on: a script's driver
// of the fixture asset joins it and answers as its "DriverCharacter" object
// (the one the driver natives are bound to), listed again; once
// unregistered the world has none.
TEST_F(AppWorldScriptsDrivers, TheRegisteredDriverListIsTheOneScriptsAddDriversTo)
{
    bool registered = false, hostsList = false, unregisteredNone = false, answered = false, bound = false;
    // Starts at 99 because 0 is the expected count before the script adds a driver, so a zero must
    // really have been measured.
    size_t before = 99, after = 99;
    int32_t listed = -1;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("DriverWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!host || !m_probe.Start(world))
                return ADD_FAILURE() << "no host or probe";
            NoVehicles vehicles;
            FixtureDrivers assets;
            DriverCharacterList drivers(vehicles, assets);
            // The world is given the address of a local here, which is why it is taken back before
            // the job ends.
            registered = GSOWorldDriverLists::SetDriverList(world, &drivers);
            hostsList = host->GetDriverCharacterList() == &drivers;
            before = CountDrivers(drivers);
            // The script compares the new driver with null and answers a bool, so this checks that
            // an object came back, while the counts around it check that the C++ list grew from 0
            // to 1.
            EXPECT_TRUE(
                m_probe.Run("$bool@DriverProbe::AddDriver(Asset)", &answered, AssetArg(m_probe.context, kDriver)));
            after = CountDrivers(drivers);
            listed = m_probe.Int("$int@DriverProbe::CountDrivers()");
            DriverScript* driver = nullptr;
            // The walk keeps the last item it sees, which is the added driver because the list
            // holds one. The cast is needed since the list hands out its items by their base type.
            drivers.ForEach([&](WorldListItem* item) { driver = dynamic_cast<DriverScript*>(item); });
            GSRuntime::GSObjectReference* object = driver ? host->GetDriverObject(*driver) : nullptr;
            // A round trip: from the driver to its script object through the host, then from that
            // object back to the driver through the natives. It must end at the same pointer.
            bound = object && DriverScriptNatives::DriverOf(object) == driver;
            // Unregistered while drivers is still alive, so the world does not keep the address of
            // a destroyed list.
            GSOWorldDriverLists::SetDriverList(world, nullptr);
            unregisteredNone = host->GetDriverCharacterList() == nullptr;
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(registered);
    EXPECT_TRUE(hostsList);
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(after, 1u);
    EXPECT_TRUE(answered) << "the new driver's script object";
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(bound) << "the object the driver natives act on";
    EXPECT_TRUE(unregisteredNone);
}

// A world's scripts make session rules on the world's own rule list: a rule
// asset's rule runs a script of its class (Init once, the script's
// properties the ones given, its description and pause its own) and is
// listed again; an asset whose class is no rule makes none.
TEST_F(AppWorldScriptsDrivers, ScriptsMakeSessionRulesThatRunTheirAssetsScripts)
{
    bool made = false, otherNone = false, listedSame = false, paused = false;
    int32_t rules = -1, inits = -1, speed = -1;
    size_t inList = 99;
    std::string description;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RuleWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            BehaviorList* list = GSOWorldDriverLists::GetRuleList(world);
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!list || !host || !m_probe.Start(world))
                return ADD_FAILURE() << "no rule list, host or probe";
            // The host scripts go through and the C++ accessor must name the same list, or the
            // script's count and the C++ count below would describe different things.
            EXPECT_EQ(host->GetBehaviorList(), list);
            HolvarScriptContext* context = m_probe.context;
            TagContainer properties = TagContainer::MakeNew();
            properties.SetInt(TagContainer::MakeTagName("speed"), 12);
            const char* create = "$ScenarioBehavior@DriverProbe::CreateRule(KUID,Soup)";
            // The KUID and the soup are made anew for each of the two calls, so neither call
            // depends on what became of the other's arguments.
            GSRuntime::GSObjectReference* rule = Object(create, GSOKUID::NewReference(context, kRule),
                                                        GSOSoup::MakeScriptSoup(context, properties, false));
            made = rule != nullptr;
            // NotARule compiles and can be found, but it derives from GameObject alone. The
            // refusal must come from the kind of class, and the count of 1 that follows shows no
            // entry was left behind.
            otherNone = Object(create, GSOKUID::NewReference(context, kOtherClassRule),
                               GSOSoup::MakeScriptSoup(context, properties, false)) == nullptr;
            rules = m_probe.Int("$int@DriverProbe::CountRules()");
            listedSame = made && Object("$ScenarioBehavior@DriverProbe::FirstRule()") == rule;
            const std::vector<ScenarioBehavior*> inOrder = list->GetRulesInOrder();
            inList = inOrder.size();
            if (inOrder.empty())
                return ADD_FAILURE() << "no rule listed";
            ScenarioBehavior& first = *inOrder.front();
            TagContainer kept;
            // The value is read from the rule's script rather than from the soup built above, so
            // 12 shows it travelled through SetProperties into the script and back. Without a
            // script speed stays at -1.
            if (first.GetScript() && first.GetScript()->GetProperties(kept))
                speed = kept.GetInt(TagContainer::MakeTagName("speed"), -1);
            description = first.GetDescription();
            // RuleProbe's flag starts false and is changed by Pause alone, so reading true below
            // proves the C++ call reached the script.
            first.Pause(true);
            // The list's rules expose their script by a general type. Calling the probe's own
            // methods needs the game object behind it, which GSOBehaviorScript gives.
            auto* script = dynamic_cast<GSOBehaviorScript*>(first.GetScript());
            if (!script)
                return ADD_FAILURE() << "the rule's script is no world script";
            GSRuntime::GSGameObject& object = script->Object();
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(object.ScriptClass(), object.Header(), context,
                                                        "$int@RuleProbe::Inits()", &inits));
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(object.ScriptClass(), object.Header(), context,
                                                        "$bool@RuleProbe::Paused()", &paused));
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(made);
    EXPECT_TRUE(otherNone);
    EXPECT_EQ(rules, 1);
    EXPECT_TRUE(listedSame);
    EXPECT_EQ(inList, 1u);
    EXPECT_EQ(speed, 12);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(description, "Probe rule");
    EXPECT_TRUE(paused);
}

// A world's rules go with its session files: written from one world with
// their properties (and its "rule-data"), read into another, whose rule
// runs its asset's script with the properties again; a reset empties it.
TEST_F(AppWorldScriptsDrivers, AWorldsRulesAreWrittenWithItsSessionAndReadIntoAnother)
{
    // Outlives both worlds and is the one thing passed between them. The saving world is destroyed
    // before the loading one is built, so a rule found in the second must come from these bytes.
    CXStreamDynamicBuffer saved;
    int32_t tableSpeed = -1, loadedSpeed = -1;
    KUID loadedAsset = KUID::Null();
    size_t loaded = 0, afterReset = 99;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SavingRules"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            BehaviorList* list = GSOWorldDriverLists::GetRuleList(world);
            if (!list)
                return ADD_FAILURE() << "no rule list";
            TagContainer properties = TagContainer::MakeNew();
            properties.SetInt(TagContainer::MakeTagName("speed"), 30);
            ASSERT_NE(list->AddBehavior(kRule, &properties), nullptr);
            // The save table is checked by itself before anything is written, so a wrong table can
            // be told from a wrong read. Each rule's soup stands under its asset's KUID as text,
            // and a missing speed would give -1 instead of 30.
            tableSpeed = W2SessionRules::Get()
                             .GenerateRuleDataTableForSave(world)
                             .GetSoup(TagContainer::MakeTagName("<kuid:570470:100205>"))
                             .GetInt(TagContainer::MakeTagName("speed"), -1);
            W2SessionRules::Get().Save(world, saved);
        }));
    }
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LoadingRules"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            BehaviorList* list = GSOWorldDriverLists::GetRuleList(world);
            if (!list)
                return ADD_FAILURE() << "no rule list";
            // Saving leaves the stream positioned after what it wrote, so it is rewound before the
            // same buffer is read.
            saved.Seek(0, 0);
            W2SessionRules::Get().Load(world, saved);
            const std::vector<ScenarioBehavior*> rules = list->GetRulesInOrder();
            loaded = rules.size();
            if (!rules.empty()) {
                loadedAsset = rules.front()->GetAssetKUID();
                TagContainer kept;
                // Read through the new rule's script, so 30 shows that the properties were handed
                // to the script after loading and not merely kept in the list.
                if (rules.front()->GetScript() && rules.front()->GetScript()->GetProperties(kept))
                    loadedSpeed = kept.GetInt(TagContainer::MakeTagName("speed"), -1);
            }
            // Reset empties the list the pointers in rules came from, so they are not used after
            // this; the list itself is asked again for its size.
            W2SessionRules::Get().Reset(world);
            afterReset = list->GetRulesInOrder().size();
        }));
    }
    EXPECT_EQ(tableSpeed, 30);
    EXPECT_EQ(loaded, 1u);
    EXPECT_EQ(loadedAsset, kRule);
    EXPECT_EQ(loadedSpeed, 30);
    EXPECT_EQ(afterReset, 0u);
}

// A rule's session properties reach the game as a copy: the rule's script
// keeps and later edits the soup it answered without changing what the game
// read, and the game's edits to its copy never reach the script.
TEST_F(AppWorldScriptsDrivers, ARulesSessionPropertiesAreACopyNeitherSideChangesTheOthers)
{
    int32_t read = -1, readAfterScript = -1, scriptAfterGame = -1, again = -1;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SessionCopies"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            BehaviorList* list = GSOWorldDriverLists::GetRuleList(world);
            if (!list)
                return ADD_FAILURE() << "no rule list";
            TagContainer properties = TagContainer::MakeNew();
            properties.SetInt(TagContainer::MakeTagName("speed"), 30);
            ScenarioBehavior* rule = list->AddBehavior(kRule, &properties);
            // A null rule and a script of another type both end as null here, so the single check
            // below covers both.
            auto* script = rule ? dynamic_cast<GSOBehaviorScript*>(rule->GetScript()) : nullptr;
            if (!script)
                return ADD_FAILURE() << "no rule script";
            GSRuntime::GSGameObject& object = script->Object();
            GSRuntime::GSContext* context = object.context;
            const Zel::PString speed = TagContainer::MakeTagName("speed");

            TagContainer session;
            EXPECT_TRUE(script->GetSessionProperties(session));
            read = session.GetInt(speed, -1);
            // SetSpeed edits the very soup that GetSessionProperties answered a moment ago, since
            // RuleProbe returns its own m_properties. The game's soup would change to 45 here if
            // the two were shared.
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(object.ScriptClass(), object.Header(), context,
                                                        "$void@RuleProbe::SetSpeed(int)", 45));
            readAfterScript = session.GetInt(speed, -1);
            // The same test the other way round: 99 goes into the game's soup, and the script must
            // still answer its own 45.
            session.SetInt(speed, 99);
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(object.ScriptClass(), object.Header(), context,
                                                        "$int@RuleProbe::Speed()", &scriptAfterGame));
            TagContainer second;
            // A second read gives 45, neither the 30 read first nor the game's 99, so the copy is
            // taken anew at each request.
            EXPECT_TRUE(script->GetSessionProperties(second));
            again = second.GetInt(speed, -1);
        }));
    }
    EXPECT_EQ(read, 30);
    EXPECT_EQ(readAfterScript, 30) << "the script's later edit reached the game's copy";
    EXPECT_EQ(scriptAfterGame, 45) << "the game's edit reached the script's soup";
    EXPECT_EQ(again, 45);
}

namespace {

// A node of the world's router that hears one major's broadcasts.
struct Listener final : GSRuntime::GSNode
{
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        // Messages carry numeric ids for their names, which the router turns back into text. The
        // node must therefore have joined a router before a message reaches it.
        heard.push_back({router->GetMessageName(message->major).Text(), router->GetMessageName(message->minor).Text(),
                         message->sourceId});
        return true;
    }
    // Holds copies of the texts and the sender's node id, not the message, so the records can be
    // compared after the message, the router and the world are gone.
    struct Heard
    {
        std::string major, minor;
        uint32_t source = 0;
    };
    std::vector<Heard> heard;
};

// Builds the points of a set holding one point: PointAt("yard") gives "0" holding a soup whose
// "tobj" is "yard". The target is the name of a map object, so the object has to carry that name.
TagContainer PointAt(const char* target)
{
    TagContainer points = TagContainer::MakeNew();
    TagContainer point = TagContainer::MakeNew();
    point.SetString(TagContainer::MakeTagName("tobj"), Zel::PString(target));
    points.SetSoup(TagContainer::MakeTagName("0"), point);
    return points;
}

} // namespace

// A train reaching a navigation point has the driver the driving module's
// HUD has selected post "nav-point-reached" (the set and the point) from its
// script object to every listener; with no driver selected the point
// completes and nothing is posted.
TEST_F(AppWorldScriptsDrivers, TheSelectedDriverPostsTheNavigationPointsItsTrainReaches)
{
    // Both services are installed before the world is built, and the job then looks up the world's
    // NavPoints and Objects.
    InstallMapObjectServices();
    InstallNavigationServices();
    kindstest::SpecMaker specs;
    const SpecReference markSpec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
    // The fakes are declared outside the world's scope because the driving module built from them
    // is owned by the world and must not outlive them.
    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::vector<Listener::Heard> unselected, selected;
    bool completedUnselected = false, selectedFound = false;
    uint32_t driverNode = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("NavDriverWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            NavPoints* nav = NavPoints::Find(&world);
            Objects* objects = Objects::Find(&world);
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!nav || !objects || !context)
                return ADD_FAILURE() << "no navigation points, objects or context";
            // The cast is unchecked and relies on the trackmark config above producing an
            // MOTrackside; a config of another kind would need another cast.
            auto* mark = static_cast<MOTrackside*>(MapKindSpec::Of(markSpec)->ConstructObject(nullptr));
            ASSERT_NE(mark, nullptr);
            mark->SetName("yard");
            // The name set just before is how a set's point refers to the object, and the id
            // returned here is how its arrival is reported.
            const uint32_t markId = objects->AddObject(mark);
            NoVehicles vehicles;
            FixtureDrivers assets;
            DriverCharacterList drivers(vehicles, assets);
            ASSERT_TRUE(GSOWorldDriverLists::SetDriverList(world, &drivers));
            DriverScript* driver = drivers.AddDriver(kDriver);
            ASSERT_NE(driver, nullptr);
            Listener listener;
            ASSERT_TRUE(context->Router()->AddNode(&listener));
            ASSERT_TRUE(listener.SubscribeByName("nav-point-reached"));
            std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
            // The plain pointer is taken before ownership moves to the world. It stays good until
            // the world's module is replaced with null at the end of the job.
            HolvarDriverInterface* running = module.get();
            world.SetInterfaceModule(std::move(module));
            // Runs one update of the world's object member. Completion and messages are read after
            // such a step, not straight after the arrival is reported.
            const auto step = [&] { GSOWorldScriptMembers::GetWorldObjectMember(world)->Update(0.1f); };

            ASSERT_EQ(nav->CreateSet("first", 0, PointAt("yard"), {}), nullptr);
            // An id of -1 clears the selection. The HUD may be null at this point, which also
            // means no driver is selected, whereas the second half needs it and asserts it.
            if (running->GetHUD())
                running->GetHUD()->SelectDriverById(-1);
            nav->NotifyObjectReached(markId, nullptr, false);
            step();
            completedUnselected = nav->IsSetComplete("first");
            unselected = listener.heard;

            // The first set is already complete, so a new one supplies a point that has not been
            // reached yet. The same mark serves both.
            ASSERT_EQ(nav->CreateSet("second", 0, PointAt("yard"), {}), nullptr);
            ASSERT_NE(running->GetHUD(), nullptr);
            running->GetHUD()->SelectDriverById(int32_t(driver->GetId()));
            selectedFound = FindSelectedDriver(world) == driver;
            nav->NotifyObjectReached(markId, nullptr, false);
            step();
            // The listener's record is not cleared between the halves. The first copy is expected
            // to be empty, so a single entry here must belong to the second set.
            selected = listener.heard;
            // The node id is kept as a number because the driver's object does not last until the
            // checks below.
            if (GSRuntime::GSGameObject* object = GSOWorldDriverLists::GetDriverObject(world, *driver))
                driverNode = object->nodeId;

            // These undo the setup while the locals still exist: the module goes first, then the
            // listener leaves the router and the driver list is unregistered, so the world keeps
            // no address of a local.
            world.SetInterfaceModule(nullptr);
            context->Router()->RemoveNode(&listener);
            GSOWorldDriverLists::SetDriverList(world, nullptr);
        }));
    }
    EXPECT_TRUE(completedUnselected);
    EXPECT_TRUE(unselected.empty());
    EXPECT_TRUE(selectedFound);
    // An ASSERT, because the lines after it index the first entry, which must exist.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].major, "nav-point-reached");
    // The minor name joins the set's name and its point: set "second" and point 0 give "second-0".
    EXPECT_EQ(selected[0].minor, "second-0");
    // Zero is the value driverNode starts with, so this keeps an object that was not found from
    // matching a message whose source is 0.
    EXPECT_NE(driverNode, 0u);
    EXPECT_EQ(selected[0].source, driverNode);
}

} // namespace appworldscriptsdrivers
