#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineLogCapture.h"
#include "HarnessVehicle.h"
#include "MapKindsTestSupport.h"
#include "Objects.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptStandIns.h"
#include "WorldScriptTestSupport.h"
#include "context/GSLog.h"
#include "exceptions/GSExceptionLog.h"
#include "asset/GSOAsset.h"
#include "kuids/GSOKUID.h"
#include "products/GSOProductFilter.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "values/GSArray.h"
#include "values/GSString.h"
#include "world/GSOWorld.h"
#include "world/GSOWorld1.h"
#include "world/GSOTrainRoom.h"
#include "objects/MapKindSpec.h"
#include "commands/DriverCommandList.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "script/DriverScriptNatives.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "soup/GSOSoup.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "sections/GSECTION.h"
#include "frame/GSORaise.h"
#include "script/TrainScriptNatives.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "trackside/MOTrackside.h"
#include "tracksearch/GSOTrackSearch.h"
#include "PostedJobSupport.h"
#include "permits/GSOPermit.h"
#include "products/GSOProductQueue.h"
#include "products/ProductAssetSpec.h"
#include "SpecAssetDatabase.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "permits/GameMutex.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "state/VehicleRegistry.h"
#include "world/GSOWorldObjectMember.h"
#include "world/GSOWorldStateHost.h"
#include "world/GSOTrackScriptHost.h"
#include "objects/MapKindWorld.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldServices.h"
#include "graph/TrackStretch.h"
#include "state/W2WorldSettings.h"
#include "scenery/MOSceneryWithTrack.h"
#include "graph/JunctionBase.h"
#include "trackside/MOTrackCircuitDetector.h"
#include "script/TrackScriptNatives.h"
#include "member/W2ReplicationMember.h"
#include "graph/LayerTable.h"
#include "graph/TrackWorldMembers.h"
#include "replication/ReplicationManager.h"
#include "ReplicationTestSupport.h"

namespace {

using GSRuntime::GSClass;
using scriptapitest::FakeWorld;
using vosktest::ScriptLibraries;

const char* const kProbe = R"(
include "world1.gs"
game class Probe isclass GameObject {
  public bool Options() { World1.SetDCCMode(true); World1.SetDCCMode(true); World1.SetDerailLevel(2); return true; }
  public int Module() { return World.GetCurrentModule(); }
  public bool Restart() { return World.RestartSession(); }
  public int LoadNull() { World.LoadSession(null); return 7; }
  public bool Restricted() { World.SetLegacyAllowDriverlessTrains(true); return World.RestartSession(); }
  public string Player() { return World.GetLocalPlayerName(); }
  public int CountLayers(int kind) { return World.GetLayerList(kind).size(); }
  public bool Hide(string name) { World.SetLayerVisible(name, false); return World.IsLayerVisible(name); }
  public int LayerType(string name) { return World.GetLayerType(name); }
  public int CountSignals() { return World.GetSignalList().size(); }
  public int CountVehicles() { return World.GetVehicleList().size(); }
};
)";

// Permits as scripts see them, over the installed "permit.gs".
const char* const kPermitProbe = R"(
include "permit.gs"
game class PermitProbe isclass GameObject {
  public int State(Permit p) { return p.GetState(); }
  public void Release(Permit p) { p.Release(); }
  public bool Same(Permit a, Permit b) { return a.IsForSameObjectAs(b); }
  public bool SamePermissions(Permit a, Permit b) { return a.HasSamePermissionsAs(b); }
  public bool HasBase(Permit p) { return p.GetObjectBase() != null; }
  public void Own(Permit p, GameObject g) { p.SetOwnerObject(g); }
  public int NullOther(Permit p) { p.IsForSameObjectAs(null); return 7; }
};
)";

// Queues as scripts see them, over the installed "productqueue.gs".
const char* const kQueueProbe = R"(
include "productqueue.gs"
game class QueueProbe isclass GameObject {
  public int Resize(ProductQueue q, int n) { q.SetQueueSize(n); return q.GetQueueSize(); }
  public int Rate(ProductQueue q, int n) { q.SetQueuePerHour(n); return q.GetQueuePerHour(); }
  public int Space(ProductQueue q) { return q.GetQueueSpace(); }
  public int Count(ProductQueue q) { return q.CountProductMatching(null); }
  public int Move(ProductQueue q, ProductQueue from, int n, bool commit) { return q.TransferProductFrom(from, null, n, commit); }
  public int Destroy(ProductQueue q, int n) { return q.DestroyProductMatching(null, n); }
  public string Name(ProductQueue q) { return q.GetQueueName(); }
  public int HasFilter(ProductQueue q) { if (q.GetProductFilter()) return 1; return 0; }
};
)";

// Trackside objects hand out permits and walks through the track's script
// host; the probe asks one for both.
const char* const kTracksideStandIn = R"(
include "mapobject.gs"
include "permit.gs"
include "gstracksearch.gs"
game class Trackside isclass MapObject {
  public native Permit RequestTrackPermit(bool sameWay, GameObject requester);
  public native GSTrackSearch BeginTrackSearch(bool direction);
};
)";
const char* const kTrackProbe = R"(
include "trackside.gs"
game class TrackProbe isclass GameObject {
  public int AskPermit(Trackside t) { Permit p = t.RequestTrackPermit(true, me); if (!p) return -1; return p.GetState(); }
  public bool Walk(Trackside t) { GSTrackSearch s = t.BeginTrackSearch(true); return s != null; }
};
)";

const char* const kIndustryStandIn = "include \"mapobject.gs\"\ngame class Industry isclass MapObject {};\n";

std::vector<ScriptLibraries::Source> Sources()
{
    return worldscripttest::WithStandIns({{"probe.gs", kProbe},
                                          {"permitprobe.gs", kPermitProbe},
                                          {"queueprobe.gs", kQueueProbe},
                                          {"trackside.gs", kTracksideStandIn},
                                          {"trackprobe.gs", kTrackProbe},
                                          {"industry.gs", kIndustryStandIn}});
}

// One compiled set of libraries and one world for the suite: the context
// keeps the first object its factory gives for World.
class WorldScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOProductFilter::RegisterNatives();
        GSOWorld1::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        GSOPermit::RegisterNatives();
        GSOProductQueue::RegisterNatives();
        MOTrackside::RegisterNatives();
        std::vector<const char*> installed = worldscripttest::Installed();
        installed.insert(installed.end(), {"world1.gs", "productfilter.gs", "permit.gs", "productqueue.gs"});
        s_scripts = new ScriptLibraries("world-scripts", Sources(), installed,
                                        worldscripttest::CompileOrder({"world1", "productfilter", "probe", "permit",
                                                                       "permitprobe", "productqueue", "queueprobe",
                                                                       "trackside", "trackprobe", "industry"}));
        ASSERT_TRUE(GSOWorld::LoadScriptClasses());
        ASSERT_TRUE(GSOTrackSearch::LoadScriptClasses());
        ASSERT_TRUE(GSOPermit::LoadScriptClasses());
        ASSERT_TRUE(GSOProductQueue::LoadScriptClasses());
        ASSERT_TRUE(GSOProductFilter::LoadScriptClasses());
        s_host = new FakeWorld();
        s_world = new GSOWorld(*s_host, &s_scripts->context);
        s_world->RegisterStaticFactory();
        ASSERT_TRUE(GSOWorld1::LoadScriptClasses());
        GSOWorld1::RegisterStaticFactory(*s_host, &s_scripts->context);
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

namespace {

float AsFloat(uint64_t slot)
{
    float f = 0;
    const uint32_t bits = uint32_t(slot);
    std::memcpy(&f, &bits, 4);
    return f;
}

uint64_t FloatSlot(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

uint64_t IntSlot(int32_t i)
{
    return uint64_t(uint32_t(i));
}

} // namespace

// The time of day keeps only its fraction, negative times counting back from
// midnight; the rate table ends at index 14 and the editor keeps its rate.
TEST_F(WorldScriptTest, TimeOfDayAndRateFollowTheirTables)
{
    vosktest::NativeFrameCall call;
    ASSERT_TRUE(call.Call(s_world, "World", "$float@World::GetGameTime()"));
    EXPECT_FLOAT_EQ(AsFloat(call.result), 0.0f); // no environment yet
    scriptapitest::FakeEnvironment& env = s_host->environment;
    s_host->hasEnvironment = true;
    for (auto [given, kept] : {std::pair{1.75f, 0.75f}, std::pair{2.0f, 0.0f}, std::pair{-0.25f, 0.75f}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameTime(float)", {FloatSlot(given)}));
        EXPECT_FLOAT_EQ(env.timeOfDay, kept) << given;
        ASSERT_TRUE(call.Call(s_world, "World", "$float@World::GetGameTime()"));
        EXPECT_FLOAT_EQ(AsFloat(call.result), kept) << given;
    }
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameTimeRate(int)", {14}));
    EXPECT_FLOAT_EQ(env.timeRate, 1440.0f / 86400.0f);
    for (int32_t ignored : {15, -1}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameTimeRate(int)", {IntSlot(ignored)}));
        EXPECT_FLOAT_EQ(env.timeRate, 1440.0f / 86400.0f) << ignored;
    }
    s_host->editor = true;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameTimeRate(int)", {0}));
    EXPECT_FLOAT_EQ(env.timeRate, 1440.0f / 86400.0f);
    s_host->editor = false;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameTimeRate(int)", {0}));
    EXPECT_FLOAT_EQ(env.timeRate, 1.0f / 86400.0f);
    // A client changes nothing.
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameTime(float)", {FloatSlot(0.5f)}));
    EXPECT_FLOAT_EQ(env.timeOfDay, 0.75f);
}

// A date goes to the environment as its local midnight and reads back field
// by field; a date the calendar does not have changes nothing.
TEST_F(WorldScriptTest, DatesAreValidatedAndReadBack)
{
    vosktest::NativeFrameCall call;
    s_host->hasEnvironment = true;
    scriptapitest::FakeEnvironment& env = s_host->environment;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameDate(int,int,int)", {2016, 2, 29}));
    EXPECT_EQ(env.dateSets, 1);
    const char* getters[] = {"$int@World::GetGameYear()", "$int@World::GetGameMonth()", "$int@World::GetGameDate()"};
    const int32_t expected[] = {2016, 2, 29};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(call.Call(s_world, "World", getters[i]));
        EXPECT_EQ(int32_t(call.result), expected[i]) << getters[i];
    }
    struct Case
    {
        int32_t year, month, day;
    };
    for (const Case& c : {Case{2015, 13, 1}, Case{2015, 0, 1}, Case{2015, 2, 29}, Case{2015, 4, 31}, Case{2015, 1, 0},
                          Case{1500, 1, 1}, Case{-3, 1, 1}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetGameDate(int,int,int)",
                              {IntSlot(c.year), IntSlot(c.month), IntSlot(c.day)}));
        EXPECT_EQ(env.dateSets, 1) << c.year << "-" << c.month << "-" << c.day;
    }
    ASSERT_TRUE(call.Call(s_world, "World", "$float@World::GetGameSeason()"));
    EXPECT_FLOAT_EQ(AsFloat(call.result), 0.25f);
}

// Weather types and changeabilities read back as they were set.
TEST_F(WorldScriptTest, WeatherReadsBackAsSet)
{
    vosktest::NativeFrameCall call;
    s_host->hasEnvironment = true;
    struct Case
    {
        int32_t type, changeability, readType, readChangeability;
    };
    for (const Case& c : {Case{6, 2, 6, 2}, Case{0, 1, 0, 1}, Case{4, 0, 4, 0}, Case{2, 2, 2, 2}, Case{5, 1, 5, 1},
                          Case{7, 9, 7, 0}, Case{12, 2, 0, 0}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetWeather(int,int)",
                              {IntSlot(c.type), IntSlot(c.changeability)}));
        ASSERT_TRUE(call.Call(s_world, "World", "$int@World::GetWeatherType()"));
        EXPECT_EQ(int32_t(call.result), c.readType) << c.type << "," << c.changeability;
        ASSERT_TRUE(call.Call(s_world, "World", "$int@World::GetWeatherChangeability()"));
        EXPECT_EQ(int32_t(call.result), c.readChangeability) << c.type << "," << c.changeability;
    }
    EXPECT_FLOAT_EQ(s_host->environment.snow.level, 0.0f);
    EXPECT_FLOAT_EQ(s_host->environment.rain.rate, 0.0f);
}

namespace {

// Calls PlaySound with an asset object and the given arguments.
struct PlaySoundCall
{
    vosktest::NativeFrameCall call;
    bool Run(GSOWorld* world, uint64_t asset, const char* file, float volume, float distance, uint64_t target,
             const char* point, GSRuntime::GSContext* context)
    {
        GSRuntime::GSStack strings(16);
        const auto text = [&](const char* t) -> uint64_t {
            if (!t)
                return 0;
            // The call takes over the string's one count.
            strings.PushString(context, t);
            return *strings.top;
        };
        return call.Call(world, "World",
                         "$float@World::PlaySound(Asset,string,float,float,float,GameObject,string,bool)",
                         {asset, text(file), FloatSlot(volume), FloatSlot(distance), 0, target, text(point), 0});
    }
    float Result() const { return call.pushed ? AsFloat(call.result) : 0.0f; }
};

} // namespace

// A sound of the asset's folder plays at a volume held to [0, 1] and at
// least a metre of reference distance; it answers 10.0, and 0.0 whenever
// nothing plays. Names that leave the asset's folder never reach the files.
TEST_F(WorldScriptTest, PlaySoundStartsTheAssetsSoundAndRefusesNamesOutsideItsFolder)
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    GSOAsset* asset = GSOAsset::GetOrCreate(&s_scripts->context, KUID(7, 8, 0));
    ASSERT_NE(asset, nullptr);
    scriptapitest::FakeSounds& sounds = s_host->sounds;
    s_host->hasSounds = true;
    const auto assetArg = [&] {
        GSRuntime::GSAddReference(asset->instance);
        return asset->instance;
    };
    PlaySoundCall play;
    ASSERT_TRUE(play.Run(s_world, assetArg(), "\\Sounds\\Horn.WAV", 2.0f, 0.5f, 0, "", &s_scripts->context));
    EXPECT_FLOAT_EQ(play.Result(), 10.0f);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].path, "sounds/horn.wav");
    EXPECT_FLOAT_EQ(sounds.played[0].volume, 1.0f);
    EXPECT_EQ(sounds.played[0].target, nullptr);

    // At an attachment point of a target, which is then positional.
    GSRuntime::GSGameObject* target = s_scripts->Make(probeClass);
    ASSERT_TRUE(play.Run(s_world, assetArg(), "sounds/horn.wav", 0.5f, 0.5f, ScriptLibraries::Arg(target), "a.horn",
                         &s_scripts->context));
    EXPECT_FLOAT_EQ(play.Result(), 10.0f);
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[1].target, target);
    EXPECT_EQ(sounds.played[1].attachment, "a.horn");
    EXPECT_FLOAT_EQ(sounds.played[1].referenceDistance, 1.0f);
    EXPECT_FLOAT_EQ(sounds.played[1].volume, 0.5f);

    // Files outside the folder are refused before the files are asked.
    sounds.asked.clear();
    for (const char* name : {"../other/horn.wav", "sounds/../../horn.wav", "c:/horn.wav", "sounds/.."}) {
        ASSERT_TRUE(play.Run(s_world, assetArg(), name, 1.0f, 1.0f, 0, "", &s_scripts->context));
        EXPECT_FLOAT_EQ(play.Result(), 0.0f) << name;
    }
    EXPECT_TRUE(sounds.asked.empty());
    // A missing file, a manager without a sound and an asset not installed play nothing.
    ASSERT_TRUE(play.Run(s_world, assetArg(), "sounds/none.wav", 1.0f, 1.0f, 0, "", &s_scripts->context));
    EXPECT_FLOAT_EQ(play.Result(), 0.0f);
    sounds.managerGivesSound = false;
    ASSERT_TRUE(play.Run(s_world, assetArg(), "sounds/horn.wav", 1.0f, 1.0f, 0, "", &s_scripts->context));
    EXPECT_FLOAT_EQ(play.Result(), 0.0f);
    sounds.managerGivesSound = true;
    sounds.installed = false;
    ASSERT_TRUE(play.Run(s_world, assetArg(), "sounds/horn.wav", 1.0f, 1.0f, 0, "", &s_scripts->context));
    EXPECT_FLOAT_EQ(play.Result(), 0.0f);
    EXPECT_EQ(sounds.played.size(), 2u);
    GSRuntime::GSReleaseReference(asset->instance);
}

