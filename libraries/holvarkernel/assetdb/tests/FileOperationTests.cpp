/*
 * Real files under temporary roots are copied, renamed, pruned and moved to trash here, and both
 * the disk and the reported messages are checked afterwards. The fixture makes the roots and then
 * the database folders; User() is the tree the operations may change, Outside() a place they must
 * leave alone by default. Copy and rename report into a results object handed to them, while prune
 * and trash write to the log, so a test picks its capture to suit. The prune switch, the backup
 * count reader and the thinning thread outlive a single test, which is why they are put back or
 * allowed for.
 */
#include "fileops/KOBFileOperations.h"

#include "fileops/HolvarNativeFileSystemLock.h"
#include "folders/KOBDatabaseFolders.h"
#include "time/CXDateTime.h"
#include "time/CXTestClock.h"

#include "AssetDBTestSupport.h"
#include "EngineLogCapture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

namespace {

using assetdbtest::DatabaseRoots;
using assetdbtest::ReadFile;
using assetdbtest::RecordingResults;
using assetdbtest::WriteFile;
namespace fs = std::filesystem;

CXString C(const std::string& s)
{
    return CXString(s.c_str());
}

// Lists the direct children by bare name, dot files included and sub-folders not entered. The set
// makes comparisons independent of the order in which the system lists a folder. A missing folder
// makes the iterator throw, which fails the test.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class FileOperations : public DatabaseRoots
{
protected:
    // The base set-up runs first and the database folders are made on top of it. A test that needs
    // a damaged layout, such as a plain file named backups, changes it in its own body afterwards.
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
    }

    // Gives the name of today's folder under backups as two-digit year, month and day: 5 January
    // 2026 becomes 26-01-05. With this form, names of one century sort by date as plain text.
    std::string Today() const
    {
        const CXDateTime now = CXDateTime::Now();
        char day[16];
        std::snprintf(day, sizeof day, "%02d-%02d-%02d", now.year % 100, now.month, now.day);
        return day;
    }
};

TEST_F(FileOperations, ExistenceAndEmptyFolders)
{
    fs::create_directories(User() + "/local/empty");
    WriteFile(User() + "/local/file.txt", "x");
    EXPECT_TRUE(KOBPathExists(C(User() + "/local/file.txt")));
    EXPECT_FALSE(KOBPathExists(C(User() + "/local/none")));
    // A relative path is answered with true although nothing was made under that name, so a true
    // answer proves a file on disk only for absolute paths.
    EXPECT_TRUE(KOBPathExists(CXString("relative/none")));
    EXPECT_TRUE(KOBIsFolder(C(User() + "/local")));
    EXPECT_FALSE(KOBIsFolder(C(User() + "/local/file.txt")));
    EXPECT_TRUE(KOBIsFolderEmpty(C(User() + "/local/empty")));
    EXPECT_FALSE(KOBIsFolderEmpty(C(User() + "/local")));
    // A folder that does not exist is not reported as empty. A caller therefore can't read false
    // as "there is something in it".
    EXPECT_FALSE(KOBIsFolderEmpty(C(User() + "/local/none")));
}

