/*
 * Decides whether an asset's files are valid and gathers the findings in a log. KOBValidateAsset
 * picks the copy to check, runs the checks into a list of its own, makes the answer agree with the
 * errors counted, and clears the index record's validated flag when the cached state no longer
 * matches. The file checks go from the configuration through the two passes to the script compile,
 * which is reached only when the passes added no error. Error counts are compared before and
 * after, since a log may already hold entries.
 */
#include "dbtasks/KOBValidateAsset.h"

#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "assetapi/KOBAssetMessages.h"
#include "container/NIMContainer.h"
#include "containers/TagContainer.h"
#include "entry/NIMValidateAsset.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "maintenance/KOBCompileAsset.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "manager/NIMDataManager.h"
#include "results/ResultsLog.h"
#include "results/VoskLogToResultsLog.h"

namespace {

void ReportAtLocation(ResultsLog& log, const char* key, HolvarAssetAccessor* accessor)
{
    CXString location;
    if (accessor)
        accessor->GetLocationString(location);
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("file_path"), Zel::PString(location.Text()));
    log.AddMessage(ResultsLevelError, key, &parameters);
}

} // namespace

bool KOBValidateAssetFilesUnlessBuiltIn(const KUID& kuid, HolvarAssetAccessor* accessor, ResultsLog& log)
{
    if (accessor && accessor->IsBuiltInLocation())
        return true;
    return KOBValidateAssetFiles(kuid, accessor, log);
}

void KOBLoadAssetForValidation(HolvarAssetAccessor* accessor, const CXString& configFileName,
                               NIMLib::DataManager& data, NIMLib::Container& container, ResultsLog& log)
{
    // Lets the fallback message below appear only when the first pass failed silently: with 2
    // errors before and 3 after, the cause is already logged and nothing is added.
    const int32_t errorsBefore = log.GetErrorCount();
    const CXAutoReference<HolvarAssetAccessor> shared = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    if (NIMLib::ValidateAssetConfigFile(shared, configFileName, log, container))
        container.ValidateSecondPass(log);
    else if (log.GetErrorCount() == errorsBefore)
        ReportAtLocation(log, "$kob_nim_failed_load_asset_at", accessor);
    // The flags go back to false after the reset, so a caller that uses the same data for another
    // asset has to set outsideEditingFolder again before loading it.
    data.Reset();
    data.meshLoadFailed = false;
    data.outsideEditingFolder = false;
}

bool KOBValidateAssetFiles(const KUID& kuid, HolvarAssetAccessor* accessor, ResultsLog& log)
{
    if (!accessor) {
        KOBReportAsset(&log, ResultsLevelError, "$kob_not_committed", kuid, kuid);
        return false;
    }
    if (accessor->IsBuiltInLocation())
        return true;
    KOBMaintenanceServices& services = KOBMaintenanceServices::Get();
    if (services.IsShuttingDown()) {
        log.AddMessage(ResultsLevelError, "$kob_exiting");
        return false;
    }

    NIMLib::DataManager data;
    data.SetResourcesFolder(KOBGetResourcesFolder());
    // Only the committed files must carry their compiled textures.
    data.outsideEditingFolder = !accessor->IsEditingLocation();
    NIMLib::Container container(&data);

    if (!services.WaitForRendererInit())
        return false;

    // The chump form wins when both files exist; the text form is looked for only without it.
    CXString configFile("config.chump");
    if (!accessor->FileExists(configFile)) {
        configFile = CXString("config.txt");
        if (!accessor->FileExists(configFile)) {
            ReportAtLocation(log, "$kob_unable_read_config_at", accessor);
            return false;
        }
    }
    const int32_t errorsBefore = log.GetErrorCount();
    KOBLoadAssetForValidation(accessor, configFile, data, container, log);
    if (log.GetErrorCount() != errorsBefore)
        return false;
    return KOBCompileAsset(kuid, accessor, log);
}

bool KOBValidateAsset(const KUID& kuid, ResultsLog& log)
{
    ResultsLog validation;
    bool result = false;
    {
        // The block ends this log scope and closes the handle before the collected entries are
        // copied to the caller's log.
        VoskLogToResultsLog scope(CXString::Format("Validating %s", KOBKUIDText(kuid).TextOrEmpty()), kuid,
                                  &validation);
        const bool forEdit = KOBIsAssetOpenForEdit(kuid);
        KOBAssetHandle handle;
        // The outcome is read from the handle: no accessor means failure, and IsValid then chooses
        // between an uncommitted and an unknown asset.
        KOBAssetHandle::Open(handle, kuid, forEdit ? kKOBOpenForEdit : 0, &validation);
        const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
        if (!accessor) {
            // No files to look at: an answer of false carries its reason.
            if (validation.GetErrorCount() == 0)
                KOBReportAsset(&validation, ResultsLevelError,
                               handle.IsValid() ? "$kob_not_committed" : "$kob_validate_unknown_asset", kuid, kuid);
        } else {
            // Counted after the open, so messages the open itself left do not pass for findings of
            // the checks. If it left 1 warning and the checks add none, newWarnings is false.
            const int32_t errorsBefore = validation.GetErrorCount();
            const int32_t warningsBefore = validation.GetWarningCount();
            result = KOBValidateAssetFilesUnlessBuiltIn(kuid, accessor.Get(), validation);
            const bool newErrors = validation.GetErrorCount() != errorsBefore;
            if (newErrors && result) {
                validation.AddMessage(ResultsLevelError, "Validation errors without returning failure.");
                result = false;
            } else if (!result && !newErrors) {
                // A failed wait for the renderer can end up here, as KOBValidateAssetFiles adds no
                // message of its own for it.
                validation.AddMessage(ResultsLevelError, "Validation failed without returning errors.");
            }
            const bool newWarnings = validation.GetWarningCount() != warningsBefore;
            // The record describes the committed files: an editing copy's
            // answer says nothing about them.
            AssetIndexRec* record = handle.IsOpenForEdit() ? nullptr : handle.Record();
            if (record) {
                const uint8_t cache = record->cacheFlags;
                const uint8_t status = record->status1;
                const bool cachedErrors = (status & AssetIndexRec::kFaulty) != 0;
                const bool cachedWarnings = (status & AssetIndexRec::kWarnings) != 0;
                // Only a finished cached state is compared. With kFaulty cached and a run that
                // succeeded, cachedErrors is true and !result is false, so they disagree and the
                // validated flag is cleared; status1 itself is left as it was.
                if ((cache & AssetIndexRec::kValidated) && !(cache & AssetIndexRec::kValidating) &&
                    (cachedErrors != !result || cachedWarnings != newWarnings)) {
                    record->cacheFlags &= uint8_t(~AssetIndexRec::kValidated);
                    AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecords);
                }
            }
        }
    }
    log.AddEntriesFrom(validation);
    return result;
}

void KOBRefreshAssetState(const KUID& kuid)
{
    {
        // The open serves as a test that the asset can be opened; the handle is gone again before
        // the record is locked below.
        KOBAssetHandle handle;
        if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr))
            return;
    }
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock holder = index.LockRecord(kuid, true);
    if (holder)
        index.RefreshRecord(holder);
}
