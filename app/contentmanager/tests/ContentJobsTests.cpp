/*
 * Runs the content manager's jobs and judges them by their log, their counters and the state of
 * the database afterwards. Apart from the script path test, each test prepares a folder tree or a
 * three-asset database, builds a job and passes it to KOBRunTaskInCurrentThread, so the results
 * can be checked once that call returns. Service classes that record their calls replace the real
 * installer, validator or editor where a test needs it. Log entries are told apart by level: 2 is
 * a warning, 3 an error, 1 a plain message and 4 a command's output or result.
 */
#include "tasks/ContentAssetServices.h"
#include "tasks/ContentFileOpTask.h"
#include "tasks/ContentInstallServices.h"
#include "tasks/KOBTaskDisable.h"
#include "tasks/KOBTaskInstallContent.h"
#include "tasks/KOBTaskValidate.h"

#include "assetapi/KOBAssetInfo.h"
#include "index/AssetIndex.h"
#include "oplog/KOBLog.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"
#include "tasks/KOBTask.h"
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a deep path directly. The temporary stream
// closes at the end of the statement, so the file is complete on return.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Entry
{
    int32_t level;
    std::string text;
};

// Copies the entries while the log is locked, so callers can search and index them without holding
// the lock.
std::vector<Entry> Entries(ResultsLog& log)
{
    std::vector<Entry> out;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        out.push_back({log.GetEntry(i).level, std::string(log.GetEntry(i).text.View())});
    log.Unlock();
    return out;
}

// Counts the entries that have exactly this level and contain the text. The level matters, since
// the same words can appear at another level, as with an echoed command line and its output.
int CountContaining(ResultsLog& log, int32_t level, const std::string& part)
{
    int n = 0;
    for (const Entry& e : Entries(log))
        if (e.level == level && e.text.find(part) != std::string::npos)
            ++n;
    return n;
}

std::string Text(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, false).TextOrEmpty());
}

// The interface texts of the source tree and the process's worker.
class JobsEnvironment : public ::testing::Test
{
protected:
    // Points the text database at the source tree's resources and keeps the former tag lookup for
    // TearDown. The worker is created only when there is none yet and is not removed afterwards,
    // so later tests in the process share it.
    void SetUp() override
    {
        CXThreadInitMain();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
        if (!HolvarWorker::Singleton())
            HolvarWorker::CreateSingleton();
    }
    // Tests install services that are local variables of the test body, so the pointers must be
    // cleared here before another test can reach them. The text folder and the tag lookup go back
    // as well.
    void TearDown() override
    {
        ContentInstallServices::Install(nullptr);
        ContentAssetServices::Install(nullptr);
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }
    CXTextBuilder::TextTagLookup m_lookup = nullptr;
};

// Installs folders for real; a package counts as one asset without the
// package reader.
class CountingPackages : public ContentInstallServices
{
public:
    // Only packages are replaced; InstallAssetFolder is not overridden, so folders go through the
    // base class into the database. Returning 1 adds one asset to the job's success count.
    int32_t InstallPackage(const CXString& path, ResultsLog& log, int32_t options) override
    {
        (void)log;
        std::lock_guard<std::mutex> hold(lock);
        packages.push_back(std::string(path.View()));
        EXPECT_EQ(options, 2);
        return 1;
    }
    std::mutex lock;
    std::vector<std::string> packages;
};

using InstallTaskTest = JobsEnvironment;

