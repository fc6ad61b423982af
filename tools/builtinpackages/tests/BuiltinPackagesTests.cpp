/*
 * Tests the built-in package generator against the committed packages and against the asset index
 * that reads them. The plain tests call the generator directly on the committed folder or on a
 * renamed copy. The ShippedPackages tests work on a temporary installation, so they can add,
 * damage and delete files without touching the source tree. Together they check that the committed
 * binaries are up to date, that the index accepts them, and that both sides refuse damaged input.
 */
#include "BuiltinPackages.h"

#include "fileops/KOBResultsSink.h"
#include "files/TagFolderAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "packages/KOBPackageFiles.h"
#include "paths/ZelDataPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two assets that the committed "base" package is expected to register; the damage cases below
// all aim at the first.
const KUID kPromptKeys(401543, 1102, 0);
const KUID kVegetationPlugin(401543, 1077, 0);

// The packages in the source tree, found through a path set at compile time. Tests only read from
// here and copy before changing anything.
std::string Committed()
{
    return std::string(VOSK_RESOURCES_DIR) + "/builtin";
}

// A file that cannot be opened reads as an empty vector, so a missing file differs from any
// expected content that is not empty.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders and replaces a file already there, which lets the damage cases
// overwrite shipped files.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps each entry's key and severity.
class Results : public KOBResultsSink
{
public:
    void AddEntry(int32_t severity, const CXString& text, const TagContainer&, const KUID&) override
    {
        // The text is copied into a string of its own, so entries stay valid after the call that
        // reported them.
        entries.emplace_back(std::string(text.View()), severity);
    }
    bool Has(const std::string& key) const
    {
        for (const auto& entry : entries)
            if (entry.first == key)
                return true;
        return false;
    }
    std::vector<std::pair<std::string, int32_t>> entries;
};

// An installation whose Resources/builtin holds a copy of the shipped
// packages, and a user data folder, made the process's roots.
class ShippedPackages : public ::testing::Test
{
protected:
    // The folders and the override file are in place before SetupDataPaths runs, and the database
    // folders are set up from the new roots after that. A fatal assertion here keeps the test body
    // from running, so no test works with half-made paths.
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        fs::create_directories(Builtin());
        fs::copy(Committed(), Builtin(), fs::copy_options::recursive);
        fs::create_directories(m_temp / "user");
        WriteText(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        // The folder configuration caches are static and outlive a test, so they are emptied both
        // before and after each one.
        AssetIndex::ClearFolderConfigCaches();
    }
    void TearDown() override { AssetIndex::ClearFolderConfigCaches(); }

    std::string Builtin() const { return m_temp / "install/Resources/builtin"; }
    std::string Base() const { return Builtin() + "/base"; }

private:
    vosktest::TempFolder m_temp{"vosk-builtin"};
};

} // namespace

// Rebuilds each committed package in memory and compares it with the files on disk, which fails
// when a text file was edited without running the generator again.
TEST(BuiltinPackages, TheCommittedPackagesAreWhatTheGeneratorWrites)
{
    int packages = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(Committed())) {
        if (!entry.is_directory())
            continue;
        ++packages;
        std::vector<generatedfiles::GeneratedFile> files;
        std::string error;
        ASSERT_TRUE(builtinpackages::BuildPackage(entry.path().string(), files, error)) << error;
        ASSERT_FALSE(files.empty());
        // The comparison is wrapped in EXPECT_TRUE so that a mismatch prints the path and the
        // remedy instead of two byte vectors. It is not fatal, so every stale file is listed in
        // one run.
        for (const generatedfiles::GeneratedFile& file : files)
            EXPECT_TRUE(ReadBytes(entry.path() / file.path) == file.bytes)
                << entry.path() / file.path << " differs from the generator's: run vosk-builtinpackages data/builtin";
    }
    // Without this count the test would pass on a folder that holds no packages.
    EXPECT_GE(packages, 1);
}

