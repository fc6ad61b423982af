/*
 * Drives the asset operations (create, edit, commit, revert, clone, delete, info) against a real
 * database in a temporary tree and checks the returned values, the index records, the result
 * messages and the files on disk. The fixture sets up the folders and the global index before each
 * test; MakeEdited and MakeCommitted bring an asset to the two usual starting states. Crash tests
 * fork a child, kill it inside a commit and then examine what this process finds on disk. A
 * restart is played by writing the database, resetting the index and loading again. The index is
 * shared by all tests, hence the reset at both ends.
 */
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "dbtasks/KOBRegions.h"
#include "containers/TagContainer.h"
#include "copying/KOBAssetStorageFolders.h"
#include "copying/KOBInternalCopyAsset.h"
#include "database/KOBDatabase.h"
#include "database/KOBOpenRecovery.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "paths/ZelDataPaths.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"
#include "streams/CXStream.h"
#include "time/CXTestClock.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "KillTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders and replaces a file that is already there. The stream is a
// temporary, so it is flushed and closed when the statement ends and the next commit or load reads
// the whole text.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ConfigText(const KUID& kuid, const char* name)
{
    // The name goes between the quotes unescaped, so it must not hold a quote itself. The kind
    // differs from the "unknown" that creation writes, and there is no kuid-table, so a commit of
    // this text records no dependencies.
    return "kuid " + std::string(kuid.ToString().TextOrEmpty()) + "\nkind \"scenery\"\nname \"" + name + "\"\n";
}

bool HasEntry(ResultsLog& log, int32_t level, const char* key)
{
    // Held over the whole walk because GetEntry reads the entries without locking. GetEntryCount
    // takes the same lock again inside the loop, which works only because it is recursive.
    log.Lock();
    bool found = false;
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        // A substring match within one level: the key has to show up in the final text, but other
        // words may stand around it. A right key at the wrong level does not count.
        if (entry.level == level && std::string(entry.text.View()).find(key) != std::string::npos)
            found = true;
    }
    log.Unlock();
    return found;
}

// A file read through the asset's current storage (local copy, else original).
std::string ReadThrough(const KUID& kuid, const char* file)
{
    // Each step that can fail answers with its own text in brackets, so a failed comparison names
    // the step. No body written by these tests looks like one of those answers.
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr))
        return "(not open)";
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    if (!storage)
        return "(no storage)";
    std::unique_ptr<CXStream> stream = storage->OpenForReading(CXString(file), 0);
    if (!stream)
        return "(missing)";
    // One read into 4096 bytes, cut to what arrived: "first body" gives n = 10 and a text of 10
    // characters. A longer file would come back cut at 4096, which is why the large generation
    // bodies have a reader of their own.
    std::string text(4096, '\0');
    const uint64_t n = stream->ReadBytes(text.data(), text.size());
    text.resize(size_t(n));
    return text;
}

// The folder or file on disk behind an asset: the editing folder with edit set, otherwise the
// local copy. Empty when the asset has no record, no such storage or no native path. As the answer
// comes from the record, a test that checks for removal must ask before the operation that clears
// the path.
std::string NativeOf(const Zel::String& location, bool edit, const KUID& kuid)
{
    // The second argument is false where a test reads the record and true where it changes fields.
    // The lock ends with the function, so callers hold nothing when they go on to open or commit
    // the asset.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return "";
    const CXAutoReference<HolvarAssetAccessor> storage = edit ? record->OpenEditFolderStorage() : record->OpenLocalStorage();
    CXString native;
    if (!storage || !storage->GetNativePath(native, CXString()))
        return "";
    (void)location;
    return std::string(native.View());
}

// A user data folder in a temporary tree, the real accessors, an empty
// global index with its settings started and a local author.
class AssetApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp / "install/Resources/builtin");
        fs::create_directories(User());
        // Must be on disk before SetupDataPaths runs, since it directs user data into the
        // temporary tree. The database folders are set up after that call because they lie below
        // the user folder.
        WriteFile(m_temp / "install/override-data-path.txt", User());
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        // The index is global to the process, so what an earlier test left goes first; the empty
        // settings are started on the clean index.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        // Makes user 400 the local author. The tests rely on that number: KUIDs of user 400 pass
        // for the author's own and those of user 77 for somebody else's.
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
    }
    void TearDown() override
    {
        // The hook is global as well, and one left installed would run inside the commits of the
        // next test.
        KOBSetCommitStepHook(nullptr);
        // Done here and not in a destructor, because m_temp is destroyed only after TearDown: the
        // index lets go of its records while the tree they point into still exists.
        AssetIndex::Global().Reset();
    }

    std::string User() const { return m_temp / "user"; }

    // A new asset whose editing folder holds a config and one more file.
    KUID MakeEdited(const char* name, const char* body)
    {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        // EXPECT and not ASSERT: the fatal form returns without a value, which a function that
        // returns a KUID does not allow. The same holds in MakeCommitted.
        EXPECT_TRUE(handle.IsValid());
        const KUID kuid = handle.GetKUID();
        const std::string folder = NativeOf(Zel::String(), true, kuid);
        // Replaces the configuration that creation wrote, so the committed one has the name and
        // the scenery kind. The handle closes at the return, but the record stays open for editing
        // with its folder in place.
        WriteFile(fs::path(folder) / "config.txt", ConfigText(kuid, name));
        WriteFile(fs::path(folder) / "body.txt", body);
        return kuid;
    }

    // Made, edited and committed to its local copy.
    KUID MakeCommitted(const char* name, const char* body, uint32_t options = kKOBCommitSkipValidation)
    {
        const KUID kuid = MakeEdited(name, body);
        KOBAssetHandle handle;
        // Opens the asset again by KUID because MakeEdited has closed its handle. After the commit
        // the editing folder is gone and the files are read from the local copy.
        EXPECT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        EXPECT_TRUE(KOBCommitAssetEdits(handle, options, nullptr, nullptr));
        return kuid;
    }

    vosktest::TempFolder m_temp{"vosk-assetapi"};
};

} // namespace

TEST_F(AssetApi, CreateWritesAnEditingFolderAndAFavouriteRecord)
{
    KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), "Shed", kKOBCreateWriteConfig);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle.IsOpenForEdit());
    const KUID kuid = handle.GetKUID();
    // The null KUID asked for a generated one, and the generator numbers under the base user given
    // in SetUp.
    EXPECT_EQ(kuid.userId, 400);
    const std::string folder = NativeOf(Zel::String(), true, kuid);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(fs::exists(fs::path(folder) / "config.txt"));
    TagContainer config = TagContainer::MakeNew();
    ASSERT_TRUE(config.LoadFromFile(handle.GetAccessor().Get(), CXString("config.txt"), "txt"));
    // The two tags are the kuid and the kind. The file is read as creation left it, without the
    // rewrite that MakeEdited does.
    EXPECT_EQ(config.GetTagCount(), 2u);
    EXPECT_EQ(config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null()), kuid);
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty(), "unknown");
    handle.Reset();

    // A new asset starts with the top rating, is open for editing and is not usable yet, because
    // nothing has been committed.
    EXPECT_EQ(KOBGetAssetRating(kuid), 5);
    EXPECT_TRUE(KOBIsAssetOpenForEdit(kuid));
    EXPECT_FALSE(KOBIsAssetUsable(kuid));
    // A KUID that has a record is refused, and so is another author's with the owner check.
    EXPECT_FALSE(KOBCreateAsset(kuid, "again", 0).IsValid());
    // User 77 is not the local author, and the owner flag makes that a refusal.
    // CloneModesZeroAndOne creates an asset of the same user without the flag, and there it
    // succeeds.
    EXPECT_FALSE(KOBCreateAsset(KUID(77, 1, 0), "theirs", kKOBCreateCheckOwner).IsValid());
    // The refusal must come before a record is made; otherwise the index would know an asset that
    // has no files.
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(77, 1, 0)));
}