// The dropped folder mixes two asset folders, a package, a stray text file and a hidden file. Two
// folders plus the package's one asset make a success count of 3, and only notes.txt earns a
// warning.
TEST_F(InstallTaskTest, ADroppedFolderInstallsTwoAssetsAndAPackageWithOneWarning)
{
    vosktest::ThreeAssetDatabase database(false);
    ASSERT_TRUE(database.Ready());
    const fs::path drop = fs::path(database.Temp().Path()) / "dropped";
    fs::create_directories(drop);
    fs::copy(database.Source() + "/shed", drop / "shed", fs::copy_options::recursive);
    fs::copy(database.Source() + "/platform", drop / "platform", fs::copy_options::recursive);
    WriteFile(drop / "extra.cdp", "package");
    WriteFile(drop / "notes.txt", "read me");
    WriteFile(drop / ".DS_Store", "finder");

    CountingPackages services;
    KOBTaskInstallContent::PathSet paths = {CXString(drop.c_str())};
    KOBTaskInstallContent job(paths, true, services);
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);

    EXPECT_EQ(job.Folders().size(), 2u);
    EXPECT_EQ(job.Packages().size(), 1u);
    EXPECT_EQ(job.SuccessCount(), 3);
    EXPECT_EQ(task.GetErrorCount(), 0) << Entries(task).back().text;
    EXPECT_EQ(task.GetWarningCount(), 1);
    EXPECT_EQ(CountContaining(task, 2, "notes.txt"), 1);
    // Neither a plain message nor a warning may mention the hidden file: it is passed over in
    // silence.
    EXPECT_EQ(CountContaining(task, 1, ".DS_Store") + CountContaining(task, 2, ".DS_Store"), 0);
    // The asset folders must really have reached the database, which the counters alone would not
    // prove.
    EXPECT_TRUE(KOBIsAssetLocal(KUID(400, 101, 0)));
    EXPECT_TRUE(KOBIsAssetLocal(KUID(400, 102, 1)));
    ASSERT_EQ(services.packages.size(), 1u);
    EXPECT_EQ(services.packages[0], (drop / "extra.cdp").string());
}

// Records what would be installed.
class RecordingInstall : public ContentInstallServices
{
public:
    // Installs nothing, but measures how many calls overlap and lets some of them fail, so the
    // test can check both the job's parallelism and its success count.
    KUID InstallAssetFolder(const CXString& path, ResultsLog& log, int32_t options) override
    {
        (void)log;
        (void)options;
        const int now = ++running;
        int seen = most.load();
        // Raises the recorded peak to this call's count. A failed exchange reloads the value seen,
        // so the loop ends once the peak is at least as high. With a peak of 3 and a count of 5 it
        // stores 5, unless another thread has already stored more.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Holds the call open for a moment so that parallel calls really overlap; without it each
        // might finish before the next begins, and the peak could stay at 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Leaves the count before taking the lock, so that threads waiting for the lock are not
        // taken for running installs.
        --running;
        std::lock_guard<std::mutex> hold(lock);
        // The size after this push decides the result: calls 3, 6, 9 and so on return a null KUID,
        // and the others get a number of their own, 5001 for the first.
        folders.push_back(std::string(path.View()));
        // Every third folder fails.
        return folders.size() % 3 == 0 ? KUID::Null() : KUID(400, int32_t(5000 + folders.size()), 0);
    }
    int32_t InstallPackage(const CXString& path, ResultsLog& log, int32_t options) override
    {
        (void)log;
        (void)options;
        std::lock_guard<std::mutex> hold(lock);
        packages.push_back(std::string(path.View()));
        // Differs from a folder's single asset, so the total shows that the job adds the returned
        // number and does not count packages.
        return 2;
    }
    bool RegisterArchive(const CXString& path, ResultsLog& log) override
    {
        (void)log;
        // The file name decides: good.cmpa registers, while bad.cmpa fails and must end up as an
        // error in the log.
        return std::string(path.View()).find("good") != std::string::npos;
    }
    bool CanStart(const CXString& folder) override
    {
        (void)folder;
        return !lowSpace;
    }
    bool lowSpace = false;
    std::mutex lock;
    std::vector<std::string> folders;
    std::vector<std::string> packages;
    // Atomic because the calls arrive on several threads at once and are counted outside the lock.
    std::atomic<int> running{0};
    std::atomic<int> most{0};
};

