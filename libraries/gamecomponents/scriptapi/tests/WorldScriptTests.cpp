#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineLogCapture.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptTestSupport.h"
#include "context/GSLog.h"
#include "exceptions/GSExceptionLog.h"
#include "kuids/GSOKUID.h"
#include "router/GSMessage.h"
#include "world/GSOWorld.h"

namespace {

using GSRuntime::GSClass;
using scriptapitest::FakeWorld;
using vosktest::ScriptLibraries;

// The classes "world.gs" names, reduced to declarations: the World natives
// are what links here.
const std::vector<ScriptLibraries::Source> kWorldStandIns = {
    {"gs.gs", vosktest::kGameObjectStandIn},
    {"holvarscriptbase.gs", "include \"gs.gs\"\nclass HolvarScriptBase {};\n"},
    {"kuid.gs", "include \"gs.gs\"\nclass KUID isclass GSObject {};\n"},
    {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
    {"soup.gs", "include \"gs.gs\"\nclass Soup isclass GSObject {};\n"},
    {"stringtable.gs", "include \"gs.gs\"\nclass StringTable isclass GSObject {};\n"},
    {"worldcoordinate.gs", "include \"gs.gs\"\nclass WorldCoordinate {};\n"},
    {"mapobject.gs", "include \"gs.gs\"\ngame class MapObject isclass GameObject {};\n"},
    {"train.gs", "include \"gs.gs\"\ngame class Train isclass GameObject {};\n"},
    {"vehicle.gs", "include \"mapobject.gs\"\ngame class Vehicle isclass MapObject {};\n"},
    {"trackmark.gs", "include \"mapobject.gs\"\ngame class TrackMark isclass MapObject {};\n"},
    {"buildable.gs", "include \"mapobject.gs\"\ngame class Buildable isclass MapObject {};\n"},
    {"junction.gs", "include \"mapobject.gs\"\ngame class Junction isclass MapObject {};\n"},
    {"signal.gs", "include \"mapobject.gs\"\ngame class Signal isclass MapObject {};\n"},
    {"trigger.gs", "include \"mapobject.gs\"\ngame class Trigger isclass MapObject {};\n"},
    {"gstracksearch.gs", "include \"gs.gs\"\nclass GSTrackSearch isclass GSObject {};\n"},
    {"scenariobehavior.gs", "include \"gs.gs\"\ngame class ScenarioBehavior isclass GameObject {};\n"},
    {"drivercharacter.gs", "include \"gs.gs\"\ngame class DriverCharacter isclass GameObject {};\n"},
    {"drivercommand.gs", "include \"gs.gs\"\ngame class DriverCommand isclass GameObject {};\n"},
};

const char* const kProbe = R"(
include "world.gs"
game class Probe isclass GameObject {
  public int Module() { return World.GetCurrentModule(); }
  public bool Restart() { return World.RestartSession(); }
  public int LoadNull() { World.LoadSession(null); return 7; }
  public bool Restricted() { World.SetLegacyAllowDriverlessTrains(true); return World.RestartSession(); }
};
)";

std::vector<ScriptLibraries::Source> Sources()
{
    std::vector<ScriptLibraries::Source> sources = kWorldStandIns;
    sources.push_back({"probe.gs", kProbe});
    return sources;
}

// One compiled set of libraries and one world for the suite: the context
// keeps the first object its factory gives for World.
class WorldScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        s_scripts = new ScriptLibraries("world-scripts", Sources(), {"world.gs"},
                                        {"gs",
                                         "holvarscriptbase",
                                         "kuid",
                                         "asset",
                                         "soup",
                                         "stringtable",
                                         "worldcoordinate",
                                         "mapobject",
                                         "train",
                                         "vehicle",
                                         "trackmark",
                                         "buildable",
                                         "junction",
                                         "signal",
                                         "trigger",
                                         "gstracksearch",
                                         "scenariobehavior",
                                         "drivercharacter",
                                         "drivercommand",
                                         "world",
                                         "probe"});
        ASSERT_TRUE(GSOWorld::LoadScriptClasses());
        s_host = new FakeWorld();
        s_world = new GSOWorld(*s_host, &s_scripts->context);
        s_world->RegisterStaticFactory();
        s_log = new GSExceptionLog();
        s_scripts->context.exceptionHandler = s_log;
    }
    static void TearDownTestSuite()
    {
        s_scripts->context.exceptionHandler = nullptr;
        delete s_log;
        delete s_world;
        delete s_scripts;
        delete s_host;
    }
    void SetUp() override
    {
        s_host->Reset();
        probeClass = ScriptLibraries::Find("probe.gsl", "Probe");
        ASSERT_NE(probeClass, nullptr);
        probe = s_scripts->Make(probeClass);
    }
    template <typename T>
    bool Run(const char* signature, T& result)
    {
        return GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context, signature, &result);
    }

    static ScriptLibraries* s_scripts;
    static FakeWorld* s_host;
    static GSOWorld* s_world;
    static GSExceptionLog* s_log;
    GSClass* probeClass = nullptr;
    GSRuntime::GSGameObject* probe = nullptr;
};

