/*
 * Runs the database repair task on a small asset database on disk and checks what it leaves in the
 * asset index, the folders, the task's results log and the operation log. The fixture puts fake
 * maintenance services and the real interface texts in place for the whole process and restores
 * the former ones after each test. A typical test breaks or adds files, runs a task at one level
 * and then reads the messages through Entries, Count and Dump. Messages are matched by the text
 * behind a tag, so these helpers give useful answers only while the fixture's text lookup is
 * installed.
 */
#include "ThreeAssetFixture.h"

#include "assetapi/KOBAssetHandle.h"

#include "copying/KOBAssetStorageFolders.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "maintenance/KOBRepairDatabase.h"
#include "oplog/KOBLog.h"
#include "oplog/KOBLogEntry.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an ofstream creates no folders. The stream is a
// temporary, so it is flushed and closed by the end of its statement, and a repair started
// afterwards sees the whole file. An existing file is replaced, which the damage test relies on.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The result depends on the tag lookup that SetUp installed. The characters are copied into a
// std::string because the view points into a temporary that ends with this statement.
std::string Text(const char* key)
{
    return std::string(CXTextBuilder::InitFromTextTag(key).ToCXString().View());
}

// A copy of one log entry that stays usable after the log is unlocked. The subject is the null
// KUID when the entry names no asset.
struct Found
{
    int32_t level;
    std::string text;
    KUID subject;
};

// Copies the whole log under its lock, so callers can search, index and compare entries without
// holding the lock or depending on references into the log.
std::vector<Found> Entries(ResultsLog& log)
{
    std::vector<Found> out;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        out.push_back(
            {entry.level, std::string(entry.text.View()), entry.subject ? entry.subject->GetKUID() : KUID::Null()});
    }
    log.Unlock();
    return out;
}

// Entries at the level whose text begins with the start of the key's text
// (before its first field).
int32_t Count(ResultsLog& log, int32_t level, const char* key, const KUID& subject = KUID::Null())
{
    std::string start = Text(key);
    // With no field in the text, find gives npos and substr keeps it whole. "Moving aside unknown
    // file: $(PATH)" is cut to "Moving aside unknown file: ", which then matches whatever path the
    // task filled in. The text needs some words before its first field, since an empty start
    // matches each entry at the level.
    start = start.substr(0, start.find("$("));
    int32_t count = 0;
    // rfind with position 0 tests for a prefix only and does not search further on. A null subject
    // switches the asset test off, so the same call can count one asset's messages or those of the
    // whole log.
    for (const Found& entry : Entries(log))
        if (entry.level == level && entry.text.rfind(start, 0) == 0 && (subject.IsNull() || entry.subject == subject))
            ++count;
    return count;
}

// Printed with failing expectations, one "level text" line for each entry, so that the unexpected
// message can be read from the test output.
std::string Dump(ResultsLog& log)
{
    std::string text;
    for (const Found& entry : Entries(log))
        text += std::to_string(entry.level) + " " + entry.text + "\n";
    return text;
}

// The newest group header of the operation log.
std::string LastGroupTitle()
{
    KOBLogIterator it(KOBLog::Get());
    std::string title;
    // Entries at depth 0 are the group headers. Each one found overwrites the last, so the header
    // that comes last in the walk wins, and a log without headers gives an empty string.
    for (it.Begin(); it.IsValid(); it.Next())
        if (it.Get().depth == 0)
            title = it.Get().text;
    it.End();
    return title;
}

// Counts the calls into the layers above and can fail the renderer.
class FakeServices : public KOBMaintenanceServices
{
public:
    // The callback runs before the answer is given, while the repair is still inside Run. That is
    // the point where a test can act in the middle of a repair, such as starting a second one.
    bool WaitForRendererInit() override
    {
        if (onRenderer)
            onRenderer();
        return rendererStarts;
    }
    void PauseTessaryListing() override { ++paused; }
    void ResumeTessaryListing() override { ++resumed; }
    // Event and text are joined by one space, so a test can match the start of a hit, as in
    // "kob-repair time=", without knowing the measured time.
    void SendUsageStatisticsHit(const char* event, const char* text) override
    {
        hits.push_back(std::string(event) + " " + text);
    }

