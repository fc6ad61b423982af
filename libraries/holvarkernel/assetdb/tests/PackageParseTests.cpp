#include "copying/KOBOperationServices.h"
#include "files/TagFolderAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "packages/FetchPrebuiltPackageJob.h"
#include "packages/KOBDownloadServices.h"
#include "packages/KOBPackageFiles.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using assetdbtest::DatabaseRoots;
using assetdbtest::RecordingResults;
using assetdbtest::WriteFile;

using assetdbtest::Text;

std::string K(const KUID& kuid)
{
    return kuid.ToString().Text();
}

// A download that is over at once, with the given error and file.
class FinishedDownload : public KOBDownloadTask
{
public:
    FinishedDownload(int32_t error, std::string file) : m_error(error), m_file(std::move(file)) {}
    float GetProgress() override { return 1.0f; }
    bool IsDone() override { return true; }
    int32_t GetError() override { return m_error; }
    bool GetResult(CXString& file) override
    {
        file = CXString(m_file.c_str());
        return m_error == 0;
    }

private:
    int32_t m_error;
    std::string m_file;
};

class FakeDownloads : public KOBDownloadServices
{
public:
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t flags, int32_t value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        urls.push_back(std::string(url.View()));
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(value, 10);
        return std::make_shared<FinishedDownload>(error, file);
    }
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool keep) override
    {
        std::lock_guard<std::mutex> hold(lock);
        releases.push_back(keep);
    }
    CXString PrebuiltHost() override { return CXString("prebuilt.test"); }

    std::mutex lock;
    std::vector<std::string> urls;
    std::vector<bool> releases;
    int32_t error = 0;
    std::string file;
};

// Installs a downloaded update by writing the manifest it carries.
class FakeUpdates : public KOBOperationServices
{
public:
    bool ApplyPackageUpdate(const CXString& file, KOBResultsSink*) override
    {
        applied.push_back(std::string(file.View()));
        if (!manifestFolder.empty()) {
            fs::remove(manifestFolder + "/manifest.chump");
            WriteFile(manifestFolder + "/config.txt", manifest);
        }
        return true;
    }
    std::vector<std::string> applied;
    std::string manifestFolder;
    std::string manifest;
};

class Packages : public DatabaseRoots
{
protected:
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        AssetIndex::ClearFolderConfigCaches();
        m_previousDownloads = KOBDownloadServices::Install(&downloads);
        m_previousUpdates = KOBOperationServices::Install(&updates);
        AssetRelationTable::Dependencies().Clear();
    }
    void TearDown() override
    {
        KOBDownloadServices::Install(m_previousDownloads);
        KOBOperationServices::Install(m_previousUpdates);
        AssetIndex::ClearFolderConfigCaches();
        AssetRelationTable::Dependencies().Clear();
    }

    std::string Folder(const std::string& root, const std::string& name) const
    {
        return (root == "builtin" ? Resources() + "/builtin/" : User() + "/packages/") + name;
    }

    // A package with the manifest's extra text and one asset folder per KUID.
    void MakePackage(const std::string& root, const std::string& name, const std::vector<KUID>& kuids,
                     const std::string& extra, const std::vector<KUID>& stored)
    {
        const std::string folder = Folder(root, name);
        fs::create_directories(folder + "/content");
        std::string manifest = extra + "assets\n{\n";
        for (size_t i = 0; i < kuids.size(); ++i)
            manifest += "  " + std::to_string(i) + "\n  {\n    kuid " + K(kuids[i]) + "\n    filehash " +
                        std::to_string(1000 + i) + "\n  }\n";
        manifest += "}\n";
        WriteFile(folder + "/config.txt", manifest);
        for (const KUID& kuid : stored) {
            const std::string path = folder + "/content/" + kuid.ToSpacedText().Text();
            fs::create_directories(path);
            const TagContainer config = Text("kuid " + K(kuid) + "\nkind \"scenery\"\nusername \"Asset " +
                                             std::to_string(kuid.contentId) + "\"\nholvar-build 4.6\n");
            TagFolderAccessor accessor(CXString(path.c_str()), CXString());
            ASSERT_TRUE(config.SaveToFile(&accessor, CXString("config.chump")));
        }
    }

    FakeDownloads downloads;
    FakeUpdates updates;