// Script camera values map onto the driver module's modes and back; the
// user path obeys the flags; angles reach the roaming control as elevation
// from the pitch and heading from the yaw.
TEST_F(WorldScriptTest, CameraModesFlagsAndAngles)
{
    vosktest::NativeFrameCall call;
    // Without a driver module nothing is asked.
    ASSERT_TRUE(call.Call(s_world, "World", "$int@World::GetCameraMode()"));
    EXPECT_EQ(call.result, 0u);
    s_host->hasDriverCamera = true;
    scriptapitest::FakeDriverCamera& camera = s_host->driverCamera;
    struct Case
    {
        int32_t script, driver;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{4, 3}, Case{128, 6}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCameraMode(int)", {IntSlot(c.script)}));
        EXPECT_EQ(camera.mode, c.driver) << c.script;
        ASSERT_TRUE(call.Call(s_world, "World", "$int@World::GetCameraMode()"));
        EXPECT_EQ(int32_t(call.result), c.script) << c.script;
    }
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCameraMode(int)", {3}));
    EXPECT_EQ(camera.mode, 6); // unknown: unchanged
    camera.mode = 4;
    ASSERT_TRUE(call.Call(s_world, "World", "$int@World::GetCameraMode()"));
    EXPECT_EQ(call.result, 0u); // the static view has no script value

    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCameraFlags(int)", {0}));
    EXPECT_EQ(camera.flags, 0u);
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::UserSetCameraMode(int)", {2}));
    EXPECT_EQ(camera.mode, 4);
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCameraMode(int)", {2}));
    EXPECT_EQ(camera.mode, 2);

    s_host->hasActiveCamera = true;
    scriptapitest::FakeActiveCamera& active = s_host->activeCamera;
    active.roaming = true;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCameraAngle(float,float,float)",
                          {FloatSlot(1.0f), FloatSlot(4.0f), FloatSlot(30.0f)}));
    EXPECT_FLOAT_EQ(active.angles.yaw, 1.0f);
    EXPECT_FLOAT_EQ(active.angles.pitch, 4.0f);
    ASSERT_EQ(active.roamingViews.size(), 1u);
    EXPECT_FLOAT_EQ(active.roamingViews[0].elevation, 3.1415927f);
    EXPECT_FLOAT_EQ(active.roamingViews[0].pending, -1.0f);
    EXPECT_FLOAT_EQ(active.roamingViews[0].heading, 1.0f);
    EXPECT_FLOAT_EQ(active.roamingViews[0].zoom, 30.0f);
    ASSERT_TRUE(call.Call(s_world, "World", "$float@World::GetCameraPitch()"));
    EXPECT_FLOAT_EQ(AsFloat(call.result), 4.0f);
    ASSERT_TRUE(call.Call(s_world, "World", "$float@World::GetCameraPositionY()"));
    EXPECT_FLOAT_EQ(AsFloat(call.result), 719.5f);
}

namespace {

// A routed object that keeps the messages it is given.
struct RecordingObject : GSRuntime::GSGameObject
{
    struct Heard
    {
        uint16_t major, minor;
        uint32_t source;
    };
    std::vector<Heard> heard;
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        heard.push_back({message->major, message->minor, message->sourceId});
        return true;
    }
};

} // namespace

// A click on rail track reaches the observer as ("Track", "LeftClick") from
// the track's node; without an observer, or on other track, nothing is sent,
// and the position is kept either way.
TEST_F(WorldScriptTest, TrackClicksReachTheTargetObserver)
{
    GSRouter* router = s_scripts->context.router;
    auto* observer = new RecordingObject();
    ASSERT_TRUE(observer->SetScriptClass(probeClass, &s_scripts->context));
    ASSERT_TRUE(router->AddNode(observer));
    // As a handler of "Track" messages would.
    ASSERT_TRUE(router->SubscribeByName(observer, "Track"));
    GSRuntime::GSGameObject* track = s_scripts->Make(probeClass);
    s_host->railTrack = track;
    vosktest::NativeFrameCall call;
    ASSERT_TRUE(
        call.Call(s_world, "World", "$void@World::SetTargetObserver(GameObject)", {ScriptLibraries::Arg(observer)}));
    s_world->OnTrackClicked(Trackpos(nullptr, 7, 12.5f, 1));
    EXPECT_EQ(s_world->GetLastClickedTrack().stretchId, 7);
    router->Update(0.0f);
    ASSERT_EQ(observer->heard.size(), 1u);
    EXPECT_EQ(observer->heard[0].major, router->InternMessageName("Track"));
    EXPECT_EQ(observer->heard[0].minor, router->InternMessageName("LeftClick"));
    EXPECT_EQ(observer->heard[0].source, track->nodeId);

    // Not rail track: kept, not sent.
    s_host->railTrack = nullptr;
    s_world->OnTrackClicked(Trackpos(nullptr, 8, 1.0f, 1));
    router->Update(0.0f);
    EXPECT_EQ(observer->heard.size(), 1u);
    EXPECT_EQ(s_world->GetLastClickedTrack().stretchId, 8);

    // The observer cleared: clicks are still kept, and the track is not even asked.
    s_host->railTrack = track;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetTargetObserver(GameObject)", {0}));
    EXPECT_EQ(s_world->GetTargetObserver(), 0u);
    s_host->clickedTracks.clear();
    s_world->OnTrackClicked(Trackpos(nullptr, 9, 1.0f, 1));
    router->Update(0.0f);
    EXPECT_EQ(observer->heard.size(), 1u);
    EXPECT_TRUE(s_host->clickedTracks.empty());
    EXPECT_EQ(s_world->GetLastClickedTrack().stretchId, 9);
    router->RemoveNode(observer);
    delete observer;
}

// The filter's library links with its natives bound; an intersection is a
// new filter of its own, and a filter is never locked.
TEST_F(WorldScriptTest, TheProductFilterClassLinksAndMakesNewFilters)
{
    EXPECT_EQ(GSOProductFilter::CountRegistered(), GSOProductFilter::kNativeCount);
    ASSERT_TRUE(GSOProductFilter::LoadScriptClasses());
    GSClass* cls = GSOProductFilter::ScriptClass();
    ASSERT_NE(cls, nullptr);
    size_t bound = 0;
    for (const GSRuntime::GSFunction& f : cls->functions)
        bound += f.IsNative() && f.native ? 1 : 0;
    EXPECT_EQ(bound, GSOProductFilter::kNativeCount);

    auto* a = new GSOProductFilter(&s_scripts->context);
    auto* b = new GSOProductFilter(&s_scripts->context);
    ASSERT_NE(a->instance, 0u);
    vosktest::NativeFrameCall call;
    ASSERT_TRUE(call.Call(a, "ProductFilter", "$bool@ProductFilter::IsLocked()"));
    EXPECT_EQ(call.result, 0u);
    GSRuntime::GSAddReference(b->instance);
    ASSERT_TRUE(
        call.Call(a, "ProductFilter", "$ProductFilter@ProductFilter::IntersectFilter(ProductFilter)", {b->instance}));
    ASSERT_TRUE(call.pushed);
    auto* made = dynamic_cast<GSOProductFilter*>(GSRuntime::GSOwnerOf(call.result));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, a);
    EXPECT_NE(made, b);
    EXPECT_TRUE(made->Products().empty());
    GSRuntime::GSReleaseReference(call.result);
    GSRuntime::GSReleaseReference(a->instance);
    GSRuntime::GSReleaseReference(b->instance);
}

namespace {

// The texts of a string array the native pushed; the array goes with it.
std::vector<std::string> TakeStrings(uint64_t reference)
{
    std::vector<std::string> out;
    auto* array = dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSOwnerOf(reference));
    if (!array)
        return out;
    for (int32_t i = 0; i < array->length; ++i) {
        GSRuntime::GSString* text = GSRuntime::GSString::FromReference(array->items[i]);
        out.push_back(text ? text->text.Text() : "<null>");
    }
    GSRuntime::GSReleaseReference(reference);
    return out;
}

// A string argument: the call takes over its one count.
uint64_t StringArg(GSRuntime::GSContext* context, const char* text)
{
    return (new GSRuntime::GSString(context, text))->GetInstance();
}

} // namespace

// Layers by name, route layers before session layers; hiding tells the world
// once, and showing a visible layer changes nothing.
TEST_F(WorldScriptTest, LayersAreShownHiddenAndListedByName)
{
    LayerTable& layers = s_host->layers;
    uint8_t id = 0;
    ASSERT_TRUE(layers.AddLayer("track", 1, id));
    ASSERT_TRUE(layers.AddLayer("scenery", 1, id));
    ASSERT_TRUE(layers.AddLayer("rules", 2, id));
    s_host->hasLayers = true;
    GSRuntime::GSContext* ctx = &s_scripts->context;
    vosktest::NativeFrameCall call;
    struct Listing
    {
        int32_t kind;
        std::vector<std::string> names;
    };
    for (const Listing& l : {Listing{1, {"track", "scenery"}}, Listing{2, {"rules"}},
                             Listing{3, {"track", "scenery", "rules"}}, Listing{0, {}}, Listing{4, {}}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$string[]@World::GetLayerList(int)", {IntSlot(l.kind)}));
        ASSERT_TRUE(call.pushed);
        EXPECT_EQ(TakeStrings(call.result), l.names) << l.kind;
    }
    for (auto [name, type] : {std::pair{"scenery", 1}, std::pair{"rules", 2}, std::pair{"none", 0}}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$int@World::GetLayerType(string)", {StringArg(ctx, name)}));
        EXPECT_EQ(int32_t(call.result), type) << name;
    }
    ASSERT_TRUE(
        call.Call(s_world, "World", "$void@World::SetLayerVisible(string,bool)", {StringArg(ctx, "scenery"), 1}));
    EXPECT_TRUE(s_host->layerChanges.empty());
    ASSERT_TRUE(
        call.Call(s_world, "World", "$void@World::SetLayerVisible(string,bool)", {StringArg(ctx, "scenery"), 0}));
    ASSERT_EQ(s_host->layerChanges.size(), 1u);
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::IsLayerVisible(string)", {StringArg(ctx, "scenery")}));
    EXPECT_EQ(call.result, 0u);
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::IsLayerVisible(string)", {StringArg(ctx, "track")}));
    EXPECT_EQ(call.result, 1u);
    // A client hides nothing.
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetLayerVisible(string,bool)", {StringArg(ctx, "track"), 0}));
    EXPECT_TRUE(layers.IsVisible(0));
    EXPECT_EQ(s_host->layerChanges.size(), 1u);
}

// World1's object comes from the world's factory when a script first calls
// the class; DCC mode refreshes the driver's controls only when it changes,
// and a client sets no derail level.
TEST_F(WorldScriptTest, World1SetsTheDrivingOptions)
{
    EXPECT_EQ(GSOWorld1::CountRegistered(), GSOWorld1::kNativeCount);
    GSClass* world1 = GSOWorld1::ScriptClass();
    ASSERT_NE(world1, nullptr);
    s_host->driver = true;
    bool done = false;
    ASSERT_TRUE(Run("$bool@Probe::Options()", done));
    EXPECT_TRUE(done);
    EXPECT_TRUE(s_host->dccMode);
    EXPECT_EQ(s_host->controlPanelUpdates, 1); // the second SetDCCMode(true) changes nothing
    EXPECT_EQ(s_host->derailLevel, 2);
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    s_host->dccMode = false;
    s_host->derailLevel = 0;
    ASSERT_TRUE(Run("$bool@Probe::Options()", done));
    EXPECT_EQ(s_host->controlPanelUpdates, 2);
    EXPECT_EQ(s_host->derailLevel, 0);
}

namespace {

constexpr KUID kLoco{700001, 500, 0};
constexpr KUID kWagon{700001, 501, 0};

// A script's KUID array: each entry a KUID, or a text where the KUID is
// null (an element that is no KUID). The call takes over its count.
uint64_t KUIDArray(GSRuntime::GSContext* context, const std::vector<KUID>& kuids)
{
    auto* array = new GSRuntime::GSArray(context, true);
    array->Resize(int64_t(kuids.size()));
    for (size_t i = 0; i < kuids.size(); ++i) {
        const uint64_t item = kuids[i].IsNull() ? StringArg(context, "not a kuid")
                                                : GSOKUID::NewReference(context, kuids[i]);
        array->SetReference(int64_t(i), item, false, nullptr);
    }
    return array->GetInstance(nullptr);
}

// A line of track along x (0 -> 500 -> 1000 m), trains made of a locomotive
// and a wagon, and a track mark 200 m along the second stretch. Each train
// the natives make gets a script object, as the world's script layer does.
struct TrainFixture
{
    explicit TrainFixture(ScriptLibraries& scripts, FakeWorld& host) : scripts(scripts), host(host)
    {
        const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f));
        const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 500.0f, 0.0f, 0.0f));
        const uint32_t c = cel.NewTrackVertex(WorldCoordinate(0, 0, 1000.0f, 0.0f, 0.0f));
        first = cel.Connect(a, b);
        second = cel.Connect(b, c);
        trains.cel = &cel;
        trains.trainList = &list;
        trains.vehicleKinds.push_back({kLoco, "loco", 80000.0, true, 10.0f, 10.0f, nullptr});
        trains.vehicleKinds.push_back({kWagon, "wagon", 30000.0, false, 7.5f, 7.5f, nullptr});
        host.trainList = &list;
        host.vehicleSpecs = {{kLoco, {10.0f, 10.0f, 1.0f}}, {kWagon, {7.5f, 7.5f, 1.0f}}};
        host.onTrainCreated = [this](TrainControls& train) {
            GSRuntime::GSGameObject* object = this->scripts.Make(ScriptLibraries::Find("train.gsl", "Train"));
            TrainScriptNatives::Bind(object, &train);
            made.push_back(object);
        };
        SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
        mark.reset(static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&kinds)));
        mark->SetTrackpos(Trackpos(&cel, second, 200.0f, 1));
        EXPECT_TRUE(mark->SetScriptClass(ScriptLibraries::Find("trackmark.gsl", "TrackMark"), &scripts.context));
        EXPECT_TRUE(scripts.context.router->AddNode(mark.get()));
        EXPECT_TRUE(scripts.context.router->SetNodeName(mark.get(), "yard"));
    }
    ~TrainFixture()
    {
        host.onTrainCreated = nullptr;
        host.trainList = nullptr;
        list.RemoveAll();
        for (GSRuntime::GSGameObject* object : made)
            TrainScriptNatives::Unbind(object);
    }
    uint64_t MarkArg() { return ScriptLibraries::Arg(mark.get()); }
    // A place x metres along the line, facing up it or down.
    Trackpos At(float x, bool up = true)
    {
        Trackpos p(&cel, x < 500.0f ? first : second, x < 500.0f ? x : x - 500.0f, 1);
        if (!up)
            p.Reverse();
        return p;
    }
    // Another track mark, routed, at x.
    MOTrackside* AddMark(float x, bool up = true)
    {
        SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
        marks.emplace_back(static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&kinds)));
        MOTrackside* made = marks.back().get();
        made->SetTrackpos(At(x, up));
        EXPECT_TRUE(made->SetScriptClass(ScriptLibraries::Find("trackmark.gsl", "TrackMark"), &scripts.context));
        EXPECT_TRUE(scripts.context.router->AddNode(made));
        return made;
    }

    ScriptLibraries& scripts;
    FakeWorld& host;
    WorldCel cel;
    uint32_t first = 0;
    uint32_t second = 0;
    HarnessWorld trains;
    TrainList list{trains};
    kindstest::SpecMaker specs;
    kindstest::TestKindWorld kinds{&cel};
    std::unique_ptr<MOTrackside> mark;
    std::vector<std::unique_ptr<MOTrackside>> marks;
    std::vector<GSRuntime::GSGameObject*> made;
};

// The objects of an object array the native pushed; the array goes with it.
std::vector<GSRuntime::GSObjectReference*> TakeObjects(uint64_t reference)
{
    std::vector<GSRuntime::GSObjectReference*> out;
    auto* array = dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSOwnerOf(reference));
    if (!array)
        return out;
    for (int32_t i = 0; i < array->length; ++i)
        out.push_back(array->items[i] ? GSRuntime::GSOwnerOf(array->items[i]) : nullptr);
    GSRuntime::GSReleaseReference(reference);
    return out;
}

} // namespace

