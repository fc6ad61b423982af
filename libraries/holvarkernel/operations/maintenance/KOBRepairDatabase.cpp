/*
 * Carries out a staged repair of the asset index against the files on disk, with the level
 * deciding how much is touched. Run claims a process-wide slot and hands over to RunRepair, which
 * goes through the phases in order: storage checks, a scan for new files, change checks,
 * re-imports, package reading, relation tables, validation and cache clean-up. The record phases
 * share one pattern: a snapshot of KUIDs is taken, then a step function is called with rising
 * indexes until it returns false. Steps either work at once or queue a job on a pool, which is
 * drained before later phases use its results. Damaged assets pass from the change jobs to the
 * re-import phase through a list with its own lock.
 */
#include "maintenance/KOBRepairDatabase.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "copying/KOBInternalCopyAsset.h"
#include "copying/KOBStorageEntries.h"
#include "database/KOBDatabase.h"
#include "database/KOBRepairScan.h"
#include "database/KOBTaskGroup.h"
#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "oplog/KOBLog.h"
#include "packages/KOBPackageFiles.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/VoskLogContext.h"
#include "text/CXTextBuilder.h"
#include "threads/ZelThread.h"
#include "time/CXClock.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <strings.h>

namespace {

// Holds the task that is inside Run, or null when there is none. It is both the guard against a
// second repair and the answer of KOBIsDatabaseRepairRunning.
std::atomic<KOBTaskRepairDatabase*> s_registered{nullptr};

CXString Localised(const char* key)
{
    return CXTextBuilder::InitFromTextTag(key).ToCXString();
}

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// The subtraction is done in whole nanoseconds and only the difference becomes a double, so no
// precision is lost on a large clock value. A difference of 2,500,000,000 gives 2.5.
double SecondsSince(int64_t startNanos)
{
    return double(CXClock::MonotonicNanos() - startNanos) / 1e9;
}

// The sub-folders of a database folder, by name; links are not followed, so
// nothing outside the folder is ever read as one of its packages.
std::vector<std::string> SubFolders(const CXString& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    if (folder.IsEmpty())
        return names;
    std::error_code error;
    fs::directory_iterator it(folder.Text(), error);
    // An error while opening or advancing ends the loop without throwing, and the names gathered
    // so far are still returned.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code kindError;
        if (fs::is_directory(it->symlink_status(kindError)) && !kindError)
            names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the packages come up in the same
    // order on every run.
    std::sort(names.begin(), names.end());
    return names;
}

// Tells whether the original belongs to a package, which CheckChanges leaves alone. The stored
// root name settles the plain cases without opening anything; otherwise the storage is opened and
// its path compared with both locations. A record with no original path, or one whose storage will
// not open, counts as not packaged.
bool IsOriginalInPackageFolders(AssetIndexRec& record)
{
    if (record.originalPath.IsEmpty())
        return false;
    const std::string_view root(record.originalRoot.TextOrEmpty());
    if (root == "packages" || root == "builtin")
        return true;
    const CXAutoReference<HolvarAssetAccessor> storage = record.OpenOriginalStorage();
    if (!storage)
        return false;
    const CXString path = KOBAccessorServices::Get().StoragePath(storage.Get());
    return KOBIsPathInLocation(path, "packages") || KOBIsPathInLocation(path, "builtin");
}

// Whether the storage and change checks take the record at this level.
bool Selected(const AssetIndexRec& record, int32_t level)
{
    // Two filters narrow the choice as the level falls. At 20 a record must be both built in and
    // in the base content set; at 50 built in is enough; at 100 both tests pass for any record.
    const bool packaged = (record.status1 & AssetIndexRec::kBuiltIn) != 0;
    const bool fromBase = record.IsInBaseContentSet();
    return (level > kKOBRepairBuiltins || packaged) && (level > kKOBRepairBase || fromBase);
}

// A storage that cannot be opened and one that opens but no longer exists are treated alike, so
// either one makes CheckStorage drop the reference.
bool StorageGone(const CXAutoReference<HolvarAssetAccessor>& storage)
{
    return !storage || !storage->Exists();
}

// Carries the arguments through the thread's single pointer. It lives on RunRepair's stack, so
// RunRepair must not leave that scope before the scan thread has exited.
struct ScanArgs
{
    KOBTaskRepairDatabase* task;
    int32_t level;
    KOBTaskGroup* pool;
};

int32_t ScanEntry(void* argument)
{
    auto* args = static_cast<ScanArgs*>(argument);
    args->task->ScanForNewAssets(args->level, *args->pool);
    return 0;
}

} // namespace

