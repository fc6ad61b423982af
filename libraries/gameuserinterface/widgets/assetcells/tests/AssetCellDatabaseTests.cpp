// The widgets' asset services over a real content database: the sample
// content installed with this folder's own fixtures.

#include "cellsources/AssetCellDatabase.h"
#include "cellsources/AssetPickerDatabase.h"
#include "cellsources/ThumbnailDatabase.h"

#include "SpecAssetDatabase.h"
#include "TestSupport.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "element/UIServices.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "files/HolvarAssetAccessor.h"
#include "packages/KOBDownloadServices.h"
#include "sync/CXEvent.h"
#include "ui/TextureGroup.h"
#include "grids/DLConsist.h"
#include "grids/DLTextures.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "specs/ResourceSpecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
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
const KUID kBadge = KUID::Parse("<kuid:-1:6413>", false);
const KUID kPickerGroup = KUID::Parse("<kuid:401:5100>", false);
const KUID kGroupedShed = KUID::Parse("<kuid:401:5101>", false);
const KUID kLooseShed = KUID::Parse("<kuid:401:5102>", false);
const KUID kBypassSign = KUID::Parse("<kuid:401:5103>", false);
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
    // Unknown again for the program's later rounds (--gtest_repeat).
    EXPECT_TRUE(KOBDeleteAsset(later, true, nullptr));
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
    // The glyph cache finds asset pictures through the same choice.
    {
        CustomGlyphs glyphs;
        const CXAutoReference<CustomGlyph> picture = glyphs.GetGlyphForAsset(kThreeCars, 0, 64);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->HasContent());
        EXPECT_FALSE(glyphs.GetGlyphForAsset(kPlainTexture, 0, 64));
    }
    CustomGlyphs::SetPictureSource(nullptr);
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

struct PictureCase
{
    const char* what;
    KUID kuid;
    int32_t size;
    const char* file; // null: none
};

// The narrowest thumbnail at least as wide as asked, else the widest; names
// that leave the folder and missing files are passed over.
TEST_F(AssetCellDatabaseTest, ThumbnailsAreChosenByTheirWidthAmongTheAssetsOwnFiles)
{
    const std::vector<PictureCase> cases = {
        {"small enough for the small one", kThreeCars, 32, "thumb-small.tga"},
        {"exactly the small one", kThreeCars, 64, "thumb-small.tga"},
        {"past the missing 100 and the escaping 128", kThreeCars, 65, "thumb-large.tga"},
        {"wider than any: the widest", kThreeCars, 500, "thumb-large.tga"},
        {"no thumbnails", kPlainTexture, 64, nullptr},
        {"unknown", kUnknown, 64, nullptr},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        CXAutoReference<HolvarAssetAccessor> accessor;
        CXString file;
        ASSERT_EQ(m_cells.FindAssetPicture(c.kuid, c.size, accessor, file), c.file != nullptr);
        if (c.file) {
            EXPECT_STREQ(file.Text(), c.file);
            ASSERT_TRUE(accessor);
            EXPECT_TRUE(accessor->FileExists(file));
        } else {
            EXPECT_FALSE(accessor);
        }
    }
}

// Records the images bound and the quads drawn with them.
class ImageTarget : public DrawTarget2D
{
public:
    int32_t GetWidth() const override { return 2000; }
    int32_t GetHeight() const override { return 2000; }
    void DrawIndexed(const E2::VertexDecl*, const UIVertex* vertices, uint32_t count, const uint16_t*,
                     uint32_t indexCount) override
    {
        if (indexCount)
            quads.emplace_back(vertices, vertices + count);
    }
    void BindAtlas(const char*) override {}
    void UnbindAtlas() override {}
    bool BindSkin(TextureGroup& group, int32_t slot, int32_t*, int32_t*) override
    {
        bindings.emplace_back(&group, slot);
        return true;
    }
    std::vector<std::pair<TextureGroup*, int32_t>> bindings;
    std::vector<std::vector<UIVertex>> quads;
};

