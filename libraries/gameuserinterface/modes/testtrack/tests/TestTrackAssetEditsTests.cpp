/*
 * Runs the course saver and the engine editor's services against a real asset database built in a
 * temporary folder. The fixture sets up data paths, database folders, accessor services and the
 * asset index before each test. Tests change assets through TestTrackAssetEdits or the services on
 * top of it, then read them back through a fresh asset handle, so what they check is what the
 * database holds. The user interface and the editor's host are recorders whose lists show which
 * messages and calls came out.
 */
#include "hud/TestTrackAssetEdits.h"
#include "hud/TestTrackCourseSaver.h"
#include "engine/EngineEditorAssetServices.h"

#include "definitions/ValidationDefinitions.h"
#include "files/TagDatabaseFile.h"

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
    // Handing back the key lets the tests compare messages by key, with no language file loaded.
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
    // The order matters: the override file naming the user folder is written before SetupDataPaths
    // runs, and the database folders are set up only once the paths stand. ASSERT_TRUE in SetUp
    // keeps the test body from running when a step fails.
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
        // The index is one global object, so it is emptied here as well as in TearDown; assets of
        // an earlier test would otherwise still be listed.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        // New assets take their KUIDs from this base. The engine test relies on user 400 for its
        // new asset, and the unknown assets 5555 and 7777 are chosen well away from content 1000.
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
    }
    void TearDown() override { AssetIndex::Global().Reset(); }

    // Opens the asset by a new handle instead of going through the object under test. False means
    // that the asset did not open, has no files or has no loadable configuration; when it does not
    // open, config keeps its old content.
    static bool ReadCommitted(const KUID& kuid, TagContainer& config)
    {
        KOBAssetHandle handle;
        if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr))
            return false;
        const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
        // Tests pass the same container to several reads, so it is replaced first and no tag of an
        // earlier read can satisfy a later check.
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
    // The null KUID marks a course that has not been saved yet; the saver fills it in. The first
    // section is 1200 long with a radius of -800 and a gradient of 0.5, and the negative radius
    // must survive the trip through config.txt.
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
    // Only the duration changes, from 480 to 240, so the read below tells the overwritten
    // configuration from the first one.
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
    // Overwriting opens the asset and a new version clones it, yet both failures show the same
    // message, once for each attempt.
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"$testtrack_save_open_asset_failed",
                                                  "$testtrack_save_open_asset_failed"}));
    EXPECT_EQ(course.courseKuid, KUID(400, 5555, 0));

    // A created asset deleted again is gone from the database.
    const KUID made = assets.CreateAsset();
    ASSERT_FALSE(made.IsNull());
    assets.DeleteAsset(made);
    KOBAssetHandle handle;
    // Either outcome counts as gone: the handle does not open, or it opens but has no files behind
    // it.
    EXPECT_FALSE(KOBAssetHandle::Open(handle, made, 0, nullptr) && handle.GetAccessor());
}

// The engine editor's host: what reaches it is recorded.
class EngineHost : public EngineEditorHost
{
public:
    std::string Localise(const char* key) override { return key; }
    void PlaySound(const char* name) override { seen.push_back(std::string("sound ") + name); }
    void ShowNotice(const std::string& text) override { seen.push_back("notice " + text); }
    void Confirm(const std::string& text, std::function<void()>, std::function<void()> onCancel) override
    {
        seen.push_back("confirm " + text);
        onCancel();
    }
    void ShowResults(const std::string& title, const std::string&, std::function<void()>) override
    {
        seen.push_back("results " + title);
    }
    void CloseDialog() override { seen.push_back("close"); }
    std::vector<KUID> ListWorldVehicles() override { return vehicles; }
    void OpenSaveDialog(const KUID&, DlgSaveEngine::Callback) override { seen.push_back("save-dialog"); }
    void ApplyToEngine(const KUID& engine, const TagContainer&) override
    {
        seen.push_back("apply " + std::to_string(engine.contentId));
    }
    std::vector<KUID> vehicles;
    std::vector<std::string> seen;
};

TagContainer ConfigText(const std::string& text)
{
    TagContainer config;
    TagDatabaseFile::ReadTextFromMemory(config, text.data(), text.size(), nullptr, false);
    return config;
}

// A committed asset of the configuration's text; the null KUID when it could not be made.
KUID Committed(TestTrackAssetEdits& assets, const std::string& text)
{
    // The asset has to exist first, because the text to be saved begins with the KUID it was
    // given. The conditions below stop at the first failure: nothing is saved without an asset,
    // and nothing is committed unless the save worked. Commit returns a number of errors, so 0 is
    // success.
    const KUID made = assets.CreateAsset();
    std::string log;
    if (made.IsNull() || !assets.SaveConfig(made, ConfigText("kuid " + std::string(made.ToString().TextOrEmpty()) +
                                                             "\n" + text)) ||
        assets.Commit(made, log) != 0)
        return KUID();
    return made;
}

