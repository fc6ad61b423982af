/*
 * Tests two background tasks: one saves a set of assets to a package file, the other drives an
 * upload worker and passes its messages on. Both report to a RecordingTask, which keeps the
 * progress, title, completions and messages for the test to read after waiting for the job. The
 * save tests work in a temporary install with an index, free space query, services and texts that
 * belong to the whole process, so the fixture sets them up and takes them down. The upload tests
 * steer a fake worker through global counters and a factory that must be removed again.
 */
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "dbtasks/KOBSaveTasks.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "packages/KOBPackageFormat.h"
#include "paths/ZelDataPaths.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"
#include "time/CXTestClock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders, replaces an existing file and has closed it again on return.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with a known text also shows
// that the file is still there.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Zel::PString N(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// Finds the text anywhere in an entry. "Exported" therefore counts the exports of all assets,
// while "Exported 'Shed'." counts just one.
int32_t Count(ResultsLog& log, int32_t level, const std::string& text)
{
    int32_t n = 0;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        n += (entry.level == level && std::string(entry.text.View()).find(text) != std::string::npos) ? 1 : 0;
    }
    log.Unlock();
    return n;
}

std::string Dump(ResultsLog& log)
{
    std::string out;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        out += std::to_string(log.GetEntry(i).level) + " " + std::string(log.GetEntry(i).text.View()) + "\n";
    log.Unlock();
    return out;
}

// A task that keeps what its job reports.
class RecordingTask : public KOBTask
{
public:
    // The job may report from its own thread while the test reads, so the list is guarded. The
    // base class is not called: the value is only kept.
    void SetProgress(float fraction) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        progress.push_back(fraction);
    }
    void SetTitle(const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        title = text;
    }
    void SetComplete() override { ++completions; }
    // Gives a copy made under the lock, which lets a test poll it while the job is still running.
    std::vector<float> Progress()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return progress;
    }

    // A count and not a flag, because a job may report its completion more than once, as the
    // upload task does.
    std::atomic<int32_t> completions{0};
    std::string title;

private:
    std::mutex m_lock;
    std::vector<float> progress;
};

// Stands in for the desktop. Its lists are filled under the lock and read by the tests without it,
// which is fine only after the job has been waited for.
class RecordingDesktop : public KOBMaintenanceServices
{
public:
    void ShowErrorBox(const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        boxes.push_back(text);
    }
    void ShowInFileBrowser(const CXString& path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        shown.push_back(std::string(path.View()));
    }
    std::mutex lock;
    std::vector<std::string> boxes;
    std::vector<std::string> shown;
};

// Free space by folder: the target's folder answers what the test says,
// every other one plenty; the folders asked are kept.
std::mutex g_spaceLock;
// These are globals because FakeFreeSpace is a plain function with no fixture object to reach.
// They outlive each test, so SetUp clears them.
std::vector<std::string> g_spaceAsked;
std::string g_lowFolder;
uint64_t g_lowBytes = 0;

uint64_t FakeFreeSpace(const CXString& path)
{
    std::lock_guard<std::mutex> hold(g_spaceLock);
    g_spaceAsked.push_back(std::string(path.View()));
    // The folder must match character for character, so g_lowFolder has to be written just as the
    // task asks for it. Other folders get 2 to the power 40 bytes; the cast comes first because
    // shifting a plain int that far would overflow.
    return std::string(path.View()) == g_lowFolder ? g_lowBytes : (uint64_t(1) << 40);
}

std::string ConfigText(const KUID& kuid, const char* name)
{
    return "kuid " + std::string(kuid.ToString().TextOrEmpty()) + "\nkind \"scenery\"\nusername \"" + name + "\"\n";
}

// Gives an empty string when the asset is unknown or has no edit folder with a native path. The
// storage is declared after the record lock, so it is let go first, while the record is still
// locked.
std::string EditFolder(const KUID& kuid)
{
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    CXAutoReference<HolvarAssetAccessor> storage;
    if (record)
        storage = record->OpenEditFolderStorage();
    CXString native;
    if (!storage || !storage->GetNativePath(native, CXString()))
        return "";
    return std::string(native.View());
}

class SaveToPackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp / "install/Resources/builtin");
        fs::create_directories(m_temp / "user");
        fs::create_directories(m_temp / "out");
        // The file must be in place before SetupDataPaths is given this install folder.
        WriteFile(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        // The index belongs to the process, so it is emptied here and again in TearDown. No test
        // then sees assets that another one made.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        // Assets made by the tests get their KUIDs from this base on. The unknown asset 400:9999
        // stays clear of them, as only a few are made.
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
        m_previous = KOBMaintenanceServices::Install(&m_desktop);
        {
            std::lock_guard<std::mutex> hold(g_spaceLock);
            g_spaceAsked.clear();
            // With this name empty, the real folders the task asks about are answered with plenty
            // of space.
            g_lowFolder.clear();
        }
        KOBTaskThread::SetFreeSpaceQuery(&FakeFreeSpace);
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
        InterfaceTextDB::Invalidate();
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    }
    void TearDown() override
    {
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        KOBTaskThread::SetFreeSpaceQuery(nullptr);
        KOBMaintenanceServices::Install(m_previous);
        AssetIndex::Global().Reset();
    }

    // Creates an asset, fills its edit folder and commits it, in that order, because the commit
    // turns what the folder holds into the saved copy. The checks are EXPECTs since an ASSERT
    // cannot be used in a function that returns a value.
    KUID MakeCommitted(const char* name)
    {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        const KUID kuid = handle.GetKUID();
        const fs::path folder = EditFolder(kuid);
        WriteFile(folder / "config.txt", ConfigText(kuid, name));
        WriteFile(folder / "notes.txt", std::string("notes of ") + name);
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        return kuid;
    }

    // Only puts the path together. The out folder exists, but folders named below it do not, which
    // the missing folder test uses.
    std::string Target(const char* name) const { return m_temp / (std::string("out/") + name); }

    // Runs the save on its own thread and waits for it.
    void Save(RecordingTask& task, const KUIDSet& assets, const char* user, const std::string& path)
    {
        // The task object is handed to KOBStartTask and not deleted here. RecordingTask belongs to
        // the caller, so the wait is needed: the job must be done with it before the test reads it
        // or lets it end.
        auto* thread = new KOBTaskSaveToCDP(assets, user, CXString(path.c_str()));
        ASSERT_TRUE(KOBStartTask(thread, &task));
        KOBWaitForTask(&task);
    }

    TagContainer Reload(const std::string& path)
    {
        TagContainer package;
        // The accessor is rooted at "/", so the absolute path of the package can be opened through
        // it.
        const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
        const Zel::PString error = KOBPackageOpen(package, root.Get(), CXString(path.c_str()));
        EXPECT_TRUE(error.IsNull()) << error.TextOrEmpty();
        return package;
    }

    RecordingDesktop m_desktop;
    KOBMaintenanceServices* m_previous = nullptr;
    CXTextBuilder::TextTagLookup m_lookup = nullptr;
    vosktest::TempFolder m_temp{"vosk-save-cdp"};
};

} // namespace