// Matches exact values only, while the phases compare by range. A level of 120 is therefore named
// "unknown" here although RunRepair treats it like a normal repair.
const char* KOBRepairLevelName(int32_t level)
{
    switch (level) {
    case kKOBRepairBase:
        return "base";
    case kKOBRepairBuiltins:
        return "builtins";
    case kKOBRepairNormal:
        return "normal";
    case kKOBRepairExtended:
        return "extended";
    default:
        return "unknown";
    }
}

KOBTaskRepairDatabase::KOBTaskRepairDatabase(ResultsLog* results) : m_results(results) {}

KOBTaskRepairDatabase::~KOBTaskRepairDatabase() = default;

bool KOBTaskRepairDatabase::Run(int32_t level, bool userRequested)
{
    KOBTaskRepairDatabase* none = nullptr;
    // The exchange succeeds only if no task is registered, so check and claim are one atomic step
    // and two threads cannot both get in. On failure the other task's registration stays
    // untouched.
    if (!s_registered.compare_exchange_strong(none, this)) {
        Add(3, "$kobtask_repair_err_duplicate");
        return false;
    }
    // RunRepair does not register itself. Calling it directly skips the one-at-a-time guard, and
    // KOBIsDatabaseRepairRunning does not see that run.
    RunRepair(level, userRequested);
    s_registered.store(nullptr);
    return true;
}

CXString KOBTaskRepairDatabase::GetStatus()
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    return m_status;
}

void KOBTaskRepairDatabase::CopyStatusText(CXTextBuilder& out)
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    out.AssignCXString(m_status);
}

bool KOBIsDatabaseRepairRunning()
{
    return s_registered.load() != nullptr;
}

float KOBTaskRepairDatabase::GetProgress()
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    return m_progress;
}

void KOBTaskRepairDatabase::SetProgress(float fraction)
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    m_progress = fraction;
}

void KOBTaskRepairDatabase::SetStatusText(const char* text)
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    m_status = CXString(text ? text : "");
}

void KOBTaskRepairDatabase::Add(int32_t level, const char* key)
{
    Results().AddMessage(level, key);
}

// Adds a message that names its asset twice: as the asset_kuid text parameter and as a subject
// object. The reference that came from new is given up after the message has been added, so
// subject must not be used past that point.
void KOBTaskRepairDatabase::AddAbout(int32_t level, const char* key, const KUID& kuid)
{
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Name("asset_kuid"), Zel::PString(kuid.ToString().TextOrEmpty()));
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString("AssetID"), kuid);
    Results().AddMessage(level, key, &parameters, subject);
    subject->Release();
}

void KOBTaskRepairDatabase::Status(const char* key)
{
    // The localised string is a temporary that lives until the call ends. That is long enough,
    // because SetStatusText builds its own string from the pointer.
    SetStatusText(Localised(key).Text());
}

void KOBTaskRepairDatabase::CountedStatus(const char* key, uint64_t done, uint64_t count)
{
    // The casts match the %d format, which expects 32-bit integers. A count of zero is shown as 1,
    // so the text never reads "of zero".
    SetStatusText(
        CXString::Format("%s (%d / %d)", Localised(key).Text(), int32_t(done), int32_t(count == 0 ? 1 : count)).Text());
}

// Keeps KUIDs rather than record pointers, because a record may be removed while a phase runs.
// Each step looks its record up again under a lock and passes over a KUID that has gone. The list
// is replaced by each phase, so indexes from one phase mean nothing in the next.
void KOBTaskRepairDatabase::SnapshotKUIDs()
{
    m_kuids.clear();
    for (AssetIndexRec* record : AssetIndex::Global().SnapshotRecords())
        m_kuids.push_back(record->kuid);
}

std::vector<KOBTaskRepairDatabase::Reparse> KOBTaskRepairDatabase::TakeReparseList()
{
    std::lock_guard<std::mutex> hold(m_reparseLock);
    // Moving the vector out leaves the member empty, so each damaged storage is handed over once.
    // The lock is held until the result has been built.
    return std::move(m_reparse);
}

// Rewrites the group's title with the warning and error counts as they stand at the moment of the
// call. It belongs after the pools are drained, since running jobs can still add messages.
void KOBTaskRepairDatabase::Retitle(KOBLogEntry* group)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag("$kob_log_repair_end");
    ResultsLog::ReplaceAll(text, "$(WARN_COUNT)", CXString::Format("%d", Results().GetWarningCount()).Text());
    ResultsLog::ReplaceAll(text, "$(ERROR_COUNT)", CXString::Format("%d", Results().GetErrorCount()).Text());
    KOBLog::Get().Update(group, 3, text.Text(), KUID::Null());
}