private:
    KOBDownloadServices* m_previousDownloads = nullptr;
    KOBOperationServices* m_previousUpdates = nullptr;
};

const char* kBuilt = "target-build-versions\n{\n  76401 1\n}\n";

TEST_F(Packages, RefusedPackagesReadNothingAndChangeNothing)
{
    MakePackage("packages", "ios-only", {KUID(1, 1, 0)}, std::string(kBuilt) + "target-platform \"ios;pvrtc\"\n",
                {KUID(1, 1, 0)});
    MakePackage("packages", "nodesk", {KUID(1, 2, 0)}, std::string(kBuilt) + "target-platform \"android;etc\"\n",
                {KUID(1, 2, 0)});
    struct Case
    {
        const char* name;
        std::string entry;
    };
    const Case cases[] = {
        {"", "$kob_package_err_nameless"},         {"Trains", "$kob_package_err_uppercase"},
        {"missing", "$kob_package_err_read"},      {"..", "$kob_package_err_read"},
        {"ios-only", "$kob_package_err_platform"}, {"nodesk", "$kob_package_err_platform"},
    };
    for (const Case& c : cases) {
        AssetIndex index;
        RecordingResults results;
        EXPECT_FALSE(index.ParseAssetPackage("packages", c.name, true, false, &results, nullptr, false, true))
            << c.name;
        ASSERT_EQ(results.Entries().size(), 1u) << c.name;
        EXPECT_EQ(results.Entries()[0].text, c.entry) << c.name;
        EXPECT_EQ(results.Entries()[0].severity, 3) << c.name;
        EXPECT_EQ(index.GetRecordCount(), 0u) << c.name;
        EXPECT_EQ(index.GetDirtyFlags(), 0u) << c.name;
    }
    EXPECT_TRUE(downloads.urls.empty());
}

TEST_F(Packages, BuiltInPackagesRegisterTheirAssetsAsBuiltInRecords)
{
    const std::vector<KUID> listed{KUID(5, 1, 0), KUID(5, 2, 3), KUID(5, 3, 0)};
    // Another platform first and desktop in capitals is accepted; the third
    // asset is missing from the content; the build is not this one.
    MakePackage("builtin", "base", listed,
                "target-platform \"android;DESKTOP\"\ncache\n{\n  76401\n  {\n    <kuid:5:1>\n    {\n"
                "      thumbs 3\n    }\n  }\n}\n",
                {KUID(5, 1, 0), KUID(5, 2, 3)});
    AssetIndex index;
    RecordingResults results;
    std::atomic<int32_t> completed{0};
    ASSERT_TRUE(index.ParseAssetPackage("builtin", "base", true, true, &results, &completed, false, true));
    EXPECT_TRUE(results.Has("$kob_package_err_builtin"));
    EXPECT_TRUE(results.Has("$kob_package_rebuild_config_cache"));
    EXPECT_TRUE(results.Has("$kob_package_err_asset_missing"));
    EXPECT_TRUE(fs::exists(Folder("builtin", "base") + "/config-cache.chump"));
    EXPECT_EQ(completed.load(), 2);
    EXPECT_EQ(index.GetRecordCount(), 2u);
    EXPECT_TRUE(index.IsSortPending());
    EXPECT_TRUE(downloads.urls.empty());

    for (size_t i = 0; i < 2; ++i) {
        AssetRecordLock record = index.LockRecord(listed[i], false);
        ASSERT_TRUE(record) << i;
        EXPECT_EQ(std::string(record->originalRoot.TextOrEmpty()), "!");
        EXPECT_EQ(std::string(record->originalPath.Text()),
                  "fld:$(builtin)/base/content/" + std::string(listed[i].ToSpacedText().Text()) + "|");
        // Records of the base content set keep no change signature.
        EXPECT_EQ(record->changeSignature, 0u);
        EXPECT_EQ(record->localRating, 5);
        EXPECT_EQ(std::string(record->name.View()), "Asset " + std::to_string(listed[i].contentId));
        const uint8_t builtIn = AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet;
        EXPECT_EQ(record->status1 & builtIn, builtIn);
        EXPECT_NE(record->status0 & AssetIndexRec::kPristine, 0);
        EXPECT_EQ(record->status2 & AssetIndexRec::kCommitPrivilege, 0);
        EXPECT_NE(record->status2 & AssetIndexRec::kNewlyInstalled, 0);
        EXPECT_NE(record->installTime, 0u);
        EXPECT_NE(record->cacheFlags & AssetIndexRec::kValidated, 0);
        EXPECT_TRUE(index.IsInstalledBuiltIn(listed[i]));
    }
    EXPECT_EQ(index.GetCachedAssetData(KUID(5, 1, 0), "thumbs", false).GetTagCount(), 0u);
    EXPECT_EQ(index.GetCachedAssetData(KUID(5, 1, 0), "", false).GetInt(TagContainer::MakeTagName("thumbs"), 0), 3);

    // Parsed again without force, the installed built-in assets are skipped.
    completed = 0;
    RecordingResults again;
    ASSERT_TRUE(index.ParseAssetPackage("builtin", "base", true, true, &again, &completed, false, true));
    EXPECT_EQ(completed.load(), 0);
    EXPECT_FALSE(again.Has("$kob_package_rebuild_config_cache"));
}

