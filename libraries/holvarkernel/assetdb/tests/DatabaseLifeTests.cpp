/*
 * Takes the asset database through whole lives: open, load, change, idle, write, close and open
 * again, checking the files left on disk after the steps. The tests share the global AssetIndex
 * and a clock moved by hand, so delays of minutes pass in one step. Open() waits for the load
 * thread and IdleAfter() for the writer, so the checks that follow see a settled state. Crashes
 * and damage are staged by moving, cutting or replacing files while the database is closed.
 * TearDown closes and forgets the database before it takes away the services and the clock.
 */
#include "database/KOBDatabase.h"
#include "database/KOBDatabaseServices.h"

#include "copying/KOBAssetStorageFolders.h"

#include "index/AssetDatabaseFile.h"
#include "index/AssetIndex.h"
#include "time/CXTestClock.h"
#include "workers/CXWorkerHost.h"

#include "AssetDBTestSupport.h"
#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include <atomic>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The callback is a plain function without a context argument, so what it sees goes into globals,
// which SetUp resets for each test. They are atomic because the callback runs on a worker while
// the test has its own thread.
std::atomic<uint32_t> g_changes{0};
std::atomic<int> g_calls{0};

// The bits are merged and the calls counted, so a test can tell one report carrying two changes
// from two reports.
void OnChange(uint32_t bits)
{
    g_changes.fetch_or(bits);
    g_calls.fetch_add(1);
}

// Stands in for the services the database calls out to. specManagers is a balance, not a total: it
// is 1 while a database is open and must be back at 0 after closing.
class RecordingServices : public KOBDatabaseServices
{
public:
    void PostMainThreadMessage(uint32_t message, uintptr_t, intptr_t) override { posted.store(message); }
    void CreateSpecManager() override { specManagers.fetch_add(1); }
    void DeleteSpecManager() override { specManagers.fetch_sub(1); }
    std::atomic<uint32_t> posted{0};
    std::atomic<int> specManagers{0};
};

class DatabaseLife : public assetdbtest::DatabaseRoots
{
protected:
    void SetUp() override
    {
        // The base must come first, since the folders are made below the roots it prepares. Clock
        // and services go in before any test opens a database.
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        m_clock.Install();
        m_previous = KOBDatabaseServices::Install(&m_services);
        g_changes.store(0);
        g_calls.store(0);
    }
    void TearDown() override
    {
        // The order matters: forgetting has no effect while a database is open, and closing may
        // still write, so the services and the clock stay installed until both calls are done. The
        // index outlives the test, so its settings are emptied for the next one.
        KOBCloseDatabase();
        KOBForgetClosedDatabase();
        KOBDatabaseServices::Install(m_previous);
        m_clock.Uninstall();
        AssetIndex::Global().StartEmptySettings();
    }

    // Opens and waits for the load thread.
    void Open(bool allowRecovery = true)
    {
        // A failed ASSERT in this helper ends the helper, not the test that called it.
        KOBDatabaseOpenParams parameters;
        parameters.onChange = &OnChange;
        parameters.allowRecovery = allowRecovery ? 1 : 0;
        ASSERT_TRUE(KOBOpenDatabase(parameters));
        KOBReapDatabaseThreads();
        ASSERT_TRUE(AssetIndex::Global().AreSettingsLoaded());
    }

    void AddRecords(int32_t count, int32_t first = 0)
    {
        // The second number of the id is i itself, so ids never repeat within a range; i = 999
        // gives KUID(509, 999, 0), as 999 % 11 is 9. Pass another first to add to earlier records
        // rather than meet them again. Each lock is released at the end of its turn, before the
        // wait below.
        for (int32_t i = first; i < first + count; ++i) {
            AssetRecordLock record = AssetIndex::Global().CreateRecord(KUID(500 + i % 11, i, 0), "Asset");
            ASSERT_TRUE(bool(record));
        }
        // The wait polls through the kernel clock: under load its polls would
        // add seconds of test time after the last change.
        m_clock.SetSleepsAdvance(false);
        // The first record change moves the live file aside, and without this wait a test could
        // look for the files too early.
        KOBWaitForDatabaseBackup();
        m_clock.SetSleepsAdvance(true);
    }