struct ImageCase
{
    const char* what;
    AssetCellServices::Image image;
    KUID kuid;
    int32_t pixels;
    bool drawn;
};

TEST_F(AssetCellDatabaseTest, CellsDrawTexturesThumbnailsAndTheBadgeAsTexturedQuads)
{
    using Image = AssetCellServices::Image;
    const std::vector<ImageCase> cases = {
        {"a texture asset's texture", Image::Texture, kPlainTexture, 128, true},
        {"a thumbnail", Image::Thumbnail, kThreeCars, 128, true},
        {"a small thumbnail", Image::Thumbnail, kThreeCars, 32, true},
        {"the badge as the texture grid names it", Image::Badge, DLTextures::kUnavailableBadge, 0, true},
        {"the badge as configs write it", Image::Badge, kBadge, 0, true},
        {"a vehicle is no texture", Image::Texture, kRedWagon, 128, false},
        {"an asset without thumbnails", Image::Thumbnail, kPlainTexture, 128, false},
        {"a texture is no texture group", Image::Badge, kPlainTexture, 0, false},
        {"unknown", Image::Thumbnail, kUnknown, 128, false},
    };
    const AssetCellServices::Quad quad{{10, 50, 50, 10}, {20, 20, 60, 60}, {1, 0, 0, 1}, {0, 0, 1, 1}};
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_cells.HasImage(c.image, c.kuid, c.pixels, false), c.drawn);
        auto display = std::make_unique<DisplayInterface>();
        ImageTarget target;
        display->Begin(0, 0, 2000, 2000, &target);
        EXPECT_EQ(m_cells.DrawImage(*display, c.image, c.kuid, c.pixels, false, quad, colour), c.drawn);
        display->End();
        ASSERT_EQ(target.bindings.size(), c.drawn ? 1u : 0u);
        ASSERT_EQ(target.quads.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        EXPECT_EQ(target.bindings[0].second, 0);
        // The quad's corners keep their texture coordinates (here mirrored) and the colour.
        ASSERT_EQ(target.quads[0].size(), 4u);
        for (const UIVertex& v : target.quads[0]) {
            EXPECT_FLOAT_EQ(v.u, v.x == 10.0f ? 1.0f : 0.0f);
            EXPECT_FLOAT_EQ(v.v, v.y == 20.0f ? 0.0f : 1.0f);
        }
    }
    // One image per asset and size; sizes of one thumbnail file are images of their own.
    auto display = std::make_unique<DisplayInterface>();
    ImageTarget target;
    display->Begin(0, 0, 2000, 2000, &target);
    for (int32_t pixels : {128, 128, 32})
        ASSERT_TRUE(m_cells.DrawImage(*display, Image::Thumbnail, kThreeCars, pixels, true, quad, colour));
    display->End();
    ASSERT_EQ(target.bindings.size(), 3u);
    EXPECT_EQ(target.bindings[0].first, target.bindings[1].first);
    EXPECT_NE(target.bindings[0].first, target.bindings[2].first);
}

struct PickerCase
{
    const char* what;
    AssetPickerFilter filter;
    std::vector<KUID> listed;
};