TEST_F(FileOperations, CopyingAFileRespectsOverwriteAndClearsReadOnly)
{
    const std::string a = User() + "/local/a.txt";
    const std::string b = User() + "/local/b.txt";
    WriteFile(a, "new");
    ::chmod(a.c_str(), 0444);
    EXPECT_TRUE(KOBCopyFile(C(a), C(b), 0, nullptr));
    EXPECT_EQ(ReadFile(b), "new");
    struct stat info;
    ASSERT_EQ(::stat(b.c_str(), &info), 0);
    // The source has mode 0444, so a copy that merely took over the mode would lack the owner's
    // write bit. It has to be added, or the copy could not be edited later.
    EXPECT_TRUE(info.st_mode & S_IWUSR);

    WriteFile(b, "old");
    RecordingResults results;
    // With option 0 an existing destination is a failure: its content stays and exactly one entry
    // of severity 3 is reported.
    EXPECT_FALSE(KOBCopyFile(C(a), C(b), 0, &results));
    EXPECT_EQ(ReadFile(b), "old");
    ASSERT_EQ(results.Entries().size(), 1u);
    EXPECT_EQ(results.Entries()[0].severity, 3);
    // Searching backwards from position 0 can only hit at the start, so this is a prefix test. The
    // error number after "0x" is left open because it depends on the system.
    EXPECT_EQ(results.Entries()[0].text.rfind("Unable to copy file " + a + " to " + b + " (err 0x", 0), 0u);
    EXPECT_TRUE(KOBCopyFile(C(a), C(b), kKOBCopyOverwrite, nullptr));
    EXPECT_EQ(ReadFile(b), "new");
    // Listing the whole folder also shows that neither the refused copy nor the two successful
    // ones left a helper file behind.
    EXPECT_EQ(Names(User() + "/local"), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileOperations, TreeCopies)
{
    // The source holds a plain file, a dot file and a sub-folder with a file, so that skipping,
    // merging and descending can be told apart below.
    const std::string src = User() + "/local/src";
    fs::create_directories(src + "/sub");
    WriteFile(src + "/one.txt", "1");
    WriteFile(src + "/.hidden", "h");
    WriteFile(src + "/sub/two.txt", "2");

    RecordingResults results;
    // Into its own sub-folder: refused before anything is made.
    EXPECT_FALSE(KOBCopyFileTree(C(src), C(src + "/sub/copy"), 0, &results));
    EXPECT_TRUE(results.Has("Unable to copy " + src + " to " + src + "/sub/copy (recursion)"));
    // The refusal has to come before the first folder is made: a copy growing inside its own
    // source would keep finding its own output.
    EXPECT_FALSE(fs::exists(src + "/sub/copy"));
    // Source and destination being the same folder is refused as well.
    EXPECT_FALSE(KOBCopyFileTree(C(src), C(src), 0, &results));

    EXPECT_FALSE(KOBCopyFileTree(C(User() + "/local/none"), C(User() + "/local/x"), 0, &results));
    EXPECT_TRUE(
        results.Has("Unable to copy file " + User() + "/local/none to " + User() + "/local/x (source does not exist)"));

    const std::string dst = User() + "/local/dst";
    // Skipping dot files is a success, not a partial failure: the call returns true although
    // .hidden is absent from the destination.
    EXPECT_TRUE(KOBCopyFileTree(C(src), C(dst), kKOBCopySkipDotFiles, nullptr));
    EXPECT_EQ(Names(dst), (std::set<std::string>{"one.txt", "sub"}));
    EXPECT_EQ(ReadFile(dst + "/sub/two.txt"), "2");

    // A non-empty destination needs option 1; files there stay unless option 2.
    WriteFile(dst + "/one.txt", "kept");
    EXPECT_FALSE(KOBCopyFileTree(C(src), C(dst), 0, &results));
    EXPECT_TRUE(results.Has("Unable to copy file " + src + " to " + dst + " (destination folder is not empty)"));
    // A false result does not mean that nothing was done. The existing one.txt is kept and makes
    // the call fail, yet the walk goes on and .hidden, skipped by the first copy, arrives now.
    EXPECT_FALSE(KOBCopyFileTree(C(src), C(dst), kKOBCopyIntoExisting, nullptr));
    EXPECT_EQ(ReadFile(dst + "/one.txt"), "kept");
    EXPECT_EQ(ReadFile(dst + "/.hidden"), "h");
    // The options are bits and are combined: one permits a non-empty destination, the other
    // permits replacing the files in it.
    EXPECT_TRUE(KOBCopyFileTree(C(src), C(dst), kKOBCopyIntoExisting | kKOBCopyOverwrite, nullptr));
    EXPECT_EQ(ReadFile(dst + "/one.txt"), "1");

    WriteFile(User() + "/local/plain", "p");
    EXPECT_FALSE(KOBCopyFileTree(C(src), C(User() + "/local/plain"), 0, &results));
    EXPECT_TRUE(results.Has("Unable to copy file " + src + " to " + User() +
                            "/local/plain (destination exist and is not a folder)"));
}

// The source tree holds three links: a folder link and a file link that lead out of it, and a
// folder link named again that points at its own art folder. The first two must be refused and
// reported, the third copied.
TEST_F(FileOperations, TreeCopiesDoNotFollowALinkOutOfTheSource)
{
    WriteFile(Outside() + "/private/key.txt", "private");
    WriteFile(Outside() + "/file.txt", "private too");
    WriteFile(User() + "/local/asset/config.txt", "kind x");
    WriteFile(User() + "/local/asset/art/body.im", "mesh");
    fs::create_directory_symlink(Outside() + "/private", User() + "/local/asset/linked");
    fs::create_symlink(Outside() + "/file.txt", User() + "/local/asset/art/file.txt");
    fs::create_directory_symlink(User() + "/local/asset/art", User() + "/local/asset/again");
    RecordingResults results;
    // The refused links turn the result to false, but they do not stop the copy: the checks below
    // find the remaining files in place.
    EXPECT_FALSE(KOBCopyFileTree(C(User() + "/local/asset"), C(User() + "/local/copy"), 0, &results));
    EXPECT_FALSE(fs::exists(User() + "/local/copy/linked"));
    EXPECT_FALSE(fs::exists(User() + "/local/copy/art/file.txt"));
    for (const char* name : {"linked", "art/file.txt"})
        EXPECT_TRUE(results.Has("Unable to copy file " + User() + "/local/asset/" + name + " to " + User() +
                                "/local/copy/" + name + " (a link leads out of the source)"))
            << name;
    // What stays inside is copied, a link inside the source as what it names.
    EXPECT_EQ(ReadFile(User() + "/local/copy/config.txt"), "kind x");
    EXPECT_EQ(ReadFile(User() + "/local/copy/art/body.im"), "mesh");
    EXPECT_EQ(ReadFile(User() + "/local/copy/again/body.im"), "mesh");
    EXPECT_EQ(ReadFile(Outside() + "/private/key.txt"), "private");
}

// The installed test clock counts the sleeps between attempts, which lets the retry rule be
// checked by number.
TEST_F(FileOperations, RenamesRetryOnTheKernelClockAndStopWhenTheSourceGoes)
{
    CXTestClock clock;
    clock.Install();
    const std::string a = User() + "/local/a";
    WriteFile(a, "a");
    RecordingResults results;
    // The destination's folder is missing: every attempt fails.
    EXPECT_FALSE(KOBRename(C(a), C(User() + "/local/missing/b"), &results));
    EXPECT_TRUE(results.Has("KOBInternalRename> rename failed after 10 attempts"));
    // Ten attempts go with ten sleeps, so the last failed attempt is followed by a sleep too. The
    // total below is the retry time in milliseconds, times ten, turned into nanoseconds.
    EXPECT_EQ(clock.SleepCount(), 10u);
    EXPECT_EQ(clock.SleptNanos(), 10 * kKOBRetryMillis * 1000000);

    // The source goes during the retries: false at once, without the message.
    RecordingResults quiet;
    // The source is missing from the start here. The count taken now must still hold after the
    // call, which shows that a missing source is noticed without a single sleep.
    const uint64_t before = clock.SleepCount();
    EXPECT_FALSE(KOBRename(C(User() + "/local/gone"), C(User() + "/local/missing/c"), &quiet));
    EXPECT_EQ(clock.SleepCount(), before);
    EXPECT_FALSE(quiet.Has("KOBInternalRename> rename failed after 10 attempts"));
    EXPECT_TRUE(quiet.Has("KOBRename> source file '" + User() + "/local/gone' does not exist"));

    EXPECT_TRUE(KOBRename(C(a), C(User() + "/local/b"), nullptr));
    EXPECT_TRUE(fs::exists(User() + "/local/b"));
    // Never over an existing name.
    WriteFile(a, "again");
    RecordingResults exists;
    EXPECT_FALSE(KOBRename(C(a), C(User() + "/local/b"), &exists));
    EXPECT_TRUE(exists.Has("KOBRename> destination file '" + User() + "/local/b' already exists"));
    // The content is still that of the first rename; "again" would mean that the second file had
    // replaced it.
    EXPECT_EQ(ReadFile(User() + "/local/b"), "a");
}

TEST_F(FileOperations, RelativeRenamesDoNotTouchTheDisk)
{
    WriteFile(User() + "/local/a", "a");
    RecordingResults results;
    // Taken relative to User(), this path would name the file just written. The rename must not
    // resolve it that way, and the message quotes both paths as given.
    EXPECT_FALSE(KOBRename(CXString("local/a"), C(User() + "/local/b"), &results));
    EXPECT_TRUE(results.Has("KOBRename> path not absolute: 'local/a' '" + User() + "/local/b'"));
    EXPECT_TRUE(fs::exists(User() + "/local/a"));
    EXPECT_FALSE(fs::exists(User() + "/local/b"));
}

TEST_F(FileOperations, AHeldPathLockMakesTheOperationFailAtOnce)
{
    const std::string a = User() + "/local/a";
    WriteFile(a, "a");
    // The lock covers the parent folder, not the file itself. A lock on a folder therefore also
    // blocks a rename of what lies in it.
    ASSERT_TRUE(HolvarLockNativeFileSystem(C(User() + "/local")));
    // The launch policy forces a second thread, so the rename meets a lock held by somebody else.
    // Waiting for the result while still holding that lock means the rename must refuse; if it
    // waited, both threads would stand still.
    const bool renamed = std::async(std::launch::async, [&] {
                             // This thread already holds a path, so it is refused rather than kept waiting.
                             HolvarNativeFileSystemHold own(C(Outside()));
                             return KOBRename(C(a), C(User() + "/local/b"), nullptr);
                         }).get();
    // Released before the checks, so that the path is free again whatever they find.
    HolvarUnlockNativeFileSystem(C(User() + "/local"));
    EXPECT_FALSE(renamed);
    EXPECT_TRUE(fs::exists(a));
}

TEST_F(FileOperations, PruneStaysInsideTheDatabaseFolders)
{
    fs::create_directories(Outside() + "/keep");
    WriteFile(Outside() + "/keep/file", "k");
    fs::create_symlink(Outside() + "/keep", User() + "/local/link");
    fs::create_directories(User() + "/local/tree/sub");
    WriteFile(User() + "/local/tree/sub/f", "f");

    LogCapture log;
    // Pruning something that is already gone counts as done and returns true; a null path and a
    // relative one are failures.
    EXPECT_TRUE(KOBPrune(C(User() + "/local/none")));
    EXPECT_FALSE(KOBPrune(CXString()));
    EXPECT_FALSE(KOBPrune(CXString("local/tree")));
    struct Case
    {
        std::string path;
    };
    // Four routes to the outside: named directly, by dot-dot from the root, through a link that
    // lies inside, and by dot-dot from a deeper folder. User() + "/local/../../outside" starts
    // with the permitted root as text, but names the folder beside it.
    const Case hostile[] = {{Outside() + "/keep"},
                            {User() + "/../outside/keep"},
                            {User() + "/local/link/file"},
                            {User() + "/local/../../outside"}};
    for (const Case& c : hostile)
        EXPECT_FALSE(KOBPrune(C(c.path))) << c.path;
    const auto lines = log.Take();
    EXPECT_TRUE(assetdbtest::HasLine(lines, "KOBPrune> null filepath"));
    EXPECT_TRUE(assetdbtest::HasLine(lines, "KOBPrune> path not absolute: local/tree"));
    EXPECT_TRUE(
        assetdbtest::HasLine(lines, "KOBPrune> path outside userdata: " + Outside() + "/keep (base: " + User() + ")"));
    EXPECT_TRUE(fs::exists(Outside() + "/keep/file"));

    // A link is removed as itself.
    EXPECT_TRUE(KOBPrune(C(User() + "/local/link")));
    EXPECT_FALSE(fs::exists(User() + "/local/link"));
    EXPECT_TRUE(fs::exists(Outside() + "/keep/file"));
    EXPECT_TRUE(KOBPrune(C(User() + "/local/tree")));
    EXPECT_FALSE(fs::exists(User() + "/local/tree"));

    // The switch is not tied to the fixture, so it is on for this one call only. Left on, it would
    // lift the limit for the tests that follow.
    KOBSetPruneAnywhere(true);
    EXPECT_TRUE(KOBPrune(C(Outside() + "/keep")));
    KOBSetPruneAnywhere(false);
    EXPECT_FALSE(fs::exists(Outside() + "/keep"));
}

TEST_F(FileOperations, PruneRefusesAnotherSpellingOfTheUserDataFolder)
{
    // U is ".../user"; ".../USER" is a folder of its own beside it.
    const std::string upper = Temp().Path() + "/USER";
    WriteFile(upper + "/important.txt", "keep");
    WriteFile(upper + "/local/x", "keep");
    LogCapture log;
    // A file, a folder and the root itself are tried. A comparison with the user data folder that
    // ignored case would take all three for paths inside it.
    for (const std::string& path : {upper + "/important.txt", upper + "/local", upper})
        EXPECT_FALSE(KOBPrune(C(path))) << path;
    EXPECT_EQ(ReadFile(upper + "/important.txt"), "keep");
    EXPECT_EQ(ReadFile(upper + "/local/x"), "keep");
    EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "KOBPrune> path outside userdata: " + upper +
                                                     "/important.txt (base: " + User() + ")"));
}

