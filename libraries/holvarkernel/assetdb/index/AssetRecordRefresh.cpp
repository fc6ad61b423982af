// A record read again from its storages: its configuration, its size on
// disk, its name, and the refresh after its files changed, with the
// obsoletions it declares.

#include "copying/KOBInternalCopyAsset.h"
#include "copying/KOBStorageEntries.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStream.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Bytes of every file below the storage's sub folder; false when a folder
// cannot be listed or a file opened. Storages are shallow trees; the depth
// bound only stops a folder that lists itself.
bool AddFileSizes(HolvarAssetAccessor* storage, const CXString& sub, int depth, int64_t& total)
{
    if (depth > 64)
        return false;
    std::vector<CXString> entries;
    if (!KOBListStorageFolder(storage, sub, entries))
        return false;
    for (const CXString& entry : entries) {
        if (KOBIsStorageFolder(storage, entry)) {
            if (!AddFileSizes(storage, entry, depth + 1, total))
                return false;
            continue;
        }
        std::unique_ptr<CXStream> stream = storage->OpenForReading(entry, 0);
        if (!stream)
            return false;
        const uint64_t size = stream->GetSize();
        // Saturates: the record keeps a 32-bit size.
        const uint64_t room = uint64_t(std::numeric_limits<int64_t>::max() - total);
        total = size >= room ? std::numeric_limits<int64_t>::max() : total + int64_t(size);
    }
    return true;
}

int32_t SizeOf(HolvarAssetAccessor* storage)
{
    if (!storage)
        return -1;
    int64_t total = 0;
    if (!AddFileSizes(storage, CXString(), 0, total))
        return -1;
    return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(total);
}

// The signature of the record's files: the local copy's, else the
// original's (as the repair scan takes it); 0 without either.
uint32_t SignatureOfFiles(const AssetIndexRec& record)
{
    CXAutoReference<HolvarAssetAccessor> storage = record.OpenLocalStorage();
    if (!storage)
        storage = record.OpenOriginalStorage();
    return storage ? KOBStorageSignature(storage.Get()) : 0;
}

// Opens and lists at least one entry.
bool Opens(const CXAutoReference<HolvarAssetAccessor>& storage)
{
    std::vector<CXString> entries;
    return storage && KOBListStorageFolder(storage.Get(), CXString(), entries) && !entries.empty();
}

bool IsInstalled(const AssetIndexRec& record)
{
    return (record.status0 & AssetIndexRec::kLocallyEnabled) && record.HasFiles();
}

} // namespace

bool AssetIndexRec::LoadConfig(TagContainer& out) const
{
    CXAutoReference<HolvarAssetAccessor> storage;
    if (!localPath.IsEmpty())
        storage = OpenLocalStorage();
    else if (!originalPath.IsEmpty())
        storage = OpenOriginalStorage();
    else if (!editFolder.IsEmpty())
        storage = OpenEditFolderStorage();
    if (!storage)
        return false;
    return KOBReadAssetConfig(kuid, storage.Get(), out, false);
}

int32_t AssetIndexRec::ComputeSizeOnDisk() const
{
    if (!localPath.IsEmpty())
        return SizeOf(OpenLocalStorage().Get());
    if (status1 & kBuiltIn)
        return 0;
    return SizeOf(OpenOriginalStorage().Get());
}

bool AssetIndexRec::RefreshName()
{
    TagContainer config;
    if (!LoadConfig(config) || config.GetTagCount() == 0)
        return false;
    const CXString fresh = NameFromConfig(config);
    AssetIndex& index = AssetIndex::Global();
    index.LockIndex();
    name = fresh;
    RebuildSearchTags();
    index.UnlockIndex();
    return true;
}

bool AssetIndex::ObsoletionsChanged(AssetRecordLock& holder, KUIDSet& declared, const TagContainer* config)
{
    AssetIndexRec* record = holder.Record();
    if (!record)
        return false;
    const TagContainer configuration = config ? *config : GetCachedConfig(record);
    ReadObsoleteList(configuration, record->kuid, declared);
    KUIDSet known;
    m_allKnownTable.CollectReplacedDirectly(record->kuid, known);
    if (!(known == declared))
        return true;
    KUIDSet installed;
    m_installedTable.CollectReplacedDirectly(record->kuid, installed);
    if (IsInstalled(*record))
        return !(installed == declared);
    return !installed.IsEmpty();
}

void AssetIndex::WithdrawObsoletions(const KUID& kuid, KUIDSet& concerned)
{
    if (kuid.IsNull())
        return;
    KUIDSet replaced;
    m_allKnownTable.CollectReplacedDirectly(kuid, replaced);
    m_installedTable.CollectReplacedDirectly(kuid, replaced);
    // Both tables, in the index's order: all-known before installed.
    m_allKnownTable.LockForUpdate();
    m_installedTable.LockForUpdate();
    for (const KUID& old : replaced) {
        m_allKnownTable.RemoveObsoletion(old);
        m_installedTable.RemoveObsoletion(old);
    }
    m_installedTable.UnlockForUpdate();
    m_allKnownTable.UnlockForUpdate();
    for (const KUID& old : replaced)
        concerned.Insert(old);
    concerned.Insert(kuid);
    BumpObsoletionGeneration();
    MarkDirty(kDirtyRecords);
}

bool AssetIndex::RefreshRecord(AssetRecordLock& holder)
{
    AssetIndexRec* record = holder.Record();
    if (!record)
        return false;
    // Storages that are gone, or hold nothing, are dropped.
    if (!record->originalPath.IsEmpty() && !Opens(record->OpenOriginalStorage()))
        record->ClearOriginalStorage();
    if (!record->localPath.IsEmpty() && !Opens(record->OpenLocalStorage()))
        record->ClearLocalStorage();
    if (!record->editFolder.IsEmpty() && !Opens(record->OpenEditFolderStorage()))
        record->ClearEditFolder();

    const uint32_t signature = SignatureOfFiles(*record);
    if (signature != 0 && signature == record->changeSignature)
        return true;
    {
        AssetIndexHold hold(*this);
        if (signature != 0)
            record->changeSignature = signature;
        record->totalSize = -1;
    }
    // What the cache holds was read from the files as they were.
    DropConfigCacheEntry(record);
    MarkDirty(kDirtyRecords);

    if (record->HasStorage()) {
        // Open for editing: the edit folder's state is the editor's.
        if (!record->editFolder.IsEmpty() && record->HasFiles())
            return false;
        TagContainer config;
        if (!record->LoadConfig(config) || !record->ReadFromConfig(config, false, true))
            return false;
        const KUID kuid = record->kuid;
        record->Refresh(true, holder, &config);
        // A storage without a signature of its own keeps the one of its
        // files, so the next refresh sees no change (as the repair scan does).
        AssetRecordLock again = LockRecord(kuid, true);
        if (again && again->changeSignature == 0)
            again->changeSignature = signature;
        return true;
    }
    const KUID kuid = record->kuid;
    AssetRelationTable::Dependencies().SetRelations(kuid, KUIDSet(), this);
    KUIDSet declared;
    if (ObsoletionsChanged(holder, declared, nullptr)) {
        KUIDSet concerned;
        WithdrawObsoletions(kuid, concerned);
        SetObsoletedAssets(holder, concerned, &declared);
        QueueStatusRefreshForDependants(concerned);
    }
    QueueStatusRefreshForRecord(kuid);
    return true;
}
