/*
 * Carries out one batch operation on a list of assets, standing between the kernel job m_job and
 * the content task. Run starts the job, which calls back through the private services interface;
 * those callbacks pass texts, progress, log entries and the cancel state to or from the task. For
 * each asset the job enters RunAssetOperation, where success is reported only by raising the job's
 * success count, so a plain return means the asset was not done. Asset ids cross the interface as
 * packed bytes and become KUIDs again on this side. The opening kinds share OpenOperation, which
 * opens the asset for editing before anything is shown to the user.
 */
#include "tasks/ContentFileOpTask.h"

#include "tasks/ContentAssetServices.h"
#include "tasks/KOBTaskHolvarContent.h"

#include "Win32Calls.h"
#include "Win32Windows.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "oplog/KOBLog.h"
#include "strings/InterfaceTextDB.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Localised(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

// The search goes on behind the inserted value, so a value that itself holds the field's text is
// not replaced again and the loop ends. The field must not be empty: an empty one is found at
// every position and the loop would not finish.
void ReplaceField(std::string& text, const std::string& field, const std::string& value)
{
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

std::string Lower(std::string text)
{
    // The characters pass as unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 give where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void LogRefused(ResultsLog& log, const std::string& path)
{
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString(path.c_str()));
    log.AddMessage(3, "$cm_edit_refused_file", &parameters);
}

} // namespace

// The ids are packed by a lambda called on the spot, in list order and with duplicates kept. The
// base classes are complete before m_job is built, so *this can already be bound as its services.
ContentFileOpTask::ContentFileOpTask(int32_t kind, std::vector<KUID> assets)
    : KOBTaskThread(KOBTaskFileOp::kThreadName), m_job(kind, [&] {
          std::vector<KOBTaskAssetKUID> packed;
          for (const KUID& kuid : assets)
              packed.push_back(Pack(kuid));
          return packed;
      }(),
                                                   true, *this)
{
}

// Layout: user id in bytes 0 to 3, content id in 4 to 7, version in 8 to 11, each in the machine's
// own byte order. Unpack reads the same offsets, so the two must change together.
KOBTaskAssetKUID ContentFileOpTask::Pack(const KUID& kuid)
{
    KOBTaskAssetKUID packed;
    std::memcpy(packed.bytes, &kuid.userId, 4);
    std::memcpy(packed.bytes + 4, &kuid.contentId, 4);
    std::memcpy(packed.bytes + 8, &kuid.version, 4);
    return packed;
}

KUID ContentFileOpTask::Unpack(const KOBTaskAssetKUID& packed)
{
    int32_t user, content, version;
    std::memcpy(&user, packed.bytes, 4);
    std::memcpy(&content, packed.bytes + 4, 4);
    std::memcpy(&version, packed.bytes + 8, 4);
    return KUID(user, content, version);
}

void ContentFileOpTask::Run()
{
    // The callbacks below use GetTask() without testing it, so the job must not start without a
    // task.
    if (GetTask())
        m_job.Run();
}

void ContentFileOpTask::SetStatusText(const CXString& text)
{
    GetTask()->SetStatusText(text.Text());
}

void ContentFileOpTask::SetTitle(const CXString& text)
{
    GetTask()->SetTitle(text.Text());
}

void ContentFileOpTask::SetProgress(float fraction)
{
    GetTask()->SetProgress(fraction);
}

bool ContentFileOpTask::IsStopRequested()
{
    return GetTask()->IsCancelRequested();
}

int64_t ContentFileOpTask::ResultsErrorCount()
{
    return GetTask()->GetErrorCount();
}

// An entry without a subject is filed under the null KUID. The text goes in with an empty
// parameter set.
void ContentFileOpTask::AddResultEntry(int32_t severity, const CXString& text, const KOBTaskAssetKUID* subject)
{
    TagContainer none;
    GetTask()->AddEntry(severity, text, none, subject ? Unpack(*subject) : KUID::Null());
}

// The entry's pointer travels through the job as a plain integer, and UpdateLogEntry casts it
// back. Only a value returned from here may be passed there.
uint64_t ContentFileOpTask::BeginLogEntry(const CXString& text)
{
    return reinterpret_cast<uint64_t>(KOBLog::Get().LinkResultsLog(text.Text(), *GetTask()));
}

void ContentFileOpTask::UpdateLogEntry(uint64_t entry, const CXString& text)
{
    // Level 3 keeps the entry's level.
    KOBLog::Get().Update(reinterpret_cast<KOBLogEntry*>(entry), 3, text.Text(), KUID::Null());
}