TEST_F(Packages, AnAssetDroppedFromItsPackageLosesItsCopyAndItsRelations)
{
    MakePackage("packages", "trains", {KUID(6, 1, 0), KUID(6, 2, 0)}, kBuilt, {KUID(6, 1, 0), KUID(6, 2, 0)});
    AssetIndex index;
    ASSERT_TRUE(index.ParseAssetPackage("packages", "trains", true, false, nullptr, nullptr, false, false));
    ASSERT_EQ(index.GetRecordCount(), 2u);
    EXPECT_FALSE(index.IsSortPending());
    {
        AssetRecordLock second = index.LockRecord(KUID(6, 2, 0), false);
        EXPECT_EQ(second->changeSignature, 1001u);
        EXPECT_EQ(second->status1 & AssetIndexRec::kInBaseContentSet, 0);
        EXPECT_EQ(second->status0 & AssetIndexRec::kPristine, 0);
        // Registration worked the status answers out.
        EXPECT_NE(second->status1 & AssetIndexRec::kMissingDependenciesKnown, 0);
        EXPECT_NE(second->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown, 0);
    }
    AssetRelationTable::Dependencies().SetRelations(KUID(6, 2, 0), KUIDSet{KUID(6, 1, 0)});
    // Another package's record with a similar name stays.
    AssetIndexRec other(KUID(6, 9, 0));
    other.originalRoot = Zel::PString("!");
    other.originalPath = "fld:$(packages)/trains2/content/kuid 6 9|";
    ASSERT_TRUE(index.AddOrMergeRecord(other, nullptr));

    // Its compiled scripts are cached; another asset depends on it.
    const std::string scripts(KOBGetAssetLibraryCacheFolder(KUID(6, 2, 0), true).View());
    fs::create_directories(scripts);
    WriteFile(scripts + "/0000000100000002.gsl", "library");
    AssetRelationTable::Dependencies().SetRelations(KUID(6, 1, 0), KUIDSet{KUID(6, 2, 0)});

    MakePackage("packages", "trains", {KUID(6, 1, 0)}, kBuilt, {});
    fs::remove(Folder("packages", "trains") + "/config-cache.chump");
    index.TakeDirtyFlags();
    // Not forced: the asset still listed is not registered again, so the
    // relations it has are its own (registering reads them from its config).
    ASSERT_TRUE(index.ParseAssetPackage("packages", "trains", true, false, nullptr, nullptr, false, true));
    {
        AssetRecordLock dropped = index.LockRecord(KUID(6, 2, 0), false);
        ASSERT_TRUE(dropped);
        EXPECT_TRUE(dropped->originalPath.IsEmpty());
        EXPECT_FALSE(dropped->HasStorage());
        EXPECT_EQ(dropped->status1 & AssetIndexRec::kBuiltIn, 0);
    }
    EXPECT_FALSE(AssetRelationTable::Dependencies().HasForward(KUID(6, 2, 0)));
    EXPECT_FALSE(fs::exists(scripts + "/0000000100000002.gsl"));
    EXPECT_TRUE(AssetRelationTable::Dependencies().HasForward(KUID(6, 1, 0)));
    {
        AssetRecordLock kept = index.LockRecord(KUID(6, 9, 0), false);
        EXPECT_FALSE(kept->originalPath.IsEmpty());
        AssetRecordLock listed = index.LockRecord(KUID(6, 1, 0), false);
        EXPECT_FALSE(listed->originalPath.IsEmpty());
    }
    EXPECT_NE(index.GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded, 0u);
    EXPECT_TRUE(index.IsSortPending());

    // Stale locations by the package root and path form as well.
    AssetIndexRec tagged(KUID(6, 3, 0));
    tagged.originalRoot = Zel::PString("packages");
    tagged.originalPath = "trains/content/kuid 6 3.hvarc";
    ASSERT_TRUE(index.AddOrMergeRecord(tagged, nullptr));
    EXPECT_TRUE(index.RemoveStalePackageLocations("trains", KUIDSet{KUID(6, 1, 0)}));
    EXPECT_FALSE(index.RemoveStalePackageLocations("trains", KUIDSet{KUID(6, 1, 0)}));
}