void KOBTaskRepairDatabase::RemoveDuplicates()
{
    // The index finds records by KUID, so of two records with one KUID only
    // the first is reachable. The index has no way to take out the other by
    // its place, so it is named in the log and left; nothing is said to be
    // removed that was not.
    AssetIndex& index = AssetIndex::Global();
    KUIDSet seen;
    std::vector<KUID> duplicates;
    {
        // The index stays held while the records are walked and looked up, which
        // FindRecordIfIndexLockHeld requires. The KUIDs are only collected here; the logging waits
        // until the hold is released.
        AssetIndexHold hold(index);
        for (AssetIndexRec* record : index.SnapshotRecords()) {
            const KUID& kuid = record->kuid;
            // With records A and B sharing one KUID, A goes into the set first. B then fails to
            // insert, and if the lookup returns A rather than B, the KUID is noted as a duplicate.
            if (!seen.Insert(kuid).second && index.FindRecordIfIndexLockHeld(kuid) != record)
                duplicates.push_back(kuid);
        }
    }
    for (const KUID& kuid : duplicates)
        VoskLogContext::LogToCurrent(
            3,
            CXString::Format("KOBTaskRepairDatabase::RemoveDuplicates> a second record of %s cannot be removed",
                             kuid.ToString().TextOrEmpty())
                .Text(),
            kuid);
}

// Drops references to storages that are gone, and the whole record if no files remain. True means
// "go on to the next index", also for a record that is missing or not selected; only an index past
// the snapshot gives false.
bool KOBTaskRepairDatabase::CheckStorage(uint64_t index, int32_t level)
{
    if (index >= m_kuids.size())
        return false;
    AssetIndex& database = AssetIndex::Global();
    const KUID kuid = m_kuids[index];
    AssetRecordLock holder = database.LockRecord(kuid, true);
    AssetIndexRec* record = holder.Record();
    if (!record || !Selected(*record, level))
        return true;
    // Below the extended level, a record that had no storage to begin with is left as it is. At
    // the extended level it goes on and is removed further down if it has no files.
    if (level < kKOBRepairExtended && !record->HasStorage())
        return true;
    bool removed = false;
    if (!record->originalPath.IsEmpty() && StorageGone(record->OpenOriginalStorage())) {
        AddAbout(1, "$kobtask_repair_removed_original", kuid);
        record->ClearOriginalStorage();
        removed = true;
    }
    if (!record->localPath.IsEmpty() && StorageGone(record->OpenLocalStorage())) {
        AddAbout(1, "$kobtask_repair_removed_local", kuid);
        record->ClearLocalStorage();
        removed = true;
    }
    if (!record->editFolder.IsEmpty()) {
        const CXAutoReference<HolvarAssetAccessor> editing = record->OpenEditFolderStorage();
        // An editing folder counts as gone when it is empty too, not only when it cannot be
        // opened.
        if (!editing || editing->IsEmpty()) {
            AddAbout(1, "$kobtask_repair_removed_editing", kuid);
            record->ClearEditFolder();
            removed = true;
        }
    }
    if ((removed || level >= kKOBRepairExtended) && !record->HasFiles()) {
        // An editing copy alone does not keep an asset: it had nothing to edit.
        database.RemoveRecord(holder);
        database.MarkDirty(AssetIndex::kDirtyRecords);
        return true;
    }
    // Reached only by records that stay in the index. A refresh is needed just for those that lost
    // a storage; the others are unchanged.
    if (removed) {
        database.MarkDirty(AssetIndex::kDirtyRecords);
        record->Refresh(false, holder, nullptr);
    }
    return true;
}

// Runs on the scan thread. Packages are read directly on it, and only above the builtins level,
// while storages found in the other folders become import jobs on the pool. The known locations
// are collected once at the start, so the comparison uses the index as it was before this scan
// added anything.
void KOBTaskRepairDatabase::ScanForNewAssets(int32_t level, KOBTaskGroup& pool)
{
    AssetIndex& database = AssetIndex::Global();
    const KOBKnownStorages known = KOBCollectStorageLocations(database);
    auto cancelled = [this] { return Cancelled(); };
    if (level > kKOBRepairBuiltins) {
        for (const std::string& name : SubFolders(KOBGetLocationFolder("packages"))) {
            if (cancelled())
                return;
            database.ParseAssetPackage("packages", name.c_str(), true, false, &Results(), &m_scanned,
                                       level >= kKOBRepairExtended, true);
        }
    }
    const struct
    {
        const char* tag;
        int32_t kind;
    } areas[] = {{"original", kKOBStorageOriginal}, {"local", kKOBStorageLocal}};
    for (const auto& area : areas) {
        const CXString folder = KOBGetLocationFolder(area.tag);
        if (folder.IsEmpty() || !KOBIsFolder(folder))
            continue;
        for (int32_t i = 0; i < 256; ++i) {
            if (cancelled())
                return;
            // Originals and local copies are spread over 256 folders with two upper-case hex
            // digits: 10 gives hash-0A and 255 gives hash-FF. Folders that do not exist are passed
            // over.
            const CXString hashed = CXString::Format("%s/hash-%02X", folder.Text(), i);
            if (KOBIsFolder(hashed))
                ScanArea(hashed, area.kind, known, pool);
        }
    }
    if (cancelled())
        return;
    // The editing folder has no hash level, so its entries are scanned as storages directly.
    const CXString editing = KOBGetLocationFolder("editing");
    if (!editing.IsEmpty() && KOBIsFolder(editing))
        ScanArea(editing, kKOBStorageEditFolder, known, pool);
}