// The shed with a missing part is in the category and the group, yet never listed; the
// sample content has none of these categories.
TEST_F(AssetCellDatabaseTest, ThePickersCatalogueListsTheInstalledAssetsOfTheCategoryAndGroup)
{
    // The sheds' "BH" is listed as "BD;RES", the sign's "VA" as "VE;AIR".
    const std::vector<PickerCase> cases = {
        {"a category", {"RES", "", KUID::Null()}, {kGroupedShed, kLooseShed}},
        {"a category within a group", {"RES", "", kPickerGroup}, {kGroupedShed}},
        {"the bypass whatever its group", {"RES", "AIR", kPickerGroup}, {kGroupedShed, kBypassSign}},
        {"the bypass alone", {"", "AIR", kPickerGroup}, {kBypassSign}},
        {"alternatives", {"AIR|RES", "", KUID::Null()}, {kGroupedShed, kLooseShed, kBypassSign}},
        {"all of two categories", {"BD;RES", "", KUID::Null()}, {kGroupedShed, kLooseShed}},
        {"two categories no asset has both of", {"RES;AIR", "", KUID::Null()}, {}},
        // The database's list patterns are exact.
        {"another case", {"res", "", KUID::Null()}, {}},
        {"the picker's start", {"NOT-A-REAL-CATEGORY", "NOT-A-REAL-CATEGORY", KUID::Null()}, {}},
        {"nothing asked", {"", "", KUID::Null()}, {}},
    };
    AssetPickerDatabase catalogue;
    for (const PickerCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<KUID> listed;
        for (const PickerAsset& asset : catalogue.Find(c.filter)) {
            listed.push_back(asset.kuid);
            EXPECT_FALSE(asset.name.empty());
        }
        std::vector<KUID> expected = c.listed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
    const std::vector<PickerAsset> one = catalogue.Find({"AIR", "", KUID::Null()});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "Picker Bypass Sign");
    // The category list as the index keeps it: the legacy code translated for the kind.
    EXPECT_EQ(one[0].categories, "VE;AIR;SY;SCEN");
    EXPECT_EQ(catalogue.ResolveObsolete(kLooseShed), kLooseShed);
}

// Once installed for the program, a picker lists the database's assets and keeps its selection.
TEST_F(AssetCellDatabaseTest, TheProgramsAssetPickerListsTheDatabasesAssets)
{
    AssetPickerDatabase::InstallForProgram();
    {
        IAssetPicker picker;
        EXPECT_TRUE(picker.ListedAssets().empty());
        ASSERT_TRUE(picker.SetProperty("category-filter", "RES"));
        EXPECT_EQ(picker.ListedAssets(), (std::vector<KUID>{kGroupedShed, kLooseShed}));
        ASSERT_TRUE(picker.SetProperty("selected-asset", kGroupedShed.ToString().Text()));
        ASSERT_TRUE(picker.SetProperty("group-filter", kPickerGroup.ToString().Text()));
        EXPECT_EQ(picker.ListedAssets(), std::vector<KUID>{kGroupedShed});
        EXPECT_EQ(picker.GetProperty("selected-asset"), kGroupedShed.ToString().Text());
    }
    AssetPickerCatalogue::Set(nullptr);
}

struct ThumbnailCase
{
    const char* what;
    KUID asset;
    int32_t source;
    int32_t index;
    const char* file; // the path's last part; null: none
    int32_t width, height;
};