// A train is made at a track mark, given by itself or by its name, facing
// the mark's way or against it; elements that are no KUID are skipped, and a
// vehicle whose spec does not load makes nothing.
TEST_F(WorldScriptTest, TrainsAreMadeAtATrackMark)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    TrainFixture f(*s_scripts, *s_host);
    GSRuntime::GSContext* ctx = &s_scripts->context;
    vosktest::NativeFrameCall call;

    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],TrackMark,bool)",
                          {KUIDArray(ctx, {kLoco, KUID::Null(), kWagon}), f.MarkArg(), 1}));
    ASSERT_EQ(f.made.size(), 1u);
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), f.made[0]);
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_EQ(f.list.GetTrains().size(), 1u);
    TrainControls* first = f.list.GetTrains()[0];
    EXPECT_EQ(first->GetVehicles().size(), 2u);

    // Against the mark, by its name.
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],string,bool)",
                          {KUIDArray(ctx, {kWagon}), StringArg(ctx, "yard"), 0}));
    ASSERT_EQ(f.made.size(), 2u);
    GSRuntime::GSReleaseReference(call.result);
    // The first faces up the line with the mark, the second down it.
    Trackpos up, down;
    ASSERT_TRUE(first->GetVehicles()[0]->GetTrackpos(up));
    ASSERT_TRUE(TrainScriptNatives::TrainOf(f.made[1])->GetVehicles()[0]->GetTrackpos(down));
    EXPECT_NE(up.forward, down.forward);
    EXPECT_EQ(up.forward, f.mark->GetTrackpos().forward);

    // Nothing is made from a missing vehicle, only texts, or a name that is no mark.
    {
        EngineLogCapture log;
        for (const std::vector<KUID>& kuids : {std::vector<KUID>{kLoco, KUID(9, 9, 0)}, std::vector<KUID>{KUID::Null()}}) {
            ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],TrackMark,bool)",
                                  {KUIDArray(ctx, kuids), f.MarkArg(), 1}));
            EXPECT_EQ(call.result, 0u);
        }
        EXPECT_TRUE(log.Take().empty());
        GSRuntime::GSGameObject* other = s_scripts->Make(ScriptLibraries::Find("probe.gsl", "Probe"));
        ASSERT_TRUE(ctx->router->SetNodeName(other, "shed"));
        ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],string,bool)",
                              {KUIDArray(ctx, {kLoco}), StringArg(ctx, "shed"), 1}));
        EXPECT_EQ(call.result, 0u);
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("World.CreateTrainName> named object was not a trackmark"), std::string::npos);
    }
    EXPECT_EQ(f.list.GetTrains().size(), 2u);

    // A client makes no train.
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    {
        EngineLogCapture log;
        ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],TrackMark,bool)",
                              {KUIDArray(ctx, {kLoco}), f.MarkArg(), 1}));
    }
    EXPECT_EQ(call.result, 0u);
    EXPECT_EQ(f.list.GetTrains().size(), 2u);
}

// The train list in id order, leaving out hidden trains only while driving;
// the driver's focused train; and a deleted train loses its vehicles.
TEST_F(WorldScriptTest, TrainsAreListedFocusedAndDeleted)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    GSRuntime::GSContext* ctx = &s_scripts->context;
    vosktest::NativeFrameCall call;
    {
        // No train list: null.
        ASSERT_TRUE(call.Call(s_world, "World", "$Train[]@World::GetTrainList()"));
        EXPECT_EQ(call.result, 0u);
    }
    TrainFixture f(*s_scripts, *s_host);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],TrackMark,bool)",
                              {KUIDArray(ctx, {kLoco}), f.MarkArg(), i == 0}));
        GSRuntime::GSReleaseReference(call.result);
    }
    ASSERT_EQ(f.made.size(), 2u);
    ASSERT_TRUE(call.Call(s_world, "World", "$Train[]@World::GetTrainList()"));
    EXPECT_EQ(TakeObjects(call.result), (std::vector<GSRuntime::GSObjectReference*>{f.made[0], f.made[1]}));

    // Layer 0 hidden: listed in the editor, left out while driving.
    f.trains.hidden[0] = true;
    for (TrainControls* train : f.list.GetTrains())
        train->UpdateStateFlags();
    s_host->editor = true;
    ASSERT_TRUE(call.Call(s_world, "World", "$Train[]@World::GetTrainList()"));
    EXPECT_EQ(TakeObjects(call.result).size(), 2u);
    s_host->editor = false;
    s_host->driver = true;
    ASSERT_TRUE(call.Call(s_world, "World", "$Train[]@World::GetTrainList()"));
    EXPECT_TRUE(TakeObjects(call.result).empty());
    f.trains.hidden[0] = false;

    TrainControls* second = TrainScriptNatives::TrainOf(f.made[1]);
    ASSERT_NE(second, nullptr);
    s_host->focusTrain = second->GetId();
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::GetCurrentTrain()"));
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), f.made[1]);
    GSRuntime::GSReleaseReference(call.result);
    s_host->focusTrain = 999;
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::GetCurrentTrain()"));
    EXPECT_EQ(call.result, 0u);
    // The list's first train has id 0, and is found like any other.
    TrainControls* first = TrainScriptNatives::TrainOf(f.made[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 0u);
    s_host->focusTrain = first->GetId();
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::GetCurrentTrain()"));
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), f.made[0]);
    GSRuntime::GSReleaseReference(call.result);
    s_host->focusTrain = GSOWorldHost::kNoFocusTrain;
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::GetCurrentTrain()"));
    EXPECT_EQ(call.result, 0u);
    s_host->focusTrain = second->GetId();
    s_host->driver = false;
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::GetCurrentTrain()"));
    EXPECT_EQ(call.result, 0u);

    // Its vehicles are asked to go and the train hears "Cleanup"; a client deletes nothing.
    auto deleteRequests = [](TrainControls* train) {
        int n = 0;
        for (TrainVehicle* v : train->GetVehicles())
            n += static_cast<HarnessVehicle*>(v)->deleteRequests;
        return n;
    };
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    {
        EngineLogCapture log;
        ASSERT_TRUE(
            call.Call(s_world, "World", "$void@World::DeleteTrain(Train)", {ScriptLibraries::Arg(f.made[1])}));
    }
    EXPECT_EQ(deleteRequests(second), 0);
    s_host->roles.role = GSOReplicationRoles::Role::None;
    const size_t cleanups = f.trains.Count("Cleanup");
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::DeleteTrain(Train)", {ScriptLibraries::Arg(f.made[1])}));
    EXPECT_EQ(deleteRequests(second), 1);
    EXPECT_EQ(f.trains.Count("Cleanup"), cleanups + 1);
    EXPECT_EQ(deleteRequests(TrainScriptNatives::TrainOf(f.made[0])), 0);
}

namespace {

// A vehicle standing on the track, as track searches see one.
struct ParkedVehicle : TrackObject
{
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported | kTrackObjectVehicle; }
};

// A reported object that is no map object.
struct Marker : TrackObject
{
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported; }
};

float SlotFloat(uint64_t slot)
{
    const uint32_t bits = uint32_t(slot);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// One step of a search through its natives: whether it found an object, the
// object, its distance and facing.
struct Step
{
    bool found;
    GSRuntime::GSObjectReference* object;
    float distance;
    bool facing;
};

Step Next(GSOTrackSearch* search)
{
    vosktest::NativeFrameCall call;
    Step step{};
    EXPECT_TRUE(call.Call(search, "GSTrackSearch", "$bool@GSTrackSearch::SearchNextObject()"));
    step.found = call.result != 0;
    EXPECT_TRUE(call.Call(search, "GSTrackSearch", "$object@GSTrackSearch::GetObject()"));
    step.object = call.result ? GSRuntime::GSOwnerOf(call.result) : nullptr;
    if (call.result)
        GSRuntime::GSReleaseReference(call.result);
    EXPECT_TRUE(call.Call(search, "GSTrackSearch", "$float@GSTrackSearch::GetDistance()"));
    step.distance = SlotFloat(call.result);
    EXPECT_TRUE(call.Call(search, "GSTrackSearch", "$bool@GSTrackSearch::GetFacingRelativeToSearchDirection()"));
    step.facing = call.pushed && call.result != 0;
    return step;
}

} // namespace

// The class's library links with its nine natives; a search finds the marks
// ahead in order, each at the distance to the start of its stretch, facing
// the search or not, and then ends with the whole walk as its distance.
TEST_F(WorldScriptTest, ATrackSearchFindsTheObjectsAheadInOrder)
{
    EXPECT_EQ(GSOTrackSearch::CountRegistered(), GSOTrackSearch::kNativeCount);
    GSClass* cls = GSOTrackSearch::ScriptClass();
    ASSERT_NE(cls, nullptr);
    size_t bound = 0;
    for (const GSRuntime::GSFunction& fn : cls->functions)
        bound += fn.IsNative() && fn.native ? 1 : 0;
    EXPECT_EQ(bound, GSOTrackSearch::kNativeCount);

    TrainFixture f(*s_scripts, *s_host);
    MOTrackside* m100 = f.AddMark(100.0f);
    MOTrackside* m300 = f.AddMark(300.0f, false);
    auto* search = new GSOTrackSearch(&s_scripts->context, f.At(50.0f), nullptr, nullptr);
    ASSERT_NE(search->instance, 0u);
    const std::vector<Step> expected = {
        {true, m100, 0.0f, true}, {true, m300, 0.0f, false}, {true, f.mark.get(), 450.0f, true}};
    for (const Step& want : expected) {
        const Step got = Next(search);
        EXPECT_TRUE(got.found);
        EXPECT_EQ(got.object, want.object);
        EXPECT_FLOAT_EQ(got.distance, want.distance);
        EXPECT_EQ(got.facing, want.facing);
    }
    const Step end = Next(search);
    EXPECT_FALSE(end.found);
    EXPECT_EQ(end.object, nullptr);
    EXPECT_FLOAT_EQ(end.distance, 950.0f);
    EXPECT_FALSE(Next(search).found);
    GSRuntime::GSReleaseReference(search->instance);
}

// A clone goes on from where its search stands; a reversed search finds what
// lies behind; the 502nd step fails on a track that goes on; and an object
// deleted after it was found is no longer handed out.
TEST_F(WorldScriptTest, TrackSearchesCloneReverseStopAndForgetDeletedObjects)
{
    TrainFixture f(*s_scripts, *s_host);
    MOTrackside* m100 = f.AddMark(100.0f);
    MOTrackside* m200 = f.AddMark(200.0f);
    MOTrackside* m300 = f.AddMark(300.0f);
    vosktest::NativeFrameCall call;

    auto* search = new GSOTrackSearch(&s_scripts->context, f.At(50.0f), nullptr, nullptr);
    Next(search);
    Next(search);
    ASSERT_TRUE(call.Call(search, "GSTrackSearch", "$GSTrackSearch@GSTrackSearch::CloneSearch()"));
    auto* clone = dynamic_cast<GSOTrackSearch*>(GSRuntime::GSOwnerOf(call.result));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Next(clone).object, m300);
    EXPECT_EQ(Next(search).object, m300);
    GSRuntime::GSReleaseReference(clone->instance);
    GSRuntime::GSReleaseReference(search->instance);

    search = new GSOTrackSearch(&s_scripts->context, f.At(250.0f), nullptr, nullptr);
    ASSERT_TRUE(call.Call(search, "GSTrackSearch", "$void@GSTrackSearch::ReverseDirection()"));
    EXPECT_EQ(Next(search).object, m200);
    EXPECT_EQ(Next(search).object, m100);
    EXPECT_FALSE(Next(search).found);
    GSRuntime::GSReleaseReference(search->instance);

    // Deleted after it was found: null, and no facing.
    search = new GSOTrackSearch(&s_scripts->context, f.At(50.0f), nullptr, nullptr);
    EXPECT_EQ(Next(search).object, m100);
    for (auto& owned : f.marks)
        if (owned.get() == m100)
            owned.reset();
    const Step after = Next(search);
    EXPECT_EQ(after.object, m200);
    ASSERT_TRUE(call.Call(search, "GSTrackSearch", "$GSTrackSearch@GSTrackSearch::CloneSearch()"));
    auto* kept = dynamic_cast<GSOTrackSearch*>(GSRuntime::GSOwnerOf(call.result));
    for (auto& owned : f.marks)
        if (owned.get() == m200)
            owned.reset();
    ASSERT_TRUE(call.Call(kept, "GSTrackSearch", "$object@GSTrackSearch::GetObject()"));
    EXPECT_EQ(call.result, 0u);
    ASSERT_TRUE(call.Call(kept, "GSTrackSearch", "$bool@GSTrackSearch::GetFacingRelativeToSearchDirection()"));
    EXPECT_FALSE(call.pushed);
    GSRuntime::GSReleaseReference(kept->instance);
    GSRuntime::GSReleaseReference(search->instance);

    // 600 objects on the first stretch: 501 steps find one each, the 502nd fails.
    std::vector<Marker> markers(600);
    TrackStretch* stretch = f.cel.GetTrackStretch(f.first);
    for (size_t i = 0; i < markers.size(); ++i)
        stretch->Attach(&markers[i], 400.0f + float(i) * 0.1f, 1);
    search = new GSOTrackSearch(&s_scripts->context, f.At(350.0f), nullptr, nullptr);
    int found = 0;
    while (Next(search).found && found < 1000)
        ++found;
    EXPECT_EQ(found, 501);
    GSRuntime::GSReleaseReference(search->instance);
    for (Marker& m : markers)
        stretch->Detach(&m);
}

// At a track search: without the check the train is made where the search
// stands; with it, a vehicle closer than the consist's length refuses it and
// one exactly that far does not.
TEST_F(WorldScriptTest, TrainsAreMadeAtATrackSearchWhenThereIsRoom)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    TrainFixture f(*s_scripts, *s_host);
    GSRuntime::GSContext* ctx = &s_scripts->context;
    vosktest::NativeFrameCall call;
    const char* const kAtSearch = "$Train@World::CreateTrain(KUID[],GSTrackSearch,bool)";
    auto searchAt = [&](float x) {
        auto* search = new GSOTrackSearch(ctx, f.At(x), nullptr, nullptr);
        return search->instance;
    };

    // One locomotive is 20 m long; the check looks 20 m back from 320 m.
    ParkedVehicle parked;
    TrackStretch* stretch = f.cel.GetTrackStretch(f.first);
    stretch->Attach(&parked, 310.0f, 1);
    ASSERT_TRUE(call.Call(s_world, "World", kAtSearch, {KUIDArray(ctx, {kLoco}), searchAt(300.0f), 1}));
    EXPECT_EQ(call.result, 0u);
    EXPECT_TRUE(f.list.GetTrains().empty());
    stretch->Detach(&parked);
    stretch->Attach(&parked, 300.0f, 1);
    ASSERT_TRUE(call.Call(s_world, "World", kAtSearch, {KUIDArray(ctx, {kLoco}), searchAt(300.0f), 1}));
    EXPECT_NE(call.result, 0u);
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_EQ(f.list.GetTrains().size(), 1u);
    stretch->Detach(&parked);

    // Unchecked, beside a standing vehicle: made all the same.
    stretch->Attach(&parked, 110.0f, 1);
    ASSERT_TRUE(call.Call(s_world, "World", kAtSearch, {KUIDArray(ctx, {kLoco}), searchAt(100.0f), 0}));
    EXPECT_NE(call.result, 0u);
    GSRuntime::GSReleaseReference(call.result);
    EXPECT_EQ(f.list.GetTrains().size(), 2u);
    stretch->Detach(&parked);

    // A null search is refused with the usual exception.
    ASSERT_TRUE(call.Call(s_world, "World", kAtSearch, {KUIDArray(ctx, {kLoco}), 0, 1}));
    EXPECT_EQ(call.result, 0u);
    EXPECT_EQ(f.list.GetTrains().size(), 2u);
}