TEST_F(AssetApi, CommitRecordsTheDependenciesOfTheCommittedConfiguration)
{
    const KUID kuid = MakeEdited("Platform", "body");
    const std::string folder = NativeOf(Zel::String(), true, kuid);
    // The two entries show both spellings: <kuid:77:5> has no version and is expected as KUID(77,
    // 5, 0), while <kuid2:77:6:2> has version 2 and is expected as KUID(77, 6, 2).
    WriteFile(fs::path(folder) / "config.txt",
              ConfigText(kuid, "Platform") + "kuid-table\n{\n  0 <kuid:77:5>\n  1 <kuid2:77:6:2>\n}\n");
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    handle.Reset();
    KUIDSet dependencies;
    ASSERT_TRUE(KOBGetAssetDependencies(kuid, dependencies));
    EXPECT_EQ(dependencies.Size(), 2u);
    EXPECT_TRUE(dependencies.Contains(KUID(77, 5, 0)));
    EXPECT_TRUE(dependencies.Contains(KUID(77, 6, 2)));
    KUIDSet dependants;
    // The reverse lookup works for a KUID that has no record of its own: nothing here ever creates
    // 77:5, yet it names its dependant.
    ASSERT_TRUE(KOBGetAssetDependants(KUID(77, 5, 0), dependants));
    EXPECT_TRUE(dependants.Contains(kuid));

    // A later commit without the table drops them again.
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    const std::string again = NativeOf(Zel::String(), true, kuid);
    // Takes away a second form of the configuration, should the opened folder hold one, so that
    // the text written next is the only one the commit can read. Removing a file that is not there
    // is no error.
    fs::remove(fs::path(again) / "config.chump");
    WriteFile(fs::path(again) / "config.txt", ConfigText(kuid, "Platform"));
    ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    handle.Reset();
    // Starts from an empty set, so the two earlier entries cannot be mistaken for an answer of the
    // second query.
    dependencies = KUIDSet();
    KOBGetAssetDependencies(kuid, dependencies);
    EXPECT_EQ(dependencies.Size(), 0u);
}

TEST_F(AssetApi, CommitToLocalMovesTheWorkingCopyIntoTheLocalCopy)
{
    const KUID kuid = MakeEdited("Shed", "first body");
    // Asked before the commit, because the record forgets its editing folder there and NativeOf
    // would then answer with an empty text.
    const std::string editing = NativeOf(Zel::String(), true, kuid);
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    ResultsLog log;
    // Starts as true, so the false expected below proves that the commit wrote it. It says whether
    // the asset is still open for editing.
    bool left = true;
    ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, &log, &left));
    EXPECT_FALSE(left);
    EXPECT_FALSE(handle.IsOpenForEdit());
    EXPECT_TRUE(HasEntry(log, ResultsLevelSuccess, "$kob_log_commit_success"));
    handle.Reset();

    EXPECT_FALSE(fs::exists(editing));
    KOBAssetInfo info;
    ASSERT_TRUE(KOBGetAssetInfo(kuid, info, kKOBInfoName));
    // A first commit to the local copy makes the asset local and usable. It counts as modified and
    // not as pristine, since its files are in the local copy and there is no original.
    EXPECT_TRUE(info.status[0] & KOBAssetInfo::kLocal);
    EXPECT_TRUE(info.status[0] & KOBAssetInfo::kUsable);
    EXPECT_TRUE(info.status[0] & KOBAssetInfo::kLocallyModified);
    EXPECT_FALSE(info.status[1] & KOBAssetInfo::kOpenForEdit);
    EXPECT_FALSE(info.status[0] & KOBAssetInfo::kPristine);
    EXPECT_GT(info.modified, 0);
    EXPECT_EQ(std::string(info.name.View()), "Shed");
    EXPECT_EQ(ReadThrough(kuid, "body.txt"), "first body");
    {
        // Of the record's three places only the local one is filled: no original was ever stored
        // and the editing folder was given up.
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        EXPECT_FALSE(record->localPath.IsEmpty());
        EXPECT_TRUE(record->originalPath.IsEmpty());
        EXPECT_TRUE(record->editFolder.IsEmpty());
    }
}

TEST_F(AssetApi, AFailedCommitCheckLeavesEverythingAsItWas)
{
    struct Case
    {
        const char* name;
        std::string config; // empty: config.txt removed
        const char* key;
    };
    // Same author, different content number: the refusal is about the configuration naming another
    // asset, not about who owns it.
    const KUID other(400, 999999, 0);
    const Case cases[] = {
        {"wrong kuid", ConfigText(other, "x"), "$kob_commit_wrong_kuid"},
        {"no config", "", "$kob_commit_missing_config"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh asset, so the damage done to one folder cannot reach the next
        // case.
        const KUID kuid = MakeEdited(c.name, "body");
        const fs::path editing = NativeOf(Zel::String(), true, kuid);
        if (c.config.empty())
            fs::remove(editing / "config.txt");
        else
            WriteFile(editing / "config.txt", c.config);
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        ResultsLog log;
        // The check has to fail before anything is moved. The lines below look at all three sides
        // of that: the handle is still open for editing, the files are in the folder and the
        // record has no local path.
        EXPECT_FALSE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, &log, nullptr)) << c.name;
        EXPECT_TRUE(HasEntry(log, ResultsLevelError, c.key)) << c.name;
        EXPECT_TRUE(handle.IsOpenForEdit()) << c.name;
        handle.Reset();
        EXPECT_TRUE(fs::exists(editing / "body.txt")) << c.name;
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        EXPECT_TRUE(record->localPath.IsEmpty()) << c.name;
        EXPECT_FALSE(record->editFolder.IsEmpty()) << c.name;
    }
}

TEST_F(AssetApi, AValidatorThatRefusesStopsTheCommit)
{
    const KUID kuid = MakeEdited("Checked", "body");
    // The validator is installed for the whole process and refuses each folder it is shown, so the
    // outcome depends only on whether the commit asks it.
    KOBSetCommitFolderValidator([](HolvarAssetAccessor*, ResultsLog*) { return false; });
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    ResultsLog log;
    // Options 0 lack the skip flag, so the validator is asked. The refusal leaves the handle open
    // for editing, and the second commit below uses the same handle.
    EXPECT_FALSE(KOBCommitAssetEdits(handle, 0, &log, nullptr));
    EXPECT_TRUE(HasEntry(log, ResultsLevelError, "$kob_commit_invalid_files"));
    // Skipping validation commits the same folder.
    EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, &log, nullptr));
    // Taken out again, or commits with validation in later tests would be refused by this one.
    KOBSetCommitFolderValidator(nullptr);
}

// The change stamp follows the committed files: a commit stores the stamp
// of what it wrote, opening for editing leaves it, a commit of the same files
// keeps it and one of changed files moves it. A record that holds none (read
// from an index file older than the stamp) answers from its files.
TEST_F(AssetApi, TheChangeStampFollowsTheCommittedFiles)
{
    // Goes through the public snapshot, with no optional details asked for: the stamp is filled in
    // at options 0 too.
    const auto stampOf = [](const KUID& kuid) {
        KOBAssetInfo info;
        EXPECT_TRUE(KOBGetAssetInfo(kuid, info, 0));
        return info.localStamp;
    };
    // A null body commits the working copy exactly as opening made it. ASSERT inside a lambda
    // leaves only the lambda, so after a failure here the test goes on to its next check.
    const auto commit = [](const KUID& kuid, const char* body) {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        if (body)
            WriteFile(fs::path(NativeOf(Zel::String(), true, kuid)) / "body.txt", body);
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    };
    const KUID kuid = MakeCommitted("Signal box", "first body");
    const int32_t first = stampOf(kuid);
    // Zero stands for "no stamp", so a committed asset must have another value; the draft at the
    // end shows the zero.
    EXPECT_NE(first, 0);
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        // The snapshot shows the stamp as a signed number and the record keeps it unsigned, hence
        // the conversion before comparing.
        EXPECT_EQ(record->changeSignature, uint32_t(first)) << "stored by the commit";
        EXPECT_EQ(record->GetChangeStamp(), uint32_t(first));
    }

    commit(kuid, nullptr);
    EXPECT_EQ(stampOf(kuid), first) << "the same files";
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        // Changes the length as well as the content, from 10 characters to 21. The stamp still has
        // to be the first one, because it speaks of the committed files and not of the working
        // copy.
        WriteFile(fs::path(NativeOf(Zel::String(), true, kuid)) / "body.txt", "a second, longer body");
        EXPECT_EQ(stampOf(kuid), first) << "edits not committed";
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    }
    const int32_t second = stampOf(kuid);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first) << "the committed edit";

    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
        // Puts the record into the state of one that was read without a stamp. The expected answer
        // equals the second stamp, so working it out from the files and storing it at commit must
        // give the same number.
        record->changeSignature = 0;
    }
    EXPECT_EQ(stampOf(kuid), second) << "taken from the files";

    // An asset that was never committed has no files to stamp.
    const KUID draft = MakeEdited("Draft", "body");
    EXPECT_EQ(stampOf(draft), 0);
}

