/*
 * Runs the life of the on-disk database around one global index. Opening starts a load thread,
 * which waits for the inter-process lock, loads the live file and otherwise recovers from the
 * temporary, backup or prebuilt file. From then on the idle step decides when a writer thread
 * saves pending changes, and the index's first-change hook moves the live file aside. Closing ends
 * the threads, makes the last write on the calling thread and lets go of the lock. All steps share
 * one state object, with separate locks for parameters, threads, file moves and notices.
 */
#include "database/KOBDatabase.h"
#include "database/KOBOpenRecovery.h"

#include "database/KOBDatabaseServices.h"
#include "database/KOBRepairScan.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetDatabaseFile.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "net/DatabaseIPC.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "system/VoskLog.h"
#include "threads/CXThread.h"
#include "time/CXClock.h"
#include "workers/CXWorkerHost.h"
#include "workers/KOBPumpMainThread.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace {

class DatabaseThread final : public CXThread
{
public:
    DatabaseThread(const char* name, std::function<void()> body) : CXThread(name), m_body(std::move(body)) {}
    void Run() override { m_body(); }

private:
    std::function<void()> m_body;
};

struct DatabaseState
{
    // Set before the load has finished, so it does not say that the index is filled;
    // KOBWaitForDatabaseLoad answers that.
    std::atomic<bool> open{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> recovering{false};

    std::mutex parametersLock;
    KOBDatabaseOpenParams parameters;

    // Guards the two thread pointers, not the work of the threads; it is not held while waiting
    // for one to end.
    std::mutex threadMutex;
    std::unique_ptr<DatabaseThread> writerThread;
    std::unique_ptr<DatabaseThread> loadThread;

    // Keeps the backup step and the writer from moving the live and backup files at the same time.
    std::mutex fileMutex;
    // Negative until a time is noted. The idle step then sets it, and a write, whether it worked
    // or failed, sets it anew.
    std::atomic<double> oldestPendingTime{-1.0};

    std::mutex noticeLock;
    uint32_t noticeBits = 0;
    double firstNoticeTime = 0.0;
    double lastNoticeTime = 0.0;
};

DatabaseState& State()
{
    // Allocated and not deleted, so a thread still running during static destruction finds the
    // locks and flags intact.
    static DatabaseState* state = new DatabaseState;
    return *state;
}

// Owner of the change-callback jobs in the worker pool.
const char g_noticeOwner = 0;

double Now()
{
    // A monotonic clock, so setting the system time neither hurries nor delays writes and notices.
    return double(CXClock::MonotonicNanos()) / 1e9;
}

KOBDatabaseOpenParams Parameters()
{
    DatabaseState& state = State();
    std::lock_guard<std::mutex> hold(state.parametersLock);
    // A copy, so callers can use the callback without holding the lock.
    return state.parameters;
}

CXString InCache(const char* name)
{
    const CXString cache = KOBGetCacheFolder();
    // An empty result stands for "no such file": LoadInto refuses it and the writer treats it as a
    // failed write.
    return cache.IsEmpty() ? CXString() : CXString::Format("%s/%s", cache.Text(), name);
}

void LogCurrent(int32_t level, const CXString& text)
{
    VoskLog::LogToCurrent(level, text.Text());
}

// Free bytes on the drive of the path's folder; false when it cannot be read.
bool FreeSpace(const CXString& path, uint64_t& bytes)
{
    // The folder is asked about, not the file, because after a failed write the file itself may
    // not exist.
    CXString folder = path;
    CXString name;
    folder.RemoveLastPathComponent(name);
    struct statvfs info;
    if (::statvfs(folder.Text(), &info) != 0)
        return false;
    // Widened before multiplying so that large drives do not overflow. For example, 12800
    // available blocks of 4096 bytes give 52428800, which is exactly the low-space limit and so
    // not yet below it.
    bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}

// The backup step runs from MarkDirty, often under the index lock: a rename
// that retries must not stall every index user, so it is handed to a worker
// then.
void OnFirstRecordChange(AssetIndex& index)
{
    // Only the global index of an open database has a live file to move; changes to other indexes
    // pass by.
    if (&index != &AssetIndex::Global() || !State().open.load())
        return;
    if (index.IsIndexLockHeldByCaller())
        CXWorkerHost::Get().QueueJob(&State(), [] { KOBBackupDatabaseFile(); });
    else
        KOBBackupDatabaseFile();
}

bool LoadInto(const CXString& path)
{
    return !path.IsEmpty() && AssetIndex::Global().LoadDatabaseFile(path);
}

void StartEmpty()
{
    AssetIndex& index = AssetIndex::Global();
    // Reset comes first, so nothing of a partly loaded file stays in the index.
    index.Reset();
    index.StartEmptySettings();
}

void LoadThreadBody()
{
    // Another program holding the database makes this one wait: its log says
    // for whom, since nothing else shows why the load has not begun.
    DatabaseIPCRecord record{};
    if (IPCReadRecord(record) && record.owner != kIPCNoProcess && record.owner != uint32_t(::getpid()))
        LogCurrent(2, CXString::Format("KOBOpenDatabase> waiting for the asset database: process %u has it open",
                                       record.owner));
    // No ownership means no load: KOBCloseDatabase cancels the wait this way, and then takes care
    // of the settings itself.
    if (!IPCAcquireOwnership())
        return;
    AssetIndex::Global().Reset();
    KOBLoadDatabase();
}

void ReportChanges()
{
    DatabaseState& state = State();
    uint32_t bits = 0;
    {
        std::lock_guard<std::mutex> hold(state.noticeLock);
        const double now = Now();
        // Sends once more than 5 s have passed since the last notice, or once the oldest gathered
        // bit is 5 s old. With a notice at 100 and a new bit at 103, a call at 104 waits and one
        // at 105.1 sends.
        if (state.noticeBits == 0 ||
            (now <= state.lastNoticeTime + kKOBNoticeInterval && now - state.firstNoticeTime < kKOBNoticeInterval))
            return;
        bits = state.noticeBits;
        state.noticeBits = 0;
        state.firstNoticeTime = 0.0;
        state.lastNoticeTime = now;
    }
    // Outside the notice lock, so that a callback which reports a change itself does not meet a
    // held lock.
    const auto callback = Parameters().onChange;
    if (callback)
        CXWorkerHost::Get().QueueJob(&g_noticeOwner, [callback, bits] { callback(bits); });
}

bool ThreadsRunning()
{
    DatabaseState& state = State();
    std::lock_guard<std::mutex> hold(state.threadMutex);
    return (state.writerThread && state.writerThread->IsRunning()) ||
           (state.loadThread && state.loadThread->IsRunning());
}

} // namespace