    // One idle step after the clock moved on, then the writer waited for.
    void IdleAfter(double seconds)
    {
        // The whole span passes in one jump followed by a single idle step, so IdleAfter(200)
        // gives the database one chance to write, not many.
        m_clock.AdvanceMillis(int64_t(seconds * 1000));
        KOBDatabaseIdle();
        KOBReapDatabaseThreads();
    }

    // A write goes to the temporary name in the cache and is then moved to the live name. When
    // records are added, the live file becomes the backup, so until the next write there may be no
    // live file at all.
    std::string Live() const { return User() + "/assets.hdx"; }
    std::string Temporary() const { return User() + "/cache/assets.hdx"; }
    std::string Backup() const { return User() + "/cache/assets.bku"; }

    CXTestClock m_clock;
    RecordingServices m_services;
    KOBDatabaseServices* m_previous = nullptr;
};

// The first write is due 15 seconds after the start: 14 seconds are too few, and the 2 more make
// 16.
TEST_F(DatabaseLife, AFreshStartIsEmptyAtRepairLevel100AndWritesALiveFileSoonAfter)
{
    EngineLogCapture log;
    Open();
    AssetIndex& index = AssetIndex::Global();
    EXPECT_EQ(index.GetRecordCount(), 0u);
    EXPECT_EQ(index.GetRepairLevel(), 100);
    EXPECT_GE(log.Count("No prebuilt database at '" + Resources() + "/prebuilt/assets.hdx'"), 1u);
    EXPECT_EQ(m_services.specManagers.load(), 1);
    EXPECT_FALSE(fs::exists(Live()));
    IdleAfter(14);
    EXPECT_FALSE(fs::exists(Live()));
    IdleAfter(2);
    EXPECT_TRUE(fs::exists(Live()));
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_EQ(index.GetDirtyFlags(), 0u);
    // The file holds the user settings, the account's among them: the user's alone.
    EXPECT_EQ(fs::status(Live()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DatabaseLife, UnfinishedWritesOfEndedProcessesGoAtOpenAndOthersStay)
{
    // A process that has ended: a child reaped at once.
    const pid_t child = ::fork();
    // _exit leaves the child without running the exit handlers or flushing the output buffers it
    // copied from the test process.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Until it is reaped, an ended child still holds its process id and would look alive.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string cache = User() + "/cache/";
    const std::string dead = "assets-" + std::to_string(child) + "-0.tmp";
    const std::string deadToo = "assets-" + std::to_string(child) + "-17.tmp";
    const std::string ours = "assets-" + std::to_string(::getpid()) + "-0.tmp";
    const std::string living = "assets-" + std::to_string(::getppid()) + "-3.tmp";
    // The first two carry the ids of running processes, this one and its parent. The others miss
    // the pattern in one place each: no number, another extension, another prefix.
    const std::vector<std::string> kept = {ours, living, "assets-x.tmp", "assets-" + std::to_string(child) + ".bin",
                                           "other-" + std::to_string(child) + "-0.tmp"};
    for (const std::string& name : kept)
        assetdbtest::WriteFile(cache + name, "k");
    assetdbtest::WriteFile(cache + dead, std::string(1000, 'd'));
    assetdbtest::WriteFile(cache + deadToo, "d");
    Open();
    EXPECT_FALSE(fs::exists(cache + dead));
    EXPECT_FALSE(fs::exists(cache + deadToo));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(cache + name)) << name;

    // A write leaves no temporary of its own behind.
    AddRecords(3);
    IdleAfter(16);
    ASSERT_TRUE(fs::exists(Live()));
    // Of the five kept names one ends in .bin, which leaves four with .tmp; a fifth would be a
    // leftover of the write just made.
    size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(User()))
        temporaries += entry.path().extension() == ".tmp";
    for (const auto& entry : fs::directory_iterator(cache))
        temporaries += entry.path().extension() == ".tmp";
    EXPECT_EQ(temporaries, 4u); // the four kept above
}