void KOBTaskRepairDatabase::ScanArea(const CXString& folder, int32_t kind, const KOBKnownStorages& known,
                                     KOBTaskGroup& pool)
{
    namespace fs = std::filesystem;
    // Entries are judged by what they are on disk, never by following them:
    // a real folder or an archive file is a storage, anything else (a link
    // included) is moved aside. The folder's own accessor gives the found
    // storages the location strings the records use.
    const CXAutoReference<HolvarAssetAccessor> parent = GetHolvarAssetAccessorForLocalFolder(folder, CXString());
    if (!parent)
        return;
    // The listing is completed before anything is judged, so the later moves to the trash cannot
    // disturb a running directory iteration.
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder.Text(), error); !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end());
    std::vector<CXString> unknown;
    for (const fs::directory_entry& entry : entries) {
        if (Cancelled())
            return;
        const std::string name = entry.path().filename().string();
        const CXString native = CXString::Format("%s/%s", folder.Text(), name.c_str());
        std::error_code kindError;
        const fs::file_status status = entry.symlink_status(kindError);
        CXAutoReference<HolvarAssetAccessor> storage;
        if (!kindError && fs::is_directory(status))
            storage = GetHolvarAssetAccessorForLocalFolder(native, CXString());
        else if (!kindError && fs::is_regular_file(status) && CXString(name.c_str()).HasPathExtension("hvarc"))
            storage = KOBAccessorServices::Get().GetArchivedAccessor(parent.Get(), CXString(name.c_str()), CXString());
        if (storage) {
            // Counted before the known check, so the number shown to the user covers every storage
            // seen, not only the new ones.
            m_scanned.fetch_add(1);
            if (known.count(std::string(KOBStorageLocationString(storage.Get()).View())))
                continue;
            // The closure holds a shared pointer, which keeps the job alive after this loop pass
            // ends and until the pool has run it.
            auto job = std::make_shared<RepairStorageJob>(storage.Get(), kind, &Results());
            pool.Add([job] { job->Run(); });
            continue;
        }
        // The macOS Finder writes this file by itself, so it is neither reported nor moved. The
        // comparison ignores case.
        if (::strcasecmp(name.c_str(), ".DS_Store") == 0)
            continue;
        TagContainer parameters = TagContainer::MakeNew();
        parameters.SetString(Name("path"), Zel::PString(native.Text()));
        Results().AddMessage(3, "Moving aside unknown file: $(PATH)", &parameters);
        unknown.push_back(native);
    }
    for (const CXString& path : unknown)
        KOBMoveToTrashUsingSettings(path);
}