CXString KOBGetLiveDatabasePath()
{
    return Zel::GetAssetDatabasePath();
}

CXString KOBGetTemporaryDatabasePath()
{
    return InCache("assets.hdx");
}

CXString KOBGetBackupDatabasePath()
{
    return InCache("assets.bku");
}

bool KOBIsDatabaseOpen()
{
    return State().open.load();
}

bool KOBIsDatabaseClosing()
{
    return State().closing.load();
}

void KOBForgetClosedDatabase()
{
    DatabaseState& state = State();
    if (state.open.load())
        return;
    state.closed.store(false);
    state.closing.store(false);
}

bool KOBIsDatabaseRecovering()
{
    return State().recovering.load();
}

bool KOBOpenDatabase(const KOBDatabaseOpenParams& parameters)
{
    DatabaseState& state = State();
    // A second open changes nothing: the parameters of the first stay in force.
    if (state.open.load())
        return true;
    const CXString live = KOBGetLiveDatabasePath();
    if (live.IsEmpty() || !IPCOpen(live.Text(), false)) {
        Zel::LogWarning("KOBOpenDatabase> failed to open asset database");
        return false;
    }
    AssetDatabaseFile::RemoveStaleTemporaries(KOBGetTemporaryDatabasePath());
    // Changes of the online settings concern the database from now on.
    AssetIndex::Global().SetOnlineHighWater(0);
    KOBDatabaseServices::Get().InstallAccountHooks();
    state.closed.store(false);
    state.closing.store(false);
    {
        // Stored before the load thread starts, since that thread reads allowRecovery and onChange
        // from here.
        std::lock_guard<std::mutex> hold(state.parametersLock);
        state.parameters = parameters;
    }
    state.oldestPendingTime.store(-1.0);
    // Installed before the load, so record changes made by recovery also go through the backup
    // step.
    AssetIndex::SetFirstRecordChangeHook(&OnFirstRecordChange);
    state.open.store(true);
    KOBDatabaseServices::Get().CreateSpecManager();
    // Held until the thread has started, so a waiter cannot see a loader that exists but does not
    // run yet and take it for finished.
    std::lock_guard<std::mutex> hold(state.threadMutex);
    state.loadThread = std::make_unique<DatabaseThread>("KOBThread_LockDatabaseNow", &LoadThreadBody);
    state.loadThread->Start();
    return true;
}

