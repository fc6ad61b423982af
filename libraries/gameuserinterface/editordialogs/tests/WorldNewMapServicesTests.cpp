// The route-properties dialog's services over a real world holding the sample
// route and an installed region: regions listed from the index, the region
// stored in the world's route info, descriptions from the asset database, and
// the route-modified flag of the world's undo history.

#include "route/WorldNewMapServices.h"

#include "SampleRouteDatabase.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "index/AssetIndex.h"
#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace worldnewmaptests
{

// The same KUID as the kuid line of the config written below: user 400, content 9901, version 0.
// RegionInstalled compares the two, so change both together.
const KUID kRegion{400, 9901, 0};

// Stands in for the dialog's window and thumbnail side. Calls are written to a list in the order
// they come, the capture callback is dropped so no capture ever reports back, and Localise hands
// the key back unchanged.
struct Host : NewMapHost
{
    std::vector<std::string> seen;
    void CaptureThumbnail(NewMapServices::CaptureCallback) override { seen.push_back("capture"); }
    void SetSaveThumbnail(const RouteInfo&) override { seen.push_back("thumbnail"); }
    std::string Localise(const std::string& key) const override { return key; }
    void SetHidden(bool hidden) override { seen.push_back(hidden ? "hide" : "show"); }
    void CloseWindow() override { seen.push_back("close"); }
};

// A region asset of the user's own, installed once.
bool RegionInstalled()
{
    // A function-local static runs its initialiser once per process, so the install happens on the
    // first call and its result is kept. A failed install is kept too: later calls return false
    // without another try.
    static const bool installed = [] {
        vosktest::TempFolder folder("vosk-region");
        const std::string path = folder.Path() + "/region";
        std::filesystem::create_directories(path);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes config.txt before the install below reads the folder.
        std::ofstream(path + "/config.txt") << "kuid <kuid2:400:9901:0>\nkind \"region\"\nusername \"Test Region\"\n"
                                               "description \"Hills and a river.\"\nholvar-build 3.5\n";
        return vosktest::InstallFixtureFolder(path) == kRegion;
    }();
    return installed;
}

TEST(WorldNewMapServices, RegionsDescriptionsAndTheRouteInfoAreTheWorldsAndTheIndexs)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    ASSERT_TRUE(RegionInstalled());
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("newmap"));
    Host host;
    // An ASSERT inside the lambda returns from the lambda only, not from the test. What follows it
    // in the job is then skipped, the final ClearRoute included.
    const bool ran = vosktest::RunPostedJob(*world, [&] {
        W2WorldStateLoadSave& files = *world->GetLoadSave();
        files.ApplyRouteSpec(W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>));
        WorldNewMapServices services(*world, AssetIndex::Global(), host);
        ASSERT_NE(services.GetRouteInfo(false), nullptr);
        EXPECT_EQ(services.GetRouteInfo(false), files.GetRouteInfo(false));
        EXPECT_EQ(services.GetRouteInfo(false)->name.View(), "Sample Route");
        // Asked with true, the services must give a record. Finding the same pointer through the
        // world with false shows that the world holds it and the dialog does not edit a copy.
        SessionData* made = services.GetSessionData(true);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, files.GetSessionData(false));

        const std::vector<NewMapServices::Region> regions = services.ListRegions();
        // Searches for the one region by KUID and name instead of comparing the whole list,
        // because the index is global and may hold other regions as well.
        EXPECT_TRUE(std::any_of(regions.begin(), regions.end(), [](const NewMapServices::Region& r) {
            return r.kuid == kRegion && r.name == "Test Region";
        }));
        EXPECT_FALSE(std::any_of(regions.begin(), regions.end(), [](const NewMapServices::Region& r) {
            return r.kuid == editortest::kSampleRoute;
        })) << "a route is no region";
        EXPECT_EQ(services.GetAssetDescription(kRegion), "Hills and a river.");
        EXPECT_EQ(services.GetAssetDescription(editortest::kSampleRoute),
                  "A loop of about 2 km with a passing loop, a hill and a pond.");

        // Set through the services and read back through the world's own load/save object, so a
        // value kept only inside the services would not pass.
        services.SetRegion(kRegion);
        EXPECT_EQ(files.GetRouteInfo(false)->region, kRegion);
        EXPECT_TRUE(bool(files.GetRegionSpec())) << "the region's spec is found";

        UndoHistory* history = world->GetUndoHistory();
        ASSERT_NE(history, nullptr);
        // Cleared first, so that the true read two lines on can only come from MarkRouteModified.
        history->SetRouteModified(false);
        services.MarkRouteModified();
        EXPECT_TRUE(history->IsRouteModified());
        files.ClearRoute(true);
    });
    EXPECT_TRUE(ran);
}

} // namespace worldnewmaptests