TEST_F(AssetApi, RevertWithOption4ReturnsToTheOriginalFiles)
{
    const KUID kuid = MakeEdited("Bridge", "original body");
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        // The asset has no original yet, so this commit makes the files its original and the asset
        // pristine. The same option further down, with an original present, leaves that original
        // alone.
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitToOriginal | kKOBCommitSkipValidation, nullptr, nullptr));
    }
    KOBAssetInfo info;
    KOBGetAssetInfo(kuid, info, 0);
    EXPECT_TRUE(info.status[0] & KOBAssetInfo::kPristine);
    {
        // Opening copies the originals; a second commit with 0x2 goes to the local copy.
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        const fs::path editing = NativeOf(Zel::String(), true, kuid);
        EXPECT_TRUE(fs::exists(editing / "body.txt"));
        WriteFile(editing / "body.txt", "local body");
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitToOriginal | kKOBCommitSkipValidation, nullptr, nullptr));
    }
    // Reading goes through the current storage, and the local copy stands before the original.
    EXPECT_EQ(ReadThrough(kuid, "body.txt"), "local body");
    // Kept for the check after the revert, when the record no longer knows the path.
    const std::string local = NativeOf(Zel::String(), false, kuid);
    ASSERT_TRUE(fs::exists(local));

    // Without 0x4 there is nothing to revert.
    EXPECT_FALSE(KOBRevertAsset(kuid, nullptr, 0));
    ResultsLog log;
    // Drops the local copy and uncovers the original below it: the same read that gave "local
    // body" gives "original body" again, and only the original path is left in the record.
    ASSERT_TRUE(KOBRevertAsset(kuid, &log, kKOBRevertToOriginal));
    EXPECT_TRUE(HasEntry(log, ResultsLevelSuccess, "$kob_log_revert_success"));
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(ReadThrough(kuid, "body.txt"), "original body");
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    EXPECT_TRUE(record->localPath.IsEmpty());
    EXPECT_FALSE(record->originalPath.IsEmpty());
}

TEST_F(AssetApi, RevertOfAnAssetThatIsOnlyAnEditingFolder)
{
    const KUID kuid = MakeEdited("Draft", "body");
    ResultsLog log;
    // Nothing was ever committed, so there is no state to go back to. Without leave to delete, the
    // revert warns and changes nothing; the asset must still be known afterwards.
    EXPECT_FALSE(KOBRevertAsset(kuid, &log, 0));
    EXPECT_TRUE(HasEntry(log, ResultsLevelWarning, "$kob_log_revert_to_original_none"));
    EXPECT_TRUE(AssetIndex::Global().IsKnown(kuid));
    // Asked while the record still exists, because the next revert removes the record and the
    // folder together.
    const fs::path editing = NativeOf(Zel::String(), true, kuid);
    EXPECT_TRUE(KOBRevertAsset(kuid, &log, kKOBRevertAllowDelete));
    EXPECT_FALSE(AssetIndex::Global().IsKnown(kuid));
    EXPECT_FALSE(fs::exists(editing));
}

TEST_F(AssetApi, CloneModesZeroAndOne)
{
    const KUID source = MakeCommitted("Engine shed", "shed body");
    // One row for each clone mode; the flags say what the new asset should look like beside its
    // source.
    struct Case
    {
        const char* name;
        KUID from;
        int32_t mode;
        bool sameAsset;    // {u, c, v + 1}
        bool cloneBit;
        bool obsoletesSource;
    };
    const KUID local = MakeCommitted("Local one", "local body");
    const Case cases[] = {
        {"mode 0", source, kKOBCloneNewAsset, false, true, false},
        {"mode 1", source, kKOBCloneNewVersion, true, false, false},
    };
    for (const Case& c : cases) {
        ResultsLog log;
        const KUID made = KOBCloneAsset(c.from, c.mode, &log);
        ASSERT_FALSE(made.IsNull()) << c.name;
        EXPECT_TRUE(HasEntry(log, ResultsLevelSuccess, "$kob_cloned")) << c.name;
        if (c.sameAsset) {
            // A new version keeps user and content number and adds one to the version: {u, c, 0}
            // becomes {u, c, 1}. A new asset gets another content number instead.
            EXPECT_EQ(made, KUID(c.from.userId, c.from.contentId, c.from.version + 1)) << c.name;
        } else {
            EXPECT_NE(made.contentId, c.from.contentId) << c.name;
        }
        KOBAssetInfo info;
        ASSERT_TRUE(KOBGetAssetInfo(made, info, 0));
        // The mark is expected only on a separate asset. A new version of the same asset does not
        // count as a clone.
        EXPECT_EQ((info.flagsE & KOBAssetInfo::kCloneBit) != 0, c.cloneBit) << c.name;
        EXPECT_TRUE(info.status[1] & KOBAssetInfo::kOpenForEdit) << c.name;
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, made, kKOBOpenForEdit, nullptr));
        TagContainer config = TagContainer::MakeNew();
        ASSERT_TRUE(config.LoadFromFile(handle.GetAccessor().Get(), CXString("config.txt"), "txt")) << c.name;
        // The configuration was copied from the source, so its kuid tag has to be rewritten; left
        // as it was, the commit would refuse it for the wrong KUID.
        EXPECT_EQ(config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null()), made) << c.name;
        std::unique_ptr<CXStream> body = handle.GetAccessor()->OpenForReading(CXString("body.txt"), 0);
        EXPECT_TRUE(body) << c.name;
        // Neither row expects the table here: a plain clone replaces nothing, and a new version is
        // tied to the old one by its KUID alone.
        EXPECT_EQ(config.HasTag(TagContainer::MakeTagName("obsolete-table")), c.obsoletesSource) << c.name;
    }
    // Mode 1 of an asset whose version cannot go up gets a fresh KUID that
    // replaces the source.
    const KUID versionless(-2, 5000, 127);
    {
        KOBAssetHandle handle = KOBCreateAsset(versionless, "No versions", kKOBCreateWriteConfig);
        ASSERT_TRUE(handle.IsValid());
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    }
    // With version 127 there is no next version under the same content number, so the mode falls
    // back to a new number. The link to the source is then kept in the configuration, checked
    // below.
    const KUID fresh = KOBCloneAsset(versionless, kKOBCloneNewVersion, nullptr);
    ASSERT_FALSE(fresh.IsNull());
    EXPECT_NE(fresh.contentId, versionless.contentId);
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, fresh, kKOBOpenForEdit, nullptr));
    TagContainer config = TagContainer::MakeNew();
    ASSERT_TRUE(config.LoadFromFile(handle.GetAccessor().Get(), CXString("config.txt"), "txt"));
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("obsolete-table"));
    ASSERT_FALSE(table.IsNull());
    // The table's first entry, tag "0", names the asset that the new one replaces.
    EXPECT_EQ(table.GetAsKUID(TagContainer::MakeTagName("0"), KUID::Null()), versionless);

    // Another author's asset cannot get a new version.
    (void)local;
    // Created without the owner flag, so another author's asset can be set up at all; the refusal
    // under test is the one in the clone.
    KOBAssetHandle theirs = KOBCreateAsset(KUID(77, 3, 0), "Theirs", kKOBCreateWriteConfig);
    ASSERT_TRUE(theirs.IsValid());
    ASSERT_TRUE(KOBCommitAssetEdits(theirs, kKOBCommitSkipValidation, nullptr, nullptr));
    theirs.Reset();
    ResultsLog log;
    EXPECT_TRUE(KOBCloneAsset(KUID(77, 3, 0), kKOBCloneNewVersion, &log).IsNull());
    EXPECT_TRUE(HasEntry(log, ResultsLevelError, "$kob_not_local_owner"));
    // Version 0 plus one: the KUID the clone would have got. The owner check must come before the
    // record is made, or this one would be left behind.
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(77, 3, 1)));
}