// Filters on the calling thread and leaves the file work to a pool job. Originals in package
// folders are skipped, as is a record with neither storage nor a signature, which has nothing to
// compare. The filter's lock ends with its block, and the job locks the record again by KUID.
bool KOBTaskRepairDatabase::CheckChanges(uint64_t index, int32_t level, KOBTaskGroup& pool)
{
    if (index >= m_kuids.size())
        return false;
    const KUID kuid = m_kuids[index];
    {
        AssetRecordLock holder = AssetIndex::Global().LockRecord(kuid, false);
        AssetIndexRec* record = holder.Record();
        if (!record || IsOriginalInPackageFolders(*record))
            return true;
        const bool packaged = (record->status1 & AssetIndexRec::kBuiltIn) != 0;
        // Below the normal level only built-in records without a local copy are taken, and at the
        // base level they must also be in the base content set.
        const bool take = level > kKOBRepairBuiltins || (packaged && record->localPath.IsEmpty());
        if (!take || (level <= kKOBRepairBase && !record->IsInBaseContentSet()))
            return true;
        if (!record->HasStorage() && record->changeSignature == 0)
            return true;
    }
    pool.Add([this, kuid, level] {
        AssetIndex& database = AssetIndex::Global();
        AssetRecordLock holder = database.LockRecord(kuid, true);
        AssetIndexRec* record = holder.Record();
        // The record can disappear between queueing and running, so the job must check again.
        if (!record)
            return;
        CXAutoReference<HolvarAssetAccessor> files = record->OpenLocalStorage();
        if (!files)
            files = record->OpenOriginalStorage();
        // The database's own signature, so what the index stores stays comparable.
        const uint32_t stamp = files ? KOBStorageSignature(files.Get()) : 0;
        // With a stored signature of 7 and a computed one of 7, a level 100 repair stops here,
        // while level 150 goes on and reads the asset again. A computed 9 is stored and the asset
        // is read again at either level. A stamp of 0, as when no files open, never overwrites the
        // stored value and goes on too.
        if (stamp != 0 && stamp != record->changeSignature) {
            record->changeSignature = stamp;
            database.MarkDirty(AssetIndex::kDirtyRecords);
        } else if (stamp != 0 && level < kKOBRepairExtended) {
            return;
        }
        // Clearing the validated flag makes QueueValidation pick the asset up later. A record
        // whose validation is under way keeps its flags.
        if (!(record->cacheFlags & AssetIndexRec::kValidating))
            record->cacheFlags &= uint8_t(~AssetIndexRec::kValidated);
        database.MarkDirty(AssetIndex::kDirtyRecords);
        if (!record->HasStorage())
            return;
        TagContainer config;
        CXAutoReference<HolvarAssetAccessor> source = files ? files : record->OpenEditFolderStorage();
        // The asset counts as sound only if its config can be read, is not null and is accepted by
        // the record. Failing any of these, it falls through to the damaged path below.
        if (source && KOBReadAssetConfig(kuid, source.Get(), config, true) && !config.IsNull() &&
            record->ReadFromConfig(config, false, true)) {
            record->Refresh(true, holder, &config);
            return;
        }
        AddAbout(3, "$kobtask_repair_damaged", kuid);
        std::vector<Reparse> found;
        // The locations must be read before the storages are cleared below, because the re-import
        // opens them from these strings. Storages without a location string are left out.
        const struct
        {
            CXAutoReference<HolvarAssetAccessor> storage;
            int32_t kind;
        } storages[] = {{record->OpenEditFolderStorage(), kKOBStorageEditFolder},
                        {record->OpenOriginalStorage(), kKOBStorageOriginal},
                        {record->OpenLocalStorage(), kKOBStorageLocal}};
        for (const auto& storage : storages) {
            CXString location;
            if (storage.storage && storage.storage->GetLocationString(location) && !location.IsEmpty())
                found.push_back({std::string(location.View()), storage.kind});
        }
        record->ClearEditFolder();
        record->ClearOriginalStorage();
        record->ClearLocalStorage();
        // This lock is taken while the record lock is held. TakeReparseList takes it alone, so the
        // two cannot wait on each other.
        std::lock_guard<std::mutex> hold(m_reparseLock);
        m_reparse.insert(m_reparse.end(), found.begin(), found.end());
    });
    return true;
}

bool KOBTaskRepairDatabase::ReadObsoletion(uint64_t index)
{
    if (index >= m_kuids.size())
        return false;
    AssetIndex& database = AssetIndex::Global();
    // The tables are emptied once, on the first step, and each later step adds its record's share.
    // The steps must therefore start at index 0 and run through in order of the snapshot.
    if (index == 0)
        database.ClearObsoletionTables();
    AssetRecordLock holder = database.LockRecord(m_kuids[index], true);
    if (!holder.Record())
        return true;
    KUIDSet concerned;
    database.SetObsoletedAssets(holder, concerned, nullptr);
    // Assigning an empty holder lets go of the record before its dependants are queued for a
    // status refresh.
    holder = AssetRecordLock();
    database.QueueStatusRefreshForDependants(concerned);
    return true;
}