TEST_F(DatabaseLife, CommandsWaitForTheLoadThreadBeforeTheyUseTheIndex)
{
    // Opened directly, because Open() would wait for the load itself and leave the waiters nothing
    // to wait for.
    KOBDatabaseOpenParams parameters;
    ASSERT_TRUE(KOBOpenDatabase(parameters));
    // Waiters on several threads all return only once the load has ended.
    std::vector<std::thread> waiters;
    std::atomic<int> loadedWhenReturned{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (KOBWaitForDatabaseLoad() && AssetIndex::Global().AreSettingsLoaded())
                loadedWhenReturned.fetch_add(1);
        });
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(loadedWhenReturned.load(), 3);
    KOBCloseDatabase();
    // With the database closed, the wait answers false instead of blocking.
    EXPECT_FALSE(KOBWaitForDatabaseLoad());
}

TEST_F(DatabaseLife, AThousandRecordsAreWritten15SecondsAfterTheLastChangeAndReopenTheSame)
{
    Open();
    IdleAfter(16);
    ASSERT_TRUE(fs::exists(Live()));
    AddRecords(1000);
    // The first record change moved the live file aside.
    EXPECT_FALSE(fs::exists(Live()));
    EXPECT_TRUE(fs::exists(Backup()));
    // The wait counts from the last change. After 10 seconds the touch starts it afresh, so 10
    // more make 20 since the records were added but just 10 since the touch; the final 6 bring
    // that to 16.
    IdleAfter(10);
    EXPECT_FALSE(fs::exists(Live()));
    // Touching a record puts the write off again.
    {
        // Taking the lock is enough to count as a change, though no field is written. It is
        // released at the brace, before the idle step.
        AssetRecordLock touch = AssetIndex::Global().LockRecord(KUID(500, 0, 0), false);
    }
    IdleAfter(10);
    EXPECT_FALSE(fs::exists(Live()));
    IdleAfter(6);
    ASSERT_TRUE(fs::exists(Live()));
    const std::string written = assetdbtest::ReadFile(Live());

    KOBCloseDatabase();
    // Closing empties the global index, so the count after opening again can come only from the
    // file.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 0u);
    // A settings read after closing answers at once.
    EXPECT_EQ(AssetIndex::Global().GetSettingInt("developer", "unset", 5), 5);
    EXPECT_EQ(m_services.specManagers.load(), 0);
    Open();
    AssetIndex& index = AssetIndex::Global();
    EXPECT_EQ(index.GetRecordCount(), 1000u);
    EXPECT_TRUE(index.IsKnown(KUID(500 + 999 % 11, 999, 0)));
    EXPECT_EQ(index.GetRepairLevel(), 100); // the fresh start's level is kept
    // A rewrite of what was read is the same file, byte for byte.
    const CXString again((Temp() / "again.hdx").c_str());
    // Equal bytes mean that loading loses nothing the file holds and that writing the same content
    // gives the same order.
    ASSERT_TRUE(index.WriteDatabaseFile(again));
    EXPECT_EQ(assetdbtest::ReadFile(Temp() / "again.hdx"), written);
}

// A run that changes nothing leaves the database file alone: the same bytes
// in the same file (nothing renamed over it) with the same time, however long
// it idles and when it closes.
TEST_F(DatabaseLife, ARunThatChangesNothingLeavesTheLiveFileUntouched)
{
    Open();
    AddRecords(20);
    AssetIndex::Global().SetSettingString("interface", "language", Zel::PString("de"));
    AssetIndex::Global().SetSettingInt("internet", "port", 8080);
    // Lets the changes above be written, so that the second run starts from a finished file with
    // nothing pending.
    IdleAfter(200);
    KOBCloseDatabase();
    KOBForgetClosedDatabase();
    ASSERT_TRUE(fs::exists(Live()));
    const std::string bytes = assetdbtest::ReadFile(Live());
    struct stat before = {};
    ASSERT_EQ(::stat(Live().c_str(), &before), 0);

    Open();
    AssetIndex& index = AssetIndex::Global();
    EXPECT_EQ(index.GetRecordCount(), 20u);
    EXPECT_EQ(std::string(index.GetSettingString("interface", "language").TextOrEmpty()), "de");
    EXPECT_EQ(index.GetSettingInt("internet", "port", 0), 8080);
    // Writing a setting's own value again is no change either.
    index.SetSettingInt("internet", "port", 8080);
    EXPECT_EQ(index.GetDirtyFlags(), 0u);
    // Both jumps pass the 15 second and the 120 second limit, so a change wrongly marked would be
    // written here.
    IdleAfter(200);
    IdleAfter(200);
    KOBCloseDatabase();

    struct stat after = {};
    ASSERT_EQ(::stat(Live().c_str(), &after), 0);
    // A file renamed into place brings its own inode, so this catches a rewrite with equal
    // content, which comparing the bytes can't show.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(assetdbtest::ReadFile(Live()), bytes);
}