// The room check's place moved back and forth is accepted on the stretch it
// left up to 5 m either side of where it was, and refused beyond that or on
// another stretch, however close.
TEST_F(WorldScriptTest, TheRoomChecksPlaceMayComeBackWithinFiveMetres)
{
    TrainFixture f(*s_scripts, *s_host);
    struct Case
    {
        float start, moved;
        bool same;
    };
    const Case cases[] = {{300.0f, 300.0f, true},  {300.0f, 305.0f, true},   {300.0f, 295.0f, true},
                          {300.0f, 305.5f, false}, {300.0f, 294.5f, false},  {499.0f, 501.0f, false},
                          {700.0f, 704.0f, true},  {700.0f, 706.0f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GSOTrainRoom::IsSameSpot(f.At(c.moved), f.At(c.start)), c.same) << c.start << " -> " << c.moved;
}

// The object lists take the world's objects of each kind whose script class
// fits, in id order, leaving hidden ones out only while driving; signals
// come from the world's signal list.
TEST_F(WorldScriptTest, ObjectListsTakeTheWorldsObjectsOfEachKind)
{
    TrainFixture f(*s_scripts, *s_host);
    vosktest::NativeFrameCall call;
    using Refs = std::vector<GSRuntime::GSObjectReference*>;
    const char* const kMarks = "$TrackMark[]@World::GetTrackMarkList()";
    const char* const kTriggers = "$Trigger[]@World::GetTriggerList()";

    // No object list: empty lists.
    ASSERT_TRUE(call.Call(s_world, "World", kMarks));
    EXPECT_TRUE(TakeObjects(call.result).empty());

    Objects objects(nullptr);
    s_host->objectList = &objects;
    auto make = [&](const char* config, const char* library, const char* cls) {
        SpecReference spec = f.specs.Make(config);
        auto* object = static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&f.kinds));
        EXPECT_TRUE(object->SetScriptClass(ScriptLibraries::Find(library, cls), &s_scripts->context));
        EXPECT_NE(objects.AddObject(object), kWorldNoId);
        return object;
    };
    const char* const kMarkSpec = "kind \"scenery\"\ntrackside 0\ntrackmark 1\n";
    MOTrackside* a = make(kMarkSpec, "trackmark.gsl", "TrackMark");
    MOTrackside* trigger = make("kind \"scenery\"\ntrackside 0\ntrigger 1\n", "trigger.gsl", "Trigger");
    make(kMarkSpec, "trigger.gsl", "Trigger"); // a mark's flags, a trigger's class: neither
    MOTrackside* b = make(kMarkSpec, "trackmark.gsl", "TrackMark");
    MOTrackside* signal = make("kind \"scenery\"\ntrackside 0\n", "signal.gsl", "Signal");

    ASSERT_TRUE(call.Call(s_world, "World", kMarks));
    EXPECT_EQ(TakeObjects(call.result), (Refs{a, b}));
    ASSERT_TRUE(call.Call(s_world, "World", kTriggers));
    EXPECT_EQ(TakeObjects(call.result), (Refs{trigger}));
    ASSERT_TRUE(call.Call(s_world, "World", "$Junction[]@World::GetJunctionList()"));
    EXPECT_TRUE(TakeObjects(call.result).empty());
    s_host->signals = {a, signal};
    ASSERT_TRUE(call.Call(s_world, "World", "$Signal[]@World::GetSignalList()"));
    EXPECT_EQ(TakeObjects(call.result), (Refs{signal}));

    // The route layer hidden: listed in the editor, not while driving.
    LayerTable layers;
    uint8_t id = 0;
    ASSERT_TRUE(layers.AddLayer("route", 1, id));
    ASSERT_EQ(id, 0);
    f.kinds.SetLayers(&layers);
    layers.SetVisible(id, false);
    for (MOTrackside* object : {a, b, trigger, signal})
        object->UpdateLayerState();
    s_host->editor = true;
    ASSERT_TRUE(call.Call(s_world, "World", kMarks));
    EXPECT_EQ(TakeObjects(call.result), (Refs{a, b}));
    s_host->editor = false;
    s_host->driver = true;
    for (const char* native : {kMarks, kTriggers, "$Signal[]@World::GetSignalList()"}) {
        ASSERT_TRUE(call.Call(s_world, "World", native));
        EXPECT_TRUE(TakeObjects(call.result).empty()) << native;
    }
    f.kinds.SetLayers(nullptr);
    s_host->objectList = nullptr;
    s_host->signals.clear();
}

// Industries are listed only with a name to show, and camera targets only
// with a class deriving from "MapObject"; both leave hidden objects out while
// driving and keep them in the editor.
TEST_F(WorldScriptTest, IndustriesWithANameAndCameraTargetsAreListed)
{
    TrainFixture f(*s_scripts, *s_host);
    vosktest::NativeFrameCall call;
    using Refs = std::vector<GSRuntime::GSObjectReference*>;
    const char* const kIndustries = "$GameObject[]@World::GetIndustryList()";
    const char* const kTargets = "$MapObject[]@World::GetCameraTargetList()";
    constexpr int kIndustryBit = 19, kCameraTargetBit = 35;

    Objects objects(nullptr);
    s_host->objectList = &objects;
    auto make = [&](const char* library, const char* cls, int bit, const char* name) {
        SpecReference spec = f.specs.Make("kind \"scenery\"\ntrackside 0\n");
        auto* object = static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&f.kinds));
        object->SetFlagBit(bit, true);
        object->SetScriptName(name);
        EXPECT_TRUE(object->SetScriptClass(ScriptLibraries::Find(library, cls), &s_scripts->context));
        EXPECT_NE(objects.AddObject(object), kWorldNoId);
        return object;
    };
    MOTrackside* mill = make("industry.gsl", "Industry", kIndustryBit, "Mill");
    make("industry.gsl", "Industry", kIndustryBit, "");                  // no name: left out
    make("mapobject.gsl", "MapObject", kIndustryBit, "Shed");            // no industry's class
    MOTrackside* quarry = make("industry.gsl", "Industry", kIndustryBit, "Quarry");
    MOTrackside* tower = make("mapobject.gsl", "MapObject", kCameraTargetBit, "");
    MOTrackside* depot = make("industry.gsl", "Industry", kCameraTargetBit, "Depot");
    make("probe.gsl", "Probe", kCameraTargetBit, "Probe");               // no map object's class
    make("mapobject.gsl", "MapObject", 0, "Plain");                      // no target's flag

    ASSERT_TRUE(call.Call(s_world, "World", kIndustries));
    EXPECT_EQ(TakeObjects(call.result), (Refs{mill, quarry}));
    ASSERT_TRUE(call.Call(s_world, "World", kTargets));
    EXPECT_EQ(TakeObjects(call.result), (Refs{tower, depot}));

    LayerTable layers;
    uint8_t id = 0;
    ASSERT_TRUE(layers.AddLayer("route", 1, id));
    f.kinds.SetLayers(&layers);
    layers.SetVisible(id, false);
    for (MOTrackside* object : {mill, quarry, tower, depot})
        object->UpdateLayerState();
    struct Case
    {
        bool driver;
        Refs industries, targets;
    };
    for (const Case& c : {Case{false, {mill, quarry}, {tower, depot}}, Case{true, {}, {}}}) {
        s_host->editor = !c.driver;
        s_host->driver = c.driver;
        ASSERT_TRUE(call.Call(s_world, "World", kIndustries));
        EXPECT_EQ(TakeObjects(call.result), c.industries) << c.driver;
        ASSERT_TRUE(call.Call(s_world, "World", kTargets));
        EXPECT_EQ(TakeObjects(call.result), c.targets) << c.driver;
    }
    f.kinds.SetLayers(nullptr);
    s_host->objectList = nullptr;
}

// The current profile is the Asset object of the spec the load/save state
// holds, the same object each time; with none held it is null.
TEST_F(WorldScriptTest, TheCurrentProfileIsTheAssetOfTheHeldSpec)
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    vosktest::NativeFrameCall call;
    const char* const kProfile = "$Asset@World::GetCurrentProfile()";
    ASSERT_TRUE(call.Call(s_world, "World", kProfile));
    EXPECT_EQ(call.pushed ? call.result : 0u, 0u);

    s_host->held = true;
    s_host->heldKuid = KUID{62, 1, 0};
    GSOAsset* expected = GSOAsset::GetOrCreate(&s_scripts->context, s_host->heldKuid);
    ASSERT_NE(expected, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(call.Call(s_world, "World", kProfile));
        ASSERT_TRUE(call.pushed);
        EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), expected) << i;
    }
    s_host->heldKuid = KUID{62, 2, 0};
    ASSERT_TRUE(call.Call(s_world, "World", kProfile));
    ASSERT_TRUE(call.pushed);
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), GSOAsset::GetOrCreate(&s_scripts->context, KUID{62, 2, 0}));
}

namespace {

// A driver command of an asset whose script object the test makes.
struct FakeCommand : DriverCommand
{
    explicit FakeCommand(const KUID& kuid) : kuid(kuid) {}
    KUID GetKUID() const override { return kuid; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer&) override { return nullptr; }
    KUID kuid;
};

uint64_t AssetArg(GSRuntime::GSContext* context, const KUID& kuid)
{
    GSOAsset* asset = GSOAsset::GetOrCreate(context, kuid);
    EXPECT_NE(asset, nullptr);
    return asset ? asset->GetInstance(nullptr) : 0;
}

} // namespace

// Driver commands through the session's list: one command per asset, found
// again by its asset, removed by its object; assets of other kinds raise.
TEST_F(WorldScriptTest, DriverCommandsAreAddedFoundListedAndRemoved)
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    GSRuntime::GSContext* ctx = &s_scripts->context;
    GSClass* commandClass = ScriptLibraries::Find("drivercommand.gsl", "DriverCommand");
    ASSERT_NE(commandClass, nullptr);
    const KUID load{40, 1, 0}, drive{40, 2, 0}, tree{40, 3, 0}, gone{40, 4, 0};
    DriverCommandList list([&](const KUID& kuid) {
        auto made = std::make_shared<FakeCommand>(kuid);
        s_host->commandObjects[made.get()] = s_scripts->Make(commandClass);
        return made;
    });
    s_host->commandList = &list;
    s_host->assetKinds = {{load, GSOWorldHost::AssetKind::DriverCommand},
                          {drive, GSOWorldHost::AssetKind::DriverCommand},
                          {tree, GSOWorldHost::AssetKind::Other}};
    std::vector<std::string> raised;
    static std::vector<std::string>* s_raised = nullptr;
    s_raised = &raised;
    GSOSetRaiseObserver([](const char* text) { s_raised->push_back(text); });
    vosktest::NativeFrameCall call;
    using Refs = std::vector<GSRuntime::GSObjectReference*>;

    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::AddDriverCommand(Asset)", {AssetArg(ctx, load)}));
    GSRuntime::GSObjectReference* first = GSRuntime::GSOwnerOf(call.result);
    ASSERT_NE(first, nullptr);
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::AddDriverCommand(Asset)", {AssetArg(ctx, load)}));
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), first);
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::AddDriverCommand(Asset)", {AssetArg(ctx, drive)}));
    GSRuntime::GSObjectReference* second = GSRuntime::GSOwnerOf(call.result);
    GSRuntime::GSReleaseReference(call.result);
    EXPECT_TRUE(list.IsDirty());

    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand[]@World::GetDriverCommandList()"));
    EXPECT_EQ(TakeObjects(call.result), (Refs{first, second}));
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::FindDriverCommand(Asset)", {AssetArg(ctx, drive)}));
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), second);
    GSRuntime::GSReleaseReference(call.result);

    // Assets that are no driver command.
    EXPECT_TRUE(raised.empty());
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::AddDriverCommand(Asset)", {AssetArg(ctx, tree)}));
    EXPECT_EQ(call.result, 0u);
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::AddDriverCommand(Asset)", {AssetArg(ctx, gone)}));
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCommand@World::FindDriverCommand(Asset)", {AssetArg(ctx, tree)}));
    EXPECT_EQ(raised, (std::vector<std::string>{"World.AddDriverCommand> not a DriverCommand asset: <kuid:40:3>",
                                                "World.AddDriverCommand> failed to load asset: <kuid:40:4>",
                                                "World.FindDriverCommand> not a DriverCommand asset: <kuid:40:3>"}));

    // Removed by its object; a client removes nothing.
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    {
        EngineLogCapture log;
        ASSERT_TRUE(call.Call(s_world, "World", "$void@World::RemoveDriverCommand(DriverCommand)",
                              {ScriptLibraries::Arg(static_cast<GSRuntime::GSGameObject*>(first))}));
    }
    EXPECT_EQ(list.GetCommands().size(), 2u);
    s_host->roles.role = GSOReplicationRoles::Role::None;
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::RemoveDriverCommand(DriverCommand)",
                          {ScriptLibraries::Arg(static_cast<GSRuntime::GSGameObject*>(first))}));
    ASSERT_EQ(list.GetCommands().size(), 1u);
    EXPECT_EQ(list.GetCommands()[0]->GetKUID(), drive);
    GSOSetRaiseObserver(nullptr);
    s_host->commandList = nullptr;
}

namespace {

struct NoVehicles : DriverWorld
{
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return {}; }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    void OnDriverRemoving(DriverScript& driver) override { removing.push_back(&driver); }
    std::vector<DriverScript*> removing;
};

struct OneDriverAsset : DriverAssets
{
    KUID kuid;
    bool GetDriverSpec(const KUID& k, std::string& name) override
    {
        name = "driver";
        return k == kuid;
    }
};

} // namespace

// Drivers of the world's list: added from a driver asset only, listed when
// their script object is a DriverCharacter, removed through the list.
TEST_F(WorldScriptTest, DriverCharactersAreAddedListedAndRemoved)
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    DriverScriptNatives::RegisterNatives();
    GSRuntime::GSContext* ctx = &s_scripts->context;
    GSClass* driverClass = ScriptLibraries::Find("drivercharacter.gsl", "DriverCharacter");
    ASSERT_NE(driverClass, nullptr);
    const KUID driverAsset{41, 1, 0}, tree{41, 2, 0};
    NoVehicles world;
    OneDriverAsset assets;
    assets.kuid = driverAsset;
    DriverCharacterList list(world, assets);
    std::map<const DriverScript*, GSRuntime::GSGameObject*> driverObjects;
    s_host->driverList = &list;
    s_host->driverObject = [&](DriverScript& driver) -> GSRuntime::GSObjectReference* {
        auto found = driverObjects.find(&driver);
        if (found != driverObjects.end())
            return found->second;
        GSRuntime::GSGameObject* made = s_scripts->Make(driverClass);
        DriverScriptNatives::Bind(made, &driver);
        driverObjects[&driver] = made;
        return made;
    };
    s_host->assetKinds = {{driverAsset, GSOWorldHost::AssetKind::Driver}, {tree, GSOWorldHost::AssetKind::Other}};
    vosktest::NativeFrameCall call;
    using Refs = std::vector<GSRuntime::GSObjectReference*>;
    const char* const kAdd = "$DriverCharacter@World::AddDriverCharacter(Asset)";

    ASSERT_TRUE(call.Call(s_world, "World", kAdd, {AssetArg(ctx, tree)}));
    EXPECT_EQ(call.result, 0u);
    EXPECT_EQ(list.CountItems(), 0u);
    ASSERT_TRUE(call.Call(s_world, "World", kAdd, {AssetArg(ctx, driverAsset)}));
    GSRuntime::GSObjectReference* a = GSRuntime::GSOwnerOf(call.result);
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_TRUE(call.Call(s_world, "World", kAdd, {AssetArg(ctx, driverAsset)}));
    GSRuntime::GSObjectReference* b = GSRuntime::GSOwnerOf(call.result);
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCharacter[]@World::GetDriverCharacterList()"));
    EXPECT_EQ(TakeObjects(call.result), (Refs{a, b}));

    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::RemoveDriverCharacter(DriverCharacter)",
                          {ScriptLibraries::Arg(static_cast<GSRuntime::GSGameObject*>(a))}));
    EXPECT_EQ(list.CountItems(), 1u);
    EXPECT_EQ(world.removing.size(), 1u);
    ASSERT_TRUE(call.Call(s_world, "World", "$DriverCharacter[]@World::GetDriverCharacterList()"));
    EXPECT_EQ(TakeObjects(call.result), (Refs{b}));
    s_host->driverList = nullptr;
    s_host->driverObject = nullptr;
    list.RemoveAll();
    for (auto& [driver, object] : driverObjects)
        DriverScriptNatives::Unbind(object);
}

namespace {

// Rules of one asset whose scripts keep the properties they are given.
struct RuleHost : BehaviorHost
{
    struct Script : BehaviorScript
    {
        explicit Script(RuleHost& host) : host(host) {}
        bool GetProperties(TagContainer& out) override
        {
            out = kept;
            return true;
        }
        bool SetProperties(const TagContainer& in) override
        {
            kept = in;
            host.given.push_back(in.GetInt(Zel::PString("speed"), -1));
            return !host.refuse;
        }
        RuleHost& host;
        TagContainer kept;
    };
    bool GetBehaviorSpec(const KUID& asset, std::string& name) override
    {
        name = "rule";
        return asset == kuid;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(*this); }
    KUID kuid;
    bool refuse = false;
    std::vector<int32_t> given;
};

} // namespace

