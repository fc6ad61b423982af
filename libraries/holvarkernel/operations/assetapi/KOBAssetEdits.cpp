#include "assetapi/KOBAssetEdits.h"

#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetMessages.h"
#include "copying/KOBInternalCopyAsset.h"
#include "files/HolvarAssetAccessor.h"
#include "helpers/KOBKUIDLists.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDGenerator.h"
#include "oplog/KOBLog.h"
#include "results/ResultsLog.h"
#include "results/VoskLogToResultsLog.h"
#include "text/CXTextBuilder.h"

#include <string>

namespace {

constexpr int32_t kVersionlessUserLimit = 1 << 25;

} // namespace

KUID KOBNewKUID()
{
    return KUIDGenerator::NewKUID();
}

KOBAssetHandle KOBCreateAsset(const KUID& kuid, const char* name, uint32_t flags)
{
    KOBAssetHandle handle;
    if (flags & kKOBCreateCheckOwner) {
        const int32_t user = KUIDGenerator::GetUserId();
        if (user == -2 || (!kuid.IsNull() && kuid.userId != user))
            return handle;
    }
    AssetIndex& index = AssetIndex::Global();
    if (!kuid.IsNull() && index.IsKnown(kuid))
        return handle;
    KUID made;
    {
        AssetRecordLock record = index.CreateRecord(kuid, name && *name ? name : nullptr);
        if (!record)
            return handle;
        made = record->kuid;
    }
    if (!KOBAssetHandle::Open(handle, made, kKOBOpenForEdit | kKOBOpenOnlyWithoutFiles | kKOBOpenQuiet, nullptr))
        return handle;
    if (flags & kKOBCreateWriteConfig) {
        TagContainer config = TagContainer::MakeNew();
        config.SetKUID(TagContainer::MakeTagName("kuid"), made);
        config.SetString(TagContainer::MakeTagName("kind"), Zel::PString("unknown"));
        const CXAutoReference<HolvarAssetAccessor> folder = handle.GetAccessor();
        if (!folder || !config.SaveToFile(folder.Get(), CXString("config.txt"), "txt")) {
            // A new asset whose config cannot be written is not kept.
            AssetRecordLock* holder = handle.Holder();
            if (holder)
                KOBDeleteHeldAsset(*holder, true, nullptr);
            handle.Reset();
            return handle;
        }
    }
    CXTextBuilder text = CXTextBuilder::InitFromTextTag("$kob_log_asset_created");
    ResultsLog::ReplaceAll(text, "$(ASSET_KUID)", KOBKUIDText(made).TextOrEmpty());
    KOBLog::Get().Add(nullptr, ResultsLevelInformation, std::string(text.View()).c_str(), made);
    if (AssetIndexRec* record = handle.Record()) {
        {
            AssetIndexHold hold(index);
            record->localRating = 5;
        }
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
    }
    return handle;
}

KUID KOBCloneAsset(const KUID& sourceKUID, int32_t mode, ResultsLog* log)
{
    KOBAssetHandle source;
    if (!KOBAssetHandle::Open(source, sourceKUID, 0, log))
        return KUID::Null();
    AssetIndexRec* record = source.Record();
    if (!(record->status2 & AssetIndexRec::kEditPrivilege)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_clone_perm", sourceKUID, sourceKUID);
        return KUID::Null();
    }
    KUID wanted;
    if (mode == kKOBCloneNewVersion) {
        const int32_t user = KUIDGenerator::GetUserId();
        const bool localAuthor = sourceKUID.userId == -2 || (user != -1 && user == sourceKUID.userId);
        if (!localAuthor) {
            KOBReportAsset(log, ResultsLevelError, "$kob_not_local_owner", sourceKUID, sourceKUID);
            return KUID::Null();
        }
        if (record->IsObsolete() || !record->IsUpToDate()) {
            KOBReportAsset(log, ResultsLevelError, "$kob_asset_out_of_date", sourceKUID, sourceKUID);
            return KUID::Null();
        }
        if (sourceKUID.userId < 0 || sourceKUID.version >= 127)
            wanted = KOBNewKUID();
        else if (sourceKUID.userId >= kVersionlessUserLimit)
            wanted = KUID::Null();
        else
            wanted = KUID(sourceKUID.userId, sourceKUID.contentId, sourceKUID.version + 1);
    } else {
        wanted = KOBNewKUID();
    }
    const CXAutoReference<HolvarAssetAccessor> files = source.GetAccessor();
    if (!files)
        return KUID::Null();

    AssetIndex& index = AssetIndex::Global();
    if (!wanted.IsNull() && index.IsKnown(wanted)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_asset_out_of_date", sourceKUID, sourceKUID);
        return KUID::Null();
    }
    KUID made;
    {
        AssetRecordLock created = index.CreateRecord(wanted, nullptr);
        if (!created)
            return KUID::Null();
        made = created->kuid;
    }
    KOBAssetHandle clone;
    if (!KOBAssetHandle::Open(clone, made, kKOBOpenForEdit | kKOBOpenOnlyWithoutFiles | kKOBOpenQuiet, nullptr)) {
        KOBDeleteAsset(made, true, nullptr);
        return KUID::Null();
    }
    auto removeClone = [&]() {
        // A half-made clone is not left in the index.
        KOBDeleteHeldAsset(*clone.Holder(), true, nullptr);
        clone.Reset();
        return KUID::Null();
    };
    const CXAutoReference<HolvarAssetAccessor> folder = clone.GetAccessor();
    if (!folder || !KOBInternalCopyAsset(files.Get(), folder.Get(), log, 0, TagContainer()))
        return removeClone();

    TagContainer config = TagContainer::MakeNew();
    if (!config.LoadFromFile(folder.Get(), CXString("config.txt"), "txt") &&
        !config.LoadFromFile(folder.Get(), CXString("config.chump"), "chump"))
        return removeClone();
    // A copy without a config of its own is no asset to give a KUID to.
    if (config.IsNull() || config.GetTagCount() == 0)
        return removeClone();
    config.SetKUID(TagContainer::MakeTagName("kuid"), made);
    if (mode == kKOBCloneNewVersion && (made.userId != sourceKUID.userId || made.contentId != sourceKUID.contentId)) {
        const Zel::PString tableName = TagContainer::MakeTagName("obsolete-table");
        KUIDBlockList list;
        CollectKUIDsFromContainer(config.GetSoup(tableName), list);
        AddKUIDToList(sourceKUID, list);
        TagContainer table;
        KUIDListToContainer(table, list);
        config.SetSoup(tableName, table);
    }
    // The edited form is the text one; a binary config left beside it would
    // shadow the new KUID.
    folder->DeleteFile(CXString("config.chump"), false);
    if (!config.SaveToFile(folder.Get(), CXString("config.txt"), "txt"))
        return removeClone();
    AssetIndexRec* made_record = clone.Record();
    made_record->ReadFromConfig(config, false, true);
    if (mode == kKOBCloneNewAsset)
        made_record->status0 |= AssetIndexRec::kClone;
    index.MarkDirty(AssetIndex::kDirtyRecordsAdded | AssetIndex::kDirtyRecords);
    KOBReportAsset(log, ResultsLevelSuccess, "$kob_cloned", sourceKUID, KUID::Null(), "old_kuid",
                   KOBKUIDText(sourceKUID).TextOrEmpty(), "new_kuid", KOBKUIDText(made).TextOrEmpty());
    return made;
}