TEST_F(Packages, APackageForAnotherBuildFetchesThisBuildsDataAndRemembersARefusal)
{
    MakePackage("packages", "trains", {KUID(7, 1, 0)}, "target-platform \"desktop\"\npackage-build-number \"12 a/b\"\n",
                {KUID(7, 1, 0)});
    downloads.error = KOBDownloadTask::kRefused;
    AssetIndex index;
    RecordingResults results;
    ASSERT_TRUE(index.ParseAssetPackage("packages", "trains", true, false, &results, nullptr, false, true));
    ASSERT_EQ(downloads.urls.size(), 1u);
    // Texts from the manifest are escaped.
    EXPECT_EQ(downloads.urls[0], "https://prebuilt.test/desktop/prebuilt/76401/prebuilt-trains-12%20a%2Fb-76401.cdp");
    EXPECT_TRUE(results.Has("$kob_package_update_failed_download"));
    EXPECT_TRUE(index.IsPackageRefused(Zel::PString("trains")));
    EXPECT_TRUE(updates.applied.empty());
    EXPECT_TRUE(index.IsKnown(KUID(7, 1, 0)));
    EXPECT_EQ(downloads.releases.size(), 1u);

    // A download that succeeds is installed and the new manifest read.
    downloads.error = 0;
    downloads.file = Temp().Path() + "/update.cdp";
    updates.manifestFolder = Folder("packages", "trains");
    updates.manifest = std::string(kBuilt) + "assets\n{\n  0\n  {\n    kuid <kuid:7:1>\n  }\n}\n";
    RecordingResults second;
    ASSERT_TRUE(index.ParseAssetPackage("packages", "trains", false, false, &second, nullptr, false, true));
    EXPECT_EQ(updates.applied, std::vector<std::string>{downloads.file});
    EXPECT_FALSE(second.Has("$kob_package_update_failed_download"));
}