// A rule is made from a rule asset with the script's properties; other
// assets are refused with their warnings; the rules list in order.
TEST_F(WorldScriptTest, SessionRulesAreCreatedWithTheirPropertiesAndListed)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    ASSERT_TRUE(GSOSoup::LoadScriptClasses());
    GSRuntime::GSContext* ctx = &s_scripts->context;
    GSClass* ruleClass = ScriptLibraries::Find("scenariobehavior.gsl", "ScenarioBehavior");
    ASSERT_NE(ruleClass, nullptr);
    const KUID rule{42, 1, 0}, other{42, 2, 0}, missing{42, 3, 0};
    RuleHost rules;
    rules.kuid = rule;
    BehaviorList list(rules);
    std::map<const ScenarioBehavior*, GSRuntime::GSGameObject*> ruleObjects;
    s_host->behaviorList = &list;
    s_host->ruleObject = [&](ScenarioBehavior& r) -> GSRuntime::GSObjectReference* {
        auto found = ruleObjects.find(&r);
        if (found != ruleObjects.end())
            return found->second;
        return ruleObjects[&r] = s_scripts->Make(ruleClass);
    };
    s_host->assetKinds = {{rule, GSOWorldHost::AssetKind::Rule}, {other, GSOWorldHost::AssetKind::RuleOfOtherClass}};
    auto soup = [&](int32_t speed) {
        TagContainer c = TagContainer::MakeNew();
        c.SetInt(Zel::PString("speed"), speed);
        return GSOSoup::MakeScriptSoup(ctx, c, false);
    };
    vosktest::NativeFrameCall call;
    const char* const kCreate = "$ScenarioBehavior@World::CreateBehavior(KUID,Soup)";

    std::vector<GSRuntime::GSObjectReference*> made;
    for (int32_t speed : {30, 50}) {
        ASSERT_TRUE(call.Call(s_world, "World", kCreate, {KUIDArg(ctx, rule), soup(speed)}));
        made.push_back(GSRuntime::GSOwnerOf(call.result));
        GSRuntime::GSReleaseReference(call.result);
    }
    EXPECT_EQ(rules.given, (std::vector<int32_t>{30, 50}));
    ASSERT_TRUE(call.Call(s_world, "World", "$ScenarioBehavior[]@World::GetBehaviors()"));
    EXPECT_EQ(TakeObjects(call.result), made);
    {
        EngineLogCapture log;
        ASSERT_TRUE(call.Call(s_world, "World", kCreate, {KUIDArg(ctx, other), soup(1)}));
        EXPECT_EQ(call.result, 0u);
        ASSERT_TRUE(call.Call(s_world, "World", kCreate, {KUIDArg(ctx, missing), soup(1)}));
        EXPECT_EQ(call.result, 0u);
        rules.refuse = true;
        ASSERT_TRUE(call.Call(s_world, "World", kCreate, {KUIDArg(ctx, rule), soup(1)}));
        EXPECT_EQ(call.result, 0u);
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find("World.CreateBehavior> Behavior <kuid:42:2>'s class is not derived from a "
                                "ScenarioBehavior."),
                  std::string::npos);
        EXPECT_NE(lines[1].find("World.CreateBehavior> Could not find behavior spec <kuid:42:3>"), std::string::npos);
        EXPECT_NE(lines[2].find("BehaviorList::AddBehavior> Could not call ScenarioBehavior.SetProperties(Soup)"),
                  std::string::npos);
    }
    EXPECT_EQ(list.GetRulesInOrder().size(), 2u);
    s_host->behaviorList = nullptr;
    s_host->ruleObject = nullptr;
}

namespace {

uint64_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A script WorldCoordinate at the place; the test keeps it.
GSRuntime::GSObject* MakeCoordinate(GSRuntime::GSContext* context, int16_t cx, int16_t cy, float x, float y, float z)
{
    GSClass* cls = ScriptLibraries::Find("worldcoordinate.gsl", "WorldCoordinate");
    EXPECT_NE(cls, nullptr);
    auto* object = new GSRuntime::GSObject();
    EXPECT_TRUE(object->SetScriptClass(cls, context));
    uint64_t* m = object->Header()->Members();
    m[cls->members[0].slot] = uint64_t(int64_t(cx));
    m[cls->members[1].slot] = uint64_t(int64_t(cy));
    m[cls->members[2].slot] = FloatBits(x);
    m[cls->members[3].slot] = FloatBits(y);
    m[cls->members[4].slot] = FloatBits(z);
    return object;
}

float CoordinateZ(GSRuntime::GSObject* object)
{
    GSClass* cls = object->ScriptClass();
    return SlotFloat(object->Header()->Members()[cls->members[4].slot]);
}

} // namespace

// A point over the ground is lifted to it, or to the water above it for the
// surface; a point outside every section is left as it was.
TEST_F(WorldScriptTest, PositionsAreLiftedToTheGroundOrTheWaterSurface)
{
    GSRuntime::GSContext* ctx = &s_scripts->context;
    GroundWorkerHost groundHost;
    Ground ground(groundHost);
    ground.InitEmpty();
    ground.GetSectionByIndex(0)->LoadNow();
    ASSERT_NE(ground.SetWaterHeightAt(WorldCoordinate(0, 0, 45.0f, 65.0f, 0.0f), 2.0f), nullptr);
    s_host->ground = &ground;
    const float bed = ground.GetHeightAt(WorldCoordinate(0, 0, 50.0f, 70.0f, 0.0f));
    ASSERT_LT(bed, 2.0f);
    vosktest::NativeFrameCall call;
    struct Case
    {
        const char* native;
        int16_t cell;
        float z0;
        bool lifted;
        float z;
    };
    for (const Case& c : {Case{"$bool@World::UpdatePositionToGroundHeight(WorldCoordinate)", 0, 99.0f, true, bed},
                          Case{"$bool@World::UpdatePositionToSurfaceHeight(WorldCoordinate)", 0, 99.0f, true, 2.0f},
                          Case{"$bool@World::UpdatePositionToGroundHeight(WorldCoordinate)", 40, 99.0f, false, 99.0f}}) {
        GSRuntime::GSObject* at = MakeCoordinate(ctx, c.cell, c.cell, 50.0f, 70.0f, c.z0);
        GSRuntime::GSAddReference(at->instance);
        ASSERT_TRUE(call.Call(s_world, "World", c.native, {at->instance}));
        EXPECT_EQ(call.result != 0, c.lifted) << c.native;
        EXPECT_FLOAT_EQ(CoordinateZ(at), c.z) << c.native;
        GSRuntime::GSReleaseReference(at->instance);
    }
    s_host->ground = nullptr;
}

// Saved consists: the names the filter finds; a consist's vehicles as a
// locked soup; the same name again skips the filter while its asset still
// loads under a matching name, and asks the filter again once it was
// renamed or deleted.
TEST_F(WorldScriptTest, SavedConsistsAreListedAndReadWithTheLastLookupRemembered)
{
    ASSERT_TRUE(GSOSoup::LoadScriptClasses());
    GSOWorld::ForgetSavedConsistLookup();
    GSRuntime::GSContext* ctx = &s_scripts->context;
    const KUID coal{43, 1, 0}, grain{43, 2, 0}, unnamed{43, 3, 0};
    s_host->consists = {{coal, "Coal", true, {{kLoco, "4021", true}, {kWagon, "", false}}},
                        {grain, "Grain", true, {{kLoco, "", true}}},
                        {unnamed, "", true, {}}};
    vosktest::NativeFrameCall call;
    ASSERT_TRUE(call.Call(s_world, "World", "$string[]@World::GetPlannerSavedConsistList()"));
    EXPECT_EQ(TakeStrings(call.result), (std::vector<std::string>{"Coal", "Grain"}));

    auto read = [&](const char* name, TagContainer& out) {
        EXPECT_TRUE(call.Call(s_world, "World", "$Soup@World::GetPlannerSavedConsist(string)", {StringArg(ctx, name)}));
        if (!call.result)
            return false;
        auto* soup = dynamic_cast<GSOSoup*>(GSRuntime::GSOwnerOf(call.result));
        EXPECT_NE(soup, nullptr);
        EXPECT_TRUE(soup && soup->IsLocked());
        out = soup ? soup->Container() : TagContainer();
        GSRuntime::GSReleaseReference(call.result);
        return true;
    };
    const int before = s_host->consistSearches;
    TagContainer soup;
    ASSERT_TRUE(read("Coal", soup));
    EXPECT_EQ(soup.GetSoup(Zel::PString("0")).GetAsKUID(Zel::PString("vehicle"), KUID::Null()), kLoco);
    EXPECT_EQ(std::string(soup.GetSoup(Zel::PString("0")).GetString(Zel::PString("running-number")).Text()), "4021");
    EXPECT_EQ(soup.GetSoup(Zel::PString("1")).GetInt(Zel::PString("facing"), -1), 0);
    EXPECT_EQ(s_host->consistSearches, before + 1);
    ASSERT_TRUE(read("Coal", soup));
    EXPECT_EQ(s_host->consistSearches, before + 1) << "the same name is asked once";

    // Renamed: the filter is asked again and finds the asset now called so.
    s_host->consists[0].name = "Anthracite";
    s_host->consists[1].name = "Coal";
    ASSERT_TRUE(read("Coal", soup));
    EXPECT_EQ(s_host->consistSearches, before + 2);
    EXPECT_EQ(soup.GetSoup(Zel::PString("1")).IsNull(), true) << "the one-vehicle consist";
    // Deleted: likewise, and nothing left to find gives null.
    s_host->consists[0].loads = false;
    s_host->consists[1].loads = false;
    EXPECT_FALSE(read("Coal", soup));
    EXPECT_EQ(s_host->consistSearches, before + 3);
    GSOWorld::ForgetSavedConsistLookup();
}

// The world's vehicles, hidden ones left out while driving; a vehicle is
// deleted through the world, a client deletes none, and another object is
// refused.
TEST_F(WorldScriptTest, VehiclesAreListedAndDeletedThroughTheWorld)
{
    TrainFixture f(*s_scripts, *s_host);
    MOTrackside* a = f.AddMark(100.0f);
    MOTrackside* b = f.AddMark(200.0f);
    s_host->vehicles = {a, b};
    std::vector<std::string> raised;
    static std::vector<std::string>* s_raised = nullptr;
    s_raised = &raised;
    GSOSetRaiseObserver([](const char* text) { s_raised->push_back(text); });
    vosktest::NativeFrameCall call;
    using Refs = std::vector<GSRuntime::GSObjectReference*>;
    ASSERT_TRUE(call.Call(s_world, "World", "$Vehicle[]@World::GetVehicleList()"));
    EXPECT_EQ(TakeObjects(call.result), (Refs{a, b}));
    LayerTable layers;
    uint8_t id = 0;
    ASSERT_TRUE(layers.AddLayer("route", 1, id));
    ASSERT_TRUE(layers.AddLayer("more", 1, id));
    f.kinds.SetLayers(&layers);
    b->SetLayer(id, 1);
    layers.SetVisible(id, false);
    a->UpdateLayerState();
    b->UpdateLayerState();
    s_host->driver = true;
    ASSERT_TRUE(call.Call(s_world, "World", "$Vehicle[]@World::GetVehicleList()"));
    EXPECT_EQ(TakeObjects(call.result), (Refs{a}));
    f.kinds.SetLayers(nullptr);

    const char* const kDelete = "$void@World::DeleteVehicle(Vehicle)";
    s_host->roles.role = GSOReplicationRoles::Role::Client;
    {
        EngineLogCapture log;
        ASSERT_TRUE(call.Call(s_world, "World", kDelete, {ScriptLibraries::Arg(a)}));
    }
    EXPECT_TRUE(s_host->deleted.empty());
    s_host->roles.role = GSOReplicationRoles::Role::None;
    ASSERT_TRUE(call.Call(s_world, "World", kDelete, {ScriptLibraries::Arg(a)}));
    EXPECT_EQ(s_host->deleted, (std::vector<MapKindBase*>{a}));
    EXPECT_TRUE(raised.empty());
    ASSERT_TRUE(call.Call(s_world, "World", kDelete, {ScriptLibraries::Arg(f.mark.get())}));
    EXPECT_EQ(raised, (std::vector<std::string>{"incorrect parameter type at parameter 1"}));
    GSOSetRaiseObserver(nullptr);
    s_host->vehicles.clear();
}

// Camera targets: a train or vehicle target takes the script's mode after
// it (an unknown mode raises, the target stays); an object with a target of
// its own gets the external view, one without the roaming view looking at
// it when the flags allow; the target reads back as its map object; the
// user's path answers true for what it can target.
TEST_F(WorldScriptTest, CameraTargetsFollowTheScriptsChoice)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    TrainFixture f(*s_scripts, *s_host);
    GSRuntime::GSContext* ctx = &s_scripts->context;
    vosktest::NativeFrameCall call;
    ASSERT_TRUE(call.Call(s_world, "World", "$Train@World::CreateTrain(KUID[],TrackMark,bool)",
                          {KUIDArray(ctx, {kLoco}), f.MarkArg(), 1}));
    GSRuntime::GSReleaseReference(call.result);
    ASSERT_EQ(f.made.size(), 1u);
    GSRuntime::GSGameObject* train = f.made[0];
    MOTrackside* junction = f.AddMark(100.0f);
    MOTrackside* plain = f.AddMark(200.0f);

    // Without a driver module nothing happens.
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::SetCamera(MapObject)", {ScriptLibraries::Arg(plain)}));
    EXPECT_EQ(call.result, 0u);
    s_host->hasDriverCamera = true;
    scriptapitest::FakeDriverCamera& camera = s_host->driverCamera;
    camera.ownTarget = junction;
    std::vector<std::string> raised;
    static std::vector<std::string>* s_raised = nullptr;
    s_raised = &raised;
    GSOSetRaiseObserver([](const char* text) { s_raised->push_back(text); });

    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCamera(Train,int)", {ScriptLibraries::Arg(train), 1}));
    EXPECT_EQ(camera.mode, 1);
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCamera(Vehicle,int)", {ScriptLibraries::Arg(plain), 4}));
    EXPECT_EQ(camera.mode, 3);
    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCamera(Junction)", {ScriptLibraries::Arg(junction)}));
    EXPECT_EQ(camera.mode, 2);
    ASSERT_TRUE(call.Call(s_world, "World", "$MapObject@World::GetCameraTarget()"));
    EXPECT_EQ(GSRuntime::GSOwnerOf(call.result), junction);
    GSRuntime::GSReleaseReference(call.result);

    // No target of its own: roaming when the flags allow it (bit 8), else unchanged.
    camera.flags = 0;
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::SetCamera(MapObject)", {ScriptLibraries::Arg(plain)}));
    EXPECT_EQ(call.result, 1u);
    EXPECT_EQ(camera.mode, 2);
    camera.flags = 8;
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::SetCamera(MapObject)", {ScriptLibraries::Arg(plain)}));
    EXPECT_EQ(camera.mode, 6);
    ASSERT_TRUE(call.Call(s_world, "World", "$MapObject@World::GetCameraTarget()"));
    EXPECT_EQ(call.result, 0u) << "roaming has no target";

    ASSERT_TRUE(call.Call(s_world, "World", "$void@World::SetCamera(Train,int)", {ScriptLibraries::Arg(train), 3}));
    EXPECT_EQ(raised, (std::vector<std::string>{"Unknown camera mode"}));
    EXPECT_EQ(camera.mode, 6);

    for (GSRuntime::GSGameObject* object : std::initializer_list<GSRuntime::GSGameObject*>{train, plain, junction}) {
        ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::UserSetCamera(GameObject)", {ScriptLibraries::Arg(object)}));
        EXPECT_EQ(call.result, 1u);
    }
    ASSERT_TRUE(call.Call(s_world, "World", "$bool@World::UserSetCamera(GameObject)", {0}));
    EXPECT_EQ(call.result, 0u);
    EXPECT_EQ(camera.targets, (std::vector<std::string>{"train", "vehicle", "object", "jump 1 2 50", "train",
                                                        "user train", "user object", "user object"}));
    GSOSetRaiseObserver(nullptr);
}

namespace {

struct OneOwner : GSOTrackSearchOwners
{
    uint32_t stretch = 0;
    GSRuntime::GSGameObject* owner = nullptr;
    GSRuntime::GSGameObject* GetStretchOwner(uint32_t id) const override { return id == stretch ? owner : nullptr; }
};

} // namespace

// The track under a search: its line, and the scenery that carries the
// stretch with the stretch's attachment name; nothing of either elsewhere.
TEST_F(WorldScriptTest, ATrackSearchNamesTheSceneryTrackItStandsOn)
{
    TrainFixture f(*s_scripts, *s_host);
    MOTrackside* owner = f.AddMark(20.0f);
    f.cel.GetTrackStretch(f.first)->SetName("siding");
    OneOwner owners;
    owners.stretch = f.first;
    owners.owner = owner;
    vosktest::NativeFrameCall call;
    for (const auto& [x, name, parent] : {std::tuple<float, std::string, GSRuntime::GSObjectReference*>{50.0f, "siding", owner},
                                          std::tuple<float, std::string, GSRuntime::GSObjectReference*>{600.0f, "", nullptr}}) {
        auto* search = new GSOTrackSearch(&s_scripts->context, f.At(x), nullptr, &owners);
        ASSERT_TRUE(call.Call(search, "GSTrackSearch", "$string@GSTrackSearch::GetAttachedTrackName()"));
        GSRuntime::GSString* text = GSRuntime::GSString::FromReference(call.result);
        EXPECT_EQ(std::string(text ? text->text.Text() : "<null>"), name) << x;
        GSRuntime::GSReleaseReference(call.result);
        ASSERT_TRUE(call.Call(search, "GSTrackSearch", "$SceneryWithTrack@GSTrackSearch::GetAttachedTrackParentObject()"));
        EXPECT_EQ(call.result ? GSRuntime::GSOwnerOf(call.result) : nullptr, parent) << x;
        if (call.result)
            GSRuntime::GSReleaseReference(call.result);
        GSRuntime::GSReleaseReference(search->instance);
    }
}

