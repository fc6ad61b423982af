#include "AppWorldScripts.h"

#include "HarnessVehicle.h"
#include "LogContextCapture.h"
#include "MapKindsTestSupport.h"
#include "VehiclesTestSupport.h"
#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "TrainTrackFixture.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSExceptionLog.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "manager/KOBSpecLookup.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "restrictions/AssetRestrictionList.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "world/GSOWorld.h"
#include "script/TrackScriptNatives.h"
#include "world/GSOTrackScriptHost.h"
#include "world/GSOWorldStateHost.h"
#include "world/VehicleWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// After the start-up's install every world has its script context, its World
// object over the world and its exception log installed in the context.
TEST(AppStartUpWiring, AWorldHasItsScriptContextAndExceptionLog)
{
    InstallWorldScripts();
    bool context = false, handler = false, host = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("WiredWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* scripts = GSOWorldScriptMembers::GetScriptContext(world);
            context = scripts != nullptr;
            handler = scripts && scripts->exceptionHandler &&
                      scripts->exceptionHandler == GSOWorldScriptMembers::GetExceptionLog(world);
            GSOWorldStateHost* worldHost = GSOWorldScriptMembers::GetWorldHost(world);
            host = worldHost && &worldHost->World() == &world;
        }));
    }
    EXPECT_TRUE(context);
    EXPECT_TRUE(handler);
    EXPECT_TRUE(host);
    EXPECT_EQ(TrackScriptNatives::GetHost(), &GSOTrackScriptHost::Instance());
}

namespace {

// "world.gs" over declarations of the classes it names; the probe asks
// World for the world's trains.
const std::vector<vosktest::ScriptLibraries::Source> kTrainSources = worldscripttest::WithStandIns({
    {"trainprobe.gs", R"(
include "world.gs"
game class TrainProbe isclass GameObject {
  public int CountTrains() { Train[] trains = World.GetTrainList(); if (!trains) return -1; return trains.size(); }
  public bool Restricted() { return World.IsAssetRestrictionInEffect(); }
};
)"},
});

} // namespace

// A world's scripts reach the trains' list of its vehicles' part: none
// before the part is made (a null list), the part's list once it stands.
TEST(AppStartUpWiring, AWorldsScriptsSeeTheTrainsOfItsVehiclesPart)
{
    GSOWorld::RegisterNatives();
    GSOTrackSearch::RegisterNatives();
    vosktest::ScriptLibraries scripts("wiring-trains", kTrainSources, worldscripttest::Installed(),
                                      worldscripttest::CompileOrder({"trainprobe"}));
    InstallWorldScripts();
    wiringtest::WorldScriptProbe probe;
    probe.cls = vosktest::ScriptLibraries::Find("trainprobe.gsl", "TrainProbe");
    ASSERT_NE(probe.cls, nullptr);
    std::vector<int32_t> counts;
    bool sameList = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TrainsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            if (!host || !probe.Start(world))
                return;
            auto count = [&] { counts.push_back(probe.Int("$int@TrainProbe::CountTrains()")); };
            count();
            trains_test::StraightTrack track;
            HarnessWorld trains;
            trains.cel = &track.cel;
            TrainList list(trains);
            trains.trainList = &list;
            {
                VehicleWorld vehicles(&world, &track.cel, nullptr, &trains);
                sameList = host->GetTrainList() == &list;
                count();
            }
            // The part gone, the world has no trains again.
            count();
            probe.Stop();
        }));
    }
    EXPECT_TRUE(sameList);
    EXPECT_EQ(counts, (std::vector<int32_t>{-1, 0, -1}));
}

// A session loaded with its restriction rule: the loader's note reaches the
// world's host, which builds the session's list; World reports it in effect
// while that session is held, and not once another is.
TEST(AppStartUpWiring, ASessionsAssetRestrictionIsInEffectWhileItIsHeld)
{
    GSOWorld::RegisterNatives();
    GSOTrackSearch::RegisterNatives();
    vosktest::ScriptLibraries scripts("wiring-restriction", kTrainSources, worldscripttest::Installed(),
                                      worldscripttest::CompileOrder({"trainprobe"}));
    InstallWorldScripts();
    wiringtest::WorldScriptProbe probe;
    probe.cls = vosktest::ScriptLibraries::Find("trainprobe.gsl", "TrainProbe");
    ASSERT_NE(probe.cls, nullptr);
    kindstest::SpecMaker specs;
    const SpecReference session = specs.Make("kind \"scenery\"\n");
    const SpecReference another = specs.Make("kind \"scenery\"\n");
    ASSERT_TRUE(session && another);
    std::vector<bool> heard;
    bool sessionAllowed = false, otherAllowed = true;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RestrictedWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            W2WorldStateLoadSave* loadSave = world.GetLoadSave();
            if (!host || !loadSave || !probe.Start(world))
                return;
            auto hear = [&] {
                bool restricted = false;
                EXPECT_TRUE(probe.Run("$bool@TrainProbe::Restricted()", &restricted));
                heard.push_back(restricted);
            };
            loadSave->SetSessionSpec(session);
            hear();
            // As the session loader does on finding the rule.
            W2AssetServices::Get().BeginAssetRestriction(world, session->GetKUID());
            hear();
            if (const AssetRestrictionList* list = host->GetAssetRestriction()) {
                sessionAllowed = list->IsAllowed(session->GetKUID());
                otherAllowed = list->IsAllowed(another->GetKUID());
            }
            loadSave->SetSessionSpec(another);
            hear();
            probe.Stop();
        }));
    }
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(sessionAllowed);
    EXPECT_FALSE(otherAllowed);
}

