/*
 * Walks the asset storages on disk and brings the index into line with them. ScanStorageFolder
 * lists a folder, opens what it can as storages and queues a RepairStorageJob for each one the
 * caller's known set lacks; the job hands its storage to AssetIndex::AddAssetFromAccessor, and a
 * false answer there leads to the trash or to a report. ScanHashFolders repeats this over the hash
 * folders with an empty known set, while KOBScanUnreferencedEditingStorages first collects the
 * locations the records name. Jobs run on worker threads, so the caller must wait on the
 * KOBTaskGroup before relying on the result.
 */
#include "database/KOBRepairScan.h"

#include "copying/KOBInternalCopyAsset.h"
#include "copying/KOBStorageEntries.h"
#include "database/KOBTaskGroup.h"
#include "fileops/KOBFileOperations.h"
#include "fileops/KOBResultsSink.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

void Report(KOBResultsSink* log, int32_t severity, const char* text, const char* key, const CXString& value)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Name(key), Zel::PString(value.Text()));
    log->AddEntry(severity, CXString(text), parameters, KUID::Null());
}

// A path without a slash is its own last component: "hash-0A/x.hvarc" gives "x.hvarc", and
// "x.hvarc" gives itself.
CXString LastComponent(const CXString& path)
{
    const char* text = path.Text();
    const char* slash = std::strrchr(text, '/');
    return CXString(slash ? slash + 1 : text);
}

bool IsDSStore(const CXString& path)
{
    return ::strcasecmp(LastComponent(path).Text(), ".DS_Store") == 0;
}

// The entry as an asset storage: a folder, or an archive file.
CXAutoReference<HolvarAssetAccessor> OpenStorage(HolvarAssetAccessor* folder, const CXString& entry,
                                                 const CXString& native)
{
    if (KOBIsStorageFolder(folder, entry))
        return GetHolvarAssetAccessorForLocalFolder(native, CXString());
    if (entry.HasPathExtension("hvarc"))
        return KOBAccessorServices::Get().GetArchivedAccessor(folder, entry, CXString());
    // ScanStorageFolder takes an empty reference to mean a plain unknown file and moves the entry
    // to the trash, so a new storage form has to be recognised above this line.
    return {};
}

// An empty storage counts too, since the loop then finds nothing to object to. A storage that
// cannot be listed gives false, so a failed read is not mistaken for emptiness.
bool HoldsOnlyDSStore(HolvarAssetAccessor* storage)
{
    std::vector<CXString> entries;
    if (!KOBListStorageFolder(storage, CXString(), entries))
        return false;
    for (const CXString& entry : entries)
        if (!IsDSStore(entry))
            return false;
    return true;
}

bool InReadOnlyArea(const CXString& path)
{
    return KOBIsPathInLocation(path, "packages") || KOBIsPathInLocation(path, "builtin");
}

} // namespace

// RepairStorageJob::Run moves a storage outside the read-only areas to the trash when this returns
// false, so false is kept for a null storage, an unreadable configuration or a record the index
// does not take.
bool AssetIndex::AddAssetFromAccessor(HolvarAssetAccessor* storage, int32_t kind, KOBResultsSink* results)
{
    if (!storage)
        return false;
    TagContainer config;
    if (!KOBReadAssetConfig(KUID::Null(), storage, config, true))
        return false;
    AssetIndexRec found;
    if (kind == kKOBStorageOriginal) {
        found.SetOriginalStorage(storage);
        found.status1 &= uint8_t(~AssetIndexRec::kBuiltIn);
    } else if (kind == kKOBStorageLocal) {
        found.SetLocalStorage(storage);
    } else {
        found.SetEditFolder(storage);
    }
    if (!found.ReadFromConfig(config, true, false))
        return false;
    if (!AddOrMergeRecord(found, results))
        return false;
    AssetRecordLock holder = LockRecord(found.kuid, true);
    AssetIndexRec* record = holder.Record();
    // The storage was accepted by the merge above; a record that cannot be had now is no reason to
    // answer false and have the storage trashed.
    if (!record)
        return true;
    const uint32_t signature = KOBStorageSignature(storage);
    // An equal signature means the record already describes this storage, so a rescan of unchanged
    // assets skips the refresh and leaves the repair level alone.
    if (signature != record->changeSignature) {
        // A changed storage loses its old validation result, except while a validation is under
        // way.
        if (!(record->cacheFlags & AssetIndexRec::kValidating))
            record->cacheFlags &= uint8_t(~AssetIndexRec::kValidated);
        // Read before the refresh, because the record pointer is not used after it: the record is
        // looked up again by its kuid below.
        const bool builtIn = (record->status1 & AssetIndexRec::kBuiltIn) != 0;
        record->Refresh(true, holder, &config);
        // The refresh stores the storage's own signature; one that cannot
        // give one keeps the folder's, so the next scan sees no change.
        AssetRecordLock again = LockRecord(found.kuid, true);
        if (again && again->changeSignature == 0)
            again->changeSignature = signature;
        RaiseRepairLevel(builtIn ? 50 : 100);
    }
    return true;
}

// The job keeps its own reference to the storage, because it may run after ScanStorageFolder has
// returned and dropped its list.
RepairStorageJob::RepairStorageJob(HolvarAssetAccessor* storage, int32_t kind, KOBResultsSink* log)
    : m_storage(CXAutoReference<HolvarAssetAccessor>::Share(storage)), m_kind(kind), m_log(log)
{
}