    bool rendererStarts = true;
    std::function<void()> onRenderer;
    int32_t paused = 0;
    int32_t resumed = 0;
    std::vector<std::string> hits;
};

// Cancels itself once the progress reaches the change check.
class CancelAtChanges : public KOBTaskRepairDatabase
{
public:
    void SetProgress(float fraction) override
    {
        // The base class gets the value first, so the progress is kept as in a plain repair. From
        // 0.3 on, each report asks for the cancel again. The request stops nothing by itself: the
        // repair ends where it next looks at it.
        KOBTaskRepairDatabase::SetProgress(fraction);
        if (fraction >= 0.3f)
            RequestCancel();
    }
};

// GoogleTest builds a new fixture object for each test, so the counters in m_services start at 0
// and the database starts whole each time.
class RepairDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texts come from the data folder of the source tree, so the English sentences
        // expected in these tests must follow that data when it changes.
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
        InterfaceTextDB::Invalidate();
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
        m_previous = KOBMaintenanceServices::Install(&m_services);
        // This is the last step on purpose: a failed ASSERT here skips the test body but TearDown
        // still runs, and by now m_lookup and m_previous hold the values it puts back.
        ASSERT_TRUE(m_database.Ready());
    }
    void TearDown() override
    {
        // m_services is a member of the fixture, so the process must stop pointing at it before
        // the fixture is destroyed.
        KOBMaintenanceServices::Install(m_previous);
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }

    // Both a null storage and one without a native path give an empty string, so callers have a
    // single value to test before they touch the disk.
    std::string NativeOf(const CXAutoReference<HolvarAssetAccessor>& storage)
    {
        CXString native;
        if (!storage || !storage->GetNativePath(native, CXString()))
            return "";
        return std::string(native.View());
    }

    // The record is locked only for the length of this call, and the path is returned as a copy.
    // Tests can therefore delete the files or run a repair afterwards without holding a record.
    // Empty means that the asset is unknown or has no local storage with a native path.
    std::string LocalCopyOf(const KUID& kuid)
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        return record ? NativeOf(record->OpenLocalStorage()) : "";
    }

    std::string User() const { return m_database.User(); }

    FakeServices m_services;
    KOBMaintenanceServices* m_previous = nullptr;
    CXTextBuilder::TextTagLookup m_lookup = nullptr;
    vosktest::ThreeAssetDatabase m_database;
};

const KUID kShed(400, 101, 0);
const KUID kPlatform(400, 102, 1);
// Must not be an asset of the fixture's database: the first test asserts that it is unknown before
// the repair and known after it.
const KUID kDropped(400, 104, 0);