TEST_F(AssetApi, DeleteRemovesFilesAndRecord)
{
    const KUID kuid = MakeCommitted("Doomed", "body");
    {
        KOBAssetHandle handle;
        // Opening the committed asset makes a second set of files, so the deletion has an editing
        // folder and a local copy to remove. The handle is closed again before the deletion.
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    }
    const std::string editing = NativeOf(Zel::String(), true, kuid);
    const std::string local = NativeOf(Zel::String(), false, kuid);
    ASSERT_TRUE(fs::exists(editing));
    ASSERT_TRUE(fs::exists(local));
    ResultsLog log;
    EXPECT_TRUE(KOBDeleteAsset(kuid, true, &log));
    EXPECT_TRUE(HasEntry(log, ResultsLevelSuccess, "$kob_log_delete_success"));
    EXPECT_FALSE(fs::exists(editing));
    EXPECT_FALSE(fs::exists(local));
    EXPECT_FALSE(AssetIndex::Global().IsKnown(kuid));
    // The record is gone, so the second call fails as for an unknown asset. Its message is a plain
    // text instead of a "$" key.
    EXPECT_FALSE(KOBDeleteAsset(kuid, true, &log));
    EXPECT_TRUE(HasEntry(log, ResultsLevelError, "KOBDeleteAsset> unknown asset"));
}

TEST_F(AssetApi, DeleteStopsAtAnEditingFolderAndGoesOnPastALocalCopy)
{
    // Deletions go to the backup trash; a trash that cannot keep a copy
    // refuses, which is how a locked folder shows here.
    const KUID editedToo = MakeCommitted("Edited too", "body");
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, editedToo, kKOBOpenForEdit, nullptr));
    }
    const KUID localOnly = MakeCommitted("Local only", "body");
    // All three paths are taken before anything is deleted: localOnly loses its record below, and
    // its file could not be found through the index after that.
    const std::string editing = NativeOf(Zel::String(), true, editedToo);
    const std::string local = NativeOf(Zel::String(), false, editedToo);
    const std::string otherLocal = NativeOf(Zel::String(), false, localOnly);
    fs::remove_all(fs::path(User()) / "backups");
    // An ordinary file now stands where the trash needs a folder, so no copy can be kept and each
    // deletion is refused. This also works for a user whom file permissions would not stop.
    WriteFile(fs::path(User()) / "backups", "not a folder");
    // The file operations retry on the kernel clock. Background threads of
    // the operation log may still read the clock after the test: it lives on.
    static CXTestClock* clock = new CXTestClock;
    // With the test clock in place the retries take no real time.
    clock->Install();
    // A guard, because a failing ASSERT returns from the middle of the test and the clock must
    // come out on that way too. A local struct may use clock only because it is static.
    struct Uninstall
    {
        ~Uninstall() { clock->Uninstall(); }
    } uninstall;

    ResultsLog log;
    // The editing folder is tried first and its failure ends the deletion, so the local copy
    // behind it is not touched and the record keeps both paths. No unfinished work is lost.
    EXPECT_FALSE(KOBDeleteAsset(editedToo, true, &log));
    EXPECT_TRUE(HasEntry(log, ResultsLevelError, "$kob_log_delete_err_edit"));
    EXPECT_TRUE(fs::exists(editing));
    EXPECT_TRUE(fs::exists(local));
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(editedToo, false);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->editFolder.IsEmpty());
        EXPECT_FALSE(record->localPath.IsEmpty());
    }

    // A log of its own, so that the entries of the first deletion cannot satisfy or spoil the
    // checks on the second.
    ResultsLog second;
    // The local copy stays on disk, the failure is reported, the record goes.
    EXPECT_FALSE(KOBDeleteAsset(localOnly, true, &second));
    EXPECT_TRUE(HasEntry(second, ResultsLevelError, "$kob_log_delete_err_local"));
    EXPECT_FALSE(HasEntry(second, ResultsLevelSuccess, "$kob_log_delete_success"));
    EXPECT_TRUE(fs::exists(otherLocal));
    // Unlike the editing folder, a local copy that cannot be removed does not save the record: the
    // call returns false, yet the asset is no longer known.
    EXPECT_FALSE(AssetIndex::Global().IsKnown(localOnly));
}

TEST_F(AssetApi, DeleteKeepsBuiltInOriginalsAndTheirRecord)
{
    const KUID kuid = MakeEdited("Built in", "body");
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
        // Stores the files as a built-in original, so the asset has neither an editing folder nor
        // a local copy when the deletion begins.
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitBuiltInOriginal | kKOBCommitSkipValidation, nullptr, nullptr));
    }
    EXPECT_TRUE(KOBIsAssetBuiltIn(kuid));
    // Succeeds although nothing is taken away: built-in files are not deleted, and their record
    // has to stay so that the asset can still be read.
    EXPECT_TRUE(KOBDeleteAsset(kuid, true, nullptr));
    EXPECT_TRUE(AssetIndex::Global().IsKnown(kuid));
    EXPECT_EQ(ReadThrough(kuid, "body.txt"), "body");
}

