#include "hud/TestTrackAssetEdits.h"
#include "hud/TestTrackCourseSaver.h"

#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDGenerator.h"
#include "manager/KOBSpecLookup.h"
#include "paths/ZelDataPaths.h"
#include "persistence/TestTrackCourse.h"
#include "storage/HolvarAccessorServices.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class AssetEditsUI : public TestTrackCourseSaveUI
{
public:
    std::string Localise(const char* key) override { return key; }
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
    void ShowResults(const std::string& title, const std::string& log) override { shown.push_back(title + log); }
    void CloseSaveDialog() override { ++closes; }
    TagContainer WriteDriverCommands() override { return TagContainer::MakeNew(); }
    std::vector<std::string> shown;
    int closes = 0;
};

class TestTrackAssetEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path root = m_temp.Path();
        const std::string install = (root / "install").string();
        fs::create_directories(install + "/Resources/builtin");
        fs::create_directories(root / "user");
        std::ofstream(install + "/override-data-path.txt") << (root / "user").string();
        ASSERT_TRUE(Zel::SetupDataPaths(CXString(install.c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
    }
    void TearDown() override { AssetIndex::Global().Reset(); }

    static bool ReadCommitted(const KUID& kuid, TagContainer& config)
    {
        KOBAssetHandle handle;
        if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr))
            return false;
        const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
        config = TagContainer::MakeNew();
        return files && KOBLoadAssetConfig(files.Get(), config);
    }

    vosktest::TempFolder m_temp{"vosk-testtrack-assets"};
};

// The done-means through the asset database: the saved course is a
// committed asset whose config.txt the course spec reads back.
TEST_F(TestTrackAssetEditsTest, ASavedCourseIsACommittedAssetTheSpecReadsBack)
{
    TestTrackAssetEdits assets;
    AssetEditsUI ui;
    TestTrackCourseSaver saver(assets, ui);
    TestTrackCourse course{KUID(), 480, {{1200.0f, -800.0f, 0.5f}, {600.0f, 0.0f, 3.0f}}};
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNew, "Bank", "Up the bank"}, course)) << ui.shown.size();
    ASSERT_FALSE(course.courseKuid.IsNull());
    EXPECT_EQ(ui.closes, 1);

    TagContainer config;
    ASSERT_TRUE(ReadCommitted(course.courseKuid, config));
    const TestTrackCourseAssetSpec spec(course.courseKuid, nullptr, config);
    EXPECT_EQ(spec.GetDuration(), 480);
    std::vector<TestTrackTrackSection> sections;
    spec.GetTrackSections(sections);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_FLOAT_EQ(sections[0].curveRadius, -800.0f);
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("username")).TextOrEmpty(), "Bank");

    // Overwriting keeps the asset; a new version is another asset.
    const KUID first = course.courseKuid;
    course.duration = 240;
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kOverwrite, "Bank", "Shorter"}, course));
    EXPECT_EQ(course.courseKuid, first);
    ASSERT_TRUE(ReadCommitted(first, config));
    EXPECT_EQ(config.GetInt(TagContainer::MakeTagName("duration"), 0), 240);
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNewVersion, "Bank", "Again"}, course));
    EXPECT_NE(course.courseKuid, first);
    ASSERT_TRUE(ReadCommitted(course.courseKuid, config));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("description")).TextOrEmpty(), "Again");
}

TEST_F(TestTrackAssetEditsTest, AnUnknownCourseCannotBeOpenedAndIsLeftAsItWas)
{
    TestTrackAssetEdits assets;
    AssetEditsUI ui;
    TestTrackCourseSaver saver(assets, ui);
    TestTrackCourse course{KUID(400, 5555, 0), 60, {{}}};
    EXPECT_FALSE(saver.Save({TestTrackCourseSaver::Choice::kOverwrite, "n", "d"}, course));
    EXPECT_FALSE(saver.Save({TestTrackCourseSaver::Choice::kNewVersion, "n", "d"}, course));
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"$testtrack_save_open_asset_failed",
                                                  "$testtrack_save_open_asset_failed"}));
    EXPECT_EQ(course.courseKuid, KUID(400, 5555, 0));

    // A created asset deleted again is gone from the database.
    const KUID made = assets.CreateAsset();
    ASSERT_FALSE(made.IsNull());
    assets.DeleteAsset(made);
    KOBAssetHandle handle;
    EXPECT_FALSE(KOBAssetHandle::Open(handle, made, 0, nullptr) && handle.GetAccessor());
}

} // namespace