TEST_F(RepairDatabase, ANormalRepairRemovesTheGoneImportsTheNewMovesAStrayFileAsideAndRetitlesItsGroup)
{
    // The shed's only copy goes by hand.
    const std::string shed = LocalCopyOf(kShed);
    ASSERT_FALSE(shed.empty());
    ASSERT_TRUE(fs::exists(shed));
    // remove_all works on a single file as well as on a folder tree, so the test need not know
    // which form the local copy has.
    fs::remove_all(shed);

    // A new asset folder dropped into the local area, and a stray file beside it.
    const std::string hashed = std::string(KOBStorageFolderPath(kDropped, false).View());
    ASSERT_FALSE(hashed.empty());
    // Makes sure that the storage folder lies below the temporary user folder before anything is
    // written there.
    ASSERT_EQ(hashed.rfind(User(), 0), 0u) << hashed;
    // The asset is a folder of its own inside the one KOBStorageFolderPath gives for its KUID, and
    // config.txt states that same KUID. The record is later expected to name exactly this
    // subfolder.
    WriteText(hashed + "/dropped/config.txt", "kuid <kuid:400:104>\nkind \"scenery\"\nusername \"Dropped In\"\n"
                                              "holvar-build 3.5\n");
    const std::string stray = hashed + "/stray.bin";
    WriteText(stray, "not an asset");
    ASSERT_FALSE(AssetIndex::Global().IsKnown(kDropped));

    KOBTaskRepairDatabase task;
    // The second argument shows in the statistics: true gives type=user here, and false gives
    // type=sys in the extended test.
    ASSERT_TRUE(task.Run(kKOBRepairNormal, true));
    ResultsLog& log = task.Results();

    // The record whose files went is gone, with one message about it.
    EXPECT_FALSE(AssetIndex::Global().IsKnown(kShed));
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_removed_local", kShed), 1);
    // Counted again without a subject: together with the line above this shows that no asset other
    // than the shed was reported.
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_removed_local"), 1);
    // The dropped-in folder is an asset of the database now.
    {
        // The block ends the lock on this record before the lookups below lock records again.
        AssetRecordLock record = AssetIndex::Global().LockRecord(kDropped, false);
        ASSERT_TRUE(record);
        EXPECT_EQ(std::string(record->name.View()), "Dropped In");
        EXPECT_EQ(NativeOf(record->OpenLocalStorage()), hashed + "/dropped");
    }
    // The others are untouched.
    EXPECT_TRUE(AssetIndex::Global().IsKnown(kPlatform));
    EXPECT_FALSE(LocalCopyOf(kPlatform).empty());

    // The stray file was moved aside, not deleted, and named in an error.
    EXPECT_FALSE(fs::exists(stray));
    bool trashed = false;
    // The search goes through all levels below the backups folder, so the test does not depend on
    // how the trash arranges its contents. If the folder does not exist the iterator throws, which
    // fails the test as well.
    for (const auto& item : fs::recursive_directory_iterator(User() + "/backups"))
        trashed = trashed || item.path().filename() == "stray.bin";
    EXPECT_TRUE(trashed) << "the stray file is kept in the trash";
    // Errors from the whole log are gathered, so an unrelated one fails the size check too. That
    // check is an ASSERT because errors[0] is read after it.
    std::vector<std::string> errors;
    for (const Found& entry : Entries(log))
        if (entry.level == 3)
            errors.push_back(entry.text);
    ASSERT_EQ(errors.size(), 1u) << Dump(log);
    EXPECT_EQ(errors[0], "Moving aside unknown file: " + stray);

    // The phases ran in order, the time was reported and so were the statistics.
    const char* const phases[] = {"$kobtask_repair_start",  "$kobtask_repair_duplicates", "$kobtask_repair_deletes",
                                  "$kobtask_repair_adds",   "$kobtask_repair_changes",    "$kobtask_repair_reparsing",
                                  "$kobtask_repair_faulty", "$kobtask_repair_depend",     "$kobtask_repair_tsy_cache",
                                  "$kobtask_repair_time"};
    // The position is not reset between phases, and that is what checks the order: the search for
    // a phase goes on from where the one before it was found. A missing phase drives the position
    // to the end, so the phases after it are reported as well and the first failure is the telling
    // one.
    size_t at = 0;
    const std::vector<Found> entries = Entries(log);
    for (const char* phase : phases) {
        std::string start = Text(phase);
        start = start.substr(0, start.find("$("));
        while (at < entries.size() && entries[at].text.rfind(start, 0) != 0)
            ++at;
        EXPECT_LT(at, entries.size()) << phase << " missing or out of order";
    }
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_extended_cache"), 0) << "only the extended level erases caches";
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_obsolete"), 0);
    ASSERT_EQ(m_services.hits.size(), 1u);
    EXPECT_EQ(m_services.hits[0].rfind("kob-repair time=", 0), 0u);
    EXPECT_NE(m_services.hits[0].find(" level=normal type=user"), std::string::npos) << m_services.hits[0];
    EXPECT_EQ(m_services.paused, 1);
    EXPECT_EQ(m_services.resumed, 1);

    // The removed shed was reported at level 1 and does not count here. The single error is the
    // stray file.
    EXPECT_EQ(LastGroupTitle(), "Repaired the asset database: 0 warning(s), 1 error(s).");
}

