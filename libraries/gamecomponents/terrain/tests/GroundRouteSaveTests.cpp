/*
 * Saves a route with ground, water and a world origin, clears the world, loads the route back and
 * saves it to a second folder. Equal files in both folders show that loading loses nothing that
 * saving writes. The world reaches its ground and the ground files through two installed services,
 * which are locals of the test and so must outlive the world and be uninstalled before they go.
 */
#include "TerrainTestSupport.h"
#include "TestSupport.h"

#include "ground/GroundWorldFiles.h"
#include "ground/GroundWorldMember.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "persistence/W2FolderAsset.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace groundroutesavetest {

const KUID kRoute{88, 3000, 0};

class GroundParts : public W2WorldMemberServices
{
public:
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        // The world gets a ground and no other member; a null stands for each kind that is not
        // provided.
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

std::string FileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk, so line ends count in the comparison. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A route with ground, saved by the world's route saver into a folder, loaded
// from there and saved again.
TEST(GroundRouteSave, ARouteWithGroundAndOriginSavedLoadedAndSavedAgainHasTheSameFiles)
{
    vosktest::TempFolder temp("vosk-ground-route");
    AssetIndex::Global().StartEmptySettings();
    GroundParts parts;
    GroundWorldFiles files;
    W2WorldMemberServices::Install(&parts);
    W2GroundFiles::Install(&files);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("GroundRoute"));
    const CXString first((temp / "first").c_str()), second((temp / "second").c_str());
    // An ASSERT inside the lambda leaves just the lambda. The checks after it still run, and so
    // does the uninstalling of the services.
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Ground& ground = *GroundWorldMember::FindGround(*world);
        GSECTION* origin = ground.GetSectionByIndex(0);
        ASSERT_NE(origin, nullptr);
        origin->LoadNow();
        ASSERT_NE(ground.SetWaterHeightAt(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f), 4.5f), nullptr);
        TagContainer region = TagContainer::MakeNew();
        // 51 degrees and 30 minutes, which is the 51.5 expected after loading.
        const float latitude[3] = {51, 30, 1};
        const float longitude[3] = {0, 7, -1};
        region.SetFloatArray(Zel::PString("latitude"), latitude, 3);
        region.SetFloatArray(Zel::PString("longitude"), longitude, 3);
        region.SetFloat(Zel::PString("altitude"), 20.0f);
        files.SetWorldOriginFromRegion(*world, region);
        W2WorldStateLoadSave& loadSave = *world->GetLoadSave();
        loadSave.GetRouteInfo(true)->name = CXString("Water Meadows");
        W2FolderAsset asset(kRoute, first);
        ASSERT_TRUE(loadSave.SaveRoute(asset, false));

        // A fresh world part: the route's own ground and origin come back.
        files.Clear(*world);
        // Wipes the origin set above, so that the value checked after the load can come from the
        // saved files alone.
        files.ResetWorldOrigin(*world);
        loadSave.ClearRoute(true);
        ASSERT_TRUE(loadSave.LoadRoute(W2FolderAsset::MakeSpec(kRoute, first, &SpecTypeTestFor<MapSpec>)));
        EXPECT_NEAR(files.GetWorldOriginLatitude(*world), 51.5, 1e-4);
        ASSERT_GT(ground.CountSections(), 0);
        GSECTION* again = ground.GetSectionByIndex(0);
        ASSERT_NE(again, nullptr);
        // The section's contents are loaded explicitly before its water is asked for.
        again->LoadNow();
        float water = 0.0f;
        EXPECT_TRUE(ground.GetWaterHeightAt(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f), water));
        EXPECT_NEAR(water, 4.5f, 1e-3f);
        W2FolderAsset resaved(kRoute, second);
        ASSERT_TRUE(loadSave.SaveRoute(resaved, false));
        loadSave.ClearRoute(true);
    }));
    // The world goes first, while the services it was built with are still installed.
    world.reset();
    W2GroundFiles::Install(nullptr);
    W2WorldMemberServices::Install(nullptr);
    // Rules out that the comparison below passes on two missing or empty files.
    EXPECT_GT(FileText(temp / "first/mapfile.gnd").size(), 100u);
    for (const char* name : {"mapfile.gnd", "config.txt"})
        EXPECT_EQ(FileText(temp / "first/" + std::string(name)), FileText(temp / "second/" + std::string(name)))
            << name;
    const std::string config = FileText(temp / "first/config.txt");
    EXPECT_NE(config.find("world-origin"), std::string::npos);
    EXPECT_NE(config.find(Ground::kDefaultWater.ToString().Text()), std::string::npos)
        << "the water the ground file records";
}

} // namespace groundroutesavetest