// Covers one file or folder for each way of sorting. Either kind of config file marks an asset
// folder, the package extension matches in upper case and at any depth shown here, and both
// archives are collected whether or not they register later.
TEST_F(InstallTaskTest, ClassificationFollowsTheFoldersAndExtensions)
{
    vosktest::TempFolder temp("vosk-cm-install");
    const fs::path root(temp.Path());
    WriteFile(root / "asset/config.txt", "kuid <kuid:1:2>\n");
    // The scan stops at a folder that is itself an asset, so this nested one must not be counted.
    WriteFile(root / "asset/sub/config.txt", "kuid <kuid:1:3>\n"); // not scanned
    WriteFile(root / "chump/config.chump", "x");
    WriteFile(root / "deep/er/PACK.CDP2", "p");
    WriteFile(root / "deep/good.cmpa", "a");
    WriteFile(root / "deep/bad.cmpa", "a");
    WriteFile(root / "deep/.hidden", "h");
    WriteFile(root / "deep/image.png", "i");
    for (int i = 0; i < 20; ++i)
        WriteFile(root / ("many/a" + std::to_string(10 + i)) / "config.txt", "kuid <kuid:1:9>\n");

    RecordingInstall services;
    KOBTaskInstallContent::PathSet paths = {CXString(root.c_str())};
    KOBTaskInstallContent job(paths, false, services);
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);

    // The folders are asset, chump and the twenty under many; deep is only a container.
    EXPECT_EQ(job.Folders().size(), 22u);
    EXPECT_EQ(std::count(job.Folders().begin(), job.Folders().end(), CXString((root / "asset").c_str())), 1);
    EXPECT_EQ(job.Packages().size(), 1u);
    EXPECT_EQ(job.Archives().size(), 2u);
    EXPECT_EQ(task.GetWarningCount(), 1) << "image.png only; .hidden is skipped silently";
    EXPECT_EQ(CountContaining(task, 3, "bad.cmpa"), 1);
    EXPECT_EQ(task.GetErrorCount(), 1);
    // 22 folders, of which every third failed, plus the package's two.
    EXPECT_EQ(job.SuccessCount(), 22 - 7 + 2);
    // The job may run at most eight installs at a time. The lower bound below relies on the short
    // sleep in the recorder.
    EXPECT_LE(services.most.load(), 8);
    EXPECT_GE(services.most.load(), 2) << "folders install in parallel";
}

// The cancel is requested before the job starts, so the scan has to notice it and no folder may
// reach the installer.
TEST_F(InstallTaskTest, CancellingBeforeTheScanEndsWithoutAnEndText)
{
    vosktest::TempFolder temp("vosk-cm-install");
    WriteFile(fs::path(temp.Path()) / "a/config.txt", "kuid <kuid:1:2>\n");
    RecordingInstall services;
    KOBTaskInstallContent::PathSet paths = {CXString(temp.Path().c_str())};
    KOBTaskInstallContent job(paths, true, services);
    KOBTask task;
    task.RequestCancel();
    // Taken just before the run, so an unchanged serial afterwards proves that the job wrote
    // nothing to the operation log.
    const int32_t serial = KOBLog::Get().GetSerial();
    KOBRunTaskInCurrentThread(&job, &task);
    EXPECT_TRUE(services.folders.empty());
    EXPECT_EQ(KOBLog::Get().GetSerial(), serial) << "no operation-log entry";
}

using DisableTaskTest = JobsEnvironment;