TEST_F(FileOperations, TrashThatCannotKeepACopyLeavesTheItemInPlace)
{
    // With the test clock installed, any retry during the failing moves sleeps on that clock.
    CXTestClock clock;
    clock.Install();
    // The backups folder is a plain file: no day folder can be made there.
    fs::remove_all(User() + "/backups");
    WriteFile(User() + "/backups", "not a folder");
    WriteFile(User() + "/local/hash-01/myasset/config.txt", "kuid <kuid:1:2>");
    WriteFile(User() + "/editing/unknown.bin", "u");
    LogCapture log;
    // A folder and a single file go through both entry points. When no backup can be kept, failing
    // with the item still in place is the required result; deleting it would lose the only copy.
    for (const std::string& path : {User() + "/local/hash-01/myasset", User() + "/editing/unknown.bin"}) {
        EXPECT_FALSE(KOBMoveToTrashUsingSettings(C(path))) << path;
        EXPECT_FALSE(KOBMoveToTrash(C(path), 3)) << path;
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_EQ(ReadFile(User() + "/local/hash-01/myasset/config.txt"), "kuid <kuid:1:2>");
    EXPECT_EQ(ReadFile(User() + "/backups"), "not a folder");
    bool said = false;
    // The start and the end of the message are looked for separately, which leaves the text
    // between them open.
    for (const LogCapture::Line& line : log.Take())
        said |= line.text.find("KOBMoveToTrash> cannot make backup folder") == 0 &&
                line.text.find("myasset left in place") != std::string::npos;
    EXPECT_TRUE(said);
}

// A rename cannot cross file systems, so here the trash has to copy the folder and then remove the
// original. The test needs a second file system and is skipped where there is none.
TEST_F(FileOperations, TrashCopiesAFolderOntoAnotherFileSystemBeforeRemovingIt)
{
    struct stat here;
    struct stat there;
    ASSERT_EQ(::stat(User().c_str(), &here), 0);
    // Equal device numbers mean one file system, where a plain rename would work and the copying
    // path would not be exercised.
    if (::stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // An absolute stem puts the folder there.
    vosktest::TempFolder other{"/dev/shm/vosk-trash"};
    ASSERT_FALSE(other.Path().empty());
    const std::string backups = other.Path();
    fs::remove_all(User() + "/backups");
    // The backups folder becomes a link to the other file system, so the day folder is made over
    // there while the asset stays on the first one.
    fs::create_directory_symlink(backups, User() + "/backups");
    WriteFile(User() + "/local/hash-01/myasset/config.txt", "kuid <kuid:1:2>");
    WriteFile(User() + "/local/hash-01/myasset/sub/mesh.im", "mesh");
    EXPECT_TRUE(KOBMoveToTrashUsingSettings(C(User() + "/local/hash-01/myasset")));
    EXPECT_FALSE(fs::exists(User() + "/local/hash-01/myasset"));
    EXPECT_EQ(ReadFile(backups + "/" + Today() + "/myasset/config.txt"), "kuid <kuid:1:2>");
    // The file in the sub-folder shows that the whole tree was copied before the source went away.
    EXPECT_EQ(ReadFile(backups + "/" + Today() + "/myasset/sub/mesh.im"), "mesh");
}

TEST_F(FileOperations, TrashMovesIntoTheDayFolderAndKeepsBothOfTwoEqualNames)
{
    const std::string day = User() + "/backups/" + Today();
    WriteFile(User() + "/local/config.txt", "first");
    EXPECT_TRUE(KOBMoveToTrash(C(User() + "/local/config.txt"), 7));
    // Waits for a thinning thread, if one is running, so that it cannot change the backups folder
    // during the checks.
    WaitForThinBackups();
    EXPECT_EQ(ReadFile(day + "/config.txt"), "first");
    WriteFile(User() + "/local/config.txt", "second");
    EXPECT_TRUE(KOBMoveToTrash(C(User() + "/local/config.txt"), 7));
    EXPECT_FALSE(fs::exists(User() + "/local/config.txt"));
    const std::set<std::string> names = Names(day);
    // The second file's name is not fixed by the test. What counts is that there are two entries
    // and that their contents are the two that were trashed, whichever name holds which.
    ASSERT_EQ(names.size(), 2u);
    std::set<std::string> contents;
    for (const std::string& name : names)
        contents.insert(ReadFile(day + "/" + name));
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));

    // Count 0 deletes.
    fs::create_directories(User() + "/local/folder/x");
    EXPECT_TRUE(KOBMoveToTrash(C(User() + "/local/folder"), 0));
    EXPECT_FALSE(fs::exists(User() + "/local/folder"));
    EXPECT_FALSE(fs::exists(day + "/folder"));

    // The settings' count, even 0 or less, keeps a copy.
    KOBSetBackupCountReader([] { return int32_t(0); });
    WriteFile(User() + "/local/kept.txt", "k");
    // The same number acts differently by route: 0 passed to KOBMoveToTrash deletes the item
    // without a copy, while 0 read from the settings still puts it in today's folder.
    EXPECT_TRUE(KOBMoveToTrashUsingSettings(C(User() + "/local/kept.txt")));
    // The reader is shared by later tests and has to be taken out again.
    KOBSetBackupCountReader(nullptr);
    EXPECT_EQ(ReadFile(day + "/kept.txt"), "k");

    LogCapture log;
    // An item that does not exist is a failure for the trash, unlike for KOBPrune, even with count
    // 0.
    EXPECT_FALSE(KOBMoveToTrash(C(Outside() + "/none/x"), 0));
    EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "KOBMoveToTrash> failed to move or delete: " + Outside() + "/none/x"));
}