CXString ContentFileOpTask::LocalisedText(const char* tag)
{
    const std::string text = Localised(tag);
    return CXString(text.data(), text.size());
}

CXString ContentFileOpTask::CacheFolder()
{
    return KOBGetCacheFolder();
}

// On failure the output id is left untouched. The handle is local, so just the new asset's KUID
// leaves this method.
bool ContentFileOpTask::CreateAsset(KOBTaskAssetKUID& created)
{
    KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), "", kKOBCreateWriteConfig);
    if (!handle.IsValid())
        return false;
    created = Pack(handle.GetKUID());
    return true;
}

CXString ContentFileOpTask::KUIDText(const KOBTaskAssetKUID& kuid)
{
    const Zel::PString text = Unpack(kuid).ToString();
    return CXString(text.TextOrEmpty());
}

CXString ContentFileOpTask::ConfinedScriptPath(const CXString& folder, const CXString& scriptName)
{
    std::string name(scriptName.View());
    if (name.empty() || folder.IsEmpty())
        return CXString();
    // Where "/" is the only separator, "..\x.gs" would otherwise count as one odd file name
    // instead of a step out of the folder.
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path relative(name);
    // A name without an extension gets the default one: "main" becomes "main.gs", while "main.GSE"
    // stays as it is and passes the test below through Lower.
    if (relative.extension().empty())
        relative += ".gs";
    const std::string extension = Lower(relative.extension().string());
    // An absolute name has to go here, because joining it to the root with "/" would drop the root
    // altogether.
    if (relative.is_absolute() || (extension != ".gs" && extension != ".gse"))
        return CXString();
    std::error_code error;
    // Both paths are resolved the same way, since a link in the folder's own path would otherwise
    // make the comparison below fail for a script that does lie inside.
    const fs::path root = fs::weakly_canonical(fs::path(std::string(folder.View())), error);
    if (error)
        return CXString();
    const fs::path full = fs::weakly_canonical(root / relative, error);
    if (error)
        return CXString();
    // Inside the folder after every "..", and after every link.
    const auto mismatch = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    // The comparison goes by whole path components. With root "/edit/a", the name "../ab/x.gs"
    // resolves to "/edit/ab/x.gs" and differs at "a", although the root is a prefix of it as plain
    // text. A missing file or a directory is turned down too.
    if (mismatch.first != root.end() || !fs::is_regular_file(full, error))
        return CXString();
    const std::string text = full.string();
    return CXString(text.data(), text.size());
}

// Each kind begins by opening the asset for editing, and for kOpenForEditing that is the whole
// work. The other kinds then need the native path of the editing folder. A later failure returns
// without raising the count and without undoing the open.
void ContentFileOpTask::OpenOperation(KOBTaskFileOp& job, const KUID& asset, int32_t kind)
{
    KOBTask* task = GetTask();
    if (!KOBIsAssetLocal(asset))
        return;
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, asset, kKOBOpenForEdit, task) || !handle.IsValid())
        return;
    if (kind == KOBTaskFileOp::kOpenForEditing) {
        job.RaiseSuccessCount();
        return;
    }
    const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
    CXString folder;
    if (!files || !files->GetNativePath(folder, CXString()) || folder.IsEmpty())
        return;
    ContentAssetServices& services = ContentAssetServices::Get();
    if (kind == KOBTaskFileOp::kEditInFinder) {
        if (services.ShowFolder(folder, *task))
            job.RaiseSuccessCount();
        return;
    }
    if (kind == KOBTaskFileOp::kEditConfigFile) {
        const std::string config = std::string(folder.View()) + "/config.txt";
        std::error_code error;
        // symlink_status looks at the entry itself, so a "config.txt" that is a link is refused
        // even when it leads to a regular file. A missing file is refused the same way.
        if (!fs::is_regular_file(fs::symlink_status(config, error))) {
            LogRefused(*task, config);
            return;
        }
        if (services.OpenInTextEditor(CXString(config.data(), config.size()), *task))
            job.RaiseSuccessCount();
        return;
    }
    // The primary script.
    const TagContainer config = KOBGetAssetConfig(asset);
    // A configuration without a script gives an empty name, for which ConfinedScriptPath returns
    // an empty path, so it ends as a refusal too.
    const Zel::PString script = config.GetString(Zel::PString("script"));
    const CXString named(script.TextOrEmpty());
    const CXString path = ConfinedScriptPath(folder, named);
    if (path.IsEmpty()) {
        LogRefused(*task, std::string(named.View()));
        return;
    }
    if (services.OpenInTextEditor(path, *task))
        job.RaiseSuccessCount();
}