// The engine editor over the asset database: a vehicle's engine is the asset
// its "enginespec" names; an engine opened for editing is written and
// committed; a clone is a new version or a new asset held open until its
// edits are committed or thrown away.
TEST_F(TestTrackAssetEditsTest, TheEngineEditorEditsAVehiclesEngineThroughTheAssetDatabase)
{
    TestTrackAssetEdits assets;
    // Holds no kuid line, because each use puts its own in front. It ends after a closed block and
    // a newline, so text appended to it, such as max-accel or throttle-power, lands at the top
    // level.
    const std::string engineText =
        "kind \"engine\"\nholvar-build 3.8\nusername \"Test Engine\"\nmotor\n{\n  maxvoltage 600\n}\n";
    const KUID engine = Committed(assets, engineText);
    ASSERT_FALSE(engine.IsNull());
    // Committed after the engine, since its enginespec line needs the KUID the engine received.
    const KUID vehicle = Committed(assets, "kind \"traincar\"\nholvar-build 3.8\nusername \"Test Loco\"\nenginespec " +
                                               std::string(engine.ToString().TextOrEmpty()) + "\n");
    ASSERT_FALSE(vehicle.IsNull());
    EngineHost host;
    host.vehicles = {vehicle};
    EngineEditorAssetServices services(host, CXString(VOSK_RESOURCES_DIR));

    KUID found;
    TagContainer config;
    // The configuration returned is the engine's, not the vehicle's: the vehicle is named "Test
    // Loco", and the check below expects "Test Engine".
    ASSERT_TRUE(services.GetVehicleEngine(vehicle, found, config));
    EXPECT_EQ(found, engine);
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("username")).TextOrEmpty(), "Test Engine");
    EXPECT_EQ(services.GetAssetName(vehicle), "Test Loco");
    // An engine names no engine of its own; an unknown asset is none.
    EXPECT_FALSE(services.GetVehicleEngine(engine, found, config));
    EXPECT_FALSE(services.GetVehicleEngine(KUID(400, 7777, 0), found, config));
    EXPECT_EQ(services.ListWorldVehicles(), host.vehicles);

    // Written over the engine and committed: the database holds the new value.
    const TagContainer edited = ConfigText("kuid " + std::string(engine.ToString().TextOrEmpty()) + "\n" +
                                           engineText + "max-accel 2.5\n");
    // The same write is tried before and after OpenForEdit, which shows that opening is what
    // allows it and that the first attempt is refused, not partly done.
    EXPECT_EQ(services.WriteConfig(engine, edited), EngineEditorServices::Written::kNotOpened);
    ASSERT_EQ(services.OpenForEdit(engine), engine);
    EXPECT_EQ(services.WriteConfig(engine, edited), EngineEditorServices::Written::kWhole);
    std::string log;
    EXPECT_EQ(services.Commit(engine, log), 0) << log;
    TagContainer read;
    ASSERT_TRUE(ReadCommitted(engine, read));
    EXPECT_FLOAT_EQ(read.GetFloat(TagContainer::MakeTagName("max-accel"), 0.0f), 2.5f);

    // A new asset is the user's own and another asset; a new version is the same asset's next.
    const KUID asNew = services.Clone(engine, 2);
    ASSERT_FALSE(asNew.IsNull());
    EXPECT_EQ(asNew.userId, 400);
    EXPECT_NE(asNew.contentId, engine.contentId);
    // As the editor writes it: the configuration names its own asset.
    TagContainer own;
    // The change goes into a copy because edited must keep naming the engine; it is used again
    // below for the reverted version and for ApplyToEngine.
    own.CopyFrom(edited);
    own.SetKUID(TagContainer::MakeTagName("kuid"), asNew);
    // No OpenForEdit comes before this write: a clone is handed back already open, unlike the
    // engine above.
    EXPECT_EQ(services.WriteConfig(asNew, own), EngineEditorServices::Written::kWhole);
    EXPECT_EQ(services.Commit(asNew, log), 0) << log;
    // Proves that the asset can be read before it is deleted; without this the failed read after
    // DeleteAsset would show nothing.
    ASSERT_TRUE(ReadCommitted(asNew, read));
    const KUID version = services.Clone(engine, 1);
    ASSERT_FALSE(version.IsNull());
    EXPECT_EQ(version.contentId, engine.contentId);
    // User and content number agree with the engine's, so the version part is what sets the two
    // KUIDs apart.
    EXPECT_NE(version, engine);
    // Its edits thrown away, it is no longer open for writing; a deleted one is gone.
    services.RevertEdits(version);
    EXPECT_EQ(services.WriteConfig(version, edited), EngineEditorServices::Written::kNotOpened);
    services.DeleteAsset(asNew);
    EXPECT_FALSE(ReadCommitted(asNew, read));
    EXPECT_TRUE(services.Clone(engine, 3).IsNull());

    // The checks (here without an asset's files): a broken curve adds errors.
    ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
    const std::string base = "kuid <kuid:12:34>\n" + engineText;
    // Both texts differ only in the throttle-power block, so a higher count in the second comes
    // from its "fast" sample.
    const EngineFindings good = services.Validate(KUID::Null(), ConfigText(base));
    const EngineFindings bad =
        services.Validate(KUID::Null(), ConfigText(base + "throttle-power\n{\n  0 \"fast\"\n}\n"));
    // The loaded definitions are shared by the whole process and are dropped before the next test.
    ValidationDefinitions::Free();
    EXPECT_GT(bad.errors, good.errors) << bad.log << "\n--\n" << good.log;
    EXPECT_EQ(services.ValidateCurve("throttle-power", ConfigText("0 5\n")).errors, 1);

    // The rest reaches the host.
    services.PlaySound("cancel");
    services.ApplyToEngine(engine, edited);
    services.CloseDialog();
    // The list covers the whole test, not just the last three calls, so it also shows that the
    // edits, clones and failed lookups above sent the host no notice, question or result.
    EXPECT_EQ(host.seen, (std::vector<std::string>{"sound cancel", "apply " + std::to_string(engine.contentId),
                                                   "close"}));
}

} // namespace