TEST_F(Packages, ThePrebuiltFetchTriesEachPackageOnceAndOnlyForItsPlatforms)
{
    MakePackage("packages", "trains", {KUID(8, 1, 0), KUID(8, 2, 0)},
                "target-platform \"desktop\"\npackage-build-number \"3\"\n", {KUID(8, 1, 0), KUID(8, 2, 0)});
    MakePackage("packages", "mobile", {KUID(8, 5, 0)}, "target-platform \"s3tc;etc\"\npackage-build-number \"3\"\n",
                {KUID(8, 5, 0)});
    MakePackage("packages", "current", {KUID(8, 6, 0)},
                "target-build-versions\n{\n  76401 0\n  76400 1\n}\npackage-build-number \"3\"\n", {KUID(8, 6, 0)});
    // The job reads the binary manifest only.
    for (const char* name : {"trains", "mobile", "current"}) {
        TagContainer manifest;
        ASSERT_TRUE(LoadPackageManifest(CXString(Folder("packages", name).c_str()), manifest));
        TagFolderAccessor folder(CXString(Folder("packages", name).c_str()), CXString());
        ASSERT_TRUE(manifest.SaveToFile(&folder, CXString("manifest.chump")));
    }
    AssetIndex index;
    for (const char* name : {"trains", "mobile", "current"})
        ASSERT_TRUE(index.ParseAssetPackage("packages", name, true, false, nullptr, nullptr, false, false));
    downloads.urls.clear();
    downloads.releases.clear();
    updates.applied.clear();
    downloads.file = Temp().Path() + "/update.cdp";
    // The update makes the package one for this build, so the parse that
    // follows it asks for nothing more.
    updates.manifestFolder = Folder("packages", "trains");
    updates.manifest =
        std::string(kBuilt) + "assets\n{\n  0\n  {\n    kuid <kuid:8:1>\n  }\n  1\n  {\n    kuid <kuid:8:2>\n  }\n}\n";

    FetchPrebuiltPackageJob(index, KUID(8, 1, 0));
    ASSERT_EQ(downloads.urls.size(), 1u);
    EXPECT_EQ(downloads.urls[0], "https://prebuilt.test/desktop/prebuilt/76401/prebuilt-trains-3-76401.cdp");
    EXPECT_EQ(downloads.releases, std::vector<bool>{true});
    EXPECT_EQ(updates.applied.size(), 1u);
    // The second asset of the same package is not tried again.
    FetchPrebuiltPackageJob(index, KUID(8, 2, 0));
    EXPECT_EQ(downloads.urls.size(), 1u);
    // No device platform named, and a value 0 under "76401": one fetch, the
    // second package is never fetched.
    FetchPrebuiltPackageJob(index, KUID(8, 5, 0));
    EXPECT_EQ(downloads.urls.size(), 1u);
    updates.manifestFolder.clear();
    FetchPrebuiltPackageJob(index, KUID(8, 6, 0));
    ASSERT_EQ(downloads.urls.size(), 3u);
    // The job's own request, then the parse's after the (unchanged) update.
    EXPECT_EQ(downloads.urls[1], "https://prebuilt.test/desktop/prebuilt/76401/prebuilt-current-3-76401.cdp");
    EXPECT_EQ(downloads.urls[2], downloads.urls[1]);
    // Unknown assets and assets outside packages do nothing.
    AssetIndexRec loose(KUID(8, 9, 0));
    loose.localPath = "!fld:$(local)/kuid 8 9|";
    ASSERT_TRUE(index.AddOrMergeRecord(loose, nullptr));
    FetchPrebuiltPackageJob(index, KUID(8, 9, 0));
    FetchPrebuiltPackageJob(index, KUID(8, 99, 0));
    EXPECT_EQ(downloads.urls.size(), 3u);
    // A reset index tries again.
    EXPECT_TRUE(index.IsPackageRefused(Zel::PString("trains")));
    index.Reset();
    EXPECT_FALSE(index.IsPackageRefused(Zel::PString("trains")));
}

// Dependencies from a configuration's "kuid-table", as the accessors read them.
class TableDependencies : public KOBAccessorServices
{
public:
    void CollectDependencies(const KUID&, const TagContainer& config, KUIDSet& out) override
    {
        const TagContainer table = config.GetSoup(TagContainer::MakeTagName("kuid-table"));
        for (uint64_t i = 0; i < table.GetTagCount(); ++i) {
            const KUID kuid = table.GetAsKUID(table.GetTagName(i), KUID::Null());
            if (!kuid.IsNull())
                out.Insert(kuid);
        }
    }
};

// Packages parsed into the process's index, where the records' status
// answers are worked out.
class PackagesInTheIndex : public Packages
{
protected:
    void SetUp() override
    {
        Packages::SetUp();
        index.Reset();
        index.StartEmptySettings();
        m_previousAccessors = KOBAccessorServices::Install(&dependencies);
    }
    void TearDown() override
    {
        KOBAccessorServices::Install(m_previousAccessors);
        index.Reset();
        index.StartEmptySettings();
        Packages::TearDown();
    }