// Several assets may be in here at once on worker threads, so the working state is kept in locals.
// A kind without a case does nothing and is not counted.
void ContentFileOpTask::RunAssetOperation(KOBTaskFileOp& job, const KOBTaskAssetKUID& packed)
{
    KOBTask* task = GetTask();
    const KUID asset = Unpack(packed);
    switch (job.Kind()) {
    case KOBTaskFileOp::kOpenForEditing:
    case KOBTaskFileOp::kEditInFinder:
    case KOBTaskFileOp::kEditConfigFile:
    case KOBTaskFileOp::kEditPrimaryScript:
        OpenOperation(job, asset, job.Kind());
        break;
    case KOBTaskFileOp::kRevertUnsubmitted:
        // An asset that is not open for editing has no edit to drop, so it is passed over and not
        // counted.
        if (KOBIsAssetOpenForEdit(asset) && KOBRevertAsset(asset, task, 1))
            job.RaiseSuccessCount();
        break;
    case KOBTaskFileOp::kRevertToOriginal:
        if (KOBRevertAsset(asset, task, 7)) {
            job.RaiseSuccessCount();
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(Zel::PString("asset_kuid"), asset.ToString());
            task->AddEntry(4, CXString("$kob_log_revert_success"), parameters, asset);
        }
        break;
    case KOBTaskFileOp::kRevertIfUnchanged:
        if (KOBRevertAsset(asset, task, 13)) {
            job.RaiseSuccessCount();
        } else if (auto* content = dynamic_cast<KOBTaskHolvarContent*>(task)) {
            content->SetCloseWhenDone(false);
        }
        break;
    case KOBTaskFileOp::kCommit: {
        KOBAssetInfo info;
        // The name serves just the status line, so the result is not tested and a failed lookup
        // does not stop the commit.
        KOBGetAssetInfo(asset, info, kKOBInfoName);
        std::string status = Localised("$kob_commit_progress_text");
        ReplaceField(status, "$(ASSET_NAME)", std::string(info.name.View()));
        task->SetStatusText(status.c_str());
        if (KOBIsAssetOpenForEdit(asset)) {
            KOBAssetHandle handle;
            if (KOBAssetHandle::Open(handle, asset, kKOBOpenForEdit, task) &&
                KOBCommitAssetEdits(handle, 0, task, nullptr))
                job.RaiseSuccessCount();
        }
        break;
    }
    case KOBTaskFileOp::kDelete: {
        KOBAssetInfo info;
        if (!KOBGetAssetInfo(asset, info, kKOBInfoDependencies) || info.IsBuiltIn())
            break;
        // The record goes with the asset only when both status bits are clear; either bit alone
        // keeps it.
        const bool removeRecord =
            !(info.status[1] & KOBAssetInfo::kMissingDependencies) && !(info.status[2] & KOBAssetInfo::kBuiltInComplete);
        if (KOBDeleteAsset(asset, removeRecord, task))
            job.RaiseSuccessCount();
        break;
    }
    case KOBTaskFileOp::kDuplicate:
        // The call returns the copy's KUID, and null means that no copy was made.
        if (!KOBCloneAsset(asset, kKOBCloneNewAsset, task).IsNull())
            job.RaiseSuccessCount();
        break;
    default:
        break;
    }
}

// Low space always gives false, but the message box appears just for the kinds that have a text of
// their own. A commit, for instance, puts the "$cm_lowspace_commit" text in place of
// "$(OPERATION)". Other kinds stop without a box.
bool ContentFileOpTask::CheckFreeSpace(KOBTaskFileOp& job, const CXString& folder)
{
    if (CanStartOnVolume(folder))
        return true;
    const char* operation = nullptr;
    switch (job.Kind()) {
    case KOBTaskFileOp::kOpenForEditing:
        operation = "$cm_lowspace_open";
        break;
    case KOBTaskFileOp::kRevertUnsubmitted:
    case KOBTaskFileOp::kRevertToOriginal:
        operation = "$cm_lowspace_revert";
        break;
    case KOBTaskFileOp::kCommit:
        operation = "$cm_lowspace_commit";
        break;
    default:
        return false;
    }
    std::string text = Localised("$cm_lowspace_warn");
    ReplaceField(text, "$(OPERATION)", Localised(operation));
    MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONERROR);
    return false;
}