TEST_F(RepairDatabase, ALinkInAnAssetAreaIsMovedAsideAndNeverFollowed)
{
    // An asset folder outside the user folder, linked into the local area.
    const std::string outside = m_database.Temp() / "outside";
    WriteText(outside + "/config.txt", "kuid <kuid:400:105>\nkind \"scenery\"\nusername \"Outside\"\n");
    const std::string hashed = std::string(KOBStorageFolderPath(KUID(400, 105, 0), false).View());
    // The link's parent folder must exist first, since create_directory_symlink does not make it.
    fs::create_directories(hashed);
    fs::create_directory_symlink(outside, hashed + "/linked");

    KOBTaskRepairDatabase task;
    ASSERT_TRUE(task.Run(kKOBRepairNormal, true));
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(400, 105, 0)));
    EXPECT_EQ(Count(task.Results(), 3, "Moving aside unknown file: $(PATH)"), 1) << Dump(task.Results());
    std::error_code error;
    // symlink_status asks about the link itself. Plain exists would follow it, and would miss a
    // link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(hashed + "/linked", error)));
    EXPECT_TRUE(fs::exists(outside + "/config.txt")) << "what the link led to is untouched";
    for (const vosktest::FixtureAsset& asset : vosktest::ThreeAssets())
        EXPECT_TRUE(AssetIndex::Global().IsKnown(asset.kuid)) << asset.name;
}

// A repair that notes, each time it says where it is, whether the process
// knows a repair is running and what its status copy holds.
class WatchedRepair : public KOBTaskRepairDatabase
{
public:
    using KOBTaskRepairDatabase::KOBTaskRepairDatabase;
    // The base class stores the text first, so the copy and GetStatus are both compared with the
    // new text in place. The flags gather over the whole run: one report outside a running repair
    // sets notRunningSeen for good, and one differing copy clears copiesMatch for good.
    void SetStatusText(const char* text) override
    {
        KOBTaskRepairDatabase::SetStatusText(text);
        runningSeen = runningSeen || KOBIsDatabaseRepairRunning();
        notRunningSeen = notRunningSeen || !KOBIsDatabaseRepairRunning();
        CXTextBuilder copy;
        CopyStatusText(copy);
        copiesMatch = copiesMatch && copy.View() == GetStatus().View();
        ++statuses;
    }
    bool runningSeen = false;
    bool notRunningSeen = false;
    bool copiesMatch = true;
    int statuses = 0;
};

TEST_F(RepairDatabase, WhileARepairRunsTheProcessKnowsAndItsStatusAndLogCanBeRead)
{
    EXPECT_FALSE(KOBIsDatabaseRepairRunning());
    ResultsLog extra;
    WatchedRepair repair(&extra);
    // A log handed to the constructor becomes the target. It is declared before the repair and so
    // outlives it.
    EXPECT_EQ(&repair.GetLogTarget(), &extra);
    ASSERT_TRUE(repair.Run(kKOBRepairNormal, false));
    // Without this check the flags below could keep their starting values and prove nothing.
    EXPECT_GT(repair.statuses, 0);
    EXPECT_TRUE(repair.runningSeen);
    EXPECT_FALSE(repair.notRunningSeen);
    EXPECT_TRUE(repair.copiesMatch);
    EXPECT_FALSE(KOBIsDatabaseRepairRunning());
    CXTextBuilder last;
    repair.CopyStatusText(last);
    // The last status stays readable after the run has ended.
    EXPECT_EQ(std::string(last.View()), std::string(repair.GetStatus().View()));
    // Without a log of its own the task is its own target.
    KOBTaskRepairDatabase plain;
    // The cast gives the address of the task's ResultsLog base, which need not be the address of
    // the whole object.
    EXPECT_EQ(&plain.GetLogTarget(), static_cast<ResultsLog*>(&plain));
}