void KOBLoadDatabase()
{
    DatabaseState& state = State();
    AssetIndex& index = AssetIndex::Global();
    const KOBDatabaseOpenParams parameters = Parameters();
    // A live file that is missing and one that cannot be loaded are treated alike: both lead to
    // recovery.
    if (!LoadInto(KOBGetLiveDatabasePath())) {
        if (!parameters.allowRecovery) {
            // Readers of the settings must not wait for a load that never comes.
            if (!index.AreSettingsLoaded())
                index.StartEmptySettings();
            return;
        }
        // Makes the idle step hold back its writes and notices until the end of this function,
        // while the load thread itself changes the index and the files.
        state.recovering.store(true);
        if (!KOBRecoverDatabase())
            KOBRestoreFromPrebuiltDatabase();
    }
    // What a program killed part way through a write left behind.
    KOBRecoverInterruptedEdits(index);
    KOBRemoveLeftoversOfDeadWriters();
    if (AssetDatabaseFile::ReservedWord(index) == 0xFFFFFFFFu && parameters.onChange)
        KOBNotifyDatabaseChange(kKOBNoticeFreshIndexWord);
    state.recovering.store(false);
}

bool KOBRecoverDatabase()
{
    AssetIndex& index = AssetIndex::Global();
    const CXString temporary = KOBGetTemporaryDatabasePath();
    const CXString backup = KOBGetBackupDatabasePath();
    // Tried before the backup because each write goes to the temporary file first: one that loads
    // holds a later state than the backup.
    if (LoadInto(temporary)) {
        index.RaiseRepairLevel(100);
        // Kept as the backup until the new live file is written.
        KOBPrune(backup);
        KOBRename(temporary, backup, nullptr);
    } else if (LoadInto(backup)) {
        index.RaiseRepairLevel(100);
    } else {
        return false;
    }
    // Storages of the editing area that no record names came from a run
    // whose changes were lost: the scan registers or moves them aside.
    KOBScanUnreferencedEditingStorages(index);
    index.SortRecords(false);
    index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
    // Called directly because KOBStartDatabaseWrite reaps the threads first, and this already runs
    // on the load thread, which would then wait for itself.
    KOBInternalWriteDatabase();
    return true;
}