// The index has its own cache writer, WritePackageConfigCache. Comparing bytes holds the generator
// to the same order and form, not just to the same tags.
TEST_F(ShippedPackages, TheConfigurationCacheIsTheOneTheAssetIndexWouldWriteFromTheContent)
{
    TagContainer manifest;
    ASSERT_TRUE(LoadPackageManifest(CXString(Base().c_str()), manifest));
    TagFolderAccessor content(CXString((Base() + "/content").c_str()), CXString());
    // Written under another name so that the shipped cache stays available for the comparison.
    const std::string rebuilt = Base() + "/rebuilt-cache.chump";
    ASSERT_TRUE(WritePackageConfigCache(manifest, &content, CXString(rebuilt.c_str())));
    EXPECT_TRUE(ReadBytes(rebuilt) == ReadBytes(Base() + "/config-cache.chump"));
}

// A new user's database: the start-up repair registers the installation's
// "base" package, and its assets are built-in base content (so a control set
// of it binds its default keys until the user assigns others).
TEST_F(ShippedPackages, TheBasePackageRegistersItsAssetsAsPristineBaseContentWithoutComplaint)
{
    AssetIndex index;
    Results results;
    std::atomic<int32_t> completed{0};
    ASSERT_TRUE(index.ParseAssetPackage("builtin", "base", true, true, &results, &completed, false, true));
    // Entries with a severity below 2 are tolerated; anything from 2 up fails the test and prints
    // its key.
    for (const auto& entry : results.entries)
        EXPECT_LT(entry.second, 2) << entry.first;
    EXPECT_FALSE(results.Has("$kob_package_rebuild_config_cache")) << "the cache is shipped";
    EXPECT_FALSE(fs::exists(Base() + "/rebuilt-cache.chump"));
    EXPECT_EQ(completed.load(), 2) << "the prompt keys and the vegetation render plug-in";
    {
        // Base content: meshes may name it as their render plug-in.
        AssetRecordLock plugin = index.LockRecord(kVegetationPlugin, false);
        // Must be fatal, as the lines below use the record. The enclosing block also releases this
        // lock before the next record is locked.
        ASSERT_TRUE(plugin);
        EXPECT_EQ(std::string(plugin->name.View()), "Vegetation Render Plug-in");
        const uint8_t base = AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet;
        // Both flags have to be set; testing the masked value for non-zero would pass with only
        // one of them.
        EXPECT_EQ(plugin->status1 & base, base);
    }
    AssetRecordLock record = index.LockRecord(kPromptKeys, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(std::string(record->name.View()), "Prompt Keys");
    // The stored path starts with $(builtin) and not with the temporary folder, so the expected
    // text is the same on each run.
    EXPECT_EQ(std::string(record->originalPath.Text()), "fld:$(builtin)/base/content/kuid 401543 1102|");
    const uint8_t base = AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet;
    EXPECT_EQ(record->status1 & base, base);
    EXPECT_NE(record->status0 & AssetIndexRec::kPristine, 0);
    EXPECT_EQ(record->status2 & AssetIndexRec::kCommitPrivilege, 0);
}

// Damaged copies of the shipped package: the generator names what is wrong and
// writes nothing; the asset index refuses the package, or the asset, with its
// own message and registers nothing of it.
TEST_F(ShippedPackages, ADamagedBasePackageIsRefusedByTheGeneratorAndTheAssetIndex)
{
    const std::string asset = "/content/kuid 401543 1102";
    // One way to damage the package and what each side should report. parsed is false where the
    // package as a whole is refused (no manifest, wrong platform) and true where only an asset
    // entry is bad. A null generatorSays skips the generator's half.
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* generatorSays; // part of the generator's error
        bool parsed;               // ParseAssetPackage's result
        const char* indexSays;     // the asset index's entry
    };
    const Case cases[] = {
        {"no manifest", [](const std::string& p) { fs::remove(p + "/config.txt"); }, "config.txt: missing", false,
         "$kob_package_err_read"},
        {"not for the desktop",
         [](const std::string& p) {
             // BuildPackage does not look at target-platform, so this case has no generator error
             // and only the index is checked.
             WriteText(p + "/config.txt", "target-platform \"android\"\nassets\n{\n  0\n  {\n    kuid <kuid:401543:1102>\n  }\n}\n");
         },
         nullptr, false, "$kob_package_err_platform"},
        {"an asset entry without a KUID",
         [](const std::string& p) {
             // The entry has a tag but no kuid, so the list is not empty and the generator gets as
             // far as the check of each entry.
             WriteText(p + "/config.txt", "target-platform \"desktop\"\nassets\n{\n  0\n  {\n    filehash 3\n  }\n}\n");
         },
         "has no kuid", true, "$kob_package_err_asset_missing"},
        {"the asset's folder gone", [asset](const std::string& p) { fs::remove_all(p + asset); }, "config.txt: missing",
         true, "$kob_package_err_asset_missing"},
        {"the asset names another KUID",
         [asset](const std::string& p) {
             // The folder and the manifest still say 1102 while the configuration says 1103.
             WriteText(p + asset + "/config.txt", "kuid <kuid:401543:1103>\nkind \"controlset\"\n");
             std::string error;
             std::vector<generatedfiles::GeneratedFile> files;
             // The binary copies the index reads say the same.
             TagFolderAccessor folder(CXString((p + asset).c_str()), CXString());
             TagContainer other = TagContainer::MakeNew();
             other.SetKUID(TagContainer::MakeTagName("kuid"), KUID(401543, 1103, 0));
             other.SetString(TagContainer::MakeTagName("kind"), Zel::PString("controlset"));
             ASSERT_TRUE(other.SaveToFile(&folder, CXString("config.chump")));
             // The shipped cache still holds the asset's old configuration under the old KUID, so
             // it has to go for the damage to be consistent.
             fs::remove(p + "/config-cache.chump");
         },
         "names another kuid", true, "$kob_package_err_parse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so damage does not add up from one case to the next.
        fs::remove_all(Base());
        fs::copy(Committed() + "/base", Base(), fs::copy_options::recursive);
        c.damage(Base());
        // The folder has the same path in every case, so configurations cached in the previous
        // round would hide the new damage.
        AssetIndex::ClearFolderConfigCaches();
        std::vector<generatedfiles::GeneratedFile> files;
        std::string error;
        if (c.generatorSays) {
            EXPECT_FALSE(builtinpackages::BuildPackage(Base(), files, error));
            EXPECT_NE(error.find(c.generatorSays), std::string::npos) << error;
            EXPECT_TRUE(files.empty());
        }
        AssetIndex index;
        Results results;
        EXPECT_EQ(index.ParseAssetPackage("builtin", "base", true, true, &results, nullptr, false, true), c.parsed);
        EXPECT_TRUE(results.Has(c.indexSays));
        // Fails only when the asset is both known and installed as built-in; being known alone is
        // accepted.
        EXPECT_FALSE(index.IsKnown(kPromptKeys) && index.IsInstalledBuiltIn(kPromptKeys));
    }
}

TEST(BuiltinPackages, APackageFolderNamedInCapitalsOrHoldingNoPackageIsRefused)
{
    vosktest::TempFolder temp("vosk-builtin");
    ASSERT_FALSE(temp.Path().empty());
    // The content is an intact copy of a valid package, so the capital in the folder name is the
    // only thing left to refuse.
    fs::copy(Committed() + "/base", temp / "Base", fs::copy_options::recursive);
    std::vector<generatedfiles::GeneratedFile> files;
    std::string error;
    EXPECT_FALSE(builtinpackages::BuildPackage(temp / "Base", files, error));
    EXPECT_NE(error.find("lower case"), std::string::npos) << error;
    // The folder exists and can be read but has no sub-folders, which reaches the "holds no
    // package" error and not the one for an unreadable folder.
    fs::create_directories(temp / "empty");
    EXPECT_FALSE(builtinpackages::WriteBuiltinPackages(temp / "empty", error));
    EXPECT_NE(error.find("holds no package"), std::string::npos) << error;
}