ScriptLibraries* WorldScriptTest::s_scripts = nullptr;
FakeWorld* WorldScriptTest::s_host = nullptr;
GSOWorld* WorldScriptTest::s_world = nullptr;
GSExceptionLog* WorldScriptTest::s_log = nullptr;

// Collects the script log while alive; the libraries' own check of the log
// stops with it, for tests whose scripts fail on purpose.
struct ScriptLog
{
    ScriptLog()
    {
        Lines().clear();
        GSSetLogCallback([](const char* text) { Lines().push_back(text); });
    }
    ~ScriptLog() { GSSetLogCallback(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Has(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

// The class's library compiles from its installed source and links: every
// native it declares is bound to a registered one.
TEST_F(WorldScriptTest, TheWorldLibraryLinksWithEveryNativeBound)
{
    EXPECT_EQ(GSOWorld::CountRegistered(), GSOWorld::kNativeCount);
    GSClass* world = ScriptLibraries::Find("world.gsl", "World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world, GSOWorld::ScriptClass());
    size_t natives = 0, bound = 0;
    for (const GSRuntime::GSFunction& f : world->functions) {
        if (!f.IsNative())
            continue;
        ++natives;
        if (f.native)
            ++bound;
        else
            ADD_FAILURE() << "unbound: " << f.name;
    }
    EXPECT_EQ(natives, GSOWorld::kNativeCount);
    EXPECT_EQ(bound, GSOWorld::kNativeCount);
}

TEST_F(WorldScriptTest, GetCurrentModuleFollowsTheRunningModule)
{
    struct Case
    {
        bool driver, editor;
        int32_t module;
    };
    for (const Case& c : {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 2}, Case{true, true, 2}}) {
        s_host->driver = c.driver;
        s_host->editor = c.editor;
        int32_t module = -1;
        ASSERT_TRUE(Run("$int@Probe::Module()", module));
        EXPECT_EQ(module, c.module) << c.driver << c.editor;
    }
}

// The editor never restarts a session; while driving, two jobs are queued,
// the reload of the held session first, and nothing runs until the world
// thread takes them.
TEST_F(WorldScriptTest, RestartSessionPostsTwoCommandsOnlyWhileDriving)
{
    s_host->editor = true;
    s_host->held = true;
    bool restarted = true;
    ASSERT_TRUE(Run("$bool@Probe::Restart()", restarted));
    EXPECT_FALSE(restarted);
    EXPECT_TRUE(s_host->posted.empty());

    s_host->editor = false;
    s_host->driver = true;
    ASSERT_TRUE(Run("$bool@Probe::Restart()", restarted));
    EXPECT_TRUE(restarted);
    ASSERT_EQ(s_host->posted.size(), 2u);
    EXPECT_EQ(s_host->posted[0].kind, GSOWorldCommand::Kind::ReloadSession);
    EXPECT_EQ(s_host->posted[0].kuid, s_host->heldKuid);
    EXPECT_EQ(s_host->posted[1].kind, GSOWorldCommand::Kind::LoadDriverUserInterface);

    // No session held: nothing to restart.
    s_host->posted.clear();
    s_host->held = false;
    ASSERT_TRUE(Run("$bool@Probe::Restart()", restarted));
    EXPECT_FALSE(restarted);
    EXPECT_TRUE(s_host->posted.empty());
}

// A null KUID is refused by the argument reader: the exception ends the
// thread, the statement after the call never runs, and the world's
// exception log holds the message under the probe's class.
TEST_F(WorldScriptTest, ANullKUIDEndsTheThreadWithAnException)
{
    ScriptLog log;
    int32_t result = 0;
    Run("$int@Probe::LoadNull()", result);
    EXPECT_NE(result, 7);
    EXPECT_TRUE(ScriptLog::Has("null object at parameter 1"));
    EXPECT_TRUE(ScriptLog::Has("ER_Exception"));
    EXPECT_TRUE(s_host->sessionChecks.empty());
    auto entry = []() -> const GSExceptionLog::Entry* {
        for (const auto& e : s_log->Entries())
            if (std::string(e->title.Text()).find(" : null object at parameter 1") != std::string::npos)
                return e.get();
        return nullptr;
    };
    ASSERT_NE(entry(), nullptr);
    EXPECT_EQ(entry()->count, 1);
    // The same failure again is counted, not added.
    const size_t entries = s_log->Entries().size();
    Run("$int@Probe::LoadNull()", result);
    EXPECT_EQ(s_log->Entries().size(), entries);
    EXPECT_EQ(entry()->count, 2);
}

// On a client the restricted natives change nothing and say why, with the
// script's call stack; the server may make the same calls.
TEST_F(WorldScriptTest, ARestrictedCallOnAClientLogsTheMultiplayerError)
{
    EngineLogCapture engineLog;
    s_host->driver = true;
    s_host->held = true;
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    bool restarted = true;
    ASSERT_TRUE(Run("$bool@Probe::Restricted()", restarted));
    EXPECT_FALSE(restarted);
    EXPECT_FALSE(s_host->legacyDriverless);
    EXPECT_TRUE(s_host->posted.empty());
    EXPECT_EQ(
        engineLog.Count("MULTIPLAYER ERROR: Restricted script function called on unauthorised multiplayer client"), 2u);
    EXPECT_EQ(engineLog.Count("Script Callstack : function "), 2u);
    EXPECT_GE(engineLog.Count("                 : function "), 2u);

    s_host->roles.role = GSOReplicationRoles::Role::Server;
    ASSERT_TRUE(Run("$bool@Probe::Restricted()", restarted));
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(s_host->legacyDriverless);
    EXPECT_EQ(engineLog.Count("MULTIPLAYER ERROR"), 2u);
}

namespace {

uint64_t KUIDArg(GSRuntime::GSContext* context, const KUID& kuid)
{
    return GSOKUID::NewReference(context, kuid);
}

} // namespace

// LoadMap answers whether the asset loads as a route; LoadSession checks the
// session and answers false all the same.
TEST_F(WorldScriptTest, LoadMapAndLoadSessionOnlyCheckTheirAssets)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    vosktest::NativeFrameCall call;
    struct Case
    {
        KUID kuid;
        bool route;
    };
    for (const Case& c : {Case{s_host->route, true}, Case{KUID(9, 9, 0), false}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::LoadMap(KUID)", {KUIDArg(&s_scripts->context, c.kuid)}));
        EXPECT_EQ(call.pushed && call.result != 0, c.route);
    }
    // A null KUID is no route.
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::LoadMap(KUID)", {0}));
    EXPECT_FALSE(call.pushed && call.result != 0);

    ASSERT_TRUE(
        call.Call(s_world, "World", "$bool@World::LoadSession(KUID)", {KUIDArg(&s_scripts->context, s_host->route)}));
    EXPECT_TRUE(call.pushed);
    EXPECT_EQ(call.result, 0u);
    ASSERT_EQ(s_host->sessionChecks.size(), 1u);
    EXPECT_EQ(s_host->sessionChecks[0], s_host->route);
}

// Enabling mode bits reports whether all of them are now on, disabling
// whether not all are; without a module nothing is asked.
TEST_F(WorldScriptTest, EditModesAreSetThroughTheRunningModule)
{
    vosktest::NativeFrameCall call;
    const char* set = "$bool@World::SetWorldEditModeEnabled(int,bool)";
    ASSERT_TRUE(call.Call(s_world, "World", set, {10, 1}));
    EXPECT_FALSE(call.pushed && call.result != 0);

    s_host->editor = true;
    struct Case
    {
        uint32_t bits;
        bool enable;
        uint32_t after;
        bool answer;
    };
    for (const Case& c :
         {Case{10, true, 10, true}, Case{4, true, 14, true}, Case{2, false, 12, true}, Case{12, false, 0, true}}) {
        ASSERT_TRUE(call.Call(s_world, "World", set, {c.bits, c.enable ? 1u : 0u}));
        EXPECT_EQ(s_host->modes.enabled, c.after) << c.bits;
        EXPECT_EQ(call.pushed && call.result != 0, c.answer) << c.bits;
    }
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::CancelCurrentEditingMode()"));
    EXPECT_EQ(s_host->modes.switches, std::vector<int32_t>{0});
}

// ("Scenario", "Quit") closes a running driver module, reaching the world
// whatever its destination; other messages and other modules are left alone.
TEST_F(WorldScriptTest, AQuitRequestClosesTheDriverModule)
{
    GSRouter* router = s_scripts->context.router;
    auto send = [&](const char* major, const char* minor) {
        auto* message = new GSRuntime::GSMessage();
        message->major = router->InternMessageName(major);
        message->minor = router->InternMessageName(minor);
        const bool handled = s_world->HandleMessage(message);
        message->Release();
        return handled;
    };
    EXPECT_FALSE(send("Scenario", "Quit"));
    s_host->driver = true;
    EXPECT_FALSE(send("Scenario", "Pause"));
    EXPECT_EQ(s_host->closeRequests, 0);
    EXPECT_TRUE(send("Scenario", "Quit"));
    EXPECT_EQ(s_host->closeRequests, 1);
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    EXPECT_FALSE(send("Scenario", "Quit"));
    EXPECT_EQ(s_host->closeRequests, 1);
}

// The plain readers of the world's session state.
TEST_F(WorldScriptTest, SessionStateReadsThroughTheWorld)
{
    vosktest::NativeFrameCall call;
    s_host->elapsed = 12.5;
    ASSERT_TRUE(call.Call(s_world, "World", "$float@World::GetTimeElapsed()"));
    float elapsed = 0;
    const uint32_t bits = uint32_t(call.result);
    std::memcpy(&elapsed, &bits, 4);
    EXPECT_FLOAT_EQ(elapsed, 12.5f);
    for (bool restricted : {false, true}) {
        s_host->restriction = restricted;
        ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::IsAssetRestrictionInEffect()"));
        EXPECT_EQ(call.result != 0, restricted);
    }
    // Not a World: the native cannot be called on it.
    GSRuntime::GSGameObject stranger;
    EXPECT_FALSE(call.Call(&stranger, "World", "$int@World::GetCurrentModule()"));
    // A native registered to do nothing gives the default.
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::LoadMapTSO(Asset,string)", {0, 0}));
    EXPECT_FALSE(call.pushed);
}
