/*
 * Opens an asset for reading or editing behind a counted handle, and ends an editing session by
 * committing the working copy or throwing it away. Open locks the asset's record and keeps the
 * lock in a block that copies of the handle share; commit and revert reach the record through that
 * block, so the lock lasts from opening to outcome. An editing open fills an editing folder from
 * the current files. Commit copies that folder into local or original storage, rewrites the record
 * and then drops what was cached from the old one. Revert deletes the folder, the local copy lying
 * over original files, or both.
 */
#include "assetapi/KOBAssetHandle.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetMessages.h"
#include "copying/KOBAssetStorageFolders.h"
#include "copying/KOBInternalCopyAsset.h"
#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "results/ResultsLog.h"
#include "time/CXClock.h"

#include <atomic>
#include <string_view>

namespace {

// Process-wide hooks that may stay unset. Callers load the pointer once into a local and test and
// call that local, so a hook cleared by another thread in between cannot turn into a call through
// null.
std::atomic<KOBCommitFolderValidator> s_validator{nullptr};
std::atomic<KOBSpecForgetter> s_forgetter{nullptr};
std::atomic<KOBCommitStepHook> s_stepHook{nullptr};

// The first attempt runs at once and the other four after a pause, so a copy that keeps failing
// holds the asset's lock for at least four seconds before the commit gives up.
constexpr int32_t kCommitCopyAttempts = 5;
constexpr int64_t kCommitRetryMillis = 1000;

void Step(int32_t step)
{
    if (KOBCommitStepHook hook = s_stepHook.load())
        hook(step);
}

uint64_t NowSeconds()
{
    return uint64_t(CXClock::RealtimeNanos() / 1000000000);
}

// Original files the database made itself, under the user data folder.
bool IsUserOriginal(const AssetIndexRec& record)
{
    // The marker may stand anywhere in the path, not only at its start. A built-in commit uses the
    // answer to choose between writing over the originals in place and detaching them first.
    return std::string_view(record.originalPath.Text()).find("$(original)/") != std::string_view::npos;
}

bool ReadEditConfig(HolvarAssetAccessor* folder, TagContainer& config)
{
    // The text form first: it is what the user edits.
    return folder && KOBReadAssetConfig(KUID::Null(), folder, config, false) && !config.IsNull();
}

// Two storages hold the same files.
bool SameContent(HolvarAssetAccessor* a, HolvarAssetAccessor* b)
{
    // A storage that is missing or cannot be hashed counts as different, so a revert that compares
    // first keeps the files when in doubt. Both sums start from 0, otherwise they could not be
    // compared.
    if (!a || !b)
        return false;
    uint32_t first = 0;
    uint32_t second = 0;
    if (!a->AccumulateContentHash(CXString(), first) || !b->AccumulateContentHash(CXString(), second))
        return false;
    return first == second;
}

} // namespace

void KOBSetCommitFolderValidator(KOBCommitFolderValidator validator)
{
    s_validator.store(validator);
}

void KOBSetSpecForgetter(KOBSpecForgetter forgetter)
{
    s_forgetter.store(forgetter);
}

void KOBForgetSpec(const KUID& kuid)
{
    if (KOBSpecForgetter forgetter = s_forgetter.load())
        forgetter(kuid);
}

void KOBSetCommitStepHook(KOBCommitStepHook hook)
{
    s_stepHook.store(hook);
}

// A copy shares the lock already held and takes no second one. The edit flag belongs to the
// handle, not the block: a commit clears it in the handle it was given and leaves it as it was in
// the other copies.
KOBAssetHandle::KOBAssetHandle(const KOBAssetHandle& other) : m_block(other.m_block), m_openedForEdit(other.m_openedForEdit)
{
    if (m_block)
        ++m_block->useCount;
}

KOBAssetHandle& KOBAssetHandle::operator=(const KOBAssetHandle& other)
{
    // Count the source first: assigning a handle to itself keeps the block.
    Block* block = other.m_block;
    // Read before Reset, which clears the flag; a handle assigned to itself would otherwise lose
    // it. The count of a lone handle goes 1, 2, 1 on the way, so Reset does not delete the block.
    const bool openedForEdit = other.m_openedForEdit;
    if (block)
        ++block->useCount;
    Reset();
    m_block = block;
    m_openedForEdit = openedForEdit;
    return *this;
}