TEST_F(DatabaseLife, StateChangesAloneWaitForTwoMinutesOfQuiet)
{
    Open();
    // Gets the fresh start's own write out of the way, so that the mark below is the one pending
    // change.
    IdleAfter(16);
    ASSERT_TRUE(fs::exists(Live()));
    AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecords);
    EXPECT_TRUE(fs::exists(Live())); // bit 2 keeps the live file
    // 60 and 59 make 119 seconds, one short of the limit; 2 more make 121 and the write happens.
    IdleAfter(60);
    IdleAfter(59);
    EXPECT_NE(AssetIndex::Global().GetDirtyFlags(), 0u);
    IdleAfter(2);
    EXPECT_EQ(AssetIndex::Global().GetDirtyFlags(), 0u);
    EXPECT_TRUE(fs::exists(Live()));
    // Patch notices and cached data alone never start a write.
    AssetIndex::Global().MarkDirty(AssetIndex::kDirtyPatchNotices | AssetIndex::kDirtyCachedData);
    IdleAfter(500);
    EXPECT_NE(AssetIndex::Global().GetDirtyFlags(), 0u);
}

TEST_F(DatabaseLife, ASteadyStreamOfChangesIsWrittenAtLeastEvery120Seconds)
{
    Open();
    IdleAfter(16);
    AssetIndex& index = AssetIndex::Global();
    index.MarkDirty(AssetIndex::kDirtyRecords);
    // Changes come every 10 seconds, so the quiet time never grows long enough to start a write.
    // The other limit counts from the first change: the loop ends at 110 seconds with the flags
    // still set, and the last 11 make 121.
    for (int step = 0; step < 11; ++step) {
        index.MarkDirty(AssetIndex::kDirtyRecords);
        IdleAfter(10);
        ASSERT_NE(index.GetDirtyFlags(), 0u) << step;
    }
    index.MarkDirty(AssetIndex::kDirtyRecords);
    IdleAfter(11);
    EXPECT_EQ(index.GetDirtyFlags(), 0u);
}

TEST_F(DatabaseLife, WithOnlyTheCacheFileTheStartRecoversAtRepairLevel100)
{
    Open();
    AddRecords(20);
    IdleAfter(16);
    ASSERT_TRUE(fs::exists(Live()));
    KOBCloseDatabase();
    // The run that wrote the cache file died before moving it in, after it
    // had made an asset in the editing area.
    fs::rename(Live(), Temporary());
    fs::remove(Backup());
    fs::create_directories(User() + "/editing/made");
    assetdbtest::WriteFile(User() + "/editing/made/config.txt", "kuid <kuid:1:77>\nkind \"mesh\"\nname \"Made\"\n");
    Open();
    AssetIndex& index = AssetIndex::Global();
    // 20 records come from the cache file and one from the asset in the editing folder, so
    // recovery also looks through the folders for what the file doesn't know.
    EXPECT_EQ(index.GetRecordCount(), 21u);
    EXPECT_TRUE(index.IsKnown(KUID(1, 77, 0)));
    EXPECT_EQ(index.GetRepairLevel(), 100);
    // Kept as the backup, and a new live file written at once.
    EXPECT_TRUE(fs::exists(Backup()));
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_TRUE(fs::exists(Live()));
    EXPECT_FALSE(KOBIsDatabaseRecovering());
}

TEST_F(DatabaseLife, WithOnlyTheBackupTheStartRecoversFromIt)
{
    Open();
    AddRecords(5);
    IdleAfter(16);
    AddRecords(3, 100); // unsaved: the live file is now the backup
    ASSERT_FALSE(fs::exists(Live()));
    ASSERT_TRUE(fs::exists(Backup()));
    // What a killed process leaves: the backup alone.
    const std::string backup = assetdbtest::ReadFile(Backup());
    KOBCloseDatabase();
    fs::remove(Live());
    assetdbtest::WriteFile(Backup(), backup);
    Open();
    // 5 and not 8: the three later records were never in the backup.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 5u);
    EXPECT_EQ(AssetIndex::Global().GetRepairLevel(), 100);
    EXPECT_TRUE(fs::exists(Live()));
}