// On a buildable's named track: from the track's end, moved by the distance,
// turned about when asked; an unknown track or a distance off the track or
// beyond 20000 m raises.
TEST_F(WorldScriptTest, TrainsAreMadeOnABuildablesNamedTrack)
{
    ASSERT_TRUE(GSOKUID::LoadScriptClasses());
    TrainFixture f(*s_scripts, *s_host);
    GSRuntime::GSContext* ctx = &s_scripts->context;
    MOTrackside* buildable = f.AddMark(10.0f);
    s_host->buildable = buildable;
    s_host->buildableStretch = f.first;
    std::vector<std::string> raised;
    static std::vector<std::string>* s_raised = nullptr;
    s_raised = &raised;
    GSOSetRaiseObserver([](const char* text) { s_raised->push_back(text); });
    vosktest::NativeFrameCall call;
    const char* const kOnBuildable = "$Train@World::CreateTrain(KUID[],Buildable,string,float,bool)";
    auto make = [&](const char* track, float distance, bool direction) {
        EXPECT_TRUE(call.Call(s_world, "World", kOnBuildable,
                              {KUIDArray(ctx, {kLoco}), ScriptLibraries::Arg(buildable), StringArg(ctx, track),
                               FloatBits(distance), direction}));
        const bool made = call.result != 0;
        if (call.result)
            GSRuntime::GSReleaseReference(call.result);
        return made;
    };
    // The line is both stretches: its end is at 1000 m, facing back into it.
    EXPECT_TRUE(make("platform", 100.0f, true));
    EXPECT_EQ(f.list.GetTrains().size(), 1u);
    EXPECT_FALSE(make("siding", 100.0f, true));
    EXPECT_FALSE(make("platform", 20001.0f, true));
    EXPECT_FALSE(make("platform", 1500.0f, true));
    EXPECT_EQ(raised, (std::vector<std::string>{"World.CreateTrain> unable to find named track on buildable",
                                                "World.CreateTrain> invalid distance along track",
                                                "World.CreateTrain> invalid distance along track"}));
    EXPECT_EQ(f.list.GetTrains().size(), 1u);
    GSOSetRaiseObserver(nullptr);
    s_host->buildable = nullptr;
}

// A native called on a script object whose native object is of another
// class ends the calling thread with the runtime's native-call error; the
// script's next statement never runs and the object is left as it was.
TEST_F(WorldScriptTest, ANativeCalledOnAnObjectOfAnotherClassEndsTheThread)
{
    GSClass* cls = ScriptLibraries::Find("trackprobe.gsl", "TrackProbe");
    GSClass* trackside = ScriptLibraries::Find("trackside.gsl", "Trackside");
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(trackside, nullptr);
    GSRuntime::GSGameObject* script = s_scripts->Make(cls);
    // A Trackside instance carried by a plain game object, not by an MOTrackside.
    GSRuntime::GSGameObject* plain = s_scripts->Make(trackside);
    ScriptLog log;
    struct Case
    {
        const char* signature;
        const char* native;
    };
    for (const Case& c : {Case{"$int@TrackProbe::AskPermit(Trackside)", "RequestTrackPermit"},
                          Case{"$bool@TrackProbe::Walk(Trackside)", "BeginTrackSearch"}}) {
        ScriptLog::Lines().clear();
        int32_t result = -9;
        GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context, c.signature, &result,
                                        ScriptLibraries::Arg(plain));
        EXPECT_EQ(result, -9) << c.signature;
        EXPECT_TRUE(ScriptLog::Has("ER_NativeCallError")) << c.signature;
        EXPECT_TRUE(ScriptLog::Has(std::string("@Trackside::") + c.native)) << c.signature;
    }
    EXPECT_EQ(plain->ScriptClass(), trackside);
}

// A script asking a trackside object for a permit or a walk gets a "Permit"
// and a "GSTrackSearch" of its own context through the track's script host;
// without the host it gets null, and the permit goes.
TEST_F(WorldScriptTest, ScriptsGetTrackPermitsAndWalksThroughTheTrackHost)
{
    GSClass* cls = ScriptLibraries::Find("trackprobe.gsl", "TrackProbe");
    GSClass* trackside = ScriptLibraries::Find("trackside.gsl", "Trackside");
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(trackside, nullptr);
    GSRuntime::GSGameObject* script = s_scripts->Make(cls);
    // The line's mutexes and a host numbering its permits (they outlive the track).
    struct Numbering : GamePermitHost
    {
        uint32_t IssuePermitNumber(uint32_t) override { return ++issued; }
        void PostPermitGranted(uint32_t, uint32_t) override {}
        uint32_t issued = 0;
    } numbering;
    WorldList mutexes{nullptr, 1, 0};
    TrainFixture f(*s_scripts, *s_host);
    f.cel.SetPermitServices(&mutexes, &numbering);
    SpecReference spec = f.specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
    std::unique_ptr<MOTrackside> mark(static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&f.kinds)));
    mark->SetTrackpos(f.At(300.0f));
    ASSERT_TRUE(mark->SetScriptClass(trackside, &s_scripts->context));
    ASSERT_TRUE(s_scripts->context.router->AddNode(mark.get()));
    auto ask = [&] {
        int32_t state = -9;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                    "$int@TrackProbe::AskPermit(Trackside)", &state,
                                                    ScriptLibraries::Arg(mark.get())));
        return state;
    };
    auto walk = [&] {
        bool walked = false;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                    "$bool@TrackProbe::Walk(Trackside)", &walked,
                                                    ScriptLibraries::Arg(mark.get())));
        return walked;
    };
    TrackScriptHost* before = TrackScriptNatives::GetHost();
    TrackScriptNatives::SetHost(nullptr);
    const int32_t without = ask();
    const bool walkedWithout = walk();
    TrackScriptNatives::SetHost(&GSOTrackScriptHost::Instance());
    const int32_t first = ask();
    const bool walked = walk();
    TrackScriptNatives::SetHost(before);
    s_scripts->context.router->RemoveNode(mark.get());
    EXPECT_EQ(without, -1);
    EXPECT_FALSE(walkedWithout);
    // The line's permit is granted at once; the script's object released it as it went.
    EXPECT_EQ(first, 1);
    // Both asks made a permit of the line; the one without a host went at once.
    EXPECT_EQ(numbering.issued, 2u);
    EXPECT_TRUE(walked);
}

// The track host's walks learn a stretch's owner from the map-object kinds'
// part of the world whose thread asks: the scenery that claimed it, none for
// a stretch nobody claimed or once it is let go, and none off a world's thread.
TEST_F(WorldScriptTest, TheTrackHostsWalksFindTheSceneryThatClaimedAStretchInTheAskingWorld)
{
    const GSOTrackSearchOwners& owners = GSOTrackScriptHost::WorldStretchOwners();
    kindstest::SpecMaker specs;
    const SpecReference spec = specs.Make("kind \"fixedtrack\"\nholvar-build 3.5\n");
    ASSERT_NE(MapKindSpec::Of(spec), nullptr);
    bool made = false, claimedFound = false, otherNone = false, releasedNone = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("OwnersWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldCel cel;
            MapKindWorld kinds(&world, &cel, nullptr);
            std::unique_ptr<MapKindBase> object(
                static_cast<MapKindBase*>(MapKindSpec::Of(spec)->ConstructObject(&kinds)));
            auto* scenery = dynamic_cast<MOSceneryWithTrack*>(object.get());
            if (!scenery || !kinds.ClaimStretch(7, scenery))
                return;
            made = true;
            claimedFound = owners.GetStretchOwner(7) == static_cast<GSRuntime::GSGameObject*>(scenery);
            otherNone = owners.GetStretchOwner(8) == nullptr;
            kinds.ReleaseStretch(7, scenery);
            releasedNone = owners.GetStretchOwner(7) == nullptr;
        }));
    }
    ASSERT_TRUE(made);
    EXPECT_TRUE(claimedFound);
    EXPECT_TRUE(otherNone);
    EXPECT_TRUE(releasedNone);
    EXPECT_EQ(owners.GetStretchOwner(7), nullptr);
}

// A requester's message node is its router node: an unrouted game object
// or an object that is no game object has none.
TEST_F(WorldScriptTest, TheTrackHostGivesTheRouterNodesOfRoutedGameObjectsOnly)
{
    GSOTrackScriptHost& host = GSOTrackScriptHost::Instance();
    GSRuntime::GSGameObject* routed = probe;
    uint32_t node = 0;
    ASSERT_TRUE(host.GetGameObjectNode(routed, node));
    EXPECT_EQ(node, routed->nodeId);
    GSRuntime::GSGameObject loose;
    EXPECT_FALSE(host.GetGameObjectNode(&loose, node));
    GSRuntime::GSString text(nullptr, "not a game object");
    EXPECT_FALSE(host.GetGameObjectNode(&text, node));
    EXPECT_FALSE(host.GetGameObjectNode(nullptr, node));
}

// A lever junction is its own map object; a track circuit detector is its
// own trackside object and gives its display name.
TEST_F(WorldScriptTest, TheTrackHostGivesJunctionsAndDetectorsTheirOwnObjects)
{
    GSOTrackScriptHost& host = GSOTrackScriptHost::Instance();
    kindstest::SpecMaker specs;
    WorldCel cel;
    kindstest::TestKindWorld kinds{&cel};
    std::unique_ptr<MapKindBase> lever(
        static_cast<MapKindBase*>(MapKindSpec::Of(specs.Make("kind \"mojunction\"\n"))->ConstructObject(&kinds)));
    std::unique_ptr<MapKindBase> detector(static_cast<MapKindBase*>(
        MapKindSpec::Of(specs.Make("kind \"trackcircuitdetector\"\n"))->ConstructObject(&kinds)));
    auto* junction = dynamic_cast<JunctionBase*>(lever.get());
    auto* circuit = dynamic_cast<TrackCircuitDetector*>(detector.get());
    ASSERT_NE(junction, nullptr);
    ASSERT_NE(circuit, nullptr);
    EXPECT_EQ(host.GetMapObject(*junction), static_cast<GSRuntime::GSObjectReference*>(lever.get()));
    EXPECT_EQ(host.GetDetectorObject(*circuit), static_cast<GSRuntime::GSObjectReference*>(detector.get()));
    detector->SetName("Platform 2 east");
    EXPECT_EQ(host.GetDisplayName(*circuit), "Platform 2 east");
}

namespace {

// An interface module known to the world by its role alone.
class RoleModule : public W2InterfaceModuleHooks
{
public:
    explicit RoleModule(Role role) : m_role(role) {}
    Role GetRole() const override { return m_role; }

private:
    Role m_role;
};

} // namespace

// A world makes its own script context with World behind the class's static
// calls: scripts made in it see the world's modules, and its exception log
// takes their exceptions.
TEST_F(WorldScriptTest, AWorldRunsScriptsInItsOwnContextWithItsExceptionLog)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    ScriptLog log;
    bool made = false, handler = false, restarted = true;
    int32_t none = -1, driving = -1, editing = -1, loadNull = 0;
    size_t logged = 0, testLogged = s_log->Entries().size();
    double elapsed = -1.0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ScriptWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!context || !host || !GSOWorldScriptMembers::GetWorldObject(world))
                return;
            made = true;
            handler = context->exceptionHandler == GSOWorldScriptMembers::GetExceptionLog(world);
            auto object = std::make_unique<GSRuntime::GSGameObject>();
            if (!object->SetScriptClass(probeClass, context) || !context->router->AddNode(object.get()))
                return;
            auto run = [&](const char* signature, auto& result) {
                return GSRuntime::GSCallScriptFunction(probeClass, object->Header(), context, signature, &result);
            };
            run("$int@Probe::Module()", none);
            world.SetInterfaceModule(std::make_unique<RoleModule>(W2InterfaceModuleHooks::Role::Driver));
            run("$int@Probe::Module()", driving);
            // Nothing is held: there is no session to restart.
            run("$bool@Probe::Restart()", restarted);
            world.SetInterfaceModule(std::make_unique<RoleModule>(W2InterfaceModuleHooks::Role::Editor));
            run("$int@Probe::Module()", editing);
            world.SetInterfaceModule(nullptr);
            run("$int@Probe::LoadNull()", loadNull);
            if (const GSExceptionLog* worldLog = GSOWorldScriptMembers::GetExceptionLog(world))
                for (const auto& e : worldLog->Entries())
                    if (std::string(e->title.Text()).find(" : null object at parameter 1") != std::string::npos)
                        logged += size_t(e->count);
            elapsed = host->GetElapsedSessionTime() - world.GetWorldClock()->GetGameTime();
            context->router->RemoveNode(object.get());
        }));
    }
    W2WorldMemberServices::Install(before);
    ASSERT_TRUE(made);
    EXPECT_TRUE(handler);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(driving, 2);
    EXPECT_FALSE(restarted);
    EXPECT_EQ(editing, 1);
    EXPECT_NE(loadNull, 7);
    EXPECT_EQ(logged, 1u);
    // The test's own context and log saw none of it.
    EXPECT_EQ(s_log->Entries().size(), testLogged);
    EXPECT_EQ(elapsed, 0.0);
}

// The host takes the world's spec kinds, jobs and clock.
TEST_F(WorldScriptTest, AWorldsHostPostsItsCommandsAsJobs)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    bool posted = false, held = true, route = true, session = true, closed = true;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ScriptWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!host)
                return;
            KUID kuid;
            held = host->GetHeldSpec(kuid);
            route = host->LoadsAsRoute(KUID{5, 6, 0});
            session = host->LoadsAsSession(KUID::Null());
            posted = host->PostCommand({GSOWorldCommand::Kind::ReloadSession, KUID{5, 6, 0}});
            // Without a driver module there is nothing to close.
            host->RequestCloseDriverModule();
            closed = world.GetDriverModule() != nullptr;
        }));
        // The reload ran as a job: the world goes on.
        EXPECT_TRUE(vosktest::RunPostedJob(world, [] {}));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_FALSE(held);
    EXPECT_FALSE(route);
    EXPECT_FALSE(session);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(closed);
}

namespace {

// A session whose prerequisite check says which world asked it, and a route.
class AskedSession : public ProfileSpec
{
public:
    explicit AskedSession(const KUID& kuid) : ProfileSpec(kuid, nullptr, TagContainer::MakeNew()) {}
    bool IsLockedByPrerequisites(void* world) override
    {
        asked.push_back(world);
        return locked;
    }
    std::vector<void*> asked;
    bool locked = false;
};

struct SessionAssets : W2AssetServices
{
    SpecReference GetSpec(const KUID& kuid, SpecTypeTest test) override
    {
        MarrowinSpec* spec = kuid == session.GetKUID() ? static_cast<MarrowinSpec*>(&session)
                             : kuid == route.GetKUID() ? static_cast<MarrowinSpec*>(&route)
                                                       : nullptr;
        return spec && (!test || test(spec)) ? SpecReference(spec) : SpecReference();
    }
    AskedSession session{KUID{61, 1, 0}};
    MapSpec route{KUID{61, 2, 0}, nullptr, TagContainer::MakeNew()};
};

} // namespace

// The world's host loads a session's spec and asks it whether its
// prerequisites are met in this world, locked or not; a route, an unknown
// asset and the null KUID are no session and ask nothing.
TEST_F(WorldScriptTest, TheHostAsksASessionItLoadsAboutItsPrerequisitesInItsWorld)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    SessionAssets assets;
    W2AssetServices::Install(&assets);
    struct Case
    {
        KUID kuid;
        bool locked;
        bool session;
        size_t asked;
    };
    const Case cases[] = {{KUID{61, 1, 0}, false, true, 1}, {KUID{61, 1, 0}, true, true, 2},
                          {KUID{61, 2, 0}, false, false, 2}, {KUID{61, 3, 0}, false, false, 2},
                          {KUID::Null(), false, false, 2}};
    std::vector<bool> loaded;
    std::vector<size_t> asked;
    void* worldAddress = nullptr;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SessionWorld"));
        worldAddress = &world;
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!host)
                return;
            for (const Case& c : cases) {
                assets.session.locked = c.locked;
                loaded.push_back(host->LoadsAsSession(c.kuid));
                asked.push_back(assets.session.asked.size());
            }
        }));
    }
    W2AssetServices::Install(nullptr);
    W2WorldMemberServices::Install(before);
    ASSERT_EQ(loaded.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(loaded[i], cases[i].session) << i;
        EXPECT_EQ(asked[i], cases[i].asked) << i;
    }
    for (void* world : assets.session.asked)
        EXPECT_EQ(world, worldAddress);
}

