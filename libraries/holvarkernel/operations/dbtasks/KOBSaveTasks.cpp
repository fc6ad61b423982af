/*
 * Runs two background jobs: writing a set of assets into one package file, and following an upload
 * made by a separate worker. The save checks free space, collects the assets into a package in
 * memory, and touches the target file only if the collecting added no error to the task. The
 * upload task gets its worker from an installed factory when it is constructed, then polls it from
 * its own thread and copies the worker's log at the end. Both look for cancel requests as they go.
 */
#include "dbtasks/KOBSaveTasks.h"

#include "assetapi/KOBAssetInfo.h"
#include "assetapi/KOBAssetMessages.h"
#include "containers/TagContainer.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "oplog/KOBLog.h"
#include "packages/KOBExportPackages.h"
#include "packages/KOBPackageFormat.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXTextBuilder.h"
#include "time/CXClock.h"

#include <atomic>
#include <filesystem>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

CXString Localised(const char* key)
{
    return CXTextBuilder::InitFromTextTag(key).ToCXString();
}

CXString Formatted(const char* key, const TagContainer& parameters)
{
    CXTextBuilder text;
    return KOBFormatLogText(text, key, parameters).ToCXString();
}

// The folder a package file goes into, where its free space counts: the
// nearest one that exists, so a missing folder is reported by the write as
// what it is rather than as a full disk.
CXString FolderOf(const CXString& filePath)
{
    std::filesystem::path folder = std::filesystem::path(std::string(filePath.View())).parent_path();
    std::error_code error;
    // For "/data/new/x.cdp" with no "new" folder this climbs to "/data". The comparison with the
    // parent stops the climb at the root, which is its own parent, and a bare "x.cdp" leaves an
    // empty folder, returned as ".". The error code keeps is_directory from throwing.
    while (!folder.empty() && !std::filesystem::is_directory(folder, error) && folder != folder.parent_path())
        folder = folder.parent_path();
    const std::string text = folder.string();
    return CXString(text.empty() ? "." : text.c_str());
}

// Atomic because the factory may be installed on one thread while a task is made on another.
std::atomic<KOBUploadWorkerFactory> s_uploadFactory{nullptr};

} // namespace

KOBTaskSaveToCDP::KOBTaskSaveToCDP(const KUIDSet& assets, const char* userName, const CXString& filePath)
    : KOBTaskThread("KOBTaskSaveToCDP"),
      m_assets(assets),
      m_userName((userName && *userName) ? userName : "unknown"),
      m_filePath(filePath)
{
}

// Shows the error box itself, so callers need not. Run calls it too and adds the same warning to
// the task's messages.
bool KOBTaskSaveToCDP::CanStart(const CXString& folder)
{
    if (CanStartOnVolume(folder))
        return true;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Name("operation"), Zel::PString(Localised("$cm_lowspace_save").Text()));
    KOBMaintenanceServices::Get().ShowErrorBox(Formatted("$cm_lowspace_warn", parameters).Text());
    return false;
}