TEST_F(RepairDatabase, ASecondRunFindsNothingMoreToDo)
{
    KOBTaskRepairDatabase first;
    ASSERT_TRUE(first.Run(kKOBRepairNormal, false));
    KOBTaskRepairDatabase second;
    ASSERT_TRUE(second.Run(kKOBRepairNormal, false));
    // Levels 1 and 3 are added together, so a message counts whether it was written as information
    // or as an error.
    for (const char* key : {"$kobtask_repair_removed_local", "$kobtask_repair_removed_original",
                            "$kobtask_repair_removed_editing", "$kobtask_repair_damaged"})
        EXPECT_EQ(Count(second.Results(), 1, key) + Count(second.Results(), 3, key), 0) << key;
    EXPECT_EQ(second.Results().GetErrorCount(), 0);
    for (const vosktest::FixtureAsset& asset : vosktest::ThreeAssets())
        EXPECT_TRUE(AssetIndex::Global().IsKnown(asset.kuid)) << asset.name;
    EXPECT_EQ(LastGroupTitle(), "Repaired the asset database: 0 warning(s), 0 error(s).");
}

TEST_F(RepairDatabase, AnEditingCopyLeftAloneOrHoldingOnlyDSStoreDoesNotKeepItsRecord)
{
    // Open the platform for editing, then take its committed copy away: the
    // editing folder (holding only ".DS_Store") does not keep the asset.
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kPlatform, kKOBOpenForEdit | kKOBOpenEmptyEditFolder, nullptr));
    // The path is taken while the handle is open. The handle is then reset, so that the test
    // changes the folder with nothing open on it.
    const std::string editing = NativeOf(handle.GetAccessor());
    ASSERT_FALSE(editing.empty());
    handle.Reset();
    fs::create_directories(editing);
    WriteText(editing + "/.DS_Store", "x");
    // The committed copy can still be found through the record after the asset was opened for
    // editing, so both copies exist until the next step.
    const std::string local = LocalCopyOf(kPlatform);
    ASSERT_FALSE(local.empty());
    fs::remove_all(local);

    KOBTaskRepairDatabase task;
    ASSERT_TRUE(task.Run(kKOBRepairNormal, true));
    // Two messages about one KUID are expected, one for each storage that was lost. Only with both
    // gone does the record go.
    EXPECT_EQ(Count(task.Results(), 1, "$kobtask_repair_removed_local", kPlatform), 1);
    EXPECT_EQ(Count(task.Results(), 1, "$kobtask_repair_removed_editing", kPlatform), 1);
    EXPECT_FALSE(AssetIndex::Global().IsKnown(kPlatform));
    EXPECT_TRUE(AssetIndex::Global().IsKnown(kShed));
}

TEST_F(RepairDatabase, ACancelledRepairStillRetitlesItsGroupAndReportsNoTime)
{
    const std::string shed = LocalCopyOf(kShed);
    ASSERT_FALSE(shed.empty());
    fs::remove_all(shed);
    WriteText(std::string(KOBStorageFolderPath(kDropped, false).View()) + "/stray.bin", "x");

    CancelAtChanges task;
    // Run gives true for a cancelled repair as well, so its result does not tell whether all
    // phases ran. The missing time message and the missing statistics hit do.
    ASSERT_TRUE(task.Run(kKOBRepairNormal, true));
    ResultsLog& log = task.Results();
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_removed_local", kShed), 1) << "the storage check ran";
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_changes"), 0) << "cancelled before the change check";
    EXPECT_EQ(Count(log, 1, "$kobtask_repair_time"), 0);
    EXPECT_TRUE(m_services.hits.empty());
    // Compared with each other and not with a number: what counts is that a cancel leaves no pause
    // without its resume.
    EXPECT_EQ(m_services.resumed, m_services.paused);
    // The one error is the stray file, which was dealt with before the cancel took effect.
    EXPECT_EQ(LastGroupTitle(), "Repaired the asset database: 0 warning(s), 1 error(s).");
}