void KOBAssetHandle::Reset()
{
    // The handle is emptied before the count drops, so a second Reset, such as the destructor's
    // after an explicit one, finds no block and does nothing.
    Block* block = m_block;
    m_block = nullptr;
    m_openedForEdit = false;
    if (block && --block->useCount == 0) {
        block->record.Release();
        delete block;
    }
}

int32_t KOBAssetHandle::UseCount() const
{
    return m_block ? m_block->useCount : 0;
}

bool KOBAssetHandle::IsValid() const
{
    return m_block && m_block->record.Record() != nullptr;
}

AssetIndexRec* KOBAssetHandle::Record() const
{
    return m_block ? m_block->record.Record() : nullptr;
}

AssetRecordLock* KOBAssetHandle::Holder() const
{
    // Points into the shared block, so it is good only while some handle still holds a share.
    return m_block ? &m_block->record : nullptr;
}

KUID KOBAssetHandle::GetKUID() const
{
    const AssetIndexRec* record = Record();
    return record ? record->kuid : KUID::Null();
}

CXAutoReference<HolvarAssetAccessor> KOBAssetHandle::GetAccessor() const
{
    const AssetIndexRec* record = Record();
    if (!record)
        return CXAutoReference<HolvarAssetAccessor>();
    // The handle's flag decides, not the record's folder: a read handle on an asset that has a
    // working copy still gets the committed files.
    if (m_openedForEdit)
        return record->OpenEditFolderStorage();
    if (!record->localPath.IsEmpty())
        return record->OpenLocalStorage();
    return record->OpenOriginalStorage();
}

bool KOBAssetHandle::Open(KOBAssetHandle& out, const KUID& kuid, uint32_t flags, ResultsLog* log)
{
    // Emptied before the new lock is requested. If out was the last handle on the same asset, its
    // old lock is gone by then and the request does not wait for it.
    out.Reset();
    const bool edit = (flags & kKOBOpenForEdit) != 0;
    auto* block = new Block;
    block->record = AssetIndex::Global().LockRecord(kuid, edit);
    // Takes over the count of 1 the block was created with. Every early return below destroys this
    // handle, and with it the block and the lock.
    KOBAssetHandle handle;
    handle.m_block = block;
    AssetIndexRec* record = block->record.Record();
    if (!record)
        return false;
    if ((flags & kKOBOpenOnlyWithoutFiles) && record->HasStorage())
        return false;
    if (!edit) {
        if (!record->IsLocallyAvailable()) {
            KOBReportAsset(log, ResultsLevelError, "$kob_not_committed", kuid, kuid);
            return false;
        }
        out = handle;
        return true;
    }
    // A working copy from an earlier session is taken up as it stands, with no permission test,
    // copying or success message. kKOBOpenEmptyEditFolder does not empty it either.
    if (!record->editFolder.IsEmpty()) {
        handle.m_openedForEdit = true;
        out = handle;
        return true;
    }
    if (!(record->status2 & AssetIndexRec::kEditPrivilege) && !(flags & kKOBOpenIgnoreEditPermission)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_edit_perm", kuid, kuid);
        return false;
    }
    // A null source skips the copy further down and leaves the new editing folder empty.
    CXAutoReference<HolvarAssetAccessor> source;
    if (!(flags & kKOBOpenEmptyEditFolder))
        source = !record->localPath.IsEmpty() ? record->OpenLocalStorage() : record->OpenOriginalStorage();
    if (!KOBCreateEditFolder(block->record)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_open_file_error", kuid, kuid);
        return false;
    }
    if (source) {
        const CXAutoReference<HolvarAssetAccessor> folder = record->OpenEditFolderStorage();
        if (!folder || !KOBInternalCopyAsset(source.Get(), folder.Get(), log, 0, TagContainer())) {
            // The record has to forget the half-filled folder too: the next editing open would
            // otherwise find a folder name in the record and take the partial files for a finished
            // working copy.
            if (folder)
                folder->DeleteStorage(false);
            record->ClearEditFolder();
            AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecordsAdded);
            KOBReportAsset(log, ResultsLevelError, "$kob_copy_file_error", kuid, kuid);
            return false;
        }
    }
    if (!(flags & kKOBOpenQuiet))
        KOBReportAsset(log, ResultsLevelSuccess, "$kob_log_openforedit_success", kuid, kuid);
    handle.m_openedForEdit = true;
    out = handle;
    return true;
}