bool KOBDeleteHeldAsset(AssetRecordLock& holder, bool removeRecord, ResultsLog* log)
{
    AssetIndexRec* record = holder.Record();
    if (!record)
        return false;
    AssetIndex& index = AssetIndex::Global();
    const KUID kuid = record->kuid;
    KOBForgetSpec(kuid);
    bool deleted = false;
    bool complete = true;

    if (!record->editFolder.IsEmpty()) {
        const CXAutoReference<HolvarAssetAccessor> editing = record->OpenEditFolderStorage();
        if (editing && !editing->DeleteStorage(true)) {
            KOBReportAsset(log, ResultsLevelError, "$kob_log_delete_err_edit", kuid, KUID::Null(), "path",
                           record->editFolder.Text());
            return false;
        }
        record->ClearEditFolder();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        deleted = true;
    }
    if (!record->localPath.IsEmpty()) {
        const CXAutoReference<HolvarAssetAccessor> local = record->OpenLocalStorage();
        if (local && !local->DeleteStorage(true)) {
            KOBReportAsset(log, ResultsLevelError, "$kob_log_delete_err_local", kuid, KUID::Null(), "path",
                           record->localPath.Text());
            complete = false;
        }
        record->ClearLocalStorage();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        deleted = true;
    }
    const bool builtIn = (record->status1 & AssetIndexRec::kBuiltIn) != 0;
    if (!record->originalPath.IsEmpty() && !builtIn) {
        const CXAutoReference<HolvarAssetAccessor> original = record->OpenOriginalStorage();
        if (original && !original->DeleteStorage(true)) {
            KOBReportAsset(log, ResultsLevelError, "$kob_log_delete_err_original", kuid, KUID::Null(), "path",
                           record->originalPath.Text());
            complete = false;
        }
        record->ClearOriginalStorage();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        deleted = true;
    }
    const bool catalogued = (record->status0 & AssetIndexRec::kListedNow) != 0;
    index.ForgetCachedAssetData(kuid);
    index.DropConfigCacheEntry(record);
    if (removeRecord && !builtIn && !catalogued) {
        if (index.RemoveRecord(holder))
            index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        else
            complete = false;
    } else if (deleted) {
        index.MarkDirty(AssetIndex::kDirtyRecords);
    }
    if (deleted)
        KOBReportAsset(log, complete ? ResultsLevelSuccess : ResultsLevelWarning,
                       complete ? "$kob_log_delete_success" : "$kob_log_delete_partial", kuid, KUID::Null());
    return complete;
}

bool KOBDeleteAsset(const KUID& kuid, bool removeRecord, ResultsLog* log)
{
    VoskLogToResultsLog scope(CXString("KOBDeleteAsset"), kuid, log);
    AssetRecordLock holder = AssetIndex::Global().LockRecord(kuid, true);
    if (!holder) {
        CXTextBuilder text;
        text.AssignText("KOBDeleteAsset> unknown asset ");
        text.AppendText(KOBKUIDText(kuid).TextOrEmpty());
        if (log) {
            TagContainer none;
            log->AddEntry(ResultsLevelError, CXString(text.View().data(), text.View().size()), none, KUID::Null());
        }
        return false;
    }
    return KOBDeleteHeldAsset(holder, removeRecord, log);
}