TEST_F(RepairDatabase, ARendererThatFailedStopsTheRepairWithOneErrorAndNoGroup)
{
    m_services.rendererStarts = false;
    const std::string before = LastGroupTitle();
    // The serial and the newest title are taken before the run. Both must be unchanged after it,
    // which shows that the repair wrote nothing to the operation log.
    const int32_t serial = KOBLog::Get().GetSerial();
    KOBTaskRepairDatabase task;
    // A renderer that did not start gives one error and a result of true, unlike a refused second
    // repair, for which Run gives false.
    ASSERT_TRUE(task.Run(kKOBRepairNormal, true));
    const std::vector<Found> entries = Entries(task.Results());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].text, Text("$kobtask_repair_engine_startup_failed"));
    EXPECT_EQ(KOBLog::Get().GetSerial(), serial);
    EXPECT_EQ(LastGroupTitle(), before);
    // The listing must not be paused until the renderer has started, or this early exit would have
    // to resume it.
    EXPECT_EQ(m_services.paused, 0);
}

TEST_F(RepairDatabase, OnlyOneRepairRunsAtATime)
{
    KOBTaskRepairDatabase inner;
    // Starts as true so that the test fails if the callback is not reached at all.
    bool innerRan = true;
    bool once = false;
    // This runs inside outer.Run, so the inner repair starts while the outer one is active. The
    // flag is set before the inner Run, which keeps the callback from entering itself and makes it
    // do nothing when the later repair calls it again. The captured locals live until the end of
    // the test, past the last Run.
    m_services.onRenderer = [&] {
        if (!once) {
            once = true;
            innerRan = inner.Run(kKOBRepairNormal, false);
        }
    };
    KOBTaskRepairDatabase outer;
    ASSERT_TRUE(outer.Run(kKOBRepairNormal, false));
    EXPECT_FALSE(innerRan);
    const std::vector<Found> entries = Entries(inner.Results());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].text, Text("$kobtask_repair_err_duplicate"));
    // Once the first has ended another may run.
    KOBTaskRepairDatabase later;
    EXPECT_TRUE(later.Run(kKOBRepairBase, false));
}

TEST_F(RepairDatabase, TheExtendedLevelRebuildsTheDependencyTableAndErasesTheCaches)
{
    KUIDSet before;
    AssetRelationTable::Dependencies().GetForward(kPlatform, before);
    ASSERT_TRUE(before.Contains(kShed)) << "the platform depends on the shed";
    // With the table emptied, the relation seen after the run can only come from a rebuild. Both
    // directions are checked below, because the table answers forward and reverse questions.
    AssetRelationTable::Dependencies().Clear();
    const std::string stale = std::string(KOBGetLibraryCacheFolder().View()) + "/stale/library.gsl";
    WriteText(stale, "old");

    KOBTaskRepairDatabase task;
    ASSERT_TRUE(task.Run(kKOBRepairExtended, false));
    KUIDSet after;
    AssetRelationTable::Dependencies().GetForward(kPlatform, after);
    EXPECT_TRUE(after.Contains(kShed));
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetReverse(kShed, dependants);
    EXPECT_TRUE(dependants.Contains(kPlatform));
    EXPECT_FALSE(fs::exists(stale)) << "the compiled libraries are erased";
    for (const char* key : {"$kobtask_repair_extended_cache", "$kobtask_repair_obsolete", "$kobtask_repair_time"})
        EXPECT_EQ(Count(task.Results(), 1, key), 1) << key;
    // The same text announces both phases, so a count of 2 is how the test sees that neither was
    // left out.
    EXPECT_EQ(Count(task.Results(), 1, "$kobtask_repair_depend"), 2) << "both dependency phases ran";
    EXPECT_EQ(task.Results().GetErrorCount(), 0) << Dump(task.Results());
    for (const vosktest::FixtureAsset& asset : vosktest::ThreeAssets())
        EXPECT_TRUE(AssetIndex::Global().IsKnown(asset.kuid)) << asset.name;
    ASSERT_EQ(m_services.hits.size(), 1u);
    EXPECT_NE(m_services.hits[0].find(" level=extended type=sys"), std::string::npos) << m_services.hits[0];
}