void RepairStorageJob::Run()
{
    if (AssetIndex::Global().AddAssetFromAccessor(m_storage.Get(), m_kind, m_log))
        return;
    const CXString path = KOBAccessorServices::Get().StoragePath(m_storage.Get());
    // Storages with nothing in them go without a log entry, and this is asked before the read-only
    // areas are considered.
    if (HoldsOnlyDSStore(m_storage.Get())) {
        KOBMoveToTrashUsingSettings(path);
        return;
    }
    if (!InReadOnlyArea(path)) {
        Report(m_log, 1, "$kobtask_repair_trashed", "file_path", path);
        KOBMoveToTrashUsingSettings(path);
        return;
    }
    Report(m_log, 2, "$kobtask_repair_ignored", "file_path", path);
}

// Works in two passes: all entries are opened and sorted into storages and unknown files before
// anything is moved or queued. A cancel during the first pass therefore leaves the folder as it
// was; a cancel during the second stops further queueing, but jobs already in the group still run.
void ScanStorageFolder(KOBTaskGroup& group, HolvarAssetAccessor* folder, const CXString& subFolder, int32_t kind,
                       const std::atomic<bool>* cancel, const KOBKnownStorages& known, KOBResultsSink* log,
                       std::atomic<int32_t>* jobCounter)
{
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    std::vector<CXString> entries;
    if (!folder || !KOBListStorageFolder(folder, subFolder, entries))
        return;
    const CXString root = KOBAccessorServices::Get().StoragePath(folder);
    std::vector<CXAutoReference<HolvarAssetAccessor>> storages;
    std::vector<CXString> unknown;
    for (const CXString& listed : entries) {
        if (cancelled())
            return;
        // Entries come relative to the accessor; some listings leave the
        // sub-folder off.
        CXString entry = listed;
        // With the sub-folder "hash-0A", a listed "x.hvarc" becomes "hash-0A/x.hvarc", while
        // "hash-0A/x.hvarc" stays as it is and does not get the prefix twice.
        if (!subFolder.IsEmpty() && !entry.StartsWith(CXString::Format("%s/", subFolder.Text())))
            entry = CXString::Format("%s/%s", subFolder.Text(), listed.Text());
        const CXString native = CXString::Format("%s/%s", root.Text(), entry.Text());
        CXAutoReference<HolvarAssetAccessor> storage = OpenStorage(folder, entry, native);
        if (storage) {
            const CXString location = KOBStorageLocationString(storage.Get());
            if (!known.count(std::string(location.View())))
                storages.push_back(storage);
        } else if (!IsDSStore(entry)) {
            Report(log, 3, "Moving aside unknown file: $(PATH)", "path", native);
            unknown.push_back(native);
        }
    }
    for (const CXString& path : unknown)
        KOBMoveToTrashUsingSettings(path);
    for (const auto& storage : storages) {
        if (cancelled())
            return;
        // Shared ownership keeps the job alive until a worker has run it, and lets the lambda be
        // copied, which std::function requires.
        auto job = std::make_shared<RepairStorageJob>(storage.Get(), kind, log);
        group.Add([job] { job->Run(); });
        // Counts jobs queued, not jobs finished.
        if (jobCounter)
            jobCounter->fetch_add(1);
    }
}

void ScanHashFolders(HolvarAssetAccessor* folder, int32_t kind, const std::atomic<bool>* cancel, KOBTaskGroup& group,
                     KOBResultsSink* log, std::atomic<int32_t>* jobCounter)
{
    // With nothing marked as known, storages already in the index are queued as well; the
    // signature comparison in AddAssetFromAccessor spares the unchanged ones a refresh.
    const KOBKnownStorages none;
    for (int32_t i = 0; i < 256; ++i) {
        if (cancel && cancel->load())
            return;
        // Two upper-case hex digits: 10 gives "hash-0A" and 255 gives "hash-FF".
        const CXString name = CXString::Format("hash-%02X", i);
        if (KOBIsStorageFolder(folder, name))
            ScanStorageFolder(group, folder, name, kind, cancel, none, log, jobCounter);
    }
}

KOBKnownStorages KOBCollectStorageLocations(AssetIndex& index)
{
    KOBKnownStorages known;
    for (AssetIndexRec* record : index.SnapshotRecords()) {
        for (const auto& storage :
             {record->OpenEditFolderStorage(), record->OpenLocalStorage(), record->OpenOriginalStorage()}) {
            if (!storage)
                continue;
            const CXString location = KOBStorageLocationString(storage.Get());
            // An empty string in the set would make ScanStorageFolder take any storage without a
            // location for a known one and pass it over.
            if (!location.IsEmpty())
                known.insert(std::string(location.View()));
        }
    }
    return known;
}

void KOBScanUnreferencedEditingStorages(AssetIndex& index)
{
    const CXString editing = KOBGetLocationFolder("editing");
    if (editing.IsEmpty() || !KOBIsFolder(editing))
        return;
    CXAutoReference<HolvarAssetAccessor> folder = GetHolvarAssetAccessorForLocalFolder(editing, CXString());
    if (!folder)
        return;
    const KOBKnownStorages known = KOBCollectStorageLocations(index);
    KOBTaskGroup group;
    ScanStorageFolder(group, folder.Get(), CXString(), kKOBStorageEditFolder, nullptr, known, nullptr, nullptr);
    // Storages worth keeping are in the index once this returns.
    group.Wait();
}