TEST_F(DatabaseLife, ADamagedLiveFileIsLoggedAndRecovered)
{
    Open();
    AddRecords(10);
    IdleAfter(16);
    KOBCloseDatabase();
    std::string bytes = assetdbtest::ReadFile(Live());
    // Half a file keeps a good beginning, so the damage shows in what is missing, not in how the
    // file starts.
    bytes.resize(bytes.size() / 2);
    assetdbtest::WriteFile(Live(), bytes);
    fs::remove(Backup());
    LogCapture log;
    Open();
    bool logged = false;
    for (const LogCapture::Line& line : log.Take())
        logged |= line.text.find("assets.hdx' is damaged: the database needs repair") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(AssetIndex::Global().GetRepairLevel(), 100);
}

TEST_F(DatabaseLife, WithoutRecoveryAMissingFileLeavesTheIndexEmpty)
{
    // Level 0 and clean flags tell this from a fresh start with recovery, which begins at level
    // 100 and has a write pending.
    Open(false);
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 0u);
    EXPECT_EQ(AssetIndex::Global().GetRepairLevel(), 0);
    EXPECT_EQ(AssetIndex::Global().GetDirtyFlags(), 0u);
}

TEST_F(DatabaseLife, APrebuiltDatabaseIsRestoredAndRaisesTheLevelOnlyWhenFoldersHoldContent)
{
    fs::create_directories(Resources() + "/prebuilt");
    {
        // A separate index builds the file, so the global one knows nothing of these records
        // before the start restores them.
        AssetIndex built;
        built.StartEmptySettings();
        for (int32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(built.AddOrMergeRecord(AssetIndexRec(KUID(9, i, 0)), nullptr));
        ASSERT_TRUE(built.WriteDatabaseFile(CXString((Resources() + "/prebuilt/assets.hdx").c_str())));
    }
    assetdbtest::WriteFile(Resources() + "/prebuilt/assets.sql", "prebuilt sql");
    EngineLogCapture log;
    Open();
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 4u);
    // Set-up has made the user's folders, but they are empty, so the prebuilt records are the
    // whole content and no repair is called for.
    EXPECT_EQ(AssetIndex::Global().GetRepairLevel(), 0);
    EXPECT_GE(log.Count("Restored from prebuilt database at '"), 1u);
    EXPECT_EQ(assetdbtest::ReadFile(User() + "/assets.sql"), "prebuilt sql");
    KOBCloseDatabase();

    // The live file goes so that the next start can't simply load it. The folder below local is
    // content the prebuilt index can't account for, which turns level 0 into 100.
    fs::remove(Live());
    fs::create_directories(User() + "/local/hash-00/x");
    Open();
    EXPECT_EQ(AssetIndex::Global().GetRepairLevel(), 100);
}

TEST_F(DatabaseLife, FlushWritesNowAndClosingBlocksLaterBackups)
{
    Open();
    // False means here that there was something to write, not that it failed: the file exists
    // right after. The next call finds nothing pending and answers true.
    EXPECT_FALSE(KOBFlushDatabase(false)); // the fresh start is pending
    EXPECT_TRUE(fs::exists(Live()));
    EXPECT_TRUE(KOBFlushDatabase(false));
    // Passing true also marks the database as closing, which lasts until it is opened again or is
    // closed and then forgotten.
    EXPECT_TRUE(KOBFlushDatabase(true));
    EXPECT_TRUE(KOBIsDatabaseClosing());
    AddRecords(2);
    // No backup once closing: the live file stays until the last write.
    EXPECT_TRUE(fs::exists(Live()));
    // Closing writes what is still pending, which is how the two records added after the flush are
    // there at the next open.
    KOBCloseDatabase();
    EXPECT_FALSE(KOBIsDatabaseOpen());
    Open();
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 2u);
    EXPECT_FALSE(KOBIsDatabaseClosing());
}