TEST_F(AssetApi, InfoForTenKUIDsAsFourJobs)
{
    // Ranges are written as first and end, the end not included. Ten KUIDs make slices of 3, 3, 3
    // and 1; five make 2, 2 and 1, so fewer than four jobs are used when the list is short. An
    // empty list makes no job at all.
    const std::vector<std::pair<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>>> slices = {
        {0, {}},
        {1, {{0, 1}}},
        {2, {{0, 2}}},
        {3, {{0, 2}, {2, 3}}},
        {5, {{0, 2}, {2, 4}, {4, 5}}},
        {10, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
    };
    for (const auto& [count, expected] : slices)
        EXPECT_EQ(KOBAssetInfoSlices(count), expected) << count;

    KUIDBlockList kuids;
    // Nine known assets and one unknown KUID give the ten entries, so the unknown one falls into
    // the last slice, {9, 10}, alone.
    for (int i = 0; i < 9; ++i)
        kuids.Append(MakeCommitted(("Asset " + std::to_string(i)).c_str(), "b"));
    kuids.Append(KUID(400, 777777, 0)); // unknown
    std::vector<KOBAssetInfo> infos;
    ASSERT_TRUE(KOBGetAssetInfoParallel(kuids, infos, kKOBInfoName | kKOBInfoCategories));
    ASSERT_EQ(infos.size(), 10u);
    for (uint64_t i = 0; i < 10; ++i) {
        // The single query is the yardstick: the parallel one must give the same answers in the
        // order of the input, whichever job finishes first.
        KOBAssetInfo single;
        const bool known = KOBGetAssetInfo(kuids.At(i), single, kKOBInfoName | kKOBInfoCategories);
        EXPECT_EQ(infos[i].kuid, kuids.At(i)) << i;
        EXPECT_EQ(infos[i].valid, known ? 1 : 0) << i;
        EXPECT_EQ(std::string(infos[i].name.View()), std::string(single.name.View())) << i;
        EXPECT_EQ(infos[i].status[0], single.status[0]) << i;
    }
    EXPECT_EQ(std::string(infos[4].name.View()), "Asset 4");
    // An unknown KUID keeps its place in the result with valid 0, the up-to-date bit alone and
    // size -1, so positions never shift against the input.
    EXPECT_EQ(infos[9].status[0], KOBAssetInfo::kUpToDate);
    EXPECT_EQ(infos[9].size, -1);
}

TEST_F(AssetApi, CategoryKeys)
{
    // The second code can refine the first: TX with ENV and TX with NEV give different keys. An
    // empty list falls to "misc".
    const std::pair<const char*, const char*> cases[] = {
        {"TX;ENV;GRND", "textureenv"}, {"TX;NEV", "texturenonenv"}, {"", "misc"}, {"TR;TV;LOCO", "train"},
    };
    for (const auto& [list, key] : cases)
        EXPECT_STREQ(KOBGetAssetCategoryKey(list).TextOrEmpty(), key) << list;
}

TEST_F(AssetApi, AKilledCommitLeavesTheWorkingCopyOrTheWholeCommit)
{
    // The child commits and is killed at each step; the files on disk are
    // the working copy, or the working copy and a complete local copy.
    for (int32_t step = 1; step <= 3; ++step) {
        // Made before the fork, so both processes hold the same record. What the child changes in
        // its memory dies with it, and this process sees only the files.
        const KUID kuid = MakeEdited(("Killed " + std::to_string(step)).c_str(), "precious");
        const fs::path editing = NativeOf(Zel::String(), true, kuid);
        std::string localPath;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The hook is a lambda without captures, so the step has to reach it through a static
            // variable.
            static int32_t s_stop;
            s_stop = step;
            KOBSetCommitStepHook([](int32_t at) {
                // SIGKILL cannot be caught: no destructor runs and no buffer is flushed, which
                // makes this as abrupt as a crash.
                if (at == s_stop)
                    ::raise(SIGKILL);
            });
            KOBAssetHandle handle;
            KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr);
            // The hook should end the child inside this call. If it never fires, the child exits
            // normally with code 3 and the WIFSIGNALED check fails in the parent.
            KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << step;
        const fs::path local = fs::path(User()) / "local";
        bool archive = false;
        // This process's record knows nothing of the child's archive, so the archive is looked for
        // on disk by content number and extension.
        for (const auto& entry : fs::recursive_directory_iterator(local))
            if (entry.path().filename().string().find(std::to_string(kuid.contentId)) != std::string::npos &&
                entry.path().extension() == ".hvarc")
                archive = true;
        // Steps 1 and 2 lie before the removal of the working copy and step 3 after it. The
        // archive has to be there at all three, so at no step are both missing.
        if (step < 3) {
            EXPECT_TRUE(fs::exists(editing / "body.txt")) << step;
        }
        // The copy completed before step 1: the archive is whole.
        EXPECT_TRUE(archive) << step;
        if (step < 3) {
            std::ifstream in(editing / "body.txt");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "precious") << step;
        }
        // This process never committed: a commit here still succeeds from the working copy.
        if (step < 3) {
            KOBAssetHandle handle;
            ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
            // The archive left by the killed child is in place already; the new commit has to
            // replace it and not fail on it.
            EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr)) << step;
            handle.Reset();
            EXPECT_EQ(ReadThrough(kuid, "body.txt"), "precious") << step;
        }
        // Killed after the working copy went, before any index was written:
        // the record still says "open for editing" with nothing to edit. The
        // next load installs the archive that commit wrote, and says so.
        if (step == 3) {
            EXPECT_FALSE(fs::exists(editing));
            // Plays a restart: the stale record goes to disk, the index forgets it and the load
            // reads it back, which is when the recovery runs.
            KOBInternalWriteDatabase();
            AssetIndex::Global().Reset();
            LogCapture capture;
            KOBLoadDatabase();
            // rfind with position 0 is a prefix test, and its true adds one. Exactly one line for
            // this KUID shows that the recovery acted, and acted once.
            size_t lines = 0;
            for (const auto& line : capture.Take())
                lines += line.text.rfind("KOBRecoverInterruptedEdits> " + std::string(kuid.ToString().TextOrEmpty()), 0) == 0;
            EXPECT_EQ(lines, 1u);
            ASSERT_TRUE(AssetIndex::Global().IsKnown(kuid));
            EXPECT_FALSE(KOBIsAssetOpenForEdit(kuid));
            EXPECT_EQ(ReadThrough(kuid, "body.txt"), "precious");
            // The commands act on it: it opens for editing again and commits.
            KOBAssetHandle handle;
            ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
            EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
            handle.Reset();
            EXPECT_EQ(ReadThrough(kuid, "body.txt"), "precious");
        }
    }
}

// 131072 bytes, the size of each finished body; a body of any other length is not a whole one.
constexpr size_t kGenerationBytes = 128 * 1024;

// The body of generation n: long enough that writing the archive takes a
// while, stamped at both ends so a cut-short copy shows.
std::string Generation(int32_t n)
{
    const std::string stamp = "generation " + std::to_string(n) + ";";
    std::string body = stamp;
    // For n = 7 the stamp "generation 7;" has 13 characters: the body is filled up to 131059 and
    // the second stamp brings it to 131072. The filling holds no semicolon, so the first one found
    // ends the opening stamp.
    body.resize(kGenerationBytes - stamp.size(), 'g');
    return body + stamp;
}

// The body of the archive file as a reader opening it afresh finds it.
std::string ReadArchiveOnDisk(const fs::path& archive, int32_t trial)
{
    const CXAutoReference<HolvarAssetAccessor> folder =
        GetHolvarAssetAccessorForLocalFolder(CXString(archive.parent_path().c_str()), CXString());
    // A label of its own gives an accessor that has read nothing yet.
    const CXAutoReference<HolvarAssetAccessor> stored = KOBAccessorServices::Get().GetArchivedAccessor(
        folder.Get(), CXString(archive.filename().c_str()), CXString::Format("check %d", trial));
    if (!stored)
        return "(no accessor)";
    std::unique_ptr<CXStream> stream = stored->OpenForReading(CXString("body.txt"), 0);
    if (!stream)
        return "(missing)";
    // Twice the expected size, so a body that is too long shows up as a wrong length and is not
    // cut to the right one.
    std::string text(2 * kGenerationBytes, '\0');
    text.resize(size_t(stream->ReadBytes(text.data(), text.size())));
    return text;
}