void KOBRestoreFromPrebuiltDatabase()
{
    AssetIndex& index = AssetIndex::Global();
    const CXString prebuiltFolder = KOBGetPrebuiltFolder();
    const CXString prebuilt =
        prebuiltFolder.IsEmpty() ? CXString() : CXString::Format("%s/assets.hdx", prebuiltFolder.Text());
    if (LoadInto(prebuilt)) {
        Zel::LogWarning("Restored from prebuilt database at '%s'", prebuilt.Text());
        // The companion file lies beside the database under the same name: "assets.hdx" gives
        // "assets.sql". The old one goes first, so it cannot stay beside an index it does not
        // belong to.
        CXString liveSql = KOBGetLiveDatabasePath();
        liveSql.SetPathExtension("sql");
        CXString prebuiltSql = prebuilt;
        prebuiltSql.SetPathExtension("sql");
        KOBPrune(liveSql);
        KOBCopyFile(prebuiltSql, liveSql, 0, nullptr);
        KOBDatabaseServices::Get().ResetContentServiceState();
        // The prebuilt index knows nothing of assets already in these folders. One folder with
        // content is enough to ask for the repair, so the loop stops there.
        for (const char* tag : {"editing", "original", "local", "packages"}) {
            const CXString folder = KOBGetLocationFolder(tag);
            if (!folder.IsEmpty() && !KOBIsFolderEmpty(folder)) {
                index.RaiseRepairLevel(100);
                break;
            }
        }
        return;
    }
    Zel::LogWarning("No prebuilt database at '%s'", prebuilt.Text());
    StartEmpty();
    index.RaiseRepairLevel(100);
    // Marks the empty index as changed, so that a later write creates a live file.
    index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
}

void KOBBackupDatabaseFile()
{
    DatabaseState& state = State();
    // Checked first because a queued job may run only after closing has begun, when files must
    // stay where they are.
    if (state.closed.load() || state.closing.load())
        return;
    const CXString live = KOBGetLiveDatabasePath();
    std::lock_guard<std::mutex> hold(state.fileMutex);
    // A write that took the change since then has saved it.
    if (!(AssetIndex::Global().GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded))
        return;
    // With no live file there is nothing to move, and going on would prune the backup, perhaps the
    // only good copy.
    if (live.IsEmpty() || !CXFileSystem::Exists(live))
        return;
    // A temporary file left by an earlier write is older than the live file about to become the
    // backup, yet recovery would prefer it; so it goes first.
    KOBPrune(KOBGetTemporaryDatabasePath());
    const CXString backup = KOBGetBackupDatabasePath();
    KOBPrune(backup);
    KOBRename(live, backup, nullptr);
}

void KOBInternalWriteDatabase()
{
    DatabaseState& state = State();
    AssetIndex& index = AssetIndex::Global();
    const CXString live = KOBGetLiveDatabasePath();
    const CXString temporary = KOBGetTemporaryDatabasePath();
    const CXString backup = KOBGetBackupDatabasePath();
    // Taken before the write, so that a failed one can mark the same changes as pending again.
    const uint32_t pending = index.GetDirtyFlags();
    if (temporary.IsEmpty() || !index.WriteDatabaseFile(temporary)) {
        LogCurrent(3, CXString::Format("KOBInternalWriteDatabase> gKobAssetIndex.WriteDatabase(\"%s\") failed",
                                       temporary.Text()));
        uint64_t free = 0;
        if (!FreeSpace(temporary, free))
            LogCurrent(
                3, CXString::Format("KOBInternalWriteDatabase> cannot read the free space for '%s'", temporary.Text()));
        else if (free < kKOBLowDiskSpace)
            KOBDatabaseServices::Get().PostMainThreadMessage(KOBDatabaseServices::kMessageLowDiskSpace, 0, 0);
        // The old live or backup file stays as it was; the write is tried again.
        index.MarkDirty(pending | AssetIndex::kDirtyRecordsAdded);
        // The age limit in the idle step counts from the failure, so the old age does not by
        // itself start another try at once.
        state.oldestPendingTime.store(Now());
        return;
    }
    state.oldestPendingTime.store(Now());
    // Taken only now: writing the temporary file can be long, and the backup step need not wait
    // for that.
    std::unique_lock<std::mutex> hold(state.fileMutex);
    // The live file is deleted only when it could not become the backup, to free its name for the
    // new one. By now the complete temporary file holds the newer state.
    if (CXFileSystem::Exists(live) && !KOBRename(live, backup, nullptr) && CXFileSystem::Delete(live) != CXResultOK)
        LogCurrent(3, CXString::Format("KOBInternalWriteDatabase> Unlink(\"%s\") failed", live.Text()));
    if (!KOBRename(temporary, live, nullptr)) {
        LogCurrent(3, CXString::Format("KOBInternalWriteDatabase> Rename(\"%s\", \"%s\") failed", temporary.Text(),
                                       live.Text()));
        if (CXFileSystem::Exists(live))
            LogCurrent(3, CXString("KOBInternalWriteDatabase> (target path already exists)"));
        if (!CXFileSystem::Exists(temporary))
            LogCurrent(3, CXString("KOBInternalWriteDatabase> (source path does not exist)"));
        // Released before MarkDirty, which may run the first-change hook and with it the backup
        // step on this thread. That step locks the same mutex, which is not recursive, so holding
        // it here would deadlock.
        hold.unlock();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
        return;
    }
    // A record change made while this file was written is not in it: the
    // live file must not stand for it.
    if ((index.GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded) && !state.closing.load()) {
        // Leaves the same picture as a first record change does: a backup and no live file, so
        // that a start from here recovers.
        KOBPrune(backup);
        KOBRename(live, backup, nullptr);
    }
    // Counted only once the new live file has been put in place; the failed attempts above return
    // before it.
    IPCBumpWriteCounter();
}