// Thumbnail n of a local asset is its config's entry n; nothing is pending.
TEST_F(AssetCellDatabaseTest, ALocalAssetsThumbnailsAreItsConfigsEntriesAsPictures)
{
    const std::vector<ThumbnailCase> cases = {
        {"the first", kThreeCars, 0, 0, "thumb-large.tga", 16, 12},
        {"the third", kThreeCars, 0, 2, "thumb-small.tga", 8, 6},
        {"a name that leaves the folder", kThreeCars, 0, 1, nullptr, 0, 0},
        {"a missing file", kThreeCars, 0, 3, nullptr, 0, 0},
        {"past the last", kThreeCars, 0, 4, nullptr, 0, 0},
        {"a negative index", kThreeCars, 0, -1, nullptr, 0, 0},
        {"no thumbnails", kPlainTexture, 0, 0, nullptr, 0, 0},
        {"null", KUID::Null(), 0, 0, nullptr, 0, 0},
    };
    ThumbnailDatabase thumbnails(m_cells);
    for (const ThumbnailCase& c : cases) {
        SCOPED_TRACE(c.what);
        ThumbnailService::Pending pending = std::make_shared<CXEvent>();
        const std::string path = thumbnails.RequestThumbnail(c.asset, c.source, c.index, 64, pending);
        EXPECT_FALSE(pending);
        if (!c.file) {
            EXPECT_EQ(path, "");
            continue;
        }
        EXPECT_EQ(path, "asset-file:" + std::string(c.asset.ToString().Text()) + " " + c.file);
        const ThumbnailService::Picture picture = thumbnails.FilePicture(path, 64);
        ASSERT_TRUE(picture.valid);
        EXPECT_EQ(picture.width, float(c.width));
        EXPECT_EQ(picture.height, float(c.height));
        ASSERT_NE(picture.texture, nullptr);
        // Asked again, the same picture.
        EXPECT_EQ(thumbnails.FilePicture(path, 64).texture, picture.texture);
    }
    EXPECT_FALSE(thumbnails.FilePicture("", 64).valid);
    EXPECT_FALSE(thumbnails.FilePicture(VOSK_ASSETCELLS_FIXTURES "/consist-three/config.txt", 64).valid);
    EXPECT_FALSE(thumbnails.FilePicture("asset-file:<kuid:401:5888> thumb-small.tga", 64).valid);
    // A plain file outside any asset reads too.
    const ThumbnailService::Picture plain =
        thumbnails.FilePicture(VOSK_ASSETCELLS_FIXTURES "/consist-three/thumb-small.tga", 64);
    ASSERT_TRUE(plain.valid);
    EXPECT_EQ(plain.width, 8.0f);
    for (const auto& [kuid, local] : std::vector<std::pair<KUID, bool>>{
             {kThreeCars, true}, {kRedWagon, true}, {kUnknown, false}, {KUID::Null(), false}})
        EXPECT_EQ(thumbnails.IsLocal(kuid), local) << kuid.ToString().Text();
}

// Fetches that end at once: each URL's file is a 20 by 10 JPEG picture, or none
// for a failed fetch.
class FinishedFetches final : public KOBDownloadServices
{
public:
    struct Task final : KOBDownloadTask
    {
        std::string file;
        float GetProgress() override { return 1.0f; }
        bool IsDone() override { return true; }
        int32_t GetError() override { return file.empty() ? 8 : kNoError; }
        bool GetResult(CXString& localFile) override
        {
            localFile = CXString(file.c_str());
            return !file.empty();
        }
    };
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t, int32_t) override
    {
        urls.emplace_back(url.View());
        auto task = std::make_shared<Task>();
        task->file = failing ? "" : VOSK_ASSETCELLS_FIXTURES "/fetched-thumbnail.jpg";
        return task;
    }
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool) override { ++released; }

    std::vector<std::string> urls;
    int released = 0;
    bool failing = false;
};