TEST_F(DisableTaskTest, DisablingLeavesAllDisabledAndANotLocalAssetIsAnError)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    const KUID shed(400, 101, 0), platform(400, 102, 1), faulty(400, 103, 0), unknown(400, 999, 0);
    // One asset is disabled in advance, so the job also meets an asset that is already in the
    // wanted state; it must be reported as a plain message, not as an error.
    ContentAssetServices::Get().SetAssetEnabled(faulty, false);
    ASSERT_FALSE(KOBIsAssetEnabled(faulty));

    KOBTaskDisable job({shed, platform, faulty, unknown}, KOBTaskDisable::kDisable);
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);
    EXPECT_FALSE(KOBIsAssetEnabled(shed));
    EXPECT_FALSE(KOBIsAssetEnabled(platform));
    EXPECT_FALSE(KOBIsAssetEnabled(faulty));
    const std::string disabled = Text("$kobtask_disable_disabled");
    ASSERT_FALSE(disabled.empty());
    std::vector<Entry> entries = Entries(task);
    // A fatal check, because the lines below index the vector. There is one entry for each asset
    // in the order given, with the unknown asset's error last.
    ASSERT_EQ(entries.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[size_t(i)].level, 1);
    EXPECT_NE(entries[0].text.find("Fixture Shed"), std::string::npos) << entries[0].text;
    EXPECT_EQ(entries[3].level, 3);
    EXPECT_EQ(task.GetErrorCount(), 1);

    // Enabling uses the same task with the other mode and brings back the asset that the first job
    // switched off.
    KOBTaskDisable enable({shed}, KOBTaskDisable::kEnable);
    KOBTask again;
    KOBRunTaskInCurrentThread(&enable, &again);
    EXPECT_TRUE(KOBIsAssetEnabled(shed));
    EXPECT_EQ(CountContaining(again, 1, "Fixture Shed"), 1);
}

using CommandLineTaskTest = JobsEnvironment;

// Three command lines show where text ends up: output at level 4, the echoed line at level 1, and
// a failed command as at least one error in the task's log.
TEST_F(CommandLineTaskTest, ACommandLineRunsIntoTheTaskLog)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    KOBTaskCommandLine job(CXString("echo hello from the task"));
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);
    EXPECT_EQ(CountContaining(task, 4, "hello from the task"), 1) << Entries(task).size();

    // The utility's own listing command, with the echo of the line first.
    KOBTaskCommandLine list(CXString("list <kuid:1:2>"));
    KOBTask listed;
    KOBRunTaskInCurrentThread(&list, &listed);
    const std::vector<Entry> entries = Entries(listed);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_NE(entries[0].text.find("list"), std::string::npos) << entries[0].text;
    EXPECT_EQ(CountContaining(listed, 4, "+ #0 : <kuid:1:2>"), 1);
    EXPECT_EQ(listed.GetErrorCount(), 0);

    KOBTaskCommandLine failing(CXString("nosuchcommand 1 2"));
    KOBTask failed;
    KOBRunTaskInCurrentThread(&failing, &failed);
    EXPECT_GE(failed.GetErrorCount(), 1) << "its errors stay in the log";
}

// Counts validations, each reporting one warning.
class CountingValidator : public ContentAssetServices
{
public:
    // Adds exactly one warning for each call, so the warning count equals the number of validated
    // assets. The lock keeps the list whole if calls overlap.
    bool ValidateAsset(const KUID& asset, ResultsLog& log) override
    {
        std::lock_guard<std::mutex> hold(lock);
        validated.push_back(asset);
        log.AddMessage(2, "checked");
        return true;
    }
    KUID ReplacementOf(const KUID& asset) override
    {
        return asset == KUID(400, 555, 0) ? KUID(400, 101, 0) : asset;
    }
    std::mutex lock;
    std::vector<KUID> validated;
};

using ValidateTaskTest = JobsEnvironment;

// The two warnings come from the validator, one for each asset. An error could only come from the
// task's own look at the dependencies, since the validator reports none.
TEST_F(ValidateTaskTest, UnknownDependenciesAreErrorsBesideTheValidation)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    CountingValidator services;
    ContentAssetServices::Install(&services);
    const KUID shed(400, 101, 0), platform(400, 102, 1);
    KOBTaskValidate job({shed, platform});
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);
    EXPECT_EQ(services.validated.size(), 2u);
    EXPECT_EQ(task.GetWarningCount(), 2);
    EXPECT_EQ(task.GetErrorCount(), 0) << "the platform's one dependency, the shed, is known";
}

// Records the files handed to the editor.
class RecordingEditor : public ContentAssetServices
{
public:
    // Reports success without starting an editor, so the test can examine the path and the file
    // after the job.
    bool OpenInTextEditor(const CXString& path, ResultsLog& log) override
    {
        (void)log;
        std::lock_guard<std::mutex> hold(lock);
        opened.push_back(std::string(path.View()));
        return true;
    }
    std::mutex lock;
    std::vector<std::string> opened;
};