// A child commits one generation after another and is killed at moments
// spread over a few whole commits: every time, the installed archive is a
// whole one, of the last finished generation or the one being written, and
// the next commit replaces it.
TEST_F(AssetApi, ACommitKilledAnywhereLeavesTheOldOrTheNewArchiveWhole)
{
    const KUID kuid = MakeCommitted("Killed archive", "first");
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    const fs::path editing = NativeOf(Zel::String(), true, kuid);
    const fs::path archive = NativeOf(Zel::String(), false, kuid);
    ASSERT_FALSE(archive.empty());
    // Commits generation n and keeps the editing folder, so the next round can write into it
    // again. It runs in the parent and in the children alike and reports failure by its result,
    // leaving the judgement to the caller.
    auto commit = [&](int32_t n) {
        WriteFile(editing / "body.txt", Generation(n));
        KOBAssetHandle again;
        return KOBAssetHandle::Open(again, kuid, kKOBOpenForEdit, nullptr) &&
               KOBCommitAssetEdits(again, kKOBCommitSkipValidation | kKOBCommitKeepEditFolder, nullptr, nullptr);
    };
    // Times three commits and takes the average for the width of the kill window. At 5000
    // microseconds for a commit the window is 10000; at 800 it would be 1600 and the floor of 2000
    // applies.
    const auto before = std::chrono::steady_clock::now();
    for (int32_t n = 0; n < 3; ++n)
        ASSERT_TRUE(commit(n));
    const auto oneCommit =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before) / 3;
    // Kills fall anywhere across about two whole commits, however slow this
    // build or the machine's load makes one.
    vosktest::KillWindow killWindow{uint32_t(std::max<int64_t>(2000, 2 * oneCommit.count()))};

    // A fixed seed gives the same draws on every run. Where a kill lands in the commit still
    // depends on the machine.
    std::mt19937 random(130);
    std::set<int32_t> seen;
    // Each child starts its generations far above the last one's.
    int32_t previous = 2;
    // The three timed commits were generations 0 to 2, so 2 is what the first child finds. Its own
    // start at 1000, the next child's at 2000 and so on, so a number read back tells whose commit
    // it was.
    int32_t base = 1000;
    for (int trial = 0; trial < 100; ++trial) {
        ASSERT_TRUE(killWindow.Kill([&](int32_t n) { commit(base + n); }, random));
        const std::string body = ReadArchiveOnDisk(archive, trial);
        // Length and stamps together prove the archive whole: a copy cut short has the wrong size,
        // and a mixture of two generations has different stamps at its ends.
        ASSERT_EQ(body.size(), kGenerationBytes) << "trial " << trial;
        const size_t end = body.find(';');
        ASSERT_NE(end, std::string::npos) << "trial " << trial;
        const std::string stamp = body.substr(0, end + 1);
        ASSERT_EQ(stamp.rfind("generation ", 0), 0u) << "trial " << trial;
        EXPECT_EQ(body.substr(body.size() - stamp.size()), stamp) << "trial " << trial;
        // Skips the 11 characters of "generation " and reads up to the semicolon: "generation
        // 3004;" gives 3004, which belongs to the child whose base is 3000.
        const int32_t generation = std::stoi(stamp.substr(11));
        // What the last child left, or one this child finished.
        EXPECT_TRUE(generation == previous || generation >= base) << "trial " << trial << ": " << generation;
        seen.insert(generation);
        // What this child left is what the next one starts from, so it becomes the only older
        // generation allowed in the next trial.
        previous = generation;
        base += 1000;
    }
    // The kills fell across whole commits, not only into their first steps.
    EXPECT_GE(seen.size(), 2u);

    // The next load leaves nothing of the killed commits behind, and the
    // asset is as this process left it: installed, open with its working copy.
    handle.Reset();
    KOBInternalWriteDatabase();
    AssetIndex::Global().Reset();
    KOBLoadDatabase();
    const fs::path temp(KOBGetTempFolder().Text());
    // Gathers leftovers from two places: whatever is in the temporary folder, and each file beside
    // the archive except the archive itself.
    std::vector<std::string> left;
    if (fs::exists(temp))
        for (const auto& entry : fs::recursive_directory_iterator(temp))
            left.push_back(entry.path().string());
    for (const auto& entry : fs::recursive_directory_iterator(archive.parent_path()))
        if (!entry.is_directory() && entry.path() != archive)
            left.push_back(entry.path().string());
    // The message is built only when the check fails, and then the list has a first element;
    // front() is never called on an empty one.
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left.front();
    EXPECT_TRUE(KOBIsAssetOpenForEdit(kuid));
    EXPECT_TRUE(fs::exists(editing / "body.txt"));
    // The clean-up must not touch the archive either: it is still the generation read after the
    // last kill.
    EXPECT_EQ(ReadArchiveOnDisk(archive, -2), Generation(previous));
    // What the children left does not stand in the way of the next commit.
    ASSERT_TRUE(commit(-5));
    EXPECT_TRUE(ReadArchiveOnDisk(archive, -1) == Generation(-5));
}

// A commit killed after it dropped the working copy, before the index was
// written, leaves a record that still says "open for editing". The next load
// of the database puts each such record to a state the commands act on.
TEST_F(AssetApi, ARecordOpenForEditingWhoseWorkingCopyIsGoneIsPutRightByTheNextLoad)
{
    AssetIndex& index = AssetIndex::Global();
    // Removes the folder on disk behind the index's back, so the record goes on saying "open for
    // editing", as after a kill.
    auto dropWorkingCopy = [&](const KUID& kuid) { fs::remove_all(NativeOf(Zel::String(), true, kuid)); };
    // Installed, then opened for editing.
    const KUID installed = MakeCommitted("Installed", "kept");
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, installed, kKOBOpenForEdit, nullptr));
    }
    dropWorkingCopy(installed);
    // New: its first commit wrote the archive; the record never said so.
    const KUID fresh = MakeCommitted("Fresh", "first commit");
    {
        AssetRecordLock record = index.LockRecord(fresh, true);
        // Makes the record forget the archive while the file stays on disk. With the new editing
        // folder the record then looks as it did before the first commit was noted.
        record->ClearLocalStorage();
        ASSERT_TRUE(KOBCreateEditFolder(record));
    }
    dropWorkingCopy(fresh);
    // New and never committed: nothing of it is left.
    const KUID bare = MakeEdited("Bare", "lost");
    dropWorkingCopy(bare);
    // Open with its working copy: left as it is.
    const KUID open = MakeEdited("Open", "in progress");

    KOBInternalWriteDatabase();
    index.Reset();
    LogCapture capture;
    KOBLoadDatabase();
    size_t lines = 0;
    for (const auto& line : capture.Take())
        lines += line.text.rfind("KOBRecoverInterruptedEdits> ", 0) == 0;
    // One line each for installed, fresh and bare. The fourth asset has its working copy and must
    // not be mentioned.
    EXPECT_EQ(lines, 3u);

    // The first two end up closed with their committed body. Bare has no archive to fall back on,
    // so it stays open. The body column is compared only for rows that end up closed.
    const struct
    {
        const char* name;
        KUID kuid;
        bool openForEdit;
        const char* body; // through the installed copy
    } cases[] = {
        {"installed", installed, false, "kept"},
        {"fresh", fresh, false, "first commit"},
        {"bare", bare, true, "(missing)"},
        {"open", open, true, "(missing)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(index.IsKnown(c.kuid)) << c.name;
        EXPECT_EQ(KOBIsAssetOpenForEdit(c.kuid), c.openForEdit) << c.name;
        if (!c.openForEdit) {
            EXPECT_EQ(ReadThrough(c.kuid, "body.txt"), c.body) << c.name;
        }
        const std::string editing = NativeOf(Zel::String(), true, c.kuid);
        // The record and the disk must agree in both directions: an open asset has a folder, so
        // bare gets an empty one again, and a closed asset has none.
        EXPECT_EQ(!editing.empty() && fs::is_directory(editing), c.openForEdit) << c.name;
    }
    EXPECT_TRUE(fs::exists(fs::path(NativeOf(Zel::String(), true, open)) / "body.txt"));

    // The commands act again: edit makes a working copy of the installed
    // files, commit takes it; the empty working copy reverts away.
    {
        KOBAssetHandle handle;
        // Opening the recovered asset has to copy the installed files again, which shows that its
        // storage is really connected and not just marked.
        ASSERT_TRUE(KOBAssetHandle::Open(handle, installed, kKOBOpenForEdit, nullptr));
        EXPECT_TRUE(fs::exists(fs::path(NativeOf(Zel::String(), true, installed)) / "body.txt"));
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    }
    EXPECT_TRUE(KOBRevertAsset(bare, nullptr, kKOBRevertAllowDelete | kKOBRevertDiscardEdits));
    EXPECT_FALSE(index.IsKnown(bare));
    // Put right once: a second pass finds nothing to do.
    EXPECT_EQ(KOBRecoverInterruptedEdits(index), 0u);
}

