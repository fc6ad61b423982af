/*
 * Runs the repair scan over real folders below temporary roots and checks what it registers in the
 * index, moves to the backups or leaves alone. A scan walks the hash folders and hands each
 * storage it finds to a task group as a job, so a test lets the group finish before it looks at
 * the disk, the index or the messages. The job counter shows how many storages were picked up, and
 * a set of known storages keeps a scan away from those the index already names.
 */
#include "database/KOBRepairScan.h"
#include "database/KOBTaskGroup.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "time/CXTestClock.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class RepairScan : public assetdbtest::DatabaseRoots
{
protected:
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        index.Reset();
        index.StartEmptySettings();
    }
    void TearDown() override
    {
        index.Reset();
        index.StartEmptySettings();
    }

    // A folder counts as an asset through its config.txt: content 10 gives "kuid <kuid:1:10>",
    // which the scan registers as KUID(1, 10, 0).
    void Asset(const std::string& folder, int32_t content)
    {
        fs::create_directories(folder);
        assetdbtest::WriteFile(folder + "/config.txt",
                               "kuid <kuid:1:" + std::to_string(content) + ">\nkind \"mesh\"\nname \"Asset\"\n");
    }
    // Creates the parent folders as well, so a path like "hash-00/bad/readme.txt" yields a folder
    // that is not an asset.
    void Plain(const std::string& path, const std::string& text = "x")
    {
        fs::create_directories(fs::path(path).parent_path());
        assetdbtest::WriteFile(path, text);
    }
    CXAutoReference<HolvarAssetAccessor> Folder(const std::string& path)
    {
        return GetHolvarAssetAccessorForLocalFolder(CXString(path.c_str()), CXString());
    }
    bool Trashed() const
    {
        const fs::path backups = User() + "/backups";
        // Existence is tested first because is_empty throws for a path that is not there.
        return fs::exists(backups) && !fs::is_empty(backups);
    }

    AssetIndex& index = AssetIndex::Global();
};