// A world's host measures a vehicle spec of the database for the train
// natives: the spec's front and rear extents; nothing for an asset that is
// no vehicle or is unknown, or for a vehicle the held session's restriction
// does not allow.
TEST(AppStartUpWiring, AWorldsHostMeasuresTheDatabasesVehicleSpecs)
{
    vehicletest::EnsureVehicleAssets();
    InstallWorldScripts();
    kindstest::SpecMaker specs;
    const SpecReference session = specs.Make("kind \"scenery\"\n");
    bool loco = false, track = true, unknown = true, restricted = true;
    GSOWorldHost::VehicleSize size;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("MeasuringWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
            W2WorldStateLoadSave* loadSave = world.GetLoadSave();
            if (!host || !loadSave)
                return;
            loco = host->GetVehicleSpecSize(vehicletest::kLoco, size);
            GSOWorldHost::VehicleSize other;
            track = host->GetVehicleSpecSize(vehicletest::kTrack, other);
            unknown = host->GetVehicleSpecSize(KUID(400, 999, 0), other);
            loadSave->SetSessionSpec(session);
            W2AssetServices::Get().BeginAssetRestriction(world, session->GetKUID());
            restricted = host->GetVehicleSpecSize(vehicletest::kLoco, other);
        }));
    }
    EXPECT_TRUE(loco);
    EXPECT_FLOAT_EQ(size.front, 5.0f);
    EXPECT_FLOAT_EQ(size.rear, 5.0f);
    EXPECT_FLOAT_EQ(size.spacing, 0.0f);
    EXPECT_FALSE(track);
    EXPECT_FALSE(unknown);
    EXPECT_FALSE(restricted);
}

// While a held session restricts its assets, the specs a world's thread asks
// of the world's asset services load only for assets in the session's list:
// the vehicle the session does not name is refused there, the session's own
// spec loads, and another thread (not the world's) still gets the vehicle.
TEST(AppStartUpWiring, ARestrictedWorldsThreadLoadsOnlyTheSessionsAssets)
{
    vehicletest::EnsureVehicleAssets();
    InstallWorldScripts();
    kindstest::SpecMaker specs;
    const SpecReference session = specs.Make("kind \"scenery\"\n");
    bool before = false, during = true, sessionLoads = false, offWorld = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RestrictedLoads"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            W2WorldStateLoadSave* loadSave = world.GetLoadSave();
            if (!loadSave)
                return ADD_FAILURE() << "no load/save state";
            W2AssetServices& assets = W2AssetServices::Get();
            before = static_cast<bool>(assets.GetSpec(vehicletest::kLoco, nullptr));
            loadSave->SetSessionSpec(session);
            assets.BeginAssetRestriction(world, session->GetKUID());
            during = static_cast<bool>(assets.GetSpec(vehicletest::kLoco, nullptr));
            sessionLoads = static_cast<bool>(assets.GetSpec(session->GetKUID(), nullptr));
        }));
        offWorld = static_cast<bool>(W2AssetServices::Get().GetSpec(vehicletest::kLoco, nullptr));
    }
    EXPECT_TRUE(before);
    EXPECT_FALSE(during);
    EXPECT_TRUE(sessionLoads);
    EXPECT_TRUE(offWorld);
}

// A look-up that goes straight to the database (the object list's, a script
// Asset's spec) and names no list of its own obeys the restriction of the
// world whose thread asks: refused with the lookup's line while the held
// session restricts, and loading again once another session is held; on
// another thread it loads throughout.
TEST(AppStartUpWiring, LookUpsStraightToTheDatabaseObeyTheWorldsRestriction)
{
    vehicletest::EnsureVehicleAssets();
    InstallWorldScripts();
    kindstest::SpecMaker specs;
    const SpecReference session = specs.Make("kind \"scenery\"\n");
    const SpecReference another = specs.Make("kind \"scenery\"\n");
    ASSERT_TRUE(session && another);
    const auto direct = [](const KUID& kuid) {
        SpecReference spec;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        return static_cast<bool>(spec);
    };
    bool before = false, during = true, sessionLoads = false, offWorld = false, afterwards = false;
    size_t refusals = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RestrictedLookUps"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            W2WorldStateLoadSave* loadSave = world.GetLoadSave();
            if (!loadSave)
                return ADD_FAILURE() << "no load/save state";
            before = direct(vehicletest::kLoco);
            loadSave->SetSessionSpec(session);
            W2AssetServices::Get().BeginAssetRestriction(world, session->GetKUID());
            {
                vosktest::LogContextCapture log;
                during = direct(vehicletest::kLoco);
                for (const std::string& line : log.lines)
                    refusals += line == "3 KOBGetSpecFromAsset> not in the Session Asset List";
            }
            sessionLoads = direct(session->GetKUID());
            std::thread other([&] { offWorld = direct(vehicletest::kLoco); });
            other.join();
            loadSave->SetSessionSpec(another);
            afterwards = direct(vehicletest::kLoco);
        }));
    }
    EXPECT_TRUE(before);
    EXPECT_FALSE(during);
    EXPECT_EQ(refusals, 1u);
    EXPECT_TRUE(sessionLoads);
    EXPECT_TRUE(offWorld);
    EXPECT_TRUE(afterwards);
}