TEST_F(DatabaseLife, AClosedDatabaseMakesNoAssetFoldersUntilItIsForgottenOrOpenedAgain)
{
    // The record lives in an index of its own, because closing the database empties the global one
    // and the record is needed across several closes.
    AssetIndex index;
    AssetRecordLock record = index.CreateRecord(KUID(600, 1, 0), "Shed");
    ASSERT_TRUE(record);
    Open();
    KOBFlushDatabase(true);
    ASSERT_TRUE(KOBIsDatabaseClosing());
    // Not while a database is open.
    KOBForgetClosedDatabase();
    EXPECT_TRUE(KOBIsDatabaseClosing());
    EXPECT_FALSE(KOBCreateEditFolder(record));
    KOBCloseDatabase();
    EXPECT_TRUE(KOBIsDatabaseClosing());
    EXPECT_FALSE(KOBCreateEditFolder(record));
    // A refused call must not leave a folder name in the record for a folder that was never made.
    EXPECT_TRUE(record->editFolder.IsEmpty());
    KOBForgetClosedDatabase();
    EXPECT_FALSE(KOBIsDatabaseClosing());
    EXPECT_FALSE(KOBIsDatabaseOpen());
    ASSERT_TRUE(KOBCreateEditFolder(record));
    EXPECT_TRUE(fs::is_directory(User() + "/editing/kuid 600 1 Shed"));
    // Opened and closed again, the marks are back.
    Open();
    KOBCloseDatabase();
    EXPECT_TRUE(KOBIsDatabaseClosing());
}

TEST_F(DatabaseLife, AFailedWriteKeepsTheOldFileAndStaysPending)
{
    Open();
    AddRecords(3);
    IdleAfter(16);
    ASSERT_TRUE(fs::exists(Live()));
    const std::string old = assetdbtest::ReadFile(Live());
    AddRecords(2, 50);
    // A folder where the temporary database goes makes every write fail.
    fs::create_directories(Temporary());
    LogCapture log;
    IdleAfter(16);
    bool logged = false;
    for (const LogCapture::Line& line : log.Take())
        logged |= line.level == 3 &&
                  line.text == "KOBInternalWriteDatabase> gKobAssetIndex.WriteDatabase(\"" + Temporary() + "\") failed";
    EXPECT_TRUE(logged);
    // The flag has to survive the failure, as it is what makes a later idle step try again.
    EXPECT_NE(AssetIndex::Global().GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded, 0u);
    // Adding the two records had already moved the old file aside, so after a failed write the
    // backup is the one complete copy on disk.
    EXPECT_EQ(assetdbtest::ReadFile(Backup()), old);
    EXPECT_FALSE(fs::exists(Live()));
    fs::remove(Temporary());
    IdleAfter(16);
    ASSERT_TRUE(fs::exists(Live()));
    // A separate index reads the file back, so the count of 3 + 2 comes from the disk and not from
    // the records still in memory.
    AssetIndex probe;
    probe.StartEmptySettings();
    ASSERT_TRUE(probe.LoadDatabaseFile(CXString(Live().c_str())));
    EXPECT_EQ(probe.GetRecordCount(), 5u);
}

TEST_F(DatabaseLife, ChangesAreReportedOnAWorkerAtMostEveryFiveSeconds)
{
    Open();
    // The first idle step reports 4 at once. 0x200 comes too soon after it and is held, and 6
    // seconds later it goes out together with 0x400: two calls whose bits add up to 0x604.
    KOBNotifyDatabaseChange(4);
    KOBDatabaseIdle();
    KOBNotifyDatabaseChange(0x200);
    KOBDatabaseIdle(); // within 5 s of the last report: held back
    m_clock.AdvanceMillis(6000);
    KOBNotifyDatabaseChange(0x400);
    KOBDatabaseIdle();
    // The globals may be read only after this, since a callback could still be running on its
    // worker before.
    KOBCloseDatabase(); // waits for the callbacks
    EXPECT_EQ(g_changes.load(), 0x604u);
    EXPECT_EQ(g_calls.load(), 2);
}

TEST_F(DatabaseLife, OpeningAnOpenDatabaseAnswersTrue)
{
    Open();
    // A second open is no error and leaves the database open; the single close in TearDown follows
    // as usual.
    EXPECT_TRUE(KOBOpenDatabase(KOBDatabaseOpenParams())); // already open
    EXPECT_TRUE(KOBIsDatabaseOpen());
}

} // namespace