// The names temporaries carry their writer's process id in, and the sweep
// that removes those of ended writers and never a running one's.
TEST_F(AssetApi, TheNextLoadRemovesTheTemporariesOfEndedWritersOnly)
{
    // The id counts only as digits in the right place: "copytempsrc4242-..." gives 4242, while a
    // name without the dash or without digits gives 0. 99999999999 does not fit an int32_t and
    // gives 0 too. For packages the id stands before a last numeric field, so dashes within the
    // pack's name do no harm.
    const struct
    {
        const char* name;
        const char* prefix;
        int32_t owner;
    } names[] = {
        {"copytempsrc4242-ab12cd341", "copytempsrc", 4242},
        {"copytempsrcab12cd341", "copytempsrc", 0},
        {"copytempsrc-1", "copytempsrc", 0},
        {"copytempsrc99999999999-1", "copytempsrc", 0},
        {"package-my-pack-install-4242-7", "package-", 4242},
        {"package-pack-install-4242-x", "package-", 0},
        {"package-4242-7", "package-", 0},
        {"copytemp4242-1", "copytempsrc", 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(KOBTemporaryOwner(n.name, n.prefix), n.owner) << n.name;

    // A process id that has just ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    // Waiting also reaps the child. Until then its id would still name a process, a zombie, and
    // its leftovers would look like those of a running writer.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    const fs::path temp(KOBGetTempFolder().Text());
    const fs::path hash = fs::path(KOBGetLocationFolder("local").Text()) / "hash-07";
    // Each kind of name comes once with the dead id and once with this process's own. Names
    // without an id stay, because nobody can tell whose they are.
    const struct
    {
        fs::path path;
        bool folder;
        bool stays;
    } leftovers[] = {
        {temp / ("copytempsrc" + dead + "-ab12cd341"), true, false},
        {temp / ("copytempsrc" + alive + "-ab12cd342"), true, true},
        {temp / "copytempsrcab12cd343", true, true},
        {temp / ("package-p-install-" + dead + "-0"), true, false},
        {temp / ("package-p-install-" + alive + "-0"), true, true},
        {hash / ("temp" + dead + "-3.tmp"), false, false},
        {hash / ("temp" + alive + "-3.tmp"), false, true},
        {hash / "tempab12cd343.tmp", false, true},
        {hash / "asset.hvarc", false, true},
        // A replacement killed after its new archive was in place.
        {hash / "asset.hvarc.abku", false, false},
        // One killed while the archive was moved aside: the backup is the archive.
        {hash / "lost.hvarc.abku", false, false},
    };
    // Folders get a file one level down, so the clean-up has to remove a whole tree and not just
    // an empty folder.
    for (const auto& l : leftovers)
        WriteFile(l.folder ? l.path / "sub/file.bin" : l.path, "left");
    KOBInternalWriteDatabase();
    KOBLoadDatabase();
    for (const auto& l : leftovers)
        EXPECT_EQ(fs::exists(l.path), l.stays) << l.path;
    // The backup was renamed to the missing archive and not deleted: its name is gone from the
    // table above, but its text is found under the archive's name. Where asset.hvarc already
    // existed, the backup was simply dropped.
    std::ifstream lost(hash / "lost.hvarc");
    std::string text;
    std::getline(lost, text);
    EXPECT_EQ(text, "left");
}

// Process ids are reused. A leftover whose id now belongs to a live process
// that started after the leftover was last changed is a dead writer's and
// goes; one changed since that process started may be its own and stays.
TEST_F(AssetApi, TheNextLoadRemovesLeftoversWhoseIdAnUnrelatedLiveProcessNowHas)
{
    const fs::path temp(KOBGetTempFolder().Text());
    const fs::path hash = fs::path(KOBGetLocationFolder("local").Text()) / "hash-2A";
    // The live process the id now names, unrelated to any write.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // The child sleeps until the guard below kills it, and can never return into the parent's test
    // code.
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    // Ends and reaps the child on every way out, a failed ASSERT included; otherwise a sleeping
    // process would outlive the test.
    struct Reaper
    {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{other};
    const std::string id = std::to_string(other);
    // The same three kinds of name appear twice with the same id. Only the time of the last change
    // differs, so it alone decides between removal and keeping.
    const struct
    {
        fs::path path;
        bool folder;
        bool changedBeforeItStarted;
    } leftovers[] = {
        {temp / ("copytempsrc" + id + "-ab12cd341"), true, true},
        {temp / ("package-p-install-" + id + "-0"), true, true},
        {hash / ("temp" + id + "-3.tmp"), false, true},
        {temp / ("copytempsrc" + id + "-ab12cd342"), true, false},
        {temp / ("package-p-install-" + id + "-1"), true, false},
        {hash / ("temp" + id + "-4.tmp"), false, false},
    };
    // An hour before it started: whoever wrote those had the id before it.
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& l : leftovers) {
        WriteFile(l.folder ? l.path / "sub/file.bin" : l.path, "left");
        // Must come after WriteFile, because creating the files inside a folder sets the folder's
        // time anew. Only the entry itself is dated back, not the file within it.
        if (l.changedBeforeItStarted)
            fs::last_write_time(l.path, hourAgo);
    }
    // Signal 0 sends nothing and only asks whether the process exists. Were it gone, the first
    // three would be removed for being a dead writer's and the test would prove nothing.
    ASSERT_EQ(::kill(other, 0), 0);
    KOBInternalWriteDatabase();
    KOBLoadDatabase();
    for (const auto& l : leftovers)
        EXPECT_EQ(fs::exists(l.path), !l.changedBeforeItStarted) << l.path;
}

TEST_F(AssetApi, HandlesShareOneBlock)
{
    const KUID kuid = MakeCommitted("Shared", "body");
    KOBAssetHandle empty;
    KOBAssetHandle emptyCopy(empty);
    // An empty handle has no block to count, so copying it gives 0 and not 1.
    EXPECT_EQ(emptyCopy.UseCount(), 0);
    EXPECT_FALSE(emptyCopy.IsValid());

    KOBAssetHandle first;
    ASSERT_TRUE(KOBAssetHandle::Open(first, kuid, kKOBOpenForEdit, nullptr));
    EXPECT_EQ(first.UseCount(), 1);
    {
        KOBAssetHandle second(first);
        KOBAssetHandle third;
        third = second;
        third = third; // self-assignment keeps the count
        // First, second and third share the block. Once the inner scope ends the two copies are
        // gone and the count is back at 1, so neither assignment leaked or lost a reference.
        EXPECT_EQ(first.UseCount(), 3);
        EXPECT_TRUE(third.IsOpenForEdit());
    }
    EXPECT_EQ(first.UseCount(), 1);
    // An unknown KUID does not open.
    KOBAssetHandle unknown;
    EXPECT_FALSE(KOBAssetHandle::Open(unknown, KUID(400, 888888, 0), 0, nullptr));
    EXPECT_FALSE(unknown.IsValid());
}

TEST_F(AssetApi, ACommitDropsTheAssetsCachedSoups)
{
    const KUID kuid = MakeEdited("Cached", "body");
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("derived"), 1);
    KOBMergeCachedAssetSoup(kuid, "vehicle", soup);
    // Shows that the soup was cached before the commit; without this the misses below could come
    // from a merge that never took effect.
    ASSERT_TRUE(KOBHasCachedAssetSoup(kuid, "vehicle"));
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    EXPECT_FALSE(KOBHasCachedAssetSoup(kuid, "vehicle"));
    EXPECT_TRUE(KOBGetCachedAssetSoup(kuid, "vehicle", false).IsNull());
    // The committed config is what the config cache now serves.
    EXPECT_EQ(KOBGetAssetConfig(kuid).GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null()), kuid);
}

