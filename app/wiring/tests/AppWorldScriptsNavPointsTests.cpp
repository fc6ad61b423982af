/*
 * Runs a small compiled script inside a world and checks that its NavPoints calls change the same
 * sets that C++ reaches through NavPoints::Find. The suite registers natives, compiles the scripts
 * and installs the services once, and the fixture then looks up the probe class before the test
 * body. Within one posted job the test creates a set, lets the script complete and clear it, and
 * reads the result back from the C++ side after each call. The outcomes leave the job in local
 * flags, which are checked once the world is gone.
 */
#include "AppNavigation.h"
#include "AppWorldScripts.h"

#include "DriverFakes.h"
#include "PostedJobSupport.h"
#include "driver/DriverLoadJob.h"
#include "driver/HolvarDriverInterface.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "containers/TagContainer.h"
#include "navpoints/NavPoints.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace appworldscriptsnavpoints {

const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"navprobe.gs", R"(
include "world.gs"
include "navpoints.gs"
game class NavProbe isclass GameObject {
  public bool Complete() { NavPoints.SetNavigationPointComplete("guide", 0, true); return NavPoints.IsNavigationPointSetComplete("guide"); }
  public void Clear() { NavPoints.ClearNavigationPointSet("guide"); }
};
)"},
});

class AppWorldScriptsNavPoints : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        NavPoints::RegisterNatives();
        std::vector<const char*> installed = worldscripttest::Installed();
        installed.push_back("navpoints.gs");
        s_scripts = new vosktest::ScriptLibraries("wiring-navpoints", kSources, installed,
                                                  worldscripttest::CompileOrder({"navpoints", "navprobe"}));
        NavPoints::LoadScriptClasses();
        InstallNavigationServices();
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        m_probe.cls = vosktest::ScriptLibraries::Find("navprobe.gsl", "NavProbe");
        // A fatal failure in SetUp makes gtest skip the test body, so the probe is never started
        // with a null class.
        ASSERT_NE(m_probe.cls, nullptr);
        ASSERT_NE(NavPoints::ScriptClass(), nullptr);
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppWorldScriptsNavPoints::s_scripts = nullptr;

// A world's scripts that name "NavPoints" reach the world's own navigation
// points (they act while a driver module runs): a point a script completes
// completes the world's set, and a set a script clears is gone from it.
TEST_F(AppWorldScriptsNavPoints, ScriptsNamingNavPointsReachTheWorldsNavigationPoints)
{
    // Declared outside the world's block so that the fakes outlive the world and the driver module
    // that is given them.
    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    // The flags start false, so a job that returns early fails the checks at the end.
    bool hasPoints = false;
    bool completedByScript = false, completeInWorld = false, clearedInWorld = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("NavPointsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            NavPoints* points = NavPoints::Find(&world);
            hasPoints = points != nullptr;
            if (!points || !m_probe.Start(world))
                return;
            TagContainer set = TagContainer::MakeNew();
            TagContainer point = TagContainer::MakeNew();
            point.SetInt(TagContainer::MakeTagName("style"), 1);
            // The set's only point sits under tag "0", so the script's completion of index 0 takes
            // the whole set from incomplete to complete.
            set.SetSoup(TagContainer::MakeTagName("0"), point);
            EXPECT_EQ(points->CreateSet("guide", 0, set, {}), nullptr);
            world.SetInterfaceModule(LoadDriverUserInterface(driving, cameras, dialogs));
            EXPECT_FALSE(points->IsSetComplete("guide"));
            EXPECT_TRUE(m_probe.Run("$bool@NavProbe::Complete()", &completedByScript));
            // Must be read before Clear() runs, because that call removes the set.
            completeInWorld = points->IsSetComplete("guide");
            EXPECT_TRUE(m_probe.Run("$void@NavProbe::Clear()"));
            clearedInWorld = points->FindSet("guide") == nullptr;
            world.SetInterfaceModule(nullptr);
            m_probe.Stop();
        }));
    }
    ASSERT_TRUE(hasPoints);
    EXPECT_TRUE(completedByScript);
    EXPECT_TRUE(completeInWorld);
    EXPECT_TRUE(clearedInWorld);
}

} // namespace appworldscriptsnavpoints