    // An installed asset with a local copy on disk, depending on the given ones.
    void AddLocal(const KUID& kuid, const KUIDSet& dependencies)
    {
        const std::string folder = "local/" + std::to_string(kuid.userId) + "-" + std::to_string(kuid.contentId);
        fs::create_directories(User() + "/" + folder);
        AssetIndexRec record(kuid);
        record.localPath = Zel::String(folder.c_str());
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
        AssetRelationTable::Dependencies().SetRelations(kuid, dependencies);
    }

    // Overwrites a stored asset's configuration in a package made before.
    void WriteConfig(const std::string& root, const std::string& name, const KUID& kuid, const std::string& text)
    {
        const std::string path = Folder(root, name) + "/content/" + kuid.ToSpacedText().Text();
        TagFolderAccessor accessor(CXString(path.c_str()), CXString());
        ASSERT_TRUE(Text(text).SaveToFile(&accessor, CXString("config.chump")));
    }

    AssetIndex& index = AssetIndex::Global();
    TableDependencies dependencies;

private:
    KOBAccessorServices* m_previousAccessors = nullptr;
};

TEST_F(PackagesInTheIndex, AssetsWaitingForAPackagedDependencyWorkTheirStatusOutAgain)
{
    struct Case
    {
        const char* root;
        bool pristine;
    };
    const Case cases[] = {{"packages", false}, {"builtin", true}};
    const KUID dependency(9, 1, 0);
    const KUID dependant(9, 2, 0);
    const KUID further(9, 3, 0); // depends on the dependant
    const KUID needy(9, 4, 0);   // packaged, depends on an asset nobody has
    const KUID absent(9, 5, 0);
    for (const Case& c : cases) {
        index.Reset();
        AssetRelationTable::Dependencies().Clear();
        AddLocal(dependant, KUIDSet{dependency});
        AddLocal(further, KUIDSet{dependant});
        for (const KUID& kuid : {dependant, further}) {
            AssetRecordLock record = index.LockRecord(kuid, true);
            ASSERT_TRUE(record) << c.root;
            EXPECT_TRUE(record->HasMissingDependencies()) << c.root;
            EXPECT_TRUE(record->HasAssetGotFaultyDependencies()) << c.root;
        }

        const std::string name = std::string("deps-") + c.root;
        MakePackage(c.root, name, {dependency, needy}, kBuilt, {dependency, needy});
        WriteConfig(c.root, name, needy,
                    "kuid " + K(needy) + "\nkind \"scenery\"\nusername \"Needy\"\nholvar-build 4.6\n"
                    "kuid-table\n{\n  0 " + K(absent) + "\n}\n");
        ASSERT_TRUE(index.ParseAssetPackage(c.root, name.c_str(), true, c.pristine, nullptr, nullptr, false, true))
            << c.root;

        // The cached answers went, and asked again they see the new asset.
        for (const KUID& kuid : {dependant, further}) {
            AssetRecordLock record = index.LockRecord(kuid, true);
            ASSERT_TRUE(record) << c.root;
            EXPECT_EQ(record->status1 & AssetIndexRec::kMissingDependenciesKnown, 0) << c.root << " " << K(kuid);
            EXPECT_EQ(record->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown, 0) << c.root << " " << K(kuid);
            EXPECT_FALSE(record->HasMissingDependencies()) << c.root << " " << K(kuid);
            EXPECT_FALSE(record->HasAssetGotFaultyDependencies()) << c.root << " " << K(kuid);
        }
        // What a packaged asset depends on is recorded with it.
        EXPECT_TRUE(AssetRelationTable::Dependencies().HasForward(needy)) << c.root;
        AssetRecordLock packaged = index.LockRecord(needy, true);
        ASSERT_TRUE(packaged) << c.root;
        EXPECT_TRUE(packaged->HasMissingDependencies()) << c.root;
        EXPECT_EQ(packaged->changeSignature, 1001u) << c.root;
    }
}

} // namespace
