// The origin dialog's services over a real world holding the sample route:
// the region's origin read from the route's region spec (none without one),
// which the dialog's reset shows, and the route-modified flag on confirm.

#include "origin/WorldOriginServices.h"

#include "SampleRouteDatabase.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace worldorigintests
{

// Content id 9902, where the new-map tests use 9901, keeps the two fixture regions separate
// assets. It must match the kuid line in the config below.
const KUID kRegion{400, 9902, 0};

// A region at 41 degrees 17.5 minutes south, 174 degrees 46 minutes east, 12 m up.
bool RegionInstalled()
{
    // Installed on the first call only; the result, good or bad, is kept for the rest of the
    // process.
    static const bool installed = [] {
        vosktest::TempFolder folder("vosk-origin-region");
        const std::string path = folder.Path() + "/region";
        std::filesystem::create_directories(path);
        // Latitude and longitude are written as degrees, minutes and a sign. So 41,17.5,-1 reads
        // back as -(41 + 17.5 / 60), about -41.2917, and 174,46,1 as about 174.7667.
        std::ofstream(path + "/config.txt") << "kuid <kuid2:400:9902:0>\nkind \"region\"\nusername \"Harbour Region\"\n"
                                               "latitude 41,17.5,-1\nlongitude 174,46,1\naltitude 12\n"
                                               "holvar-build 3.5\n";
        return vosktest::InstallFixtureFolder(path) == kRegion;
    }();
    return installed;
}

TEST(WorldOriginServices, TheResetTakesTheRoutesRegionAndConfirmMarksTheRouteModified)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    ASSERT_TRUE(RegionInstalled());
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("origin"));
    const bool ran = vosktest::RunPostedJob(*world, [&] {
        W2WorldStateLoadSave& files = *world->GetLoadSave();
        files.ApplyRouteSpec(W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>));
        WorldOriginServices services(*world, nullptr);
        // Asked before any region is set, for the null case. The same services object is asked
        // again after SetRegion, which shows that the region is looked up at the call and not
        // remembered from construction.
        EXPECT_EQ(services.GetRegionOrigin(), nullptr) << "the sample route names no region";
        EXPECT_EQ(services.Localise("$origin_title"), "$origin_title");

        files.SetRegion(kRegion);
        const GlobalCoordinates* region = services.GetRegionOrigin();
        ASSERT_NE(region, nullptr);
        EXPECT_NEAR(region->Latitude(), -(41.0 + 17.5 / 60.0), 1e-9);
        EXPECT_NEAR(region->Longitude(), 174.0 + 46.0 / 60.0, 1e-9);
        EXPECT_FLOAT_EQ(region->Altitude(), 12.0f);

        DlgOrigin dialog(services);
        // RSET is the reset control: it fills the dialog's fields from GetRegionOrigin, so the
        // region has to be set before this event.
        dialog.OnChildEvent("RSET", 1);
        const DlgOrigin::Fields& f = dialog.GetFields();
        // The fields hold the size and the side apart: about -41.2917 becomes 41 degrees, 17.5
        // minutes and north false, never a negative degree.
        EXPECT_EQ(f.latitudeDegrees, 41);
        EXPECT_NEAR(f.latitudeMinutes, 17.5f, 1e-3f);
        EXPECT_FALSE(f.north);
        EXPECT_EQ(f.longitudeDegrees, 174);
        EXPECT_NEAR(f.longitudeMinutes, 46.0f, 1e-3f);
        EXPECT_TRUE(f.east);
        EXPECT_FLOAT_EQ(f.altitude, 12.0f);

        UndoHistory* history = world->GetUndoHistory();
        ASSERT_NE(history, nullptr);
        history->SetRouteModified(false);
        // VW_L confirms: it closes the dialog, writes the fields to the world's origin and marks
        // the route modified. The flag was cleared just before, so the mark must come from here.
        dialog.OnChildEvent("VW_L", 1);
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_TRUE(history->IsRouteModified());
        const GlobalCoordinates& origin = services.GetWorldOrigin();
        // The tolerance is 1e-5 here but 1e-9 for the region above, because this value has been
        // through the dialog's split into degrees and minutes and back, which loses some
        // precision.
        EXPECT_NEAR(origin.Latitude(), -(41.0 + 17.5 / 60.0), 1e-5);
        EXPECT_NEAR(origin.Longitude(), 174.0 + 46.0 / 60.0, 1e-5);
        EXPECT_FLOAT_EQ(origin.Altitude(), 12.0f);
        files.ClearRoute(true);
    });
    EXPECT_TRUE(ran);
}

} // namespace worldorigintests