// A script in a world hears the local player's name from the world's
// replication manager: the name it holds now, lowered, after a rename; a
// world without a manager has no name to give.
TEST_F(WorldScriptTest, ScriptsHearTheLocalPlayerNameOfTheWorldsManager)
{
    W2ReplicationMemberServices replication(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    auto names = [&](bool withManager) {
        GSOWorldScriptMembers members(withManager ? &replication : nullptr);
        W2WorldMemberServices::Install(&members);
        std::vector<std::string> heard;
        {
            W2WorldState world(nullptr, nullptr, nullptr, CXString("PlayerWorld"));
            EXPECT_TRUE(vosktest::RunPostedJob(world, [&] {
                HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
                if (!context)
                    return;
                auto object = std::make_unique<GSRuntime::GSGameObject>();
                if (!object->SetScriptClass(probeClass, context) || !context->router->AddNode(object.get()))
                    return;
                auto hear = [&] {
                    uint64_t name = 0;
                    const bool ran = GSRuntime::GSCallScriptFunction(probeClass, object->Header(), context,
                                                                     "$string@Probe::Player()", &name);
                    const auto* text = dynamic_cast<GSRuntime::GSString*>(GSRuntime::GSOwnerOf(name));
                    heard.push_back(!ran ? "(failed)" : text ? text->text.Text() : "(null)");
                    if (name)
                        GSRuntime::GSReleaseReference(name);
                };
                hear();
                if (ReplicationManager* manager = W2ReplicationMember::Find(world)) {
                    heard.push_back(manager->GetLocalName());
                    manager->RenameLocalPlayer("Engineer.Bob");
                    hear();
                }
                context->router->RemoveNode(object.get());
            }));
        }
        W2WorldMemberServices::Install(before);
        return heard;
    };
    const std::vector<std::string> alone = names(false);
    EXPECT_EQ(alone, std::vector<std::string>{""});
    const std::vector<std::string> managed = names(true);
    ASSERT_EQ(managed.size(), 3u);
    EXPECT_EQ(managed[0], managed[1]);
    EXPECT_EQ(managed[2], "engineer.bob");
}

// A script in a world with track parts lists, types and hides the layers of
// the world's own layer table; the objects on a hidden layer follow.
TEST_F(WorldScriptTest, ScriptsSeeAndHideTheLayersOfTheWorldsTrack)
{
    TrackWorldMembers track(nullptr, nullptr);
    GSOWorldScriptMembers members(&track);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    bool tabled = false, sceneryShown = true, trackShown = false, objectHidden = false, otherHidden = true;
    std::vector<int32_t> counts, types;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LayerWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            LayerTable* layers = TrackWorldMembers::GetLayerTable(world);
            if (!context || !layers)
                return;
            tabled = true;
            const int before1 = layers->CountLayers(1), before2 = layers->CountLayers(2);
            uint8_t id = 0, scenery = 0, trackLayer = 0;
            if (!layers->AddLayer("wiring-track", 1, trackLayer) || !layers->AddLayer("wiring-scenery", 1, scenery) ||
                !layers->AddLayer("wiring-rules", 2, id))
                return;
            auto object = std::make_unique<GSRuntime::GSGameObject>();
            if (!object->SetScriptClass(probeClass, context) || !context->router->AddNode(object.get()))
                return;
            auto run = [&](const char* signature, auto& result, auto... args) {
                return GSRuntime::GSCallScriptFunction(probeClass, object->Header(), context, signature, &result,
                                                       args...);
            };
            for (const int32_t kind : {1, 2, 3}) {
                int32_t n = -1;
                run("$int@Probe::CountLayers(int)", n, kind);
                counts.push_back(n - (kind & 1 ? before1 : 0) - (kind & 2 ? before2 : 0));
            }
            auto type = [&](const char* name) {
                int32_t t = -1;
                run("$int@Probe::LayerType(string)", t, StringArg(context, name));
                types.push_back(t);
            };
            type("wiring-scenery");
            type("wiring-rules");
            type("no-such-layer");
            // An object on the layer and one on another, their layer state evaluated while shown.
            kindstest::SpecMaker specs;
            WorldCel cel;
            kindstest::TestKindWorld kinds{&cel};
            kinds.SetLayers(layers);
            Objects objects(&world);
            MapKindBase* placed[2] = {};
            for (const uint8_t layer : {scenery, trackLayer}) {
                auto* made = static_cast<MapKindBase*>(
                    MapKindSpec::Of(specs.Make("kind \"scenery\"\ntrackside 0\n"))->ConstructObject(&kinds));
                made->SetLayer(layer, 0);
                made->UpdateLayerState();
                objects.GetList().AddWithId(made, layer + 1u);
                placed[layer == scenery ? 0 : 1] = made;
            }
            bool visible = true;
            run("$bool@Probe::Hide(string)", visible, StringArg(context, "wiring-scenery"));
            sceneryShown = visible || layers->IsVisible(scenery);
            trackShown = layers->IsVisible(trackLayer);
            objectHidden = placed[0]->IsHidden();
            otherHidden = placed[1]->IsHidden();
            context->router->RemoveNode(object.get());
        }));
    }
    W2WorldMemberServices::Install(before);
    ASSERT_TRUE(tabled);
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_FALSE(sceneryShown);
    EXPECT_TRUE(trackShown);
    // The object list's object on the hidden layer follows at once.
    EXPECT_TRUE(objectHidden);
    EXPECT_FALSE(otherHidden);
}

// A script in a world lists the signals of the world's object list: its
// signal objects, not other objects that only have the Signal class.
TEST_F(WorldScriptTest, ScriptsListTheSignalsOfTheWorldsObjectList)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    std::vector<int32_t> counts;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SignalWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!context)
                return;
            auto object = std::make_unique<GSRuntime::GSGameObject>();
            if (!object->SetScriptClass(probeClass, context) || !context->router->AddNode(object.get()))
                return;
            auto count = [&] {
                int32_t n = -1;
                GSRuntime::GSCallScriptFunction(probeClass, object->Header(), context, "$int@Probe::CountSignals()", &n);
                counts.push_back(n);
            };
            count();
            kindstest::SpecMaker specs;
            WorldCel cel;
            kindstest::TestKindWorld kinds{&cel};
            {
                Objects objects(&world);
                count();
                GSClass* signalClass = ScriptLibraries::Find("signal.gsl", "Signal");
                uint32_t id = 1;
                for (const char* config : {"kind \"mosignal\"\n", "kind \"scenery\"\ntrackside 0\n",
                                           "kind \"mosignal\"\n"}) {
                    auto* made = static_cast<MapKindBase*>(MapKindSpec::Of(specs.Make(config))->ConstructObject(&kinds));
                    EXPECT_TRUE(made->SetScriptClass(signalClass, context));
                    EXPECT_TRUE(objects.GetList().AddWithId(made, id++));
                }
                count();
            }
            context->router->RemoveNode(object.get());
        }));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 2}));
}

namespace {

// A kinds part whose meshes are ready and know the attachment points of a
// straight track of three vertices along x.
class PointsKindWorld : public kindstest::TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool AreMeshesReady(const MapKindBase&) const override { return true; }
    bool FindAttachmentPoint(const MapKindBase&, const std::string& name, float local[3]) const override
    {
        const int i = name == "a.v0" ? 0 : name == "a.v1" ? 1 : name == "a.v2" ? 2 : -1;
        if (i < 0)
            return false;
        local[0] = 50.0f * float(i);
        local[1] = 0.0f;
        local[2] = 0.0f;
        return true;
    }
};

} // namespace

// A world's host finds a scenery object's named attached track as the
// object laid it: a stretch of that track's line; no other name, and no
// object without track.
TEST_F(WorldScriptTest, TheHostFindsTheNamedTrackASceneryObjectLaid)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    kindstest::SpecMaker specs;
    const SpecReference withTrack = specs.Make("kind \"fixedtrack\"\nholvar-build 3.5\nuse-named-track 1\n"
                                               "attached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v1\"\n"
                                               "2 \"a.v2\"\n}\n}\n}\n");
    const SpecReference plain = specs.Make("kind \"scenery\"\ntrackside 0\n");
    bool made = false, found = false, onItsLine = false, otherName = true, noTrack = true;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("NamedTrackWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            WorldCel cel;
            PointsKindWorld kinds{&cel};
            if (!host || !MapKindSpec::Of(withTrack) || !MapKindSpec::Of(plain))
                return;
            std::unique_ptr<MOSceneryWithTrack> scenery(
                static_cast<MOSceneryWithTrack*>(MapKindSpec::Of(withTrack)->ConstructObject(&kinds)));
            scenery->OnCreated();
            std::unique_ptr<MapKindBase> other(
                static_cast<MapKindBase*>(MapKindSpec::Of(plain)->ConstructObject(&kinds)));
            if (scenery->CountStretches() != 2)
                return;
            made = true;
            uint32_t stretch = 0;
            bool reversed = true;
            found = host->FindNamedTrack(*scenery, "main", stretch, reversed);
            TrackStretch* s = cel.GetTrackStretch(stretch);
            TrackStretch* first = cel.GetTrackStretch(uint32_t(scenery->GetStretchId(0)));
            onItsLine = s && first && s->EnsureGraphLine() == first->EnsureGraphLine() && s->GetName() == "main";
            otherName = host->FindNamedTrack(*scenery, "siding", stretch, reversed);
            noTrack = host->FindNamedTrack(*other, "main", stretch, reversed);
        }));
    }
    W2WorldMemberServices::Install(before);
    ASSERT_TRUE(made);
    EXPECT_TRUE(found);
    EXPECT_TRUE(onItsLine);
    EXPECT_FALSE(otherName);
    EXPECT_FALSE(noTrack);
}

// A world's host tells the kinds of assets the driver and rule natives ask
// about from the specs the database gives (a rule whose script class cannot
// be resolved counts as a rule of another class), their names, and the
// saved consists the database's filter finds.
TEST_F(WorldScriptTest, TheHostTellsAssetKindsNamesAndSavedConsistsFromTheDatabase)
{
    vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
        std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/scriptapi/tests/data",
        {"bulkgoods", "crates", "coal", "gravel", "parcels", "yardcommand", "yarddriver", "yardrule", "yardconsist"},
        [](SpecsManager& manager) {
            RegisterMapKindSpecFactories(manager);
            RegisterSpecFactories(manager);
        });
    ASSERT_TRUE(database.Ready());
    using Kind = GSOWorldHost::AssetKind;
    const std::vector<std::pair<KUID, Kind>> cases = {
        {KUID{400, 521, 0}, Kind::DriverCommand}, {KUID{400, 522, 0}, Kind::Driver},
        {KUID{400, 523, 0}, Kind::RuleOfOtherClass}, {KUID{400, 511, 0}, Kind::Other},
        {KUID{400, 599, 0}, Kind::Missing},        {KUID::Null(), Kind::Missing},
    };
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    std::vector<Kind> kinds;
    std::vector<std::string> names;
    std::vector<std::vector<KUID>> consists;
    std::vector<TrainConsistEntry> consistVehicles;
    bool loadedConsist = false, loadedOther = true, restrictedConsist = true;
    Kind restrictedKind = Kind::Other;
    kindstest::SpecMaker specs;
    const SpecReference session = specs.Make("kind \"scenery\"\ntrackside 0\n");
    ASSERT_TRUE(session);
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("KindsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world)) {
                for (const auto& c : cases)
                    kinds.push_back(host->GetAssetKind(c.first));
                for (const KUID& kuid : {KUID{400, 522, 0}, KUID{400, 599, 0}, KUID::Null()})
                    names.push_back(host->GetAssetName(kuid));
                const std::string yard = "Yard", none = "Nothing such";
                consists = {host->FindSavedConsists(nullptr), host->FindSavedConsists(&yard),
                            host->FindSavedConsists(&none)};
                loadedConsist = host->LoadConsist(KUID{400, 524, 0}, consistVehicles);
                std::vector<TrainConsistEntry> ignored;
                loadedOther = host->LoadConsist(KUID{400, 511, 0}, ignored);
                // A session restricting its assets: those outside its list load as missing.
                if (W2WorldStateLoadSave* loadSave = world.GetLoadSave()) {
                    loadSave->SetSessionSpec(session);
                    host->BeginAssetRestriction(session->GetKUID());
                    restrictedKind = host->GetAssetKind(KUID{400, 521, 0});
                    restrictedConsist = host->LoadConsist(KUID{400, 524, 0}, ignored);
                }
            }
        }));
    }
    W2WorldMemberServices::Install(before);
    ASSERT_EQ(kinds.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(int(kinds[i]), int(cases[i].second)) << i;
    // Names come from the database too; an unknown or null asset has none.
    EXPECT_EQ(names, (std::vector<std::string>{"Yard Driver", "", ""}));
    // The saved consists are the consist assets only, by name when one is asked for.
    const std::vector<KUID> yard = {KUID{400, 524, 0}};
    EXPECT_EQ(consists, (std::vector<std::vector<KUID>>{yard, yard, {}}));
    // A consist's vehicles in order, numbered and facing as it says; a product is no consist.
    EXPECT_TRUE(loadedConsist);
    ASSERT_EQ(consistVehicles.size(), 2u);
    EXPECT_EQ(consistVehicles[0].kuid, (KUID{400, 511, 0}));
    EXPECT_EQ(consistVehicles[0].runningNumber, "1042");
    EXPECT_TRUE(consistVehicles[0].facesForward);
    EXPECT_EQ(consistVehicles[1].kuid, (KUID{400, 521, 0}));
    EXPECT_EQ(consistVehicles[1].runningNumber, "");
    EXPECT_FALSE(consistVehicles[1].facesForward);
    EXPECT_FALSE(loadedOther);
    EXPECT_EQ(int(restrictedKind), int(Kind::Missing));
    EXPECT_FALSE(restrictedConsist);
}

namespace {

// Script services that count the delayed initialisations each world runs.
class CountingScriptServices final : public W2WorldScriptServices
{
public:
    void RunDelayedInits(W2WorldState& world) override { runs.push_back(&world); }
    std::vector<const W2WorldState*> runs;
};

} // namespace

// A train a script made gets running numbers even while driving, and the
// world's delayed initialisations run before the native returns.
TEST_F(WorldScriptTest, AScriptsTrainGetsRunningNumbersAndItsDelayedInitialisation)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* beforeMembers = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    CountingScriptServices counting;
    W2WorldScriptServices* beforeScripts = &W2WorldScriptServices::Get();
    std::string numberBefore = "?", numberAfter;
    bool ranForThisWorld = false;
    size_t runsBefore = 99;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("NumberingWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!host)
                return;
            WorldCel cel;
            const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f));
            const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 500.0f, 0.0f, 0.0f));
            const uint32_t line = cel.Connect(a, b);
            HarnessWorld trains;
            trains.cel = &cel;
            trains.drivingModule = true;
            trains.vehicleKinds.push_back({kLoco, "loco", 80000.0, true, 10.0f, 10.0f, nullptr});
            TrainList list{trains};
            trains.trainList = &list;
            TrainControls* train = list.CreateTrain({{kLoco, "", true}}, Trackpos(&cel, line, 200.0f, 1), 0, false);
            if (!train || trains.made.empty())
                return;
            HarnessVehicle& loco = *trains.made.front();
            loco.carriesNumber = true;
            loco.pickNumber = "4711";
            numberBefore = loco.runningNumber;
            W2WorldScriptServices::Install(&counting);
            runsBefore = counting.runs.size();
            host->OnScriptTrainCreated(*train);
            W2WorldScriptServices::Install(beforeScripts);
            ranForThisWorld = counting.runs == std::vector<const W2WorldState*>{&world};
            numberAfter = loco.runningNumber;
            list.RemoveAll();
        }));
    }
    W2WorldMemberServices::Install(beforeMembers);
    EXPECT_EQ(numberBefore, "") << "while driving a new train keeps its numbers unpicked";
    EXPECT_EQ(numberAfter, "4711");
    EXPECT_EQ(runsBefore, 0u);
    EXPECT_TRUE(ranForThisWorld);
    EXPECT_EQ(counting.runs.size(), 1u);
}

namespace {

// A train vehicle that is a map object of the kinds, as the program's are.
class LayeredVehicle final : public MapKindBase, public TrainVehicle
{
public:
    LayeredVehicle(MapKindWorld* world, SpecReference spec) : MapKindBase(world, std::move(spec), Params()) {}
    bool HasEngine() const override { return false; }
    float GetFrontLength() const override { return 5.0f; }
    float GetRearLength() const override { return 5.0f; }
    TrainVehicle* GetNeighbour(int32_t) const override { return nullptr; }

private:
    static const MapKindSpecParams& Params()
    {
        static const MapKindSpecParams params;
        return params;
    }
};

} // namespace

// A vehicle counts as hidden for the driver lists while its map object's
// layer is hidden; a vehicle that is no map object never is.
TEST_F(WorldScriptTest, AVehicleIsHiddenWhileItsLayerIs)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    kindstest::SpecMaker specs;
    const SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\n");
    std::vector<bool> hidden;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("HiddenWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!host)
                return;
            LayerTable layers;
            uint8_t yard = 0;
            if (!layers.AddLayer("hidden-yard", 1, yard))
                return;
            WorldCel cel;
            kindstest::TestKindWorld kinds{&cel};
            kinds.SetLayers(&layers);
            LayeredVehicle vehicle(&kinds, spec);
            vehicle.SetLayer(yard, 0);
            vehicle.UpdateLayerState();
            hidden.push_back(host->IsVehicleHidden(vehicle));
            layers.SetVisible(yard, false);
            vehicle.UpdateLayerState();
            hidden.push_back(host->IsVehicleHidden(vehicle));
            HarnessVehicle plain("wagon", 20000.0, false, 5.0f, 5.0f);
            hidden.push_back(host->IsVehicleHidden(plain));
        }));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, false}));
}