bool KOBTaskRepairDatabase::ReadDependencies(uint64_t index)
{
    if (index >= m_kuids.size())
        return false;
    AssetIndex& database = AssetIndex::Global();
    AssetRelationTable& dependencies = AssetRelationTable::Dependencies();
    // As with obsoletion, the first step empties the table and the following ones fill it again,
    // so the phase has to begin at index 0.
    if (index == 0)
        dependencies.Clear();
    const KUID kuid = m_kuids[index];
    KUIDSet depends;
    {
        AssetRecordLock holder = database.LockRecord(kuid, true);
        AssetIndexRec* record = holder.Record();
        if (!record)
            return true;
        // The old dependency flags are dropped before the early returns, so a record without files
        // or a readable config does not keep stale ones.
        record->status2 &= uint8_t(~(AssetIndexRec::kHasDependencies | AssetIndexRec::kFamilyHasDependencies));
        record->status1 &= uint8_t(~(AssetIndexRec::kMissingDependencies | AssetIndexRec::kMissingDependenciesKnown |
                                     AssetIndexRec::kFaultyDependencies));
        record->cacheFlags &= uint8_t(~AssetIndexRec::kFaultyDependenciesKnown);
        if (!record->HasFiles())
            return true;
        TagContainer config;
        if (!record->LoadConfig(config))
            return true;
        KOBAccessorServices::Get().CollectDependencies(kuid, config, depends);
    }
    // The table takes the records' locks itself, after its own.
    dependencies.SetRelations(kuid, depends, &database);
    database.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

// Queues a validation unless the asset has no files, is being validated, is already validated, or
// is known to have faulty dependencies. The job finds the record afresh by KUID, as it may be gone
// by then.
bool KOBTaskRepairDatabase::QueueValidation(uint64_t index, KOBTaskGroup& pool)
{
    if (index >= m_kuids.size())
        return false;
    const KUID kuid = m_kuids[index];
    {
        AssetRecordLock holder = AssetIndex::Global().LockRecord(kuid, false);
        AssetIndexRec* record = holder.Record();
        if (!record || !record->HasFiles())
            return true;
        if (record->cacheFlags & (AssetIndexRec::kValidating | AssetIndexRec::kValidated))
            return true;
        if ((record->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown) &&
            (record->status1 & AssetIndexRec::kFaultyDependencies))
            return true;
    }
    pool.Add([kuid] {
        AssetRecordLock holder = AssetIndex::Global().LockRecord(kuid, true);
        if (AssetIndexRec* record = holder.Record())
            record->ValidateAssetNow();
    });
    return true;
}

bool KOBTaskRepairDatabase::UpdateDependencyFaults(uint64_t index)
{
    if (index >= m_kuids.size())
        return false;
    AssetRecordLock holder = AssetIndex::Global().LockRecord(m_kuids[index], true);
    AssetIndexRec* record = holder.Record();
    if (!record || !record->HasFiles())
        return true;
    // The "known" marks are cleared first so that earlier answers no longer stand. The two queries
    // are then called for their effect on the record; their results are not used.
    record->cacheFlags &= uint8_t(~AssetIndexRec::kFaultyDependenciesKnown);
    record->status1 &= uint8_t(~AssetIndexRec::kMissingDependenciesKnown);
    record->HasAssetGotFaultyDependencies();
    record->HasMissingDependencies();
    return true;
}

void KOBTaskRepairDatabase::RunRepair(int32_t level, bool userRequested)
{
    KOBMaintenanceServices& services = KOBMaintenanceServices::Get();
    AssetIndex& database = AssetIndex::Global();

    Status("$kobtask_repair_blocking_on_engine");
    // This comes before the log group is linked, so a failed start has no title to update and can
    // return at once.
    if (!services.WaitForRendererInit()) {
        Add(3, "$kobtask_repair_engine_startup_failed");
        return;
    }

    const int64_t start = CXClock::MonotonicNanos();
    int64_t phase = start;
    KOBLogEntry* group = KOBLog::Get().LinkResultsLog(Localised("$kob_log_repair_start").Text(), Results());
    Add(1, "$kobtask_repair_start");

    Status("$kobtask_repair_blocking_on_database");
    KOBWaitForDatabaseLoad();
    // Only the title needs settling here. The listing has not been paused yet, so finish would be
    // the wrong way out.
    if (!KOBIsDatabaseOpen()) {
        Retitle(group);
        return;
    }
    SetStatusText("");
    services.PauseTessaryListing();

    // Every phase below that is cancelled comes out here.
    auto finish = [&] {
        services.ResumeTessaryListing();
        database.SortRecords(false);
        Retitle(group);
    };
    // Drives one record phase and maps it onto a slice of the progress bar. With from 0.3, span
    // 0.2 and 50 of 200 records done, progress is 0.35. It returns false if the repair was
    // cancelled, and true once the step function reports the end of the snapshot.
    auto counted = [&](const char* key, float from, float span, auto step) {
        SnapshotKUIDs();
        const uint64_t count = m_kuids.size();
        uint64_t done = 0;
        while (!Cancelled() && step(done)) {
            ++done;
            SetProgress(from + span * float(done) / float(count == 0 ? 1 : count));
            if (done <= count)
                CountedStatus(key, done, count);
        }
        return !Cancelled();
    };

    if (level >= kKOBRepairExtended) {
        Add(1, "$kobtask_repair_extended_cache");
        Status("$kobtask_repair_erasing");
        KOBDeleteScriptCache(KUID::Null());
        services.PurgeDownloadCache();
        database.ClearConfigCache();
        database.MarkDirty(AssetIndex::kDirtyRecords);
        database.ClearCachedAssetData();
        SetProgress(0.1f);
        if (Cancelled())
            return finish();
    } else if (level == kKOBRepairBuiltins) {
        database.ClearConfigCache();
    }
    phase = CXClock::MonotonicNanos();

    // A level under 20 skips all work on storages and packages and goes straight to the origin
    // flags.
    if (level >= kKOBRepairBase) {
        Add(1, "$kobtask_repair_duplicates");
        SetStatusText(Localised("$kobtask_repair_deletes").Text());
        RemoveDuplicates();

        Add(1, "$kobtask_repair_deletes");
        if (!counted("$kobtask_repair_deletes", 0.1f, 0.1f, [&](uint64_t i) { return CheckStorage(i, level); }))
            return finish();

        phase = CXClock::MonotonicNanos();
        Add(1, "$kobtask_repair_adds");
        {
            KOBTaskGroup scanPool;
            ScanArgs args{this, level, &scanPool};
            m_scanned.store(0);
            const CXString adds = Localised("$kobtask_repair_adds");
            const CXString adds2 = Localised("$kobtask_repair_adds2");
            Zel::Thread scan(Zel::PString("KOBRepair"), &ScanEntry, &args, true);
            // The status is refreshed with the current count between waits, and the loop ends only
            // when the thread has exited. Until then the thread uses args and scanPool. The pool
            // is drained afterwards because the scan adds jobs to it up to its end.
            do {
                CXTextBuilder detail = CXTextBuilder::InitFromText(adds2.Text());
                ResultsLog::ReplaceAll(detail, "$(SCANNED)", CXString::Format("%ld", long(m_scanned.load())).Text());
                SetStatusText(CXString::Format("%s (%s)", adds.Text(), detail.Text()).Text());
            } while (!scan.WaitForExit(50));
            scanPool.Wait();
        }
        SetProgress(0.3f);
        if (Cancelled())
            return finish();

        Add(1, "$kobtask_repair_changes");
        {
            KOBTaskGroup pool;
            // The result is ignored on purpose: queued jobs use this task, so the pool must be
            // drained even after a cancel. The cancel is acted on after the re-import loop below.
            counted("$kobtask_repair_changes", 0.3f, 0.2f, [&](uint64_t i) { return CheckChanges(i, level, pool); });
            pool.Wait();
        }

        Add(1, "$kobtask_repair_reparsing");
        {
            KOBTaskGroup pool;
            // The change jobs have all finished by now, so the list is complete.
            for (const Reparse& item : TakeReparseList()) {
                if (Cancelled())
                    break;
                const CXAutoReference<HolvarAssetAccessor> storage =
                    KOBGetAccessorFromLocation(CXString(item.location.c_str()));
                if (!storage)
                    continue;
                auto job = std::make_shared<RepairStorageJob>(storage.Get(), item.kind, &Results());
                pool.Add([job] { job->Run(); });
            }
            phase = CXClock::MonotonicNanos();
            if (Cancelled()) {
                // Import jobs may still be running and writing to the results log, so they are
                // waited for before finish counts its messages.
                pool.Wait();
                return finish();
            }
            Status("$kobtask_repair_importing_builtin_status");
            Add(1, "$kobtask_repair_importing_builtin");
            for (const std::string& name : SubFolders(KOBGetBuiltinFolder())) {
                if (Cancelled())
                    break;
                database.ParseAssetPackage("builtin", name.c_str(), true, true, &Results(), nullptr,
                                           level >= kKOBRepairExtended, true);
            }
            if (Cancelled()) {
                pool.Wait();
                return finish();
            }

            if (level >= kKOBRepairBuiltins) {
                Add(1, "$kobtask_repair_rebuild_cache");
                const CXString builtin = KOBGetBuiltinFolder();
                for (const std::string& name : SubFolders(KOBGetLocationFolder("packages"))) {
                    if (Cancelled())
                        break;
                    const CXString same = CXString::Format("%s/%s", builtin.Text(), name.c_str());
                    // A package is passed over if the builtin folder has one of the same name with
                    // a manifest or a config. The empty check matters: without a builtin folder
                    // the paths would start at the file system root.
                    if (!builtin.IsEmpty() && (KOBPathExists(CXString::Format("%s/manifest.chump", same.Text())) ||
                                               KOBPathExists(CXString::Format("%s/config.txt", same.Text()))))
                        continue;
                    TagContainer manifest;
                    if (LoadPackageManifest(KOBGetPackageFolder("packages", name.c_str()), manifest))
                        KOBRepairMergePackageCache(manifest);
                }
                phase = CXClock::MonotonicNanos();
            }
            pool.Wait();
            if (Cancelled())
                return finish();
        }
    }

    // Records left without any storage are no longer installed anywhere.
    SnapshotKUIDs();
    for (const KUID& kuid : m_kuids) {
        AssetRecordLock holder = database.LockRecord(kuid, true);
        AssetIndexRec* record = holder.Record();
        // Applies at every level. Records that still claim to be built in, base content or
        // pristine lose those marks when no storage backs them.
        if (record && !record->HasStorage() &&
            ((record->status1 & (AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet)) ||
             (record->status0 & AssetIndexRec::kPristine))) {
            record->ClearOriginFlags();
            database.MarkDirty(AssetIndex::kDirtyRecords);
        }
    }

    if (level >= kKOBRepairExtended) {
        Add(1, "$kobtask_repair_obsolete");
        if (!counted("$kobtask_repair_obsolete", 0.5f, 0.05f, [&](uint64_t i) { return ReadObsoletion(i); }))
            return finish();
        phase = CXClock::MonotonicNanos();
        Add(1, "$kobtask_repair_depend");
        if (!counted("$kobtask_repair_depend", 0.55f, 0.1f, [&](uint64_t i) { return ReadDependencies(i); }))
            return finish();
    }

    if (level >= kKOBRepairNormal) {
        Add(1, "$kobtask_repair_faulty");
        {
            KOBTaskGroup pool;
            // All validations must be finished before the next phase, since faults in one asset
            // decide the dependency state of others. For that reason the cancel check comes after
            // the wait.
            counted("$kobtask_repair_faulty", 0.65f, 0.15f, [&](uint64_t i) { return QueueValidation(i, pool); });
            phase = CXClock::MonotonicNanos();
            pool.Wait();
        }
        if (Cancelled())
            return finish();
        Add(1, "$kobtask_repair_depend");
        if (!counted("$kobtask_repair_depend", 0.8f, 0.2f, [&](uint64_t i) { return UpdateDependencyFaults(i); }))
            return finish();
    }

    phase = CXClock::MonotonicNanos();
    Add(1, "$kobtask_repair_tsy_cache");
    if (level >= kKOBRepairExtended) {
        SnapshotKUIDs();
        for (const KUID& kuid : m_kuids) {
            AssetRecordLock holder = database.LockRecord(kuid, true);
            if (AssetIndexRec* record = holder.Record())
                record->status0 &= uint8_t(~(AssetIndexRec::kListedNow | AssetIndexRec::kListedOnce));
        }
        services.ResetTessaryListing();
        if (Cancelled())
            return finish();
    }

    // Shader caches are pruned at exactly 50 and from 150 up; a normal repair at 100 keeps them.
    // An empty cache folder is skipped, as the paths would otherwise begin at the root.
    if (level == kKOBRepairBuiltins || level >= kKOBRepairExtended) {
        const CXString cache = KOBGetCacheFolder();
        if (!cache.IsEmpty()) {
            KOBPrune(CXString::Format("%s/Shaders", cache.Text()));
            KOBPrune(CXString::Format("%s/ShaderDebug", cache.Text()));
        }
    }
    // The cancel checks above return before this line, so a repair stopped at one of them does not
    // clear its level.
    database.ClearRepairLevel(level);

    finish();
    if (Cancelled())
        return;
    TagContainer seconds = TagContainer::MakeNew();
    seconds.SetString(Name("seconds"), Zel::PString(CXString::Format("%d", int32_t(SecondsSince(start))).Text()));
    Results().AddMessage(1, "$kobtask_repair_time", &seconds);
    services.SendUsageStatisticsHit("kob-repair",
                                    CXString::Format("time=%.0f level=%s type=%s", SecondsSince(phase),
                                                     KOBRepairLevelName(level), userRequested ? "user" : "sys")
                                        .Text());
}

void KOBRepairMergePackageCache(const TagContainer& manifest)
{
    const TagContainer cache = manifest.GetSoup(Name("cache"));
    if (cache.IsNull())
        return;
    const TagContainer build = cache.GetSoup(Name("76401"));
    if (build.IsNull())
        return;
    for (uint64_t i = 0; i < build.GetTagCount(); ++i) {
        const Zel::PString name = build.GetTagName(i);
        const KUID kuid = KUID::Parse(name.TextOrEmpty(), false);
        const TagContainer soup = build.GetSoupAt(i);
        // Entries whose name gives no valid KUID, or that are not containers, are skipped without
        // stopping the rest.
        if (!kuid.IsNull() && !soup.IsNull())
            KOBMergeCachedAssetSoup(kuid, "", soup);
    }
}