bool KOBWaitForDatabaseLoad()
{
    DatabaseState& state = State();
    // Polled rather than reaped: several sessions may wait at once, and each
    // must wait for the end of the load, not for another waiter's reap.
    for (;;) {
        {
            // Locked anew in each round, so KOBReapDatabaseThreads can take the pointer between
            // two looks.
            std::lock_guard<std::mutex> hold(state.threadMutex);
            const DatabaseThread* loader = state.loadThread.get();
            // The load thread itself passes straight through; otherwise a load step that calls
            // this would wait for its own end.
            if (!loader || !loader->IsRunning() || loader->GetThreadId() == CXGetCurrentThreadId())
                break;
        }
        // The main thread goes on serving its queued work while it waits, instead of standing
        // still for the whole load.
        if (CXIsMainThread())
            KOBPumpMainThread();
        CXClock::SleepMillis(10);
    }
    return state.open.load();
}

void KOBReapDatabaseThreads()
{
    DatabaseState& state = State();
    std::unique_ptr<DatabaseThread> writer;
    std::unique_ptr<DatabaseThread> loader;
    {
        std::lock_guard<std::mutex> hold(state.threadMutex);
        // Moving the pointers out makes this the one waiter: a second caller finds both empty and
        // returns without waiting. The thread objects are deleted when this function ends.
        writer = std::move(state.writerThread);
        loader = std::move(state.loadThread);
    }
    // Waited for outside the thread lock, so the idle step never blocks on it.
    if (writer)
        writer->WaitUntilEnded();
    if (loader)
        loader->WaitUntilEnded();
}

void KOBStartDatabaseWrite()
{
    DatabaseState& state = State();
    if (!state.open.load())
        return;
    // Ends the previous writer first, so two never write the same temporary file. The flags are
    // read afterwards because that write may have taken the changes.
    KOBReapDatabaseThreads();
    if (AssetIndex::Global().GetDirtyFlags() == 0)
        return;
    std::lock_guard<std::mutex> hold(state.threadMutex);
    state.writerThread = std::make_unique<DatabaseThread>("KOBThread_WriteDatabaseLocal", &KOBInternalWriteDatabase);
    state.writerThread->Start();
}

