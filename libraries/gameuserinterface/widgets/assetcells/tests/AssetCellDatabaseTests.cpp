// The asset cells' services over a real content database: the sample
// content installed with this folder's own consists and texture.

#include "cellsources/AssetCellDatabase.h"

#include "SpecAssetDatabase.h"
#include "TestSupport.h"
#include "element/UIServices.h"
#include "grids/DLConsist.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "specs/ResourceSpecs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// As the configs write them (a "kuid" without a version).
const KUID kThreeCars = KUID::Parse("<kuid:401:5001>", false);
const KUID kMissingCar = KUID::Parse("<kuid:401:5002>", false);
const KUID kPlainTexture = KUID::Parse("<kuid:401:5003>", false);
const KUID kDieselLoco = KUID::Parse("<kuid:-1:990004>", false);
const KUID kRedWagon = KUID::Parse("<kuid:-1:990001>", false);
const KUID kBlueWagon = KUID::Parse("<kuid:-1:990002>", false);
const KUID kGrass = KUID::Parse("<kuid:-1:990008>", false);
const KUID kUnknown = KUID::Parse("<kuid:401:5888>", false);

class AssetCellDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One source folder holds the sample content and the fixtures, as the database installs from one.
        static vosktest::TempFolder source("vosk-assetcells");
        std::vector<std::string> folders;
        for (const char* from : {VOSK_SOURCE_DIR "/data/sample", VOSK_ASSETCELLS_FIXTURES})
            for (const fs::directory_entry& entry : fs::directory_iterator(from))
                if (entry.is_directory()) {
                    std::error_code error;
                    fs::copy(entry.path(), source / entry.path().filename().string(), fs::copy_options::recursive,
                             error);
                    folders.push_back(entry.path().filename().string());
                }
        vosktest::SpecAssetDatabase& db =
            vosktest::SpecAssetDatabase::Ensure(source.Path(), folders, [](SpecsManager& m) {
                RegisterResourceSpecFactories(m);
                RegisterMapKindSpecFactories(m);
                RegisterSpecFactories(m);
            });
        // No fixture has a script: the script system has nothing to wait for.
        SignalScriptSystemReady(true);
        s_ready = db.Ready();
    }
    void SetUp() override { ASSERT_TRUE(s_ready); }

    static inline bool s_ready = false;
    AssetCellDatabase m_cells;
};

struct ExpectedCar
{
    KUID vehicle;
    const char* text;
    bool facing;
};

struct ConsistCase
{
    const char* what;
    KUID consist;
    bool found;
    std::vector<ExpectedCar> cars;
};

TEST_F(AssetCellDatabaseTest, AConsistsCarsComeFromItsSpecInOrder)
{
    const std::vector<ConsistCase> cases = {
        // The entry without a car is left out; car-dir 1 faces backwards; car-num 0 gives no text.
        {"three cars", kThreeCars, true, {{kDieselLoco, "1042", true}, {kRedWagon, "", false}, {kBlueWagon, "", true}}},
        {"a car that is not installed", kMissingCar, false, {}},
        {"a vehicle, not a consist", kRedWagon, false, {}},
        {"an unknown KUID", kUnknown, false, {}},
        {"the null KUID", KUID::Null(), false, {}},
    };
    for (const ConsistCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale list is emptied, whatever the answer.
        std::vector<TrainCarInstance> cars{TrainCarInstance{kGrass, "stale", true}};
        EXPECT_EQ(m_cells.GetConsistCars(c.consist, cars), c.found);
        ASSERT_EQ(cars.size(), c.cars.size());
        for (size_t i = 0; i < cars.size(); ++i) {
            EXPECT_EQ(cars[i].vehicle, c.cars[i].vehicle) << i;
            EXPECT_EQ(cars[i].text, c.cars[i].text) << i;
            EXPECT_EQ(cars[i].facing, c.cars[i].facing) << i;
        }
    }
}

struct AssetCase
{
    const char* what;
    KUID kuid;
    bool texture;
    bool usable;
    const char* name;
};

TEST_F(AssetCellDatabaseTest, KindsUsabilityAndNamesComeFromTheRecords)
{
    const std::vector<AssetCase> cases = {
        {"a texture", kPlainTexture, true, true, "Fixture Plain Texture"},
        {"a ground texture is not a texture", kGrass, false, true, "Sample Grass"},
        {"a vehicle", kRedWagon, false, true, "Sample Red Box Wagon"},
        {"a missing dependency", kMissingCar, false, false, "Fixture Train With A Missing Car"},
        {"unknown", kUnknown, false, false, ""},
        {"null", KUID::Null(), false, false, ""},
    };
    for (const AssetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Twice: the second answer may come from the kind cache.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(m_cells.IsTextureAsset(c.kuid), c.texture) << pass;
            EXPECT_EQ(m_cells.IsAssetUsable(c.kuid), c.usable) << pass;
            EXPECT_EQ(m_cells.GetDisplayName(c.kuid), c.name) << pass;
        }
    }
}

// An asset unknown when first asked is asked again once it is installed.
TEST_F(AssetCellDatabaseTest, AnAssetInstalledLaterIsSeenAsATexture)
{
    const KUID later = KUID::Parse("<kuid:401:5004>", false);
    EXPECT_FALSE(m_cells.IsTextureAsset(later));
    vosktest::TempFolder folder("vosk-assetcells-later");
    const std::string asset = folder / "later";
    fs::copy(fs::path(VOSK_ASSETCELLS_FIXTURES) / "texture-plain", asset, fs::copy_options::recursive);
    {
        std::ofstream(asset + "/config.txt", std::ios::binary | std::ios::trunc)
            << "kuid <kuid:401:5004>\nkind \"texture\"\nusername \"Fixture Later Texture\"\n"
               "holvar-build 3.5\ncategory-class \"TX\"\ntexture \"ground.texture\"\n";
    }
    ASSERT_EQ(vosktest::InstallFixtureFolder(asset), later);
    EXPECT_TRUE(m_cells.IsTextureAsset(later));
    EXPECT_EQ(m_cells.GetDisplayName(later), "Fixture Later Texture");
}

TEST_F(AssetCellDatabaseTest, TheSizeLevelIsTheScaleModeWithinZeroToTwo)
{
    const int32_t before = UIScaleMode::Get();
    for (const auto& [mode, level] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 0}}) {
        UIScaleMode::Set(mode);
        EXPECT_EQ(m_cells.GetInterfaceSizeLevel(), level) << mode;
    }
    UIScaleMode::Set(before);
}

// Once installed for the program, a consist list shows the database's cars.
TEST_F(AssetCellDatabaseTest, TheProgramsConsistListShowsTheCarsOfTheDatabase)
{
    AssetCellDatabase::InstallForProgram();
    EXPECT_NE(dynamic_cast<AssetCellDatabase*>(&AssetCellServices::Get()), nullptr);
    {
        DLConsist list;
        list.SetConsist(kThreeCars);
        ASSERT_EQ(list.RowCount(), 3);
        EXPECT_EQ(list.RowAt(0)->vehicle, kDieselLoco);
        EXPECT_EQ(list.RowAt(0)->text, "1042");
        EXPECT_FALSE(list.RowAt(1)->facing);
        EXPECT_EQ(list.RowAt(2)->vehicle, kBlueWagon);
        list.SetConsist(kRedWagon);
        EXPECT_EQ(list.RowCount(), 0);
    }
    AssetCellServices::Install(nullptr);
}

} // namespace
