#include "UtilAssetCommandServices.h"

#include "UtilAssetCommands.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "copying/KOBInternalCopyAsset.h"
#include "entry/NIMAssetValidator.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"

#include <string>

using utilcmd::Add;
using utilcmd::Fill;

namespace {

constexpr int32_t kLowestUploadBuildHundredths = 350;

void NotAvailable(ResultsLog* log, const char* what)
{
    Add(log, ResultsLevelError, std::string(what) + " not available in this build.");
}

void ReportAsset(ResultsLog* log, int32_t level, const char* key, const KUID& kuid)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("asset_kuid"), kuid.ToString());
    log->AddEntry(level, CXString(key), parameters, kuid);
}

// The working copy takes the folder's files: the configuration is written
// again as text, nothing outside the folder is followed.
bool FillWorkingCopy(KOBAssetHandle& handle, HolvarAssetAccessor* source, ResultsLog* log)
{
    const CXAutoReference<HolvarAssetAccessor> editing = handle.GetAccessor();
    return editing && KOBInternalCopyAsset(source, editing.Get(), log, 0, TagContainer());
}

} // namespace

KUID UtilAssetCommandServices::InstallAssetFromPath(const CXString& folder, ResultsLog* log)
{
    const CXAutoReference<HolvarAssetAccessor> source = GetHolvarAssetAccessorForLocalFolder(folder, CXString());
    TagContainer config;
    if (!source || !KOBReadAssetConfig(KUID::Null(), source.Get(), config, false)) {
        Add(log, ResultsLevelError,
            Fill("Unable to read the configuration in \"$(path)\"", "path", folder.Text()));
        return KUID::Null();
    }
    const KUID kuid = config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null());
    if (kuid.IsNull() || !kuid.IsWellFormed()) {
        Add(log, ResultsLevelError,
            Fill("The configuration in \"$(path)\" names no valid KUID", "path", folder.Text()));
        return KUID::Null();
    }
    AssetIndex& index = AssetIndex::Global();
    const bool known = index.IsKnown(kuid);
    // Unsaved edits are never overwritten by an install.
    if (known && KOBIsAssetOpenForEdit(kuid)) {
        ReportAsset(log, ResultsLevelWarning, "$kob_install_open_for_edit", kuid);
        return KUID::Null();
    }
    KOBAssetHandle handle;
    if (known) {
        if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit | kKOBOpenEmptyEditFolder, log))
            return KUID::Null();
    } else {
        handle = KOBCreateAsset(kuid, "", 0);
        if (!handle.IsValid()) {
            ReportAsset(log, ResultsLevelError, "$kob_log_asset_creation_failed", kuid);
            return KUID::Null();
        }
    }
    if (!FillWorkingCopy(handle, source.Get(), log) || !KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, log, nullptr)) {
        // What the install made goes again; an asset that was there stays.
        if (known)
            handle.Revert(nullptr, kKOBRevertDiscardEdits | kKOBRevertQuiet);
        else {
            handle.Reset();
            KOBDeleteAsset(kuid, true, nullptr);
        }
        return KUID::Null();
    }
    handle.Reset();
    // The dependencies and search tags come from the committed files.
    {
        AssetRecordLock record = index.LockRecord(kuid, true);
        if (record)
            index.RefreshRecord(record);
    }
    ReportAsset(log, ResultsLevelSuccess, "$kob_installed", kuid);
    return kuid;
}

int32_t UtilAssetCommandServices::InstallPackageFile(const CXString&, ResultsLog* log)
{
    NotAvailable(log, "Installing content package files is");
    return 0;
}

bool UtilAssetCommandServices::WritePackageFile(const std::vector<KUID>&, const CXString&, ResultsLog* log)
{
    NotAvailable(log, "Writing content package files is");
    return false;
}

CXString UtilAssetCommandServices::InstallContentPackage(const CXString&, ResultsLog* log)
{
    NotAvailable(log, "Installing prebuilt packages is");
    return CXString();
}

bool UtilAssetCommandServices::UninstallPackage(const CXString&, ResultsLog* log)
{
    NotAvailable(log, "Uninstalling prebuilt packages is");
    return false;
}

bool UtilAssetCommandServices::ExportPackage(const CXString&, const CXString&, const CXString&,
                                             const std::vector<CXString>&, const KUIDSet&, ResultsLog* log)
{
    NotAvailable(log, "Exporting device packages is");
    return false;
}

bool UtilAssetCommandServices::UpdatePackage(const CXString&, ResultsLog* log)
{
    NotAvailable(log, "Updating prebuilt packages is");
    return false;
}

bool UtilAssetCommandServices::GetPackageAssets(const CXString&, KUIDSet&)
{
    return false;
}

bool UtilAssetCommandServices::InstallFromTessary(const KUID&, ResultsLog* log)
{
    NotAvailable(log, "Installing from the content download service is");
    return false;
}

int32_t UtilAssetCommandServices::CompressTextures(const CXString&, ResultsLog* log)
{
    NotAvailable(log, "Texture compression is");
    return 0;
}

bool UtilAssetCommandServices::RepairDatabase(int32_t, bool, ResultsLog& log)
{
    NotAvailable(&log, "The asset database repair is");
    return false;
}

CXString UtilAssetCommandServices::GetAuthorName(int32_t userId)
{
    return CXString::Format("#%d", userId);
}

bool UtilAssetCommandServices::ValidateAssetForUpload(const KUID& kuid, bool force, ResultsLog* log)
{
    KOBAssetHandle handle;
    if (kuid.IsNull() || !KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr) || !handle.IsValid()) {
        Add(log, ResultsLevelError, "Unknown AssetID", kuid);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    if (!storage) {
        Add(log, ResultsLevelError, "Could not find asset filepath", kuid);
        return false;
    }
    KOBAssetInfo info;
    KOBGetAssetInfo(kuid, info, 0);
    if (!force && static_cast<int32_t>(info.build * 100.0f + 0.005f) < kLowestUploadBuildHundredths) {
        if (log) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(TagContainer::MakeTagName("lowest_holvarbuild"), Zel::PString("3.5"));
            log->AddEntry(ResultsLevelError, CXString("$kob_upload_asset_obsolete"), parameters, kuid);
        }
        return false;
    }
    if (!log)
        return false;
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString(""), kuid);
    log->PushSubject(subject);
    subject->Release();
    NIMLib::AssetValidator validator;
    const bool valid = validator.ValidateAsset(kuid, storage.Get(), *log);
    log->PopSubject();
    return valid;
}