// The order is fixed: checks, detaching of foreign originals, destination, copy, record, editing
// folder. Two local functions undo the middle steps. dropNewDestination goes first and
// restoreOriginal second, because dropping clears the record's original storage and would wipe a
// path that had just been put back.
bool KOBCommitAssetEdits(KOBAssetHandle& handle, uint32_t options, ResultsLog* log, bool* editFolderLeft)
{
    if (editFolderLeft)
        *editFolderLeft = false;
    if (!handle.IsValid() || !handle.m_openedForEdit)
        return false;
    AssetRecordLock& holder = *handle.Holder();
    AssetIndexRec* record = holder.Record();
    AssetIndex& index = AssetIndex::Global();
    const KUID kuid = record->kuid;
    const bool builtInOriginal = (options & kKOBCommitBuiltInOriginal) != 0;

    // A built-in commit needs no commit privilege.
    if (!(record->status2 & AssetIndexRec::kCommitPrivilege) && !builtInOriginal) {
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_perm", kuid, kuid);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> editing = record->OpenEditFolderStorage();
    if (record->editFolder.IsEmpty() || !editing) {
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_open_for_edit", kuid, kuid);
        return false;
    }
    // Originals that already exist are not replaced by an ordinary commit, which falls back to the
    // local copy: options 0x02 on an asset with an original path becomes 0. With 0x10 also set,
    // the request stands.
    if ((options & kKOBCommitToOriginal) && !record->originalPath.IsEmpty() && !builtInOriginal)
        options &= ~kKOBCommitToOriginal;
    const bool toOriginal = (options & (kKOBCommitToOriginal | kKOBCommitBuiltInOriginal)) != 0;

    // The checks come before anything changes.
    TagContainer config;
    if (!ReadEditConfig(editing.Get(), config)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_missing_config", kuid, kuid);
        return false;
    }
    // The record is filled from this configuration later, so it must name the same asset. A
    // configuration without the tag reads as the null KUID and is refused as well.
    if (config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null()) != kuid) {
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_wrong_kuid", kuid, kuid);
        return false;
    }
    if (!(options & kKOBCommitSkipValidation)) {
        const KOBCommitFolderValidator validator = s_validator.load();
        if (validator && !validator(editing.Get(), log)) {
            KOBReportAsset(log, ResultsLevelError, "$kob_commit_invalid_files", kuid, kuid);
            return false;
        }
    }

    // A built-in commit replaces originals the database does not own by a
    // copy of its own; the old location comes back when anything fails.
    Zel::String previousOriginal;
    Zel::PString previousRoot;
    const uint8_t previousStatus0 = record->status0;
    const uint8_t previousStatus1 = record->status1;
    // With the path cleared, the steps below see an asset without originals and make a new
    // storage, leaving the foreign files untouched.
    if (builtInOriginal && !record->originalPath.IsEmpty() && !IsUserOriginal(*record)) {
        AssetIndexHold hold(index);
        previousOriginal = record->originalPath;
        previousRoot = record->originalRoot;
        record->originalPath = Zel::String();
        record->originalRoot = Zel::PString();
    }
    auto restoreOriginal = [&]() {
        if (previousOriginal.IsEmpty())
            return;
        AssetIndexHold hold(index);
        record->originalPath = previousOriginal;
        record->originalRoot = previousRoot;
        record->status0 = previousStatus0;
        record->status1 = previousStatus1;
    };

    // Taken after the detaching above, so a built-in commit over foreign originals counts as
    // having no destination. It also limits the clean-up: only a storage this commit created may
    // be deleted on failure.
    const bool destinationExisted = !(toOriginal ? record->originalPath : record->localPath).IsEmpty();
    if (!destinationExisted) {
        // A copy the record does not name is what a commit killed before its
        // record was written left behind: it goes to the backups, so the new
        // copy can take its place.
        const CXString folder = KOBStorageFolderPath(kuid, toOriginal);
        // An empty folder path has to give an empty result; formatted as it is, it would name a
        // file directly under the root.
        const CXString leftover = folder.IsEmpty() ? CXString() : CXString::Format("%s/%s", folder.Text(), KOBStorageFileName(kuid).Text());
        if (!leftover.IsEmpty() && KOBPathExists(leftover))
            KOBMoveToTrashUsingSettings(leftover);
    }
    if (!KOBCreateStorageFolder(holder, toOriginal, log)) {
        restoreOriginal();
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_database_error", kuid, kuid);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> destination =
        toOriginal ? record->OpenOriginalStorage() : record->OpenLocalStorage();
    auto dropNewDestination = [&]() {
        if (destinationExisted)
            return;
        if (destination)
            destination->DeleteStorage(false);
        if (toOriginal)
            record->ClearOriginalStorage();
        else
            record->ClearLocalStorage();
    };

    // The working copy stays where it is until the record is written: the
    // copy never moves its files away.
    uint32_t copyFlags = kKOBCopyBinaryForm;
    if (options & kKOBCommitStrictCopy)
        copyFlags |= kKOBCopyKeepCompiledTextures;
    bool copied = false;
    // A destination that could not be opened never enters the loop, leaves copied false and ends
    // in the same failure branch as a copy that failed five times.
    for (int32_t attempt = 0; destination && attempt < kCommitCopyAttempts && !copied; ++attempt) {
        if (attempt > 0)
            CXClock::SleepMillis(kCommitRetryMillis);
        copied = KOBInternalCopyAsset(editing.Get(), destination.Get(), log, copyFlags, TagContainer());
    }
    if (!copied) {
        dropNewDestination();
        restoreOriginal();
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_file_error", kuid, kuid);
        return false;
    }
    Step(1);

    // The record: what the committed config says, then the times and flags.
    if (!record->ReadFromConfig(config, false, true)) {
        Zel::LogWarning("KOBCommitAssetEdits> unable to update asset info");
        dropNewDestination();
        restoreOriginal();
        KOBReportAsset(log, ResultsLevelError, "$kob_commit_database_error", kuid, kuid);
        return false;
    }
    // The committed files' stamp: a saved game made before this commit sees
    // the asset changed, one made after does not.
    const uint32_t stamp = record->GetChangeStamp();
    {
        // The stamp was worked out before the hold was taken, so the hold covers nothing but these
        // assignments.
        AssetIndexHold hold(index);
        const uint64_t now = NowSeconds();
        record->changeSignature = stamp;
        // A commit to the local copy leaves the pristine flag and the install time alone. One to
        // the originals gives both times the same second.
        if (toOriginal) {
            record->status0 |= AssetIndexRec::kPristine;
            record->installTime = now;
        }
        record->modifyTime = now;
        if (builtInOriginal)
            record->status1 |= AssetIndexRec::kBuiltIn;
    }
    // The dependency table follows the committed configuration, so
    // dependency listings and missing-dependency tests see the new one.
    {
        KUIDSet dependencies;
        KOBAccessorServices::Get().CollectDependencies(kuid, config, dependencies);
        AssetRelationTable::Dependencies().SetRelations(kuid, dependencies, &index);
    }
    // Follows the rewriting of the record: entries dropped earlier could be filled again from the
    // old values.
    index.MarkDirty(AssetIndex::kDirtyRecordsAdded | AssetIndex::kDirtyRecords);
    index.DropConfigCacheEntry(record);
    index.ForgetCachedAssetData(kuid);
    // New files: what the asset and its dependants had worked out about
    // missing or faulty dependencies no longer holds.
    record->DropComputedStatus();
    index.SortRecords(true);
    KOBForgetSpec(kuid);
    Step(2);

    // When the folder is kept, the record still names it, and the next editing open takes it up
    // again.
    if (!(options & kKOBCommitKeepEditFolder)) {
        // A folder that cannot be deleted does not undo the commit, as files and record are
        // already in place. The record lets go of it either way, and editFolderLeft is what tells
        // the caller.
        if (!editing->DeleteStorage(true) && editFolderLeft)
            *editFolderLeft = true;
        record->ClearEditFolder();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
    }
    Step(3);
    KOBReportAsset(log, ResultsLevelSuccess, "$kob_log_commit_success", kuid, kuid);
    // Only the flag goes. The handle keeps its block and lock, and GetAccessor now returns the
    // committed files.
    handle.m_openedForEdit = false;
    return true;
}

// Works in two stages that one call can both pass: the working copy goes first, then the local
// copy over the originals. With options 0x05, an asset that has all three storages ends with its
// original files alone.
bool KOBAssetHandle::Revert(ResultsLog* log, uint32_t options)
{
    // A share of its own keeps the lock, and the record pointer taken from it, alive to the end
    // although the caller's handle is emptied at once.
    KOBAssetHandle self(*this);
    Reset();
    AssetIndexRec* record = self.Record();
    if (!record)
        return false;
    AssetIndex& index = AssetIndex::Global();
    const KUID kuid = record->kuid;
    const bool quiet = (options & kKOBRevertQuiet) != 0;
    const bool toTrash = !(options & kKOBRevertNoTrash);
    bool reverted = false;

    if (!record->editFolder.IsEmpty()) {
        // Two separate consents: kKOBRevertDiscardEdits when committed files remain underneath,
        // kKOBRevertAllowDelete when the working copy is all there is and its removal ends the
        // asset.
        const bool hasFiles = record->HasFiles();
        if (hasFiles && !(options & kKOBRevertDiscardEdits))
            return false;
        if (!hasFiles && !(options & kKOBRevertAllowDelete)) {
            if (!quiet)
                KOBReportAsset(log, ResultsLevelWarning, "$kob_log_revert_to_original_none", kuid, kuid);
            return false;
        }
        const CXAutoReference<HolvarAssetAccessor> editing = record->OpenEditFolderStorage();
        // Goes on only when the working copy equals the committed files, so a session with real
        // changes is left alone.
        if (options & kKOBRevertCompareFirst) {
            const CXAutoReference<HolvarAssetAccessor> source =
                !record->localPath.IsEmpty() ? record->OpenLocalStorage() : record->OpenOriginalStorage();
            if (!SameContent(editing.Get(), source.Get()))
                return false;
        }
        if (editing && !editing->DeleteStorage(toTrash)) {
            if (!quiet)
                KOBReportAsset(log, ResultsLevelError, "$kob_log_delete_err_edit", kuid, KUID::Null(), "path",
                               record->editFolder.Text());
            return false;
        }
        // Reached only when the deletion did not fail, so after a failed one the record still
        // names the folder and the revert can be tried again.
        record->ClearEditFolder();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        reverted = true;
        if (!record->HasFiles()) {
            // Nothing is left of the asset: it goes from the index.
            KOBDeleteHeldAsset(*self.Holder(), true, nullptr);
            // The record may be gone by now. From here on only the saved KUID is used, and the
            // function returns without touching the record.
            if (!quiet)
                KOBReportAsset(log, ResultsLevelSuccess, "$kob_log_revert_success", kuid, kuid);
            return true;
        }
    }

    // Both storages must exist: without originals underneath, removing the local copy would leave
    // no committed files.
    if (!record->localPath.IsEmpty() && !record->originalPath.IsEmpty() && (options & kKOBRevertToOriginal)) {
        const CXAutoReference<HolvarAssetAccessor> local = record->OpenLocalStorage();
        bool proceed = true;
        if (options & kKOBRevertCompareFirst)
            proceed = SameContent(local.Get(), record->OpenOriginalStorage().Get());
        if (proceed && local && !local->DeleteStorage(toTrash)) {
            KOBReportAsset(log, ResultsLevelError, "$kob_log_delete_err_local", kuid, KUID::Null(), "path",
                           record->localPath.Text());
            proceed = false;
        }
        if (proceed) {
            record->ClearLocalStorage();
            // The record still carries what the local copy's configuration said, so it is read
            // again from the one now in force. If that cannot be loaded, the old values stay.
            TagContainer config;
            if (record->LoadConfig(config))
                record->ReadFromConfig(config, false, true);
            index.MarkDirty(AssetIndex::kDirtyRecordsAdded | AssetIndex::kDirtyRecords);
            index.DropConfigCacheEntry(record);
            index.ForgetCachedAssetData(kuid);
            index.SortRecords(true);
            KOBForgetSpec(kuid);
            reverted = true;
        }
    }
    if (reverted && !quiet)
        KOBReportAsset(log, ResultsLevelSuccess, "$kob_log_revert_success", kuid, kuid);
    return reverted;
}

bool KOBRevertAsset(const KUID& kuid, ResultsLog* log, uint32_t options)
{
    if (kuid.IsNull())
        return false;
    // This look at the record has its own scope, so its lock is released before Open asks for
    // another one, possibly exclusive, on the same record. An unknown asset leaves editing false
    // and fails in Open.
    bool editing = false;
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        editing = record && !record->editFolder.IsEmpty();
    }
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, editing ? kKOBOpenForEdit | kKOBOpenQuiet : 0, log))
        return false;
    return handle.Revert(log, options);
}