TEST_F(RepairDatabase, TheBuiltinsLevelLeavesRecordsOfTheUsersOwnAlone)
{
    // The fixture's assets are the user's own, not packaged: level 50 does
    // not check their storages, so a deleted copy keeps its record.
    const std::string shed = LocalCopyOf(kShed);
    ASSERT_FALSE(shed.empty());
    fs::remove_all(shed);
    KOBTaskRepairDatabase task;
    ASSERT_TRUE(task.Run(kKOBRepairBuiltins, true));
    EXPECT_TRUE(AssetIndex::Global().IsKnown(kShed));
    EXPECT_EQ(Count(task.Results(), 1, "$kobtask_repair_removed_local"), 0);
    EXPECT_EQ(Count(task.Results(), 1, "$kobtask_repair_faulty"), 0) << "re-validation starts at level 100";
    EXPECT_EQ(Count(task.Results(), 1, "$kobtask_repair_rebuild_cache"), 1);

    // The same database is repaired once more at the normal level. The record goes now, which
    // shows that the level alone had kept it.
    KOBTaskRepairDatabase normal;
    ASSERT_TRUE(normal.Run(kKOBRepairNormal, true));
    EXPECT_FALSE(AssetIndex::Global().IsKnown(kShed));
}

TEST_F(RepairDatabase, ADamagedAssetIsReportedAndItsFilesAreMovedAsideNotDeleted)
{
    const std::string platform = LocalCopyOf(kPlatform);
    ASSERT_FALSE(platform.empty());
    // The local copy is a single file here, and its content is replaced under the same name, so
    // the record still points at it when the repair reads it.
    WriteText(platform, "these bytes are no asset archive");
    KOBTaskRepairDatabase task;
    ASSERT_TRUE(task.Run(kKOBRepairNormal, true));
    EXPECT_EQ(Count(task.Results(), 3, "$kobtask_repair_damaged", kPlatform), 1) << Dump(task.Results());
    EXPECT_FALSE(fs::exists(platform));
    bool kept = false;
    // Looks for a regular file of the same name at any depth. A folder of that name would not show
    // that the bytes were kept.
    for (const auto& item : fs::recursive_directory_iterator(User() + "/backups"))
        kept = kept || (item.is_regular_file() && item.path().filename() == fs::path(platform).filename());
    EXPECT_TRUE(kept) << "the damaged files are in the trash";
    // The string is also empty when the record itself has gone, so the test leaves open which of
    // the two happened.
    EXPECT_TRUE(LocalCopyOf(kPlatform).empty()) << "the record no longer names them";
    EXPECT_TRUE(AssetIndex::Global().IsKnown(kShed));
}

TEST(RepairLevels, NamesOfTheLevels)
{
    const struct
    {
        // Only exact values have a name: 99 gives "unknown" and is not rounded down to "builtins".
        // EXPECT_STREQ compares the characters, not the pointers.
        int32_t level;
        const char* name;
    } cases[] = {{20, "base"}, {50, "builtins"}, {100, "normal"}, {150, "extended"}, {0, "unknown"}, {99, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(KOBRepairLevelName(c.level), c.name) << c.level;
}

} // namespace
