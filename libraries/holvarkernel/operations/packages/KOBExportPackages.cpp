#include "packages/KOBExportPackages.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetMessages.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndexRec.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageFormat.h"
#include "packages/KOBSourceTextures.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"

KOBPackageEntry KOBReadAssetForPackage(const KUID& kuid, ResultsLog* log, uint32_t options)
{
    KOBPackageEntry entry;
    if (!(options & kKOBReadCompressed))
        entry.SetCompression(kKOBCompressionNone);
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr) || !handle.IsValid()) {
        KOBReportAsset(log, ResultsLevelError, "$kob_unable_to_open", kuid, kuid);
        return entry;
    }
    if (!handle.Record()->editFolder.IsEmpty()) {
        KOBReportAsset(log, ResultsLevelError, "$kob_already_open_for_edit", kuid, kuid);
        return entry;
    }
    const TagContainer config = KOBGetAssetConfig(kuid);
    if (config.GetTagCount() == 0) {
        KOBReportAsset(log, ResultsLevelError, "$kob_unable_read_config", kuid, kuid);
        return entry;
    }
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    TagContainer files;
    if (!storage ||
        !KOBImportFileTree(files, storage.Get(), CXString(), entry.GetCompression().TextOrEmpty(), log, 0)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_unable_read_files", kuid, kuid);
        return entry;
    }
    KOBRemoveConfigFileEntries(files);
    if (options & kKOBReadDropCompiledTextures)
        KOBDropCompiledTextures(files);
    entry.SetConfig(config);
    entry.SetFiles(files);
    return entry;
}

bool KOBCreateCDP(const CXString& path, const std::vector<KUID>& kuids, ResultsLog* log)
{
    TagContainer package = TagContainer::MakeNew();
    bool complete = !kuids.empty();
    for (const KUID& kuid : kuids) {
        const KOBPackageEntry entry = KOBReadAssetForPackage(kuid, log, kKOBReadCompressed | kKOBReadDropCompiledTextures);
        if (!entry.HasValidKUID()) {
            complete = false;
            continue;
        }
        const Zel::PString error = KOBPackageAddAsset(package, entry);
        if (!error.IsNull()) {
            if (log)
                log->AddMessage(ResultsLevelError, error.TextOrEmpty());
            complete = false;
        }
    }
    if (!complete)
        return false;
    const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
    const Zel::PString error = KOBPackageSave(package, root.Get(), path);
    if (!error.IsNull()) {
        if (log)
            log->AddMessage(ResultsLevelError, error.TextOrEmpty());
        return false;
    }
    return true;
}