void KOBWaitForDatabaseBackup()
{
    // Backup jobs are queued with the state's address as owner and change notices with another, so
    // this waits for the backups alone.
    if (CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(&State());
}

bool KOBIsDatabaseBusy()
{
    return ThreadsRunning();
}

void KOBNotifyDatabaseChange(uint32_t bits)
{
    DatabaseState& state = State();
    if (bits == 0 || !Parameters().onChange)
        return;
    std::lock_guard<std::mutex> hold(state.noticeLock);
    // Only the first bit of a batch sets the time; later ones join it. Bits 1 and then 8 reach the
    // callback together as 9.
    if (state.noticeBits == 0)
        state.firstNoticeTime = Now();
    state.noticeBits |= bits;
}

void KOBDatabaseIdle()
{
    DatabaseState& state = State();
    if (!state.open.load())
        return;
    KOBDatabaseServices::Get().RetryDeferredStringCleanup();
    if (state.recovering.load())
        return;
    IPCIdle();
    // A running load or write ends the step here, so the reap below finds finished threads and
    // does not hold up the caller.
    if (ThreadsRunning())
        return;
    KOBReapDatabaseThreads();
    AssetIndex& index = AssetIndex::Global();
    const uint32_t pending = index.GetDirtyFlags();
    if (pending & kKOBWriteMask) {
        const double now = Now();
        double oldest = state.oldestPendingTime.load();
        if (oldest < 0) {
            oldest = now;
            state.oldestPendingTime.store(now);
        }
        const double quiet = (pending & AssetIndex::kDirtyRecordsAdded) ? kKOBRecordWriteDelay : kKOBOtherWriteDelay;
        // Waits for a quiet spell, but not without end. With oldest at 100 and a record change
        // every 10 s, the 15 s of quiet never come, yet after 220 the age limit starts the write.
        if (now > index.GetLastChangeTime() + quiet || now > oldest + kKOBOtherWriteDelay)
            KOBStartDatabaseWrite();
    }
    KOBDatabaseServices::Get().RunIdleSteps();
    ReportChanges();
}

bool KOBFlushDatabase(bool closing)
{
    DatabaseState& state = State();
    if (!state.open.load() || !IPCIsOwner())
        return true;
    // Set before the write, so the writer leaves the new live file in place even if a change
    // arrives meanwhile, and before the flag check, so it holds with nothing pending too.
    if (closing)
        state.closing.store(true);
    if (AssetIndex::Global().GetDirtyFlags() == 0)
        return true;
    KOBStartDatabaseWrite();
    // Turns the background write into a waited one: the reap returns when the writer has ended.
    KOBReapDatabaseThreads();
    return false;
}

void KOBCloseDatabase()
{
    DatabaseState& state = State();
    if (!state.open.load())
        return;
    // A load still waiting for the inter-process lock gives up.
    IPCCancelAcquire();
    KOBReapDatabaseThreads();
    KOBDatabaseServices& services = KOBDatabaseServices::Get();
    services.StopDatabaseTask();
    services.RemoveAccountHooks();
    AssetIndex::Global().SetOnlineHighWater(-1);
    services.StopContentService();
    services.ShutdownOperationLog();
    // Both marks are set before the wait for backups, so a job that starts only now returns
    // without moving a file.
    state.closed.store(true);
    state.closing.store(true);
    KOBWaitForDatabaseBackup();
    AssetIndex& index = AssetIndex::Global();
    // Only the owner may write: a process whose load was cancelled never held the database files.
    if (index.GetDirtyFlags() != 0 && IPCIsOwner())
        KOBInternalWriteDatabase();
    // Notices already queued run to their end before the layers that their callback may use are
    // taken down.
    CXWorkerHost::Get().WaitForOwner(&g_noticeOwner);
    services.ClearContentService();
    services.DeleteSpecManager();
    // Cleared after the last write, because the first-change hook and the other entry points go by
    // it.
    state.open.store(false);
    AssetIndex::SetFirstRecordChangeHook(nullptr);
    index.Reset();
    // Settings read during the rest of shutdown answer their defaults rather
    // than wait for a load that never comes.
    index.StartEmptySettings();
    {
        std::lock_guard<std::mutex> hold(state.parametersLock);
        state.parameters = KOBDatabaseOpenParams();
    }
    {
        std::lock_guard<std::mutex> hold(state.noticeLock);
        state.noticeBits = 0;
    }
    // Comes last, so the database is not given up before the final write is done.
    IPCClose();
}