TEST_F(FileOperations, ThinningKeepsTheNewestDayFoldersAndNothingElse)
{
    const std::string backups = User() + "/backups";
    // The names are made out of date order, so keeping the right ones depends on comparing them.
    // "old" and "1-2-3" do not have the form of a day name and must survive.
    for (const char* name : {"26-01-05", "26-01-07", "26-01-06", "old", "1-2-3"})
        fs::create_directories(backups + "/" + name);
    WriteFile(backups + "/25-12-31", "a file, not a day folder");
    EngineLogCapture log;
    // Three entries count as day folders, so keeping two removes the oldest, 26-01-05. The plain
    // file 25-12-31 is older still, but is neither counted nor deleted.
    ThinBackupsFolder(2);
    EXPECT_EQ(Names(backups), (std::set<std::string>{"26-01-06", "26-01-07", "old", "1-2-3", "25-12-31"}));
    EXPECT_EQ(log.Count("ThinBackupsFolder> Deleting backup folder '26-01-05'"), 1u);
    // Less than one is one: the newest folder always stays.
    ThinBackupsFolder(0);
    EXPECT_EQ(Names(backups), (std::set<std::string>{"26-01-07", "old", "1-2-3", "25-12-31"}));
}

TEST_F(FileOperations, ThinningNeverDeletesTodaysFolder)
{
    // The clock was set back: folders dated after today are already there.
    const std::string backups = User() + "/backups";
    WriteFile(backups + "/" + Today() + "/just-trashed", "t");
    for (const char* name : {"99-01-01", "99-01-02", "99-01-03"})
        fs::create_directories(backups + "/" + name);
    struct Case
    {
        int32_t count;
        std::set<std::string> left;
    };
    // The cases run in this order on one folder, each starting from what the last one left.
    // Today's folder takes one of the places: a count of 3 leaves room for the two newest others,
    // 2 for one, and 1 for none, although all the others sort after today.
    const Case cases[] = {
        {3, {Today(), "99-01-02", "99-01-03"}},
        {2, {Today(), "99-01-03"}},
        {1, {Today()}},
    };
    for (const Case& c : cases) {
        ThinBackupsFolder(c.count);
        EXPECT_EQ(Names(backups), c.left) << c.count;
    }
    EXPECT_EQ(ReadFile(backups + "/" + Today() + "/just-trashed"), "t");
}

TEST_F(FileOperations, TheThinningThreadStartsOncePerRun)
{
    const std::string backups = User() + "/backups";
    for (const char* name : {"20-01-01", "20-01-02", "20-01-03"})
        fs::create_directories(backups + "/" + name);
    // Another test of this program may have started it already.
    const bool startedBefore = ThinBackupsStarted();
    // If the thread was started earlier in this run, the call does nothing and the three folders
    // stay. Otherwise it keeps one folder, the newest. Both outcomes are accepted below, which
    // keeps the test independent of the order of tests.
    StartThinBackups(1);
    WaitForThinBackups();
    EXPECT_TRUE(ThinBackupsStarted());
    if (startedBefore)
        EXPECT_EQ(Names(backups), (std::set<std::string>{"20-01-01", "20-01-02", "20-01-03"}));
    else
        EXPECT_EQ(Names(backups), (std::set<std::string>{"20-01-03"}));
    // A second start thins nothing.
    fs::create_directories(backups + "/19-01-01");
    // 19-01-01 is older than the folders above, so it would be the first to go if a second start
    // thinned anything.
    StartThinBackups(1);
    WaitForThinBackups();
    EXPECT_TRUE(fs::exists(backups + "/19-01-01"));
}

} // namespace
