#include "index/AssetDatabaseFile.h"

#include "index/AssetIndex.h"
#include "paths/CXFileSystem.h"

#include "KillTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace {

// A child process rewrites the database file again and again and is killed
// at a random moment; every reopen must find a complete file.
TEST(DatabaseCrash, AKilledWriterLeavesTheOldOrTheNewFileNeverAHalfOne)
{
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    for (int32_t i = 0; i < 300; ++i) {
        AssetIndexRec record(KUID(77, i, 0));
        record.name = CXString::Format("Record %d", i);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    vosktest::TempFolder temp("vosk-hdx-kill");
    const CXString path((temp / "assets.hdx").c_str());
    ASSERT_TRUE(index.WriteDatabaseFile(path));

    std::mt19937 random(99);
    int loaded = 0;
    for (int trial = 0; trial < 200; ++trial) {
        ASSERT_TRUE(vosktest::KillWorkerAtRandom(
            [&](int32_t n) {
                index.SetSettingInt("developer", "generation", n);
                index.WriteDatabaseFile(path);
            },
            4000, random));
        AssetIndex reader;
        reader.StartEmptySettings();
        ASSERT_TRUE(reader.LoadDatabaseFile(path)) << "trial " << trial;
        ASSERT_EQ(reader.GetRecordCount(), 300u) << "trial " << trial;
        ++loaded;
    }
    EXPECT_EQ(loaded, 200);
    index.Reset();
    index.StartEmptySettings();
}

} // namespace

#include "database/KOBDatabase.h"

#include "AssetDBTestSupport.h"

namespace {

// The whole write protocol (backup step, temporary file, renames) in a child
// killed at random moments: the files a start looks at, in the order it
// looks (live, temporary, backup), always give a complete index.
class DatabaseProtocolCrash : public assetdbtest::DatabaseRoots
{};

TEST_F(DatabaseProtocolCrash, AKilledWriteAlwaysLeavesAFileTheStartRecoversFrom)
{
    KOBSetupDatabaseFolders();
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_TRUE(index.AddOrMergeRecord(AssetIndexRec(KUID(78, i, 0)), nullptr));
    KOBInternalWriteDatabase();
    const CXString live = KOBGetLiveDatabasePath();
    const CXString temporary = KOBGetTemporaryDatabasePath();
    const CXString backup = KOBGetBackupDatabasePath();
    ASSERT_TRUE(CXFileSystem::Exists(live));

    // Kills fall anywhere across about three whole writes, however slow this
    // build or this machine's load makes one.
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        KOBBackupDatabaseFile();
        KOBInternalWriteDatabase();
    }
    const auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - before) / 3;
    vosktest::KillWindow killWindow{uint32_t(std::max<int64_t>(10000, 3 * oneWrite.count()))};

    std::mt19937 random(7);
    int32_t newest = -1;
    for (int trial = 0; trial < 200; ++trial) {
        ASSERT_TRUE(killWindow.Kill(
            [&](int32_t n) {
                index.SetSettingInt("developer", "generation", n);
                index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
                KOBBackupDatabaseFile();
                KOBInternalWriteDatabase();
            },
            random));
        AssetIndex reader;
        reader.StartEmptySettings();
        bool loaded = false;
        for (const CXString* path : {&live, &temporary, &backup})
            if (!loaded && CXFileSystem::Exists(*path))
                loaded = reader.LoadDatabaseFile(*path);
        ASSERT_TRUE(loaded) << "trial " << trial;
        ASSERT_EQ(reader.GetRecordCount(), 300u) << "trial " << trial;
        newest = std::max(newest, reader.GetSettingInt("developer", "generation", -1));
    }
    // The children got through whole writes, not only through the first steps
    // (the first file has no generation).
    EXPECT_GE(newest, 0);
    index.Reset();
    index.StartEmptySettings();
}

} // namespace
