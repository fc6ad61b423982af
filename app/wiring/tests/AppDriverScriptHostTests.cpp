// What a world's scripts get of their drivers through the driver natives:
// the driver's queue as the world's one "DriverCommands" object of it, the
// map object a driver stands in or is sent to, and "KUID" objects, over a
// real world's script context with the installed classes' natives.

#include "AppWorldScripts.h"

#include "MapKindsTestSupport.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "AppMapObjects.h"
#include "DriveSampleContent.h"
#include "SpecAssetDatabase.h"
#include "asset/GSOAsset.h"
#include "commands/DriverCommands.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "kuids/GSOKUID.h"
#include "objects/MapKindSpec.h"
#include "script/DriverScriptNatives.h"
#include "soup/GSOSoup.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"
#include "graph/WorldCel.h"
#include "values/GSString.h"
#include "world/TestTrackCourseMarks.h"
#include "tracksearch/GSOTrackSearch.h"
#include "values/GSScriptInstance.h"
#include "world/GSODriverQueueObject.h"
#include "world/GSODriverScriptHost.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldDriverLists.h"
#include "world/GSOWorldStateHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appdriverscripthost {

// The driver classes with the natives this suite's scripts call, as the
// installation declares them (the queue's class in its own library, before
// the driver's, which names it), and the suite's probe.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    std::vector<vosktest::ScriptLibraries::Source> sources;
    for (const auto& source : worldscripttest::StandIns())
        if (std::string(source.first) != "drivercharacter.gs")
            sources.push_back(source);
    sources.push_back({"drivercommands.gs", R"(
include "gs.gs"
class DriverScheduleCommand isclass GSObject {};
class DriverCommands isclass GSObject {
  public native DriverScheduleCommand[] GetDriverScheduleCommands(void);
  public native bool GetDriverScheduleRepeat(void);
  public native void SetDriverScheduleRepeat(bool repeat);
};
)"});
    sources.push_back({"drivercharacter.gs", R"(
include "gs.gs"
include "kuid.gs"
include "drivercommands.gs"
game class DriverCharacter isclass GameObject {
  public native DriverCommands GetDriverCommands(void);
  public native GameObject GetLocation(void);
  public native void SetDriverCommandFilter(KUID[] filter);
  public native KUID[] GetDriverCommandFilter(void);
};
)"});
    // The kind's class of a track mark without a script of its own.
    sources.push_back({"trackside.gs", "include \"mapobject.gs\"\ngame class Trackside isclass MapObject {};\n"});
    sources.push_back({"hostprobe.gs", R"(
include "drivercharacter.gs"
include "trackside.gs"
static class Router {
  public native GameObject GetGameObject(string name);
};
game class HostProbe isclass GameObject {
  public Trackside Mark(string name) { return cast<Trackside> Router.GetGameObject(name); }
  public DriverCommands Queue(DriverCharacter d) { return d.GetDriverCommands(); }
  public bool SameQueue(DriverCharacter d) { return d.GetDriverCommands() == d.GetDriverCommands(); }
  public int Orders(DriverCharacter d) {
    DriverCommands q = d.GetDriverCommands();
    if (!q) return -1;
    DriverScheduleCommand[] all = q.GetDriverScheduleCommands();
    return all.size();
  }
  public bool Repeat(DriverCharacter d, bool wanted) {
    DriverCommands q = d.GetDriverCommands();
    q.SetDriverScheduleRepeat(wanted);
    return q.GetDriverScheduleRepeat();
  }
  public GameObject Location(DriverCharacter d) { return d.GetLocation(); }
  public int FilterSize(DriverCharacter d, KUID k) {
    KUID[] f = new KUID[1];
    f[0] = k;
    d.SetDriverCommandFilter(f);
    KUID[] back = d.GetDriverCommandFilter();
    if (!back) return -1;
    return back.size();
  }
  public KUID FilterFirst(DriverCharacter d) {
    KUID[] back = d.GetDriverCommandFilter();
    return back[0];
  }
};
)"});
    return sources;
}

std::vector<const char*> CompileOrder()
{
    std::vector<const char*> order;
    for (const char* name : worldscripttest::CompileOrder({"hostprobe"})) {
        if (std::string(name) == "drivercharacter")
            order.push_back("drivercommands");
        if (std::string(name) == "hostprobe")
            order.push_back("trackside");
        order.push_back(name);
    }
    return order;
}

constexpr KUID kDriver{570470, 100404, 0};
constexpr KUID kFiltered{570470, 100405, 0};

// A driving side with no vehicles, and drivers of any asset.
class NoVehicles final : public DriverWorld
{
public:
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
};

class AnyDriver final : public DriverAssets
{
public:
    bool GetDriverSpec(const KUID&, std::string& name) override
    {
        name = "Probe driver";
        return true;
    }
};

// A reference for a script call (one count of its own).
uint64_t Arg(GSRuntime::GSObjectReference* object)
{
    const uint64_t reference = object ? object->GetInstance(nullptr) : 0;
    if (reference)
        GSRuntime::GSAddReference(reference);
    return reference;
}

class AppDriverScriptHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        GSOSoup::RegisterNatives();
        GSOKUID::RegisterNatives();
        DriverScriptNatives::RegisterNatives();
        GSOAsset::InstallMakers();
        GSOSoup::InstallMakers();
        s_scripts = new vosktest::ScriptLibraries("driver-host", Sources(), worldscripttest::Installed(),
                                                  CompileOrder());
        InstallMapObjectServices();
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(GSOKUID::LoadScriptClasses());
        ASSERT_TRUE(GSODriverQueueObject::LoadScriptClasses());
        m_probe.cls = vosktest::ScriptLibraries::Find("hostprobe.gsl", "HostProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // The object a probe call answered (its count released: its holder keeps one).
    template <typename... Args>
    GSRuntime::GSObjectReference* Object(const char* signature, Args... args)
    {
        uint64_t result = 0;
        EXPECT_TRUE(m_probe.Run(signature, &result, args...)) << signature;
        GSRuntime::GSObjectReference* owner = result ? GSRuntime::GSOwnerOf(result) : nullptr;
        if (result)
            GSRuntime::GSReleaseReference(result);
        return owner;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppDriverScriptHost::s_scripts = nullptr;

// A driver's script gets its queue as the world's one object of it, bound
// to the driver's own queue (its orders and its repeat are the queue's); a
// "KUID" filter goes in and comes back as KUID objects of the same KUIDs; a
// placed object is a location (no vehicle: the driver stands in none) and
// a destination of its kind, a game object that is no placed object is
// neither.
TEST_F(AppDriverScriptHost, ScriptsGetTheirDriversQueueKUIDsAndPlacedObjects)
{
    kindstest::SpecMaker specs;
    const SpecReference markSpec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
    W2WorldState world(nullptr, nullptr, nullptr, CXString("DriverHostWorld"));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(m_probe.Start(world));
        NoVehicles vehicles;
        AnyDriver assets;
        DriverCharacterList drivers(vehicles, assets);
        ASSERT_TRUE(GSOWorldDriverLists::SetDriverList(world, &drivers));
        DriverScript* driver = drivers.AddDriver(kDriver);
        ASSERT_NE(driver, nullptr);
        GSRuntime::GSObjectReference* object = host->GetDriverObject(*driver);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(DriverScriptNatives::DriverOf(object), driver);

        // The queue.
        GSRuntime::GSObjectReference* queue = Object("$DriverCommands@HostProbe::Queue(DriverCharacter)", Arg(object));
        ASSERT_NE(queue, nullptr) << "GetDriverCommands gives an object";
        EXPECT_EQ(DriverScriptNatives::QueueOf(queue), driver->GetDriverCommandsRef());
        bool same = false;
        EXPECT_TRUE(m_probe.Run("$bool@HostProbe::SameQueue(DriverCharacter)", &same, Arg(object)));
        EXPECT_TRUE(same) << "one object of the queue";
        int32_t orders = -2;
        EXPECT_TRUE(m_probe.Run("$int@HostProbe::Orders(DriverCharacter)", &orders, Arg(object)));
        EXPECT_EQ(orders, 0);
        bool repeat = false;
        EXPECT_TRUE(m_probe.Run("$bool@HostProbe::Repeat(DriverCharacter,bool)", &repeat, Arg(object), 1));
        EXPECT_TRUE(repeat);
        EXPECT_TRUE(driver->GetDriverCommandsRef()->GetRepeat()) << "the driver's own queue repeats";

        // KUIDs, in and out.
        GSOKUID* filtered = GSOKUID::GetOrCreate(m_probe.context, kFiltered);
        ASSERT_NE(filtered, nullptr);
        int32_t size = -2;
        EXPECT_TRUE(m_probe.Run("$int@HostProbe::FilterSize(DriverCharacter,KUID)", &size, Arg(object),
                                Arg(filtered)));
        EXPECT_EQ(size, 1);
        ASSERT_EQ(driver->GetCommandFilter().size(), 1u);
        EXPECT_EQ(driver->GetCommandFilter()[0], kFiltered);
        auto* first = dynamic_cast<GSOKUID*>(Object("$KUID@HostProbe::FilterFirst(DriverCharacter)", Arg(object)));
        ASSERT_NE(first, nullptr) << "a KUID object";
        EXPECT_EQ(KUID(*first), kFiltered);

        // Placed objects: a location standing in no vehicle, and a destination on the track.
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(objects, nullptr);
        auto* mark = static_cast<MOTrackside*>(MapKindSpec::Of(markSpec)->ConstructObject(nullptr));
        ASSERT_NE(mark, nullptr);
        ASSERT_NE(objects->AddObject(mark), kWorldNoId);
        GSODriverScriptHost natives;
        TrainVehicle* vehicle = reinterpret_cast<TrainVehicle*>(&vehicles);
        EXPECT_TRUE(natives.GetMapObject(mark, vehicle));
        EXPECT_EQ(vehicle, nullptr);
        EXPECT_FALSE(natives.GetMapObject(object, vehicle)) << "the driver is no placed object";
        EXPECT_TRUE(natives.GetMapObject(nullptr, vehicle));
        using Class = DriverScriptHost::DestinationClass;
        EXPECT_EQ(natives.GetDestination(mark, Class::Trackside), static_cast<TrackObject*>(mark));
        EXPECT_EQ(natives.GetDestination(mark, Class::Vehicle), nullptr) << "a mark is no vehicle";
        EXPECT_EQ(natives.GetDestination(mark, Class::Industry), nullptr);
        EXPECT_EQ(natives.GetDestination(object, Class::Trackside), nullptr);
        EXPECT_EQ(natives.GetQueueObject(nullptr), nullptr);
        KUID read = KUID::Null();
        EXPECT_TRUE(natives.GetKUID(filtered, read));
        EXPECT_EQ(read, kFiltered);
        EXPECT_FALSE(natives.GetKUID(object, read)) << "a driver is no KUID";
        // A driver in no vehicle has no location.
        EXPECT_EQ(driver->GetVehicle(), nullptr);
        EXPECT_EQ(Object("$GameObject@HostProbe::Location(DriverCharacter)", Arg(object)), nullptr);

        GSRuntime::GSReleaseReference(filtered->instance);
        objects->DeleteByCategory(0);
        GSOWorldDriverLists::SetDriverList(world, nullptr);
        m_probe.Stop();
    }));
}

// The test track's course marks in a world with scripts: the placer the
// course builders use puts the installed track mark at each section's end
// under its name and starts its script (its kind's class, "Trackside"); a
// script finds each by that name (Router.GetGameObject("Trackmark 1")), and
// the drive-to natives take what it found as that mark on the track. The
// course's marks leave the router with the course.
TEST_F(AppDriverScriptHost, ScriptsFindTheTestTracksCourseMarksByTheirNames)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    // Its spec keeps the class it is given: this suite's, then made again.
    vosktest::SpecAssetDatabase::ForgetAsset(MOTrackside::kLegacyTrackMarkSpec);
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, false));
    const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 600.0f, 0.0f, 0.0f, false));
    const uint32_t stretch = cel.Connect(a, b);
    W2WorldState world(nullptr, nullptr, nullptr, CXString("CourseMarksWorld"));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        ASSERT_TRUE(m_probe.Start(world));
        auto find = [&](const char* name) {
            const uint64_t text = (new GSRuntime::GSString(m_probe.context, name))->GetInstance();
            return Object("$Trackside@HostProbe::Mark(string)", text);
        };
        const TestTrackMarkPlacer place = TestTrackCourseMarks::For(world);
        place(Trackpos(&cel, stretch, 200.0f, 1), "Trackmark 1");
        place(Trackpos(&cel, stretch, 500.0f, 1), "Trackmark 2");
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(objects, nullptr);
        std::vector<MOTrackside*> marks;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* mark = dynamic_cast<MOTrackside*>(item))
                marks.push_back(mark);
        });
        ASSERT_EQ(marks.size(), 2u);
        GSODriverScriptHost natives;
        using Class = DriverScriptHost::DestinationClass;
        for (MOTrackside* mark : marks) {
            // (No SCOPED_TRACE on the world's thread: its trace stack would outlive the thread.)
            const std::string name = mark->GetDisplayName().c_str();
            EXPECT_TRUE(mark->HasRouter()) << name;
            GSRuntime::GSObjectReference* found = find(name.c_str());
            ASSERT_EQ(found, static_cast<GSRuntime::GSObjectReference*>(mark)) << name;
            EXPECT_EQ(natives.GetDestination(found, Class::Trackside), static_cast<TrackObject*>(mark)) << name;
            EXPECT_FLOAT_EQ(mark->GetTrackpos().distance, name == "Trackmark 1" ? 200.0f : 500.0f) << name;
        }
        EXPECT_EQ(find("Trackmark 3"), nullptr) << "no mark of that name";
        TestTrackCourseMarks::ClearObjects(world);
        EXPECT_EQ(find("Trackmark 1"), nullptr) << "gone with the course";
        m_probe.Stop();
    }));
    vosktest::SpecAssetDatabase::ForgetAsset(MOTrackside::kLegacyTrackMarkSpec);
}

} // namespace appdriverscripthost