TEST_F(AssetApi, CategoryNamesRegionTextParentsAndBuiltInCompleteness)
{
    // The display names follow the same codes as the keys, and the second code counts here as
    // well: TR with CMP is a component, not a train. Unknown and empty lists both give "Misc".
    const std::pair<const char*, const char*> names[] = {
        {"TK;BRG", "Bridge"}, {"TX;ENV;GRND", "TextureEnv"}, {"TR;CMP;ESPC", "Train Component"},
        {"SS;TUT", "Session"}, {"QQ", "Misc"}, {"", "Misc"},
    };
    for (const auto& [list, name] : names)
        EXPECT_STREQ(KOBGetAssetCategoryName(list).TextOrEmpty(), name) << list;

    const KUID session = MakeCommitted("Session", "body");
    const KUID map = MakeCommitted("Map", "body");
    const KUID unknown(400, 555555, 0);
    {
        // Writes the fields straight into the record, as the committed files carry neither. The
        // block ends the write lock before the queries below take their own.
        AssetRecordLock record = AssetIndex::Global().LockRecord(session, true);
        ASSERT_TRUE(record);
        record->relatedKUID = map;
        record->regionList = CXString("GB; DE;QQ");
    }
    EXPECT_EQ(KOBGetAssetParentKUID(session), map);
    EXPECT_EQ(KOBGetAssetParentKUID(map), KUID::Null());
    EXPECT_EQ(KOBGetAssetParentKUID(unknown), KUID::Null());
    // Each code through the region table, blanks trimmed, joined by ", ".
    const auto name = [](const char* code) { return std::string(KOBGetRegionName(code).View()); };
    EXPECT_EQ(name("GB"), "Great Britain");
    // The list has a blank before DE, which must not reach the lookup. QQ is compared with
    // whatever the region table answers for it, so the test does not fix that text.
    EXPECT_EQ(std::string(KOBGetAssetRegionText(session).View()), name("GB") + ", " + name("DE") + ", " + name("QQ"));
    EXPECT_EQ(std::string(KOBGetAssetRegionText(map).View()), "");
    EXPECT_EQ(std::string(KOBGetAssetRegionText(unknown).View()), "");

    const KUID builtIn = MakeEdited("Built in", "body");
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, builtIn, kKOBOpenForEdit, nullptr));
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitBuiltInOriginal | kKOBCommitSkipValidation, nullptr, nullptr));
    }
    EXPECT_TRUE(KOBIsAssetBuiltInComplete(builtIn));
    // Committed but not built in, so the answer is false in the same way as for an unknown asset.
    EXPECT_FALSE(KOBIsAssetBuiltInComplete(map));
    EXPECT_FALSE(KOBIsAssetBuiltInComplete(unknown));
}

TEST_F(AssetApi, PredicatesOverSnapshots)
{
    const KUID committed = MakeCommitted("Healthy", "body");
    const KUID draft = MakeEdited("Draft", "body");
    const KUID unknown(400, 555555, 0);
    struct Case
    {
        const char* name;
        KUID kuid;
        bool usable, local, unavailableInstalled, faulty, healthy, modify;
    };
    // The rows differ where it matters: a draft is local and healthy but not usable, an unknown
    // KUID is faulty and unavailable. The right to modify follows the user number alone, so 400
    // may and 77 may not, even without a record.
    const Case cases[] = {
        {"committed", committed, true, true, false, false, true, true},
        {"draft", draft, false, true, false, false, true, true},
        {"unknown", unknown, false, false, true, true, false, true},
        {"another author", KUID(77, 8, 0), false, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KOBIsAssetUsable(c.kuid), c.usable) << c.name;
        EXPECT_EQ(KOBIsAssetLocal(c.kuid), c.local) << c.name;
        EXPECT_EQ(KOBIsAssetUnavailable(c.kuid, true), c.unavailableInstalled) << c.name;
        EXPECT_EQ(KOBIsAssetFaulty(c.kuid), c.faulty) << c.name;
        EXPECT_EQ(KOBIsAssetHealthy(c.kuid), c.healthy) << c.name;
        EXPECT_EQ(KOBCanModifyAsset(c.kuid), c.modify) << c.name;
    }
    // User -2 counts as the local author beside the real number 400; the clone test relies on this
    // for its asset without versions.
    EXPECT_TRUE(KOBIsLocalAuthorKUID(KUID(-2, 1, 127)));
    EXPECT_EQ(KOBGetLocalUserId(), 400);
    EXPECT_EQ(KOBGetAssetSize(unknown), -1);
    EXPECT_TRUE(KOBIsAssetEnabled(unknown));
}

TEST_F(AssetApi, InfoCarriesThePaywareBitAndTheArchiveBitWhenAskedFor)
{
    const KUID kuid = MakeCommitted("Shop", "body");
    // The rows show that the archive bit needs its option, while the payware bit comes even with
    // options 0. The value -3 has all bits set except the one worth 2.
    const struct
    {
        const char* name;
        bool archived, payware;
        int32_t options;
        uint8_t status1Archive, status2Payware;
    } cases[] = {
        {"neither", false, false, kKOBInfoArchive, 0, 0},
        {"archived, asked", true, false, kKOBInfoArchive, KOBAssetInfo::kInArchive, 0},
        {"archived, not asked", true, false, kKOBInfoName, 0, 0},
        {"payware", false, true, 0, 0, KOBAssetInfo::kPayware},
        {"all details", true, true, -3, KOBAssetInfo::kInArchive, KOBAssetInfo::kPayware},
    };
    for (const auto& c : cases) {
        {
            AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
            ASSERT_TRUE(record);
            // The rows share one asset, so each writes both marks over those of the row before.
            // The known mark is always set, so a cleared archive bit means "not archived" and not
            // "never looked".
            record.Record()->status0.Update(AssetIndexRec::kInArchive | AssetIndexRec::kInArchiveKnown,
                                            uint8_t(AssetIndexRec::kInArchiveKnown |
                                                    (c.archived ? AssetIndexRec::kInArchive : 0)));
            record.Record()->status2.Set(AssetIndexRec::kPayware, c.payware);
        }
        KOBAssetInfo info;
        ASSERT_TRUE(KOBGetAssetInfo(kuid, info, c.options)) << c.name;
        EXPECT_EQ(info.status[1] & KOBAssetInfo::kInArchive, c.status1Archive) << c.name;
        // Compares everything under the mask with the expected value, so a second payware mark set
        // by mistake would fail as well.
        EXPECT_EQ(info.status[2] & KOBAssetInfo::kPaywareMarks, c.status2Payware) << c.name;
    }
}

TEST_F(AssetApi, AFailedCloneLeavesNoHalfMadeAsset)
{
    // An installed asset whose folder lost its config: its files copy, but
    // the clone cannot be given its KUID.
    const KUID source(400, 4242, 0);
    const std::string folder = User() + "/installed/broken";
    // Only a body and no config.txt, which is what makes the clone fail half way. The record is
    // built by hand, since a commit would refuse such a folder.
    WriteFile(fs::path(folder) / "body.txt", "body");
    {
        AssetRecordLock record = AssetIndex::Global().CreateRecord(source, "Broken");
        ASSERT_TRUE(record);
        const CXAutoReference<HolvarAssetAccessor> files = GetHolvarAssetAccessorForLocalFolder(CXString(folder.c_str()), CXString());
        ASSERT_TRUE(files);
        record->SetOriginalStorage(files.Get());
    }
    // The source itself must pass as usable; otherwise the clone could be refused at once and
    // never reach the copying whose clean-up is tested here.
    ASSERT_TRUE(KOBIsAssetUsable(source));
    const uint64_t before = AssetIndex::Global().GetRecordCount();
    ResultsLog log;
    const KUID made = KOBCloneAsset(source, kKOBCloneNewAsset, &log);
    EXPECT_TRUE(made.IsNull());
    EXPECT_FALSE(HasEntry(log, ResultsLevelSuccess, "$kob_cloned"));
    // The record made for the clone has to go again, so the count equals the one taken before.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), before);
    const fs::path editing = fs::path(User()) / "editing";
    // The folder may never have been made in this test, and is_empty throws on a path that does
    // not exist.
    if (fs::exists(editing)) {
        EXPECT_TRUE(fs::is_empty(editing));
    }
    // The clean-up must stop at the clone's own files and leave the source as it was.
    EXPECT_TRUE(fs::exists(fs::path(folder) / "body.txt"));
}