// The session settings World and World1 set are the world's own: the
// legacy driverless flag and the derail level its saved games write.
TEST_F(WorldScriptTest, TheSessionSettingsScriptsSetAreTheWorldsOwn)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    bool made = false, driverless = false, cleared = true;
    int32_t level = -1;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SettingsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            W2WorldSettings* settings = world.GetWorldSettings();
            if (!host || !settings)
                return;
            made = true;
            host->SetLegacyAllowDriverlessTrains(true);
            driverless = settings->GetLegacyAllowDriverlessTrains();
            settings->SetLegacyAllowDriverlessTrains(false);
            cleared = host->GetLegacyAllowDriverlessTrains();
            host->SetDerailLevel(2);
            level = settings->GetDerailLevel();
        }));
    }
    W2WorldMemberServices::Install(before);
    ASSERT_TRUE(made);
    EXPECT_TRUE(driverless);
    EXPECT_FALSE(cleared);
    EXPECT_EQ(level, 2);
}

// A world's scripts follow its replication manager's role: outside a
// session a restricted native changes the world; on a client it changes
// nothing and says why.
TEST_F(WorldScriptTest, RestrictedNativesFollowTheRoleOfTheWorldsManager)
{
    W2ReplicationMemberServices replication(nullptr);
    GSOWorldScriptMembers members(&replication);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    EngineLogCapture engineLog;
    std::vector<int> roles;
    std::vector<bool> allowed;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RoleWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            ReplicationManager* manager = W2ReplicationMember::Find(world);
            if (!context || !host || !manager)
                return;
            auto object = std::make_unique<GSRuntime::GSGameObject>();
            if (!object->SetScriptClass(probeClass, context) || !context->router->AddNode(object.get()))
                return;
            auto restricted = [&] {
                host->SetLegacyAllowDriverlessTrains(false);
                bool restarted = true;
                GSRuntime::GSCallScriptFunction(probeClass, object->Header(), context, "$bool@Probe::Restricted()",
                                                &restarted);
                roles.push_back(int(host->GetReplicationRoles()->GetRole()));
                allowed.push_back(host->GetLegacyAllowDriverlessTrains());
            };
            restricted();
            repltest::LoopbackHub hub;
            repltest::LoopbackSession session(hub, "bob");
            if (manager->StartSession("Alice", true, &session)) {
                restricted();
                manager->EndSession();
            }
            restricted();
            context->router->RemoveNode(object.get());
        }));
    }
    W2WorldMemberServices::Install(before);
    using Role = GSOReplicationRoles::Role;
    EXPECT_EQ(roles, (std::vector<int>{int(Role::None), int(Role::Client), int(Role::None)}));
    EXPECT_EQ(allowed, (std::vector<bool>{true, false, true}));
    // Both natives of the one call on the client were refused.
    EXPECT_EQ(
        engineLog.Count("MULTIPLAYER ERROR: Restricted script function called on unauthorised multiplayer client"), 2u);
}

namespace {

// A map object the world's vehicle registry drives, as the vehicles are.
class RegistryVehicle final : public MapKindBase, public WorldVehicle
{
public:
    RegistryVehicle(MapKindWorld* world, SpecReference spec) : MapKindBase(world, std::move(spec), Params()) {}
    void FrameUpdate(float) override {}
    bool IsReady() const override { return true; }
    void MakeReady() override {}
    bool IsDisabled() const override { return false; }
    void PrePhysics(float) override {}
    void PhysicsSubStepA(float) override {}
    void PhysicsSubStepB(float) override {}
    void PostPhysics(float) override {}
    void PeriodicTask() override {}

private:
    static const MapKindSpecParams& Params()
    {
        static const MapKindSpecParams params;
        return params;
    }
};

} // namespace

// A script in a world lists the vehicles of the world's vehicle registry
// whose script class is Vehicle, in the registry's order.
TEST_F(WorldScriptTest, ScriptsListTheVehiclesOfTheWorldsRegistry)
{
    GSOWorldScriptMembers members(nullptr);
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2WorldMemberServices::Install(&members);
    std::vector<int32_t> counts;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("VehicleWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            VehicleRegistry* registry = world.GetVehicleRegistry();
            if (!context || !registry)
                return;
            auto object = std::make_unique<GSRuntime::GSGameObject>();
            if (!object->SetScriptClass(probeClass, context) || !context->router->AddNode(object.get()))
                return;
            auto count = [&] {
                int32_t n = -1;
                GSRuntime::GSCallScriptFunction(probeClass, object->Header(), context, "$int@Probe::CountVehicles()", &n);
                counts.push_back(n);
            };
            count();
            kindstest::SpecMaker specs;
            WorldCel cel;
            kindstest::TestKindWorld kinds{&cel};
            SpecReference spec = specs.Make("kind \"scenery\"\n");
            std::vector<std::unique_ptr<RegistryVehicle>> made;
            for (const char* cls : {"Vehicle", "MapObject", "Vehicle"}) {
                made.push_back(std::make_unique<RegistryVehicle>(&kinds, spec));
                const std::string library = cls == std::string("Vehicle") ? "vehicle.gsl" : "mapobject.gsl";
                EXPECT_TRUE(made.back()->SetScriptClass(ScriptLibraries::Find(library.c_str(), cls), context));
                registry->Add(made.back().get());
            }
            count();
            registry->Remove(made.front().get());
            count();
            for (auto& vehicle : made)
                registry->Remove(vehicle.get());
            context->router->RemoveNode(object.get());
        }));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 2, 1}));
}

namespace {

// Numbers permits and records the "Granted" messages.
class GrantRecorder : public GamePermitHost
{
public:
    uint32_t IssuePermitNumber(uint32_t) override { return next++; }
    void PostPermitGranted(uint32_t recipient, uint32_t) override { granted.push_back(recipient); }
    uint32_t next = 1;
    std::vector<uint32_t> granted;
};

} // namespace

// Scripts hold permits as "Permit" objects: state, release, comparisons, the
// object the mutex guards and the owner told of the grant.
TEST_F(WorldScriptTest, ScriptsHoldPermitsAsPermitObjects)
{
    GSClass* cls = ScriptLibraries::Find("permitprobe.gsl", "PermitProbe");
    ASSERT_NE(cls, nullptr);
    GSRuntime::GSGameObject* script = s_scripts->Make(cls);
    GSRuntime::GSGameObject* guarded = s_scripts->Make(cls);
    GSRuntime::GSGameObject* owner = s_scripts->Make(cls);
    GrantRecorder host;
    GameMutex mutex(&host, 0, GameMutexKey{8, 2, 0});
    mutex.SetGuardedNode(guarded->nodeId);
    // Asked for by three requesters (a requester's next permit would go with the one it holds).
    auto make = [&](int32_t mask, uint32_t requester) {
        return GSOPermit::Make(
            std::unique_ptr<GamePermit>(GamePermit::Create(host.IssuePermitNumber(0), &mutex, requester, mask)),
            &s_scripts->context);
    };
    GSOPermit* east = make(int32_t(0x80000001u), 9001);
    GSOPermit* again = make(int32_t(0x80000001u), 9002);
    GSOPermit* west = make(int32_t(0x80000002u), 9003);
    ASSERT_TRUE(east && again && west);
    EXPECT_EQ(host.granted, (std::vector<uint32_t>{9001, 9002}));
    host.granted.clear();
    auto arg = [](GSOPermit* p) {
        const uint64_t r = p->GetInstance(nullptr);
        GSRuntime::GSAddReference(r);
        return r;
    };
    auto state = [&](GSOPermit* p) {
        int32_t result = -1;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                    "$int@PermitProbe::State(Permit)", &result, arg(p)));
        return result;
    };
    auto both = [&](const char* signature, GSOPermit* a, GSOPermit* b) {
        bool result = false;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context, signature, &result,
                                                    arg(a), arg(b)));
        return result;
    };
    auto hasBase = [&](GSOPermit* p) {
        bool result = false;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                    "$bool@PermitProbe::HasBase(Permit)", &result, arg(p)));
        return result;
    };
    const char* const same = "$bool@PermitProbe::Same(Permit,Permit)";
    const char* const samePermissions = "$bool@PermitProbe::SamePermissions(Permit,Permit)";

    EXPECT_EQ(state(east), 1);
    EXPECT_EQ(state(again), 1);
    EXPECT_EQ(state(west), 0);
    EXPECT_TRUE(both(same, east, west));
    EXPECT_TRUE(both(samePermissions, east, again));
    EXPECT_FALSE(both(samePermissions, east, west));
    EXPECT_TRUE(hasBase(east));

    // A waiting permit tells its owner only once granted.
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                "$void@PermitProbe::Own(Permit,GameObject)", arg(west),
                                                ScriptLibraries::Arg(owner)));
    EXPECT_TRUE(host.granted.empty());
    for (GSOPermit* p : {east, again})
        ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                    "$void@PermitProbe::Release(Permit)", arg(p)));
    EXPECT_EQ(state(west), 1);
    EXPECT_EQ(host.granted, std::vector<uint32_t>{owner->nodeId});
    // A granted permit tells a new owner at once.
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                "$void@PermitProbe::Own(Permit,GameObject)", arg(west),
                                                ScriptLibraries::Arg(guarded)));
    EXPECT_EQ(host.granted, (std::vector<uint32_t>{owner->nodeId, guarded->nodeId}));

    // Released permits have no object; two of them are for the same one, and compare their masks.
    EXPECT_EQ(state(east), 2);
    EXPECT_FALSE(hasBase(east));
    EXPECT_TRUE(both(same, east, again));
    EXPECT_TRUE(both(samePermissions, east, again));
    EXPECT_FALSE(both(same, east, west));
    {
        ScriptLog log;
        int32_t result = 0;
        GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                        "$int@PermitProbe::NullOther(Permit)", &result, arg(east));
        EXPECT_NE(result, 7);
        EXPECT_TRUE(ScriptLog::Has("null object at parameter 1"));
    }
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                "$void@PermitProbe::Release(Permit)", arg(west)));
    EXPECT_EQ(state(west), 2);
    EXPECT_FALSE(mutex.IsHeld());
    EXPECT_EQ(mutex.CountPermits(), 0u);

    // The last reference takes its permit with it, and the mutex is free again.
    GameMutex other(&host, 0, GameMutexKey{8, 4, 0});
    GSOPermit* held = GSOPermit::Make(
        std::unique_ptr<GamePermit>(GamePermit::Create(host.IssuePermitNumber(0), &other, 9004, 0)),
        &s_scripts->context);
    ASSERT_TRUE(held);
    EXPECT_EQ(state(held), 1);
    EXPECT_TRUE(other.IsHeld());
    GSRuntime::GSReleaseReference(held->GetInstance(nullptr));
    EXPECT_FALSE(other.IsHeld());
    EXPECT_EQ(other.CountPermits(), 0u);
    for (GSOPermit* p : {east, again, west})
        GSRuntime::GSReleaseReference(p->GetInstance(nullptr));
}

// The world makes its objects' queues before there is a script context: a
// queue takes its class (and its filter's) in the context that first hands it
// out, once, and keeps the name its definition gave it.
TEST_F(WorldScriptTest, AQueueMadeBeforeTheScriptContextBecomesAScriptObjectWhenFirstHandedOut)
{
    GSClass* cls = ScriptLibraries::Find("queueprobe.gsl", "QueueProbe");
    ASSERT_NE(cls, nullptr);
    GSRuntime::GSGameObject* script = s_scripts->Make(cls);
    TagContainer records = TagContainer::MakeNew();
    records.GetOrAddSoup(Zel::PString("coal")).SetInt(Zel::PString("size"), 4);
    std::vector<std::unique_ptr<GSOProductQueue>> queues = GSOProductQueue::MakeAll(records);
    ASSERT_EQ(queues.size(), 1u);
    GSOProductQueue& queue = *queues[0];
    ASSERT_EQ(queue.instance, 0u);
    ProductQueue& owned = queue;
    EXPECT_EQ(owned.GetScriptObject(nullptr), nullptr) << "no context: nothing to hand out";
    EXPECT_EQ(queue.instance, 0u);
    ASSERT_EQ(owned.GetScriptObject(&s_scripts->context), &queue);
    const uint64_t made = queue.instance;
    ASSERT_NE(made, 0u);
    EXPECT_EQ(owned.GetScriptObject(&s_scripts->context), &queue);
    EXPECT_EQ(queue.instance, made) << "made once";

    auto arg = [&] {
        const uint64_t r = queue.GetInstance(nullptr);
        GSRuntime::GSAddReference(r);
        return r;
    };
    int32_t filter = -1;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                "$int@QueueProbe::HasFilter(ProductQueue)", &filter, arg()));
    EXPECT_EQ(filter, 1) << "the queue's filter is a script object too";
    uint64_t name = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                "$string@QueueProbe::Name(ProductQueue)", &name, arg()));
    const auto* text = dynamic_cast<GSRuntime::GSString*>(GSRuntime::GSOwnerOf(name));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text.Text(), "coal");
    GSRuntime::GSReleaseReference(name);
}

// The queue natives' rules as scripts meet them: sizes never below the units
// held, rates never negative, dry runs, transfers to itself refused.
TEST_F(WorldScriptTest, ScriptsSizeCountMoveAndDestroyTheUnitsOfQueues)
{
    vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
        std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/scriptapi/tests/data",
        {"bulkgoods", "crates", "coal", "gravel", "parcels", "yardcommand", "yarddriver", "yardrule", "yardconsist"}, [](SpecsManager& manager) {
            RegisterMapKindSpecFactories(manager);
            RegisterSpecFactories(manager);
        });
    ASSERT_TRUE(database.Ready());
    const SpecReference coal = FindProductSpec(KUID{400, 511, 0});
    ASSERT_TRUE(coal);
    GSClass* cls = ScriptLibraries::Find("queueprobe.gsl", "QueueProbe");
    ASSERT_NE(cls, nullptr);
    GSRuntime::GSGameObject* script = s_scripts->Make(cls);
    GSOProductQueueSpec spec;
    spec.Init(TagContainer::MakeNew(), "coal");
    spec.size = 10;
    spec.filter.AddProduct(coal);
    GSOProductQueue source(&s_scripts->context), target(&s_scripts->context);
    ASSERT_TRUE(source.instance && target.instance);
    source.Init(spec, nullptr);
    target.Init(spec, nullptr);
    ASSERT_EQ(source.AddProduct(coal, 8, nullptr, true), 8u);
    auto arg = [](GSOProductQueue& q) {
        const uint64_t r = q.GetInstance(nullptr);
        GSRuntime::GSAddReference(r);
        return r;
    };
    auto call = [&](const char* signature, auto&&... args) {
        int32_t result = -1;
        GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context, signature, &result, args...);
        return result;
    };
    EXPECT_EQ(call("$int@QueueProbe::Space(ProductQueue)", arg(source)), 2);
    EXPECT_EQ(call("$int@QueueProbe::Count(ProductQueue)", arg(source)), 8);
    EXPECT_EQ(call("$int@QueueProbe::Resize(ProductQueue,int)", arg(source), 12), 12);
    {
        ScriptLog log;
        call("$int@QueueProbe::Resize(ProductQueue,int)", arg(source), 7);
        EXPECT_TRUE(ScriptLog::Has("ProductQueue.SetQueueSize> new queue size smaller than current amount"));
        EXPECT_EQ(source.GetSize(), 12);
        call("$int@QueueProbe::Rate(ProductQueue,int)", arg(source), -1);
        EXPECT_TRUE(ScriptLog::Has("ProductQueue.SetQueuePerHour> new per hour less than 0"));
        EXPECT_EQ(source.GetPerHour(), 120);
        call("$int@QueueProbe::Move(ProductQueue,ProductQueue,int,bool)", arg(source), arg(source), 3, 1);
        EXPECT_TRUE(ScriptLog::Has("ProductQueue.TransferProductFrom> cant transfer to self"));
    }
    EXPECT_EQ(call("$int@QueueProbe::Rate(ProductQueue,int)", arg(source), 0), 0);
    // A dry run moves nothing.
    EXPECT_EQ(call("$int@QueueProbe::Move(ProductQueue,ProductQueue,int,bool)", arg(target), arg(source), 3, 0), 3);
    EXPECT_EQ(source.GetCount(), 8);
    EXPECT_EQ(call("$int@QueueProbe::Move(ProductQueue,ProductQueue,int,bool)", arg(target), arg(source), 3, 1), 3);
    EXPECT_EQ(target.GetCount(), 3);
    EXPECT_EQ(call("$int@QueueProbe::Destroy(ProductQueue,int)", arg(source), 100), 5);
    EXPECT_EQ(source.GetCount(), 0);
    uint64_t name = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, script->Header(), &s_scripts->context,
                                                "$string@QueueProbe::Name(ProductQueue)", &name, arg(source)));
    ASSERT_NE(name, 0u);
    const auto* text = dynamic_cast<GSRuntime::GSString*>(GSRuntime::GSOwnerOf(name));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text.Text(), "coal");
    GSRuntime::GSReleaseReference(name);
}