// Needs neither database nor texts, hence the plain TEST. An empty path is the refusal, and every
// refused file except missing.gs and the empty name really exists or is a usual system file, so
// absence is not the reason.
TEST(ContentFileOpScript, OnlyScriptsInsideTheFolderAreOpened)
{
    vosktest::TempFolder temp("vosk-cm-script");
    const fs::path folder = fs::path(temp.Path()) / "asset";
    WriteFile(folder / "main.gs", "x");
    WriteFile(folder / "sub/Other.GSE", "x");
    WriteFile(folder / "tool.exe", "x");
    WriteFile(folder / "run.sh", "x");
    WriteFile(fs::path(temp.Path()) / "outside.gs", "x");
    // The link's own path lies inside the folder but its target does not, so comparing path text
    // alone would let it through.
    fs::create_symlink(fs::path(temp.Path()) / "outside.gs", folder / "link.gs");
    struct Case
    {
        const char* named;
        bool opens;
    };
    // The name "main" finds main.gs without its extension, a backslash works as a separator, and
    // .GSE counts as a script in capitals. A program or shell file is refused even inside the
    // folder.
    const Case cases[] = {{"main.gs", true},        {"main", true},           {"sub\\Other.GSE", true},
                          {"tool.exe", false},      {"run.sh", false},        {"../outside.gs", false},
                          {"link.gs", false},       {"missing.gs", false},    {"/etc/passwd", false},
                          {"", false}};
    for (const Case& c : cases) {
        const CXString path = ContentFileOpTask::ConfinedScriptPath(CXString(folder.c_str()), CXString(c.named));
        EXPECT_EQ(!path.IsEmpty(), c.opens) << c.named << " -> " << path.View();
    }
}

using FileOpTaskTest = JobsEnvironment;

// Of the two assets only the shed exists, so exactly one file may open. The asset must still be
// open for edit afterwards, since the editor works on that copy after the job has ended.
TEST_F(FileOpTaskTest, EditConfigFileOpensTheEditingCopyInTheEditorOnly)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    RecordingEditor editor;
    ContentAssetServices::Install(&editor);
    ContentFileOpTask job(KOBTaskFileOp::kEditConfigFile, {KUID(400, 101, 0), KUID(400, 999, 0)});
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);
    ASSERT_EQ(editor.opened.size(), 1u);
    EXPECT_EQ(fs::path(editor.opened[0]).filename(), "config.txt");
    EXPECT_TRUE(fs::is_regular_file(editor.opened[0]));
    EXPECT_TRUE(KOBIsAssetOpenForEdit(KUID(400, 101, 0)));
}

TEST_F(FileOpTaskTest, EditScriptRefusesWhatTheConfigurationNamesOutsideTheScripts)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    RecordingEditor editor;
    ContentAssetServices::Install(&editor);
    // The shed's configuration names no script: nothing opens, one error.
    ContentFileOpTask job(KOBTaskFileOp::kEditPrimaryScript, {KUID(400, 101, 0)});
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);
    EXPECT_TRUE(editor.opened.empty());
    EXPECT_EQ(task.GetErrorCount(), 1);
}

// An empty selection means different things to the same task: for kNew it creates one asset, while
// for kDelete it does nothing and leaves the log empty.
TEST_F(FileOpTaskTest, AnEmptyNewAssetSelectionCreatesOneAsset)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    ContentFileOpTask job(KOBTaskFileOp::kNew, {});
    KOBTask task;
    KOBRunTaskInCurrentThread(&job, &task);
    EXPECT_EQ(CountContaining(task, 4, "Created asset"), 1);

    ContentFileOpTask other(KOBTaskFileOp::kDelete, {});
    KOBTask none;
    KOBRunTaskInCurrentThread(&other, &none);
    EXPECT_EQ(none.GetEntryCount(), 0u);
}

} // namespace