TEST_F(RepairScan, HashFoldersRegisterAssetsAndTrashWhatIsNotOne)
{
    const std::string hash = User() + "/local/hash-00";
    Asset(hash + "/good", 10);
    Asset(User() + "/local/hash-A7/other", 11);
    Plain(hash + "/bad/readme.txt");
    Plain(hash + "/onlyds/.DS_Store");
    Plain(hash + "/stray.txt");
    Plain(hash + "/.ds_store");
    Plain(User() + "/local/hash-zz/ignored/readme.txt"); // not a hash folder name
    assetdbtest::RecordingResults results;
    // Declared before the group, so it outlives the jobs that count in it.
    std::atomic<int32_t> jobs{0};
    {
        KOBTaskGroup group;
        auto folder = Folder(User() + "/local");
        ScanHashFolders(folder.Get(), kKOBStorageLocal, nullptr, group, &results, &jobs);
        // Registering and moving happen in the jobs, so the checks below would be premature
        // without this.
        group.Wait();
    }
    // One job for each subfolder of a valid hash folder. The loose files and the contents of
    // hash-zz are not counted.
    EXPECT_EQ(jobs.load(), 4); // good, other, bad, onlyds
    EXPECT_TRUE(index.IsKnown(KUID(1, 10, 0)));
    EXPECT_TRUE(index.IsKnown(KUID(1, 11, 0)));
    {
        AssetRecordLock good = index.LockRecord(KUID(1, 10, 0), false);
        ASSERT_TRUE(bool(good));
        EXPECT_FALSE(good->localPath.IsEmpty());
    }
    EXPECT_EQ(index.GetRepairLevel(), 100);
    EXPECT_TRUE(results.Has("Moving aside unknown file: " + hash + "/stray.txt"));
    EXPECT_TRUE(results.Has("$kobtask_repair_trashed"));
    // A folder that holds nothing but .DS_Store is removed without a message, and the same kind of
    // file directly in the hash folder is left there and not mentioned.
    for (const auto& entry : results.Entries()) {
        EXPECT_EQ(entry.text.find("onlyds"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("ds_store"), std::string::npos) << entry.text;
    }
    EXPECT_FALSE(fs::exists(hash + "/stray.txt"));
    EXPECT_FALSE(fs::exists(hash + "/bad"));
    EXPECT_FALSE(fs::exists(hash + "/onlyds"));
    EXPECT_TRUE(fs::exists(hash + "/.ds_store"));
    EXPECT_TRUE(fs::exists(hash + "/good"));
    EXPECT_TRUE(fs::exists(User() + "/local/hash-zz/ignored"));
    EXPECT_TRUE(Trashed());
}

TEST_F(RepairScan, WhatCannotGoToTheTrashStaysWhereItIs)
{
    CXTestClock clock;
    clock.Install();
    // No backup folder can be made: the backups folder is a plain file.
    fs::remove_all(User() + "/backups");
    // A folder cannot be created below a plain file, so each attempt to move something aside has
    // to fail.
    assetdbtest::WriteFile(User() + "/backups", "not a folder");
    Plain(User() + "/editing/unknown.bin", "keep me");
    Plain(User() + "/editing/notanasset/readme.txt", "keep me too");
    Plain(User() + "/local/hash-00/stray.txt", "and me");
    KOBScanUnreferencedEditingStorages(index);
    {
        KOBTaskGroup group;
        auto folder = Folder(User() + "/local");
        ScanHashFolders(folder.Get(), kKOBStorageLocal, nullptr, group, nullptr, nullptr);
        group.Wait();
    }
    // The contents are compared, not just the existence, so a file that was emptied or replaced on
    // the way would be noticed.
    EXPECT_EQ(assetdbtest::ReadFile(User() + "/editing/unknown.bin"), "keep me");
    EXPECT_EQ(assetdbtest::ReadFile(User() + "/editing/notanasset/readme.txt"), "keep me too");
    EXPECT_EQ(assetdbtest::ReadFile(User() + "/local/hash-00/stray.txt"), "and me");
}

// The same kind of broken folder that is trashed in the local area stays here, because it is
// scanned as an original storage. It is reported as ignored, with severity 2.
TEST_F(RepairScan, AnInvalidStorageOfTheReadOnlyAreasStaysAndIsReported)
{
    const std::string builtin = Resources() + "/builtin/hash-01";
    Plain(builtin + "/broken/readme.txt");
    assetdbtest::RecordingResults results;
    KOBTaskGroup group;
    auto folder = Folder(Resources() + "/builtin");
    ScanStorageFolder(group, folder.Get(), CXString("hash-01"), kKOBStorageOriginal, nullptr, {}, &results, nullptr);
    group.Wait();
    EXPECT_TRUE(results.Has("$kobtask_repair_ignored"));
    ASSERT_FALSE(results.Entries().empty());
    EXPECT_EQ(results.Entries().back().severity, 2);
    EXPECT_TRUE(fs::exists(builtin + "/broken/readme.txt"));
}

TEST_F(RepairScan, KnownStoragesAreLeftAndACancelledScanDoesNothing)
{
    const std::string hash = User() + "/local/hash-00";
    Asset(hash + "/good", 10);
    Plain(hash + "/stray.txt");
    auto folder = Folder(User() + "/local");
    std::atomic<int32_t> jobs{0};
    {
        // Set before the scan starts, so not one job may be created and even the stray file stays.
        // The flag is declared before the group and therefore outlives it.
        std::atomic<bool> cancel{true};
        KOBTaskGroup group;
        ScanHashFolders(folder.Get(), kKOBStorageLocal, &cancel, group, nullptr, &jobs);
    }
    EXPECT_EQ(jobs.load(), 0);
    EXPECT_TRUE(fs::exists(hash + "/stray.txt"));

    KOBKnownStorages known;
    {
        KOBTaskGroup group;
        // The set of known storages is still empty, so the good folder is picked up. There is no
        // explicit wait: the checks after the block rely on the group finishing its jobs when it
        // is destroyed.
        ScanStorageFolder(group, folder.Get(), CXString("hash-00"), kKOBStorageLocal, nullptr, known, nullptr, &jobs);
    }
    EXPECT_EQ(jobs.load(), 1);
    ASSERT_TRUE(index.IsKnown(KUID(1, 10, 0)));
    // Now the index names it: a second scan leaves it to its record.
    known = KOBCollectStorageLocations(index);
    // The one entry is the local folder of the asset that the first scan registered.
    EXPECT_EQ(known.size(), 1u);
    {
        KOBTaskGroup group;
        ScanStorageFolder(group, folder.Get(), CXString("hash-00"), kKOBStorageLocal, nullptr, known, nullptr, &jobs);
    }
    // The counter carries on from the scan before, so a value still at 1 means that the known
    // folder got no second job.
    EXPECT_EQ(jobs.load(), 1);
}

} // namespace