// A thumbnail of an asset not held locally comes from the image cache: the
// request is pending while the fetch runs (asked again, the same fetch), and
// once the cache has stored the picture the next request gives its file,
// which reads as a picture; a fetch that failed gives no file.
TEST_F(AssetCellDatabaseTest, AThumbnailNotHeldLocallyIsPendingUntilTheImageCacheFetchedIt)
{
    const vosktest::TempFolder folder("vosk-thumbnail-images");
    KOBAssetImageCache images(CXString(folder.Path().c_str()));
    images.SetService(CXString("images.example"), CXString("test client"));
    FinishedFetches fetches;
    const struct Installed
    {
        KOBDownloadServices* previous;
        ~Installed() { KOBDownloadServices::Install(previous); }
    } installed{KOBDownloadServices::Install(&fetches)};
    ThumbnailDatabase thumbnails(m_cells, &images);

    ThumbnailService::Pending pending, again;
    EXPECT_EQ(thumbnails.RequestThumbnail(kUnknown, 2, 1, 64, pending), "");
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->IsSet());
    EXPECT_EQ(thumbnails.RequestThumbnail(kUnknown, 2, 1, 64, again), "");
    EXPECT_EQ(again, pending) << "the same fetch";
    EXPECT_EQ(fetches.urls, std::vector<std::string>{"https://images.example/websites/Qarv/GameClient/images.php"
                                                     "?assetid=%3ckuid%3a401%3a5888%3e&imagetype=1&imageindex=1"
                                                     "&size=64&platform=test%20client"});
    images.Service();
    EXPECT_TRUE(pending->IsSet());
    const std::string path = thumbnails.RequestThumbnail(kUnknown, 2, 1, 64, again);
    EXPECT_FALSE(again) << "the cached file serves";
    EXPECT_EQ(path, folder / "kuid 401 5888-2-1-64.jpg");
    const ThumbnailService::Picture picture = thumbnails.FilePicture(path, 64);
    ASSERT_TRUE(picture.valid);
    EXPECT_EQ(picture.width, 20.0f);
    EXPECT_EQ(picture.height, 10.0f);
    EXPECT_EQ(fetches.urls.size(), 1u);

    // Another picture whose fetch fails: pending, then no file.
    fetches.failing = true;
    EXPECT_EQ(thumbnails.RequestThumbnail(kUnknown, 2, 0, 64, pending), "");
    ASSERT_TRUE(pending);
    images.Service();
    EXPECT_TRUE(pending->IsSet());
    EXPECT_FALSE(fs::exists(folder / "kuid 401 5888-2-0-64.jpg"));
    EXPECT_EQ(fetches.released, 2);
}

TEST_F(AssetCellDatabaseTest, AnAssetsPictureIsItsThumbnailByWidthElseItsTextureGroupsFirstEntry)
{
    ThumbnailDatabase thumbnails(m_cells);
    const ThumbnailService::Picture small = thumbnails.AssetPicture(kThreeCars, 32);
    ASSERT_TRUE(small.valid);
    EXPECT_EQ(small.width, 8.0f);
    const ThumbnailService::Picture large = thumbnails.AssetPicture(kThreeCars, 200);
    ASSERT_TRUE(large.valid);
    EXPECT_EQ(large.width, 16.0f);
    // The thumbnail element's busy indicator, as it asks for it the first
    // time: asked again in a later round of the program (no renderer), its
    // shared texture answers as not loaded.
    vosktest::SpecAssetDatabase::ForgetAsset(KUID(30501, 543332, 0));
    const ThumbnailService::Picture group = thumbnails.AssetPicture(KUID(30501, 543332, 0), 64);
    ASSERT_TRUE(group.valid);
    EXPECT_GT(group.width, 0.0f);
    EXPECT_NE(group.texture, nullptr);
    for (const KUID& none : {kRedWagon, kPlainTexture, kUnknown, KUID::Null()})
        EXPECT_FALSE(thumbnails.AssetPicture(none, 64).valid) << none.ToString().Text();
}

// Once installed for the program, an HTML page's thumbnail draws the asset's file.
TEST_F(AssetCellDatabaseTest, TheProgramsThumbnailElementDrawsTheAssetsThumbnail)
{
    ThumbnailDatabase::InstallForProgram();
    {
        IThumbnailDownloader element;
        element.left = 0;
        element.top = 0;
        element.right = 64;
        element.bottom = 48;
        element.SetAsset(kThreeCars);
        auto display = std::make_unique<DisplayInterface>();
        ImageTarget target;
        display->Begin(0, 0, 2000, 2000, &target);
        element.Draw(*display);
        display->End();
        ASSERT_EQ(target.bindings.size(), 1u);
        ASSERT_EQ(target.quads.size(), 1u);
        ASSERT_NE(ThumbnailService::Get(), nullptr);
        EXPECT_EQ(target.bindings[0].first,
                  ThumbnailService::Get()->AssetPicture(kThreeCars, 200).texture) << "the first thumbnail, 240 wide";
    }
    // The program's instance outlives the test's spec manager: its pictures go first.
    dynamic_cast<ThumbnailDatabase&>(*ThumbnailService::Get()).Clear();
    ThumbnailService::Set(nullptr);
}

} // namespace