void KOBTaskSaveToCDP::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    m_saved = 0;
    task->SetTitle(Localised("$kobtask_save_title").Text());
    task->SetStatusText(Localised("$kobtask_save_text").Text());

    const uint64_t count = m_assets.Size();
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Name("asset_count"), Zel::PString(CXString::Format("%lu", (unsigned long)count).Text()));
    parameters.SetString(Name("file_path"), Zel::PString(m_filePath.Text()));
    KOBLogEntry* entry =
        KOBLog::Get().LinkResultsLog(Formatted("$kob_log_save_cdp_start", parameters).Text(), *task);
    // Errors are judged against this count, so those the task already held do not fail the save.
    const int32_t errorsBefore = task->GetErrorCount();

    // The package's own volume is checked before anything is exported.
    if (!CanStart(FolderOf(m_filePath))) {
        TagContainer space = TagContainer::MakeNew();
        space.SetString(Name("operation"), Zel::PString(Localised("$cm_lowspace_save").Text()));
        task->AddMessage(ResultsLevelError, "$cm_lowspace_warn", &space);
        return;
    }

    TagContainer package = TagContainer::MakeNew();
    uint64_t n = 0;
    for (const KUID& kuid : m_assets) {
        if (task->IsCancelRequested())
            return;
        KOBAssetInfo info;
        // An asset without info is passed over and adds no error here, so it does not block the
        // package.
        if (KOBGetAssetInfo(kuid, info, -3)) {
            const KOBPackageEntry exported =
                KOBReadAssetForPackage(kuid, task, kKOBReadCompressed | kKOBReadDropCompiledTextures);
            // A null text from KOBPackageAddAsset means success; only then does the asset count as
            // saved.
            if (exported.HasValidKUID() && KOBPackageAddAsset(package, exported).IsNull()) {
                TagContainer named = TagContainer::MakeNew();
                named.SetString(Name("asset_name"), Zel::PString(info.name.Text()));
                task->AddMessage(ResultsLevelInformation, "$kobtask_save_exported", &named);
                ++m_saved;
            }
        }
        // Uses the number of assets before this one: four assets report 0, 0.25, 0.5 and 0.75. An
        // empty set never gets to this division.
        task->SetProgress(float(double(n) / double(count)));
        ++n;
    }
    // Catches a cancel that came during the last asset, before the file is written.
    if (task->IsCancelRequested())
        return;
    KOBPackageUpdateTables(package);
    package.SetString(Name("username"), Zel::PString(m_userName.Text()));

    bool saved = false;
    if (task->GetErrorCount() != errorsBefore) {
        task->AddMessage(ResultsLevelError, "$kobtask_save_failed");
    } else {
        task->SetStatusText(Localised("$kobtask_save_saving").Text());
        // The accessor starts at "/", the root from which the package's path is taken.
        const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
        const Zel::PString error = KOBPackageSave(package, root.Get(), m_filePath);
        // Here too a null text means success; otherwise the text is the message to show.
        if (error.IsNull())
            saved = true;
        else
            task->AddMessage(ResultsLevelError, error.TextOrEmpty());
    }

    TagContainer end = TagContainer::MakeNew();
    end.SetString(Name("success_count"), Zel::PString(CXString::Format("%d", m_saved).Text()));
    end.SetString(Name("file_path"), Zel::PString(m_filePath.Text()));
    end.SetString(Name("error_count"), Zel::PString(CXString::Format("%d", task->GetErrorCount()).Text()));
    KOBLog::Get().Update(entry, ResultsLevelError,
                         Formatted(saved ? "$kob_log_save_cdp_end" : "$kob_log_save_cdp_failed", end).Text(),
                         KUID::Null());
    if (saved)
        KOBMaintenanceServices::Get().ShowInFileBrowser(m_filePath);
}

void KOBSetUploadWorkerFactory(KOBUploadWorkerFactory factory)
{
    s_uploadFactory.store(factory);
}

KOBTaskUpload::KOBTaskUpload(const KOBUploadDescription& description) : KOBTaskThread("KOBTaskUpload")
{
    // Loaded once into a local, so the null test and the call see the same factory even if another
    // is installed meanwhile. Without a factory the worker stays null and Run reports the upload
    // as unavailable.
    if (const KOBUploadWorkerFactory factory = s_uploadFactory.load())
        m_worker = factory(description);
}

// Stopping has to happen in this destructor: Run uses m_worker, which is already destroyed by the
// time the base class's destructor runs.
KOBTaskUpload::~KOBTaskUpload()
{
    // The thread ends before the worker is handed back.
    Stop(-1);
    m_worker.reset();
}

void KOBTaskUpload::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    if (!m_worker) {
        task->AddMessage(ResultsLevelError, "$kobtask_upload_unavailable");
        task->SetComplete();
        return;
    }
    constexpr int64_t kReportMs = 1000;
    // The wait between two progress reports is cut into short sleeps, so a finished worker or a
    // cancel is noticed after about 50 ms rather than a full second.
    constexpr int64_t kSliceMs = 50;
    while (!m_worker->IsDone()) {
        if (task->IsCancelRequested()) {
            // The worker finishes or stops on its own once it is dropped.
            m_worker.reset();
            break;
        }
        task->SetProgress(m_worker->GetProgress());
        const int64_t next = CXClock::MonotonicMillis() + kReportMs;
        while (CXClock::MonotonicMillis() < next && !m_worker->IsDone() && !task->IsCancelRequested())
            CXClock::SleepMillis(kSliceMs);
    }
    // The worker is null after a cancel, so its log is copied only when it ran to its end.
    if (m_worker)
        task->AddEntriesFrom(m_worker->GetLog());
    task->SetComplete();
}