TEST_F(SaveToPackage, KnownAssetsAreSavedAndTheFileReloadsAndIsShown)
{
    const KUID shed = MakeCommitted("Shed");
    const KUID barn = MakeCommitted("Barn");
    const KUID unknown(400, 9999, 0);
    KUIDSet assets;
    assets.Insert(shed);
    assets.Insert(barn);
    assets.Insert(unknown);
    const std::string path = Target("two.cdp");

    RecordingTask task;
    Save(task, assets, "Ann", path);

    EXPECT_EQ(task.GetErrorCount(), 0) << Dump(task);
    EXPECT_EQ(task.title, "Saving a package");
    EXPECT_EQ(Count(task, 1, "Exported 'Shed'."), 1) << Dump(task);
    EXPECT_EQ(Count(task, 1, "Exported 'Barn'."), 1) << Dump(task);
    // Two in all, so the unknown asset was passed over without an export message, and the error
    // count above shows that it is no error either.
    EXPECT_EQ(Count(task, 1, "Exported"), 2) << Dump(task);
    // One report per KUID, the unknown one too, counting from 0: never 1.
    const std::vector<float> progress = task.Progress();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_FLOAT_EQ(progress[0], 0.0f);
    EXPECT_FLOAT_EQ(progress[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(progress[2], 2.0f / 3.0f);
    EXPECT_GE(task.completions.load(), 1);

    const TagContainer package = Reload(path);
    ASSERT_FALSE(package.IsNull());
    EXPECT_EQ(KOBPackageGetAssetCount(package), 2u);
    EXPECT_GE(KOBPackageFindAsset(package, shed), 0);
    EXPECT_GE(KOBPackageFindAsset(package, barn), 0);
    EXPECT_LT(KOBPackageFindAsset(package, unknown), 0);
    EXPECT_EQ(std::string(package.GetString(N("username")).TextOrEmpty()), "Ann");

    // The file is shown once; space was asked of the package's folder only.
    ASSERT_EQ(m_desktop.shown.size(), 1u);
    EXPECT_EQ(m_desktop.shown[0], path);
    EXPECT_TRUE(m_desktop.boxes.empty());
    std::lock_guard<std::mutex> hold(g_spaceLock);
    ASSERT_EQ(g_spaceAsked.size(), 1u);
    // The question names the folder that holds the package, not the file, and is asked once for
    // the whole save.
    EXPECT_EQ(g_spaceAsked[0], (m_temp / "out"));
}

TEST_F(SaveToPackage, AnEmptySetWritesAPackageWithTheUnknownUser)
{
    const std::string path = Target("empty.cdp");
    RecordingTask task;
    Save(task, KUIDSet(), "", path);
    EXPECT_EQ(task.GetErrorCount(), 0) << Dump(task);
    ASSERT_TRUE(fs::exists(path));
    TagContainer package;
    const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
    // Loaded as a plain tag container and not through KOBPackageOpen. The empty user name given to
    // the save comes back as "unknown".
    ASSERT_TRUE(package.LoadFromFile(root.Get(), CXString(path.c_str()), "cdp"));
    EXPECT_EQ(KOBPackageGetAssetCount(package), 0u);
    EXPECT_EQ(std::string(package.GetString(N("username")).TextOrEmpty()), "unknown");
    EXPECT_EQ(m_desktop.shown.size(), 1u);
}

TEST_F(SaveToPackage, AnAssetThatCannotBeExportedFailsTheSaveAndWritesNothing)
{
    const KUID shed = MakeCommitted("Shed");
    const KUID barn = MakeCommitted("Barn");
    {
        KOBAssetHandle handle;
        // The handle ends with the block and nothing is committed, so the barn is left open for
        // editing. That is the state in which it cannot be exported.
        ASSERT_TRUE(KOBAssetHandle::Open(handle, barn, kKOBOpenForEdit, nullptr));
    }
    KUIDSet assets;
    assets.Insert(shed);
    assets.Insert(barn);
    const std::string path = Target("kept.cdp");
    // An older file at the target shows more than a missing one would: the failed save must leave
    // its content as it was.
    WriteFile(path, "an older package");

    RecordingTask task;
    Save(task, assets, "Ann", path);
    EXPECT_EQ(Count(task, 3, "The package was not saved, because some assets could not be exported."), 1)
        << Dump(task);
    // The other asset was still exported.
    EXPECT_EQ(Count(task, 1, "Exported 'Shed'."), 1) << Dump(task);
    EXPECT_EQ(ReadFile(path), "an older package");
    EXPECT_TRUE(m_desktop.shown.empty());
}

TEST_F(SaveToPackage, TooLittleSpaceOnThePackagesVolumeStopsBeforeAnyExport)
{
    const KUID shed = MakeCommitted("Shed");
    KUIDSet assets;
    assets.Insert(shed);
    const struct
    {
        uint64_t bytes;
        bool saves;
    } cases[] = {
        {104857600, false}, // exactly 100 MiB is not enough
        {104857601, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        {
            std::lock_guard<std::mutex> hold(g_spaceLock);
            // The limit is set on the package's own folder, in the same spelling the task will ask
            // for. The two cases stand on either side of the limit: free space must be greater
            // than 100 MiB, not equal to it.
            g_lowFolder = (m_temp / "out");
            g_lowBytes = c.bytes;
        }
        // Both cases share one fixture, so what the first one recorded must go before the second
        // is checked.
        m_desktop.boxes.clear();
        m_desktop.shown.clear();
        const std::string path = Target(c.saves ? "roomy.cdp" : "full.cdp");
        RecordingTask task;
        Save(task, assets, "Ann", path);
        EXPECT_EQ(fs::exists(path), c.saves);
        EXPECT_EQ(m_desktop.shown.size(), c.saves ? 1u : 0u);
        EXPECT_EQ(Count(task, 1, "Exported"), c.saves ? 1 : 0) << Dump(task);
        if (c.saves) {
            EXPECT_TRUE(m_desktop.boxes.empty());
            EXPECT_EQ(task.GetErrorCount(), 0) << Dump(task);
        } else {
            ASSERT_EQ(m_desktop.boxes.size(), 1u);
            EXPECT_NE(m_desktop.boxes[0].find("not enough free disk space for saving a package"), std::string::npos)
                << m_desktop.boxes[0];
            // The failure is in the task too, so it does not end as a success.
            EXPECT_EQ(task.GetErrorCount(), 1) << Dump(task);
        }
    }
}

TEST_F(SaveToPackage, AMissingFolderIsAFailedWriteNotAFullDisk)
{
    const KUID shed = MakeCommitted("Shed");
    KUIDSet assets;
    assets.Insert(shed);
    const std::string path = Target("new/deeper/one.cdp");
    RecordingTask task;
    Save(task, assets, "Ann", path);
    EXPECT_EQ(task.GetErrorCount(), 1) << Dump(task);
    EXPECT_EQ(Count(task, 3, "Unable to write archive file."), 1) << Dump(task);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(m_desktop.boxes.empty());
    EXPECT_TRUE(m_desktop.shown.empty());
    std::lock_guard<std::mutex> hold(g_spaceLock);
    // Neither new nor new/deeper exists, so the space is asked of out, the nearest folder above
    // them that does. It has plenty, and the save fails only when it writes the file.
    ASSERT_EQ(g_spaceAsked.size(), 1u);
    EXPECT_EQ(g_spaceAsked[0], (m_temp / "out"));
}

TEST_F(SaveToPackage, ACancelledSaveWritesNothing)
{
    const KUID shed = MakeCommitted("Shed");
    KUIDSet assets;
    assets.Insert(shed);
    const std::string path = Target("cancelled.cdp");
    RecordingTask task;
    // The task object lives on the stack because it runs in this thread and is not handed over.
    // The cancel comes before the start, so no asset is exported, yet the completion is still
    // reported.
    KOBTaskSaveToCDP thread(assets, "Ann", CXString(path.c_str()));
    task.RequestCancel();
    KOBRunTaskInCurrentThread(&thread, &task);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Count(task, 1, "Exported"), 0);
    EXPECT_TRUE(m_desktop.shown.empty());
    EXPECT_GE(task.completions.load(), 1);
}

namespace {

// An upload that is done after it was asked for its progress a set number
// of times; it counts how many of it are alive.
std::atomic<int32_t> g_uploadsAlive{0};
std::atomic<int32_t> g_progressReadsUntilDone{0};
// Filled by the factory, so a test can see which assets the description brought to the worker.
std::vector<KUID> g_uploadAssets;

class FakeUpload : public KOBUploadWorker
{
public:
    FakeUpload()
    {
        ++g_uploadsAlive;
        // Both messages are in the worker's log from the start. They should reach the task as
        // levels 2 and 4, but only once the upload has ended as done.
        m_log.AddMessage(ResultsLevelWarning, "upload warning");
        m_log.AddMessage(ResultsLevelSuccess, "upload done");
    }
    ~FakeUpload() override { --g_uploadsAlive; }
    // With 0 reads asked for, the worker is done at the first question, before any progress was
    // read.
    bool IsDone() override { return m_reads.load() >= g_progressReadsUntilDone.load(); }
    float GetProgress() override
    {
        // Reading the progress is what moves the fake forward: the first read gives 0.25, the
        // second 0.5 and the third 0.75, and the third also makes it done when 3 reads were set.
        ++m_reads;
        return 0.25f * float(m_reads.load());
    }
    ResultsLog& GetLog() override { return m_log; }

private:
    std::atomic<int32_t> m_reads{0};
    ResultsLog m_log;
};

std::unique_ptr<KOBUploadWorker> MakeFakeUpload(const KOBUploadDescription& description)
{
    g_uploadAssets = description.assets;
    return std::make_unique<FakeUpload>();
}

} // namespace

TEST(UploadTask, TheWorkersProgressAndMessagesReachTheTask)
{
    // Kept past the test: other threads of the process may read the clock.
    static CXTestClock clock;
    clock.Install();
    KOBSetUploadWorkerFactory(&MakeFakeUpload);
    for (const int32_t reads : {0, 1, 3}) {
        SCOPED_TRACE(reads);
        g_progressReadsUntilDone = reads;
        KOBUploadDescription description;
        description.assets = {KUID(400, 1, 0), KUID(400, 2, 0)};
        RecordingTask task;
        auto* thread = new KOBTaskUpload(description);
        EXPECT_EQ(g_uploadAssets, description.assets);
        // Checked before the task is started: the worker is made in the task's constructor, not
        // when its thread begins.
        EXPECT_EQ(g_uploadsAlive.load(), 1);
        ASSERT_TRUE(KOBStartTask(thread, &task));
        KOBWaitForTask(&task);
        const std::vector<float> progress = task.Progress();
        // One report for each read, so 0 reads must leave the list empty.
        ASSERT_EQ(progress.size(), size_t(reads));
        for (int32_t i = 0; i < reads; ++i)
            EXPECT_FLOAT_EQ(progress[size_t(i)], 0.25f * float(i + 1));
        EXPECT_EQ(Count(task, 2, "upload warning"), 1) << Dump(task);
        EXPECT_EQ(Count(task, 4, "upload done"), 1) << Dump(task);
        EXPECT_GE(task.completions.load(), 2); // its own, then the thread body's
    }
    EXPECT_EQ(g_uploadsAlive.load(), 0);
    // Takes the factory out again, so that no later task gets a fake worker.
    KOBSetUploadWorkerFactory(nullptr);
    clock.Uninstall();
}

TEST(UploadTask, ACancelledTaskStopsWaitingAndDropsTheWorker)
{
    KOBSetUploadWorkerFactory(&MakeFakeUpload);
    // A number of reads that is not reached in practice, so only the cancel can end the wait.
    g_progressReadsUntilDone = 1 << 30;
    {
        RecordingTask task;
        ASSERT_TRUE(KOBStartTask(new KOBTaskUpload(KOBUploadDescription()), &task));
        // Wait for the first report, then cancel.
        while (task.Progress().empty())
            std::this_thread::yield();
        task.RequestCancel();
        KOBWaitForTask(&task);
        // The worker must be gone by the time the wait returns. The level 4 message does not
        // arrive, although the worker's log held it from the start.
        EXPECT_EQ(g_uploadsAlive.load(), 0);
        EXPECT_EQ(Count(task, 4, "upload done"), 0) << Dump(task);
    }
    KOBSetUploadWorkerFactory(nullptr);
}

TEST(UploadTask, WithoutTheServiceTheTaskFailsWithAReason)
{
    InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
    InterfaceTextDB::Invalidate();
    // This test has no fixture, so it installs the texts itself. They can be put back before the
    // check below because the message was written with its text during the run.
    const CXTextBuilder::TextTagLookup lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    KOBSetUploadWorkerFactory(nullptr);
    RecordingTask task;
    // The braces matter: with round brackets this line would declare a function instead of a task.
    KOBTaskUpload thread{KOBUploadDescription()};
    EXPECT_FALSE(thread.HasWorker());
    // Without a worker the task still runs, leaves the reason as an error and reports its
    // completion, so whoever waits for it is not left hanging.
    KOBRunTaskInCurrentThread(&thread, &task);
    CXTextBuilder::SetTextTagLookup(lookup);
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Invalidate();
    EXPECT_EQ(Count(task, 3, "The content service cannot take uploads now."), 1) << Dump(task);
    EXPECT_GE(task.completions.load(), 2);
}
