/*
 * Copies, renames, deletes and trashes files under the path locks of HolvarNativeFileSystemHold.
 * KOBCopyFile, KOBInternalRename and KOBPrune each take the lock for their own paths and return
 * false when it is refused, which can happen if the calling thread already holds another lock.
 * KOBMoveToTrash builds on them: it puts an item into a dated folder under "backups" in the user
 * data folder, and making a new day folder starts a background thread, once per process, that
 * prunes the oldest ones. The prune permission and the backup count reader are atomics, while the
 * thread's state is guarded by g_thinLock.
 */
#include "fileops/KOBFileOperations.h"

#include "fileops/HolvarNativeFileSystemLock.h"
#include "fileops/KOBResultsSink.h"
#include "folders/KOBDatabaseFolders.h"
#include "io/ZelDirIterator.h"
#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "paths/ZelDataPaths.h"
#include "system/VoskLog.h"
#include "threads/ZelThread.h"
#include "time/CXClock.h"
#include "time/CXDateTime.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

// While false, KOBPrune refuses paths outside the database folders.
std::atomic<bool> g_pruneAnywhere{false};
std::atomic<KOBBackupCountReader> g_backupCountReader{nullptr};

std::mutex g_thinLock;
bool g_thinStarted = false;
std::unique_ptr<Zel::Thread> g_thinThread;

void LogCurrent(int32_t level, const CXString& text)
{
    VoskLog::LogToCurrent(level, text.Text());
}

// The values are pointers to the caller's strings, read before this returns, so locals of the
// caller will do.
TagContainer Parameters(std::initializer_list<std::pair<const char*, const CXString*>> values)
{
    TagContainer parameters = TagContainer::MakeNew();
    for (const auto& [name, value] : values)
        parameters.SetString(TagContainer::MakeTagName(name), value->ToPString());
    return parameters;
}

void Report(KOBResultsSink* log, int32_t severity, const char* text, const CXString& source,
            const CXString& destination)
{
    if (log)
        log->AddEntry(severity, CXString(text), Parameters({{"srcfilepath", &source}, {"dstfilepath", &destination}}),
                      KUID::Null());
}

void ReportText(KOBResultsSink* log, int32_t severity, const CXString& text)
{
    if (log)
        log->AddEntry(severity, text, TagContainer::MakeNew(), KUID::Null());
}

CXString Join(const CXString& folder, const char* name)
{
    CXString path = folder;
    path.AppendPathComponent(name);
    return path;
}

// Copies through a temporary file beside the destination, so that a
// destination being replaced is never seen half-written.
CXResult CopyOne(const CXString& source, const CXString& destination, bool overwrite)
{
    if (!overwrite || !CXFileSystem::Exists(destination))
        return CXFileSystem::CopyFile(destination, source);
    // A file never replaces a folder, even when overwriting is asked for.
    if (CXFileSystem::IsDirectory(destination))
        return CXResultAlreadyExists;
    CXString temporary;
    const CXString folder = [&] {
        CXString parent = destination;
        CXString removed;
        parent.RemoveLastPathComponent(removed);
        return parent;
    }();
    if (!Zel::MakeUniquePath(folder, ".kobcopy-", "tmp", temporary, nullptr, false))
        return CXResultFailed;
    const CXResult copied = CXFileSystem::CopyFile(temporary, source);
    if (copied != CXResultOK)
        return copied;
    return CXFileSystem::ReplaceWithBackup(destination, temporary);
}

void ClearReadOnly(const CXString& path)
{
    const CXString native = CXPathToNative(path);
    struct stat info;
    // Adds the owner's write bit and keeps the other permission bits: 0444 becomes 0644. A later
    // overwrite or edit of the copy would otherwise meet a read-only file.
    if (::stat(native.Text(), &info) == 0)
        ::chmod(native.Text(), (info.st_mode & 07777) | S_IWUSR);
}

bool CopyFileTree(const CXString& source, const CXString& destination, uint32_t options, KOBResultsSink* log,
                  int depth, const CXString& top);

int32_t ThinCount(int32_t count)
{
    // Never fewer than one day folder: thinning must not remove the folder an
    // item was just moved into.
    return count < 1 ? 1 : count;
}

// The fixed width matters, since ThinBackupsFolder accepts only names in this form: 5 January 2026
// gives "26-01-05".
std::string DayName(const CXDateTime& date)
{
    char day[16];
    std::snprintf(day, sizeof day, "%02d-%02d-%02d", date.year % 100, date.month, date.day);
    return day;
}

std::string TodayFolderName()
{
    return DayName(CXDateTime::Now());
}

// A path that does not exist yet counts as being where its folder is.
bool OnSameFileSystem(const CXString& path, const CXString& folder)
{
    struct stat a;
    struct stat b;
    // lstat looks at a link itself, not its target, because the link is what would be moved. If
    // either path cannot be examined the answer is true, which sends KOBMoveToTrash to the plain
    // rename and its own error handling.
    if (::lstat(CXPathToNative(path).Text(), &a) != 0 || ::stat(CXPathToNative(folder).Text(), &b) != 0)
        return true;
    return a.st_dev == b.st_dev;
}

int32_t ThinEntry(void* argument)
{
    ThinBackupsFolder(int32_t(reinterpret_cast<intptr_t>(argument)));
    return 0;
}

} // namespace

// A relative path is reported as existing without a look at the disk.
bool KOBPathExists(const CXString& path)
{
    if (!path.IsAbsolutePath())
        return true;
    return CXFileSystem::Exists(path);
}

bool KOBIsFolder(const CXString& path)
{
    return CXFileSystem::IsDirectory(path);
}

// A folder that cannot be opened counts as not empty, so CopyFileTree refuses it as a destination
// unless copying into existing folders is allowed.
bool KOBIsFolderEmpty(const CXString& path)
{
    Zel::DirIterator iterator;
    if (iterator.Open(path) != CXResultOK)
        return false;
    return !iterator.IsValid();
}

bool KOBCopyFile(CXString source, CXString destination, uint32_t options, KOBResultsSink* log)
{
    // Source and destination are locked together for the whole copy, so no other thread using
    // these locks changes either one midway.
    HolvarNativeFileSystemHold hold(source, destination);
    if (!hold.Locked())
        return false;
    const CXResult result = CopyOne(source, destination, (options & kKOBCopyOverwrite) != 0);
    if (result != CXResultOK) {
        if (log) {
            const CXString error = CXString::Format("0x%08x", uint32_t(result));
            log->AddEntry(3, CXString("Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (err $(ERR))"),
                          Parameters({{"srcfilepath", &source}, {"dstfilepath", &destination}, {"err", &error}}),
                          KUID::Null());
        }
        return false;
    }
    ClearReadOnly(destination);
    return true;
}

namespace {

// Copies one level and calls itself for sub-folders. The top argument stays the folder the copy
// began with, so a link from one sub-folder to another within the tree is accepted, while the
// depth grows by one per level. No lock spans the tree: each file is locked by its own KOBCopyFile
// call.
bool CopyFileTree(const CXString& source, const CXString& destination, uint32_t options, KOBResultsSink* log, int depth,
                  const CXString& top)
{
    if (source.IsAbsolutePath() && !CXFileSystem::Exists(source)) {
        Report(log, 3, "Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (source does not exist)", source,
               destination);
        return false;
    }
    // Without this check, a copy into a folder below the source would keep finding its own output
    // as new input.
    if (KOBIsPathInside(source, destination)) {
        Report(log, 3, "Unable to copy $(SRCFILEPATH) to $(DSTFILEPATH) (recursion)", source, destination);
        return false;
    }
    if (!CXFileSystem::IsDirectory(source))
        return KOBCopyFile(source, destination, options, log);
    // Folder trees on disk are shallow; a link loop cannot make this endless.
    if (depth > 128) {
        Report(log, 3, "Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (unable to read folder)", source,
               destination);
        return false;
    }
    if (CXFileSystem::Exists(destination)) {
        if (!CXFileSystem::IsDirectory(destination)) {
            Report(log, 3,
                   "Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (destination exist and is not a folder)",
                   source, destination);
            return false;
        }
        // An empty destination folder is always acceptable. Allowing a filled one does not allow
        // its files to be replaced: that is the separate kKOBCopyOverwrite option, passed on to
        // KOBCopyFile.
        if (!KOBIsFolderEmpty(destination) && !(options & kKOBCopyIntoExisting)) {
            Report(log, 3, "Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (destination folder is not empty)",
                   source, destination);
            return false;
        }
    } else if (!Zel::EnsureFolder(destination)) {
        if (log)
            log->AddEntry(3, CXString("Unable to create folder at $(DSTFILEPATH) while copying file tree"),
                          Parameters({{"dstfilepath", &destination}}), KUID::Null());
        return false;
    }
    Zel::DirIterator iterator;
    if (iterator.Open(source) != CXResultOK) {
        Report(log, 3, "Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (unable to read folder)", source,
               destination);
        return false;
    }
    // A failed entry does not stop the copy. The remaining entries are still tried and the result
    // is false, so a caller that needs a whole tree must discard the destination on false, as
    // KOBMoveToTrash does.
    bool all = true;
    for (; iterator.IsValid(); iterator.Next()) {
        const CXString name = iterator.GetName();
        const CXString from = Join(source, name.Text());
        const CXString to = Join(destination, name.Text());
        // A link that leads out of the tree being copied is not followed:
        // the copy would take in (or a later removal reach) files of others.
        if (!KOBResolvesInside(top, from)) {
            Report(log, 3, "Unable to copy file $(SRCFILEPATH) to $(DSTFILEPATH) (a link leads out of the source)",
                   from, to);
            all = false;
            continue;
        }
        if (CXFileSystem::IsDirectory(from)) {
            all &= CopyFileTree(from, to, options, log, depth + 1, top);
            continue;
        }
        // Tested after the folder case, so the option leaves out dot files but not dot folders. A
        // skipped file does not make the result false.
        if (name.Text()[0] == '.' && (options & kKOBCopySkipDotFiles))
            continue;
        all &= KOBCopyFile(from, to, options, log);
    }
    return all;
}

} // namespace

bool KOBCopyFileTree(CXString source, CXString destination, uint32_t options, KOBResultsSink* log)
{
    return CopyFileTree(source, destination, options, log, 0, source);
}

// Tries the move once, then up to kKOBRenameRetries more times with a pause before each. Both
// paths stay locked through the pauses.
bool KOBInternalRename(CXString source, CXString destination, KOBResultsSink* log)
{
    HolvarNativeFileSystemHold hold(source, destination);
    if (!hold.Locked())
        return false;
    if (CXFileSystem::Move(destination, source) == CXResultOK)
        return true;
    for (int32_t retry = 0; retry < kKOBRenameRetries; ++retry) {
        // Waiting cannot help once the source is gone or the destination is taken, so this ends
        // early and without a log entry.
        if (!CXFileSystem::Exists(source) || CXFileSystem::Exists(destination))
            return false;
        CXClock::SleepMillis(kKOBRetryMillis);
        if (CXFileSystem::Move(destination, source) == CXResultOK)
            return true;
    }
    ReportText(log, 1, CXString("KOBInternalRename> rename failed after 10 attempts"));
    return false;
}

bool KOBRename(CXString source, CXString destination, KOBResultsSink* log)
{
    if (log) {
        // These checks only explain a likely failure to the log; the rename is still attempted and
        // its result decides.
        if (!CXFileSystem::Exists(source))
            ReportText(log, 1, CXString::Format("KOBRename> source file '%s' does not exist", source.Text()));
        if (CXFileSystem::Exists(destination))
            ReportText(log, 1, CXString::Format("KOBRename> destination file '%s' already exists", destination.Text()));
    }
    if (source.IsAbsolutePath() && destination.IsAbsolutePath())
        return KOBInternalRename(source, destination, log);
    ReportText(log, 1, CXString::Format("KOBRename> path not absolute: '%s' '%s'", source.Text(), destination.Text()));
    return false;
}

// Deletes a file or a whole folder for good. A path that is already absent counts as success, so
// callers may repeat a prune without checking first.
bool KOBPrune(CXString path)
{
    if (path.IsEmpty()) {
        LogCurrent(3, CXString("KOBPrune> null filepath"));
        return false;
    }
    if (!path.IsAbsolutePath()) {
        LogCurrent(3, CXString::Format("KOBPrune> path not absolute: %s", path.Text()));
        return false;
    }
    // The normal form is what is checked and what is deleted, so "." and ".."
    // cannot carry the deletion past the check.
    CXPath::NormalizePath(path);
    // Must follow the normalisation: a path such as "<database>/../other" would otherwise pass by
    // its beginning and delete elsewhere.
    if (!g_pruneAnywhere.load() && !KOBIsPathInDatabaseFolders(path)) {
        LogCurrent(3, CXString::Format("KOBPrune> path outside userdata: %s (base: %s)", path.Text(),
                                       KOBGetUserDataFolder().Text()));
        return false;
    }
    HolvarNativeFileSystemHold hold(path);
    if (!hold.Locked())
        return false;
    CXResult result = CXResultOK;
    // Pauses between attempts but not before the first, so the usual case costs no delay. The
    // error logged at the end is that of the last attempt.
    for (int32_t attempt = 0; attempt < kKOBPruneAttempts; ++attempt) {
        if (attempt > 0)
            CXClock::SleepMillis(kKOBRetryMillis);
        result = CXFileSystem::DeleteTree(path);
        if (result == CXResultOK || result == CXResultNotFound)
            return true;
    }
    LogCurrent(1, CXString::Format("KOBPrune> failed for: %s (err %d)", path.Text(), int(result)));
    return false;
}

// A count of 0 means delete at once; other values are the number of day folders to keep, with
// negative ones treated as 1. True means the item is gone from its old place.
bool KOBMoveToTrash(CXString path, int32_t count)
{
    if (count == 0) {
        if (KOBPrune(path))
            return true;
        LogCurrent(3, CXString::Format("KOBMoveToTrash> failed to move or delete: %s", path.Text()));
        return false;
    }
    // From here the item is either kept in a backup folder or left where it
    // is: a trash that cannot keep a copy never deletes.
    const CXString user = KOBGetUserDataFolder();
    const CXString name = path.LastPathComponent();
    if (user.IsEmpty() || name.IsEmpty() || !path.IsAbsolutePath()) {
        LogCurrent(3, CXString::Format("KOBMoveToTrash> failed to move: %s (left in place)", path.Text()));
        return false;
    }
    const int32_t kept = ThinCount(count);
    const CXString dayFolder = Join(Join(user, "backups"), TodayFolderName().c_str());
    // Thinning is started only when this call creates the day folder, so moving further items on
    // the same day costs no scan of the backups. The folder exists before the thread starts and is
    // therefore among those it counts.
    if (!CXFileSystem::IsDirectory(dayFolder)) {
        Zel::EnsureFolder(dayFolder);
        if (!CXFileSystem::IsDirectory(dayFolder)) {
            LogCurrent(3, CXString::Format("KOBMoveToTrash> cannot make backup folder %s; %s left in place",
                                           dayFolder.Text(), path.Text()));
            return false;
        }
        StartThinBackups(kept);
    }
    CXString target;
    const std::string prefix = std::string(name.View()) + ".";
    if (!Zel::MakeUniquePath(dayFolder, prefix.c_str(), nullptr, target, name.Text(), false)) {
        LogCurrent(3, CXString::Format("KOBMoveToTrash> no free name in %s; %s left in place", dayFolder.Text(),
                                       path.Text()));
        return false;
    }
    // A folder on another file system cannot be renamed there: it is copied,
    // and the original removed only once the whole copy stands.
    if (!OnSameFileSystem(path, dayFolder) && CXFileSystem::IsDirectory(path)) {
        // Options 0 leave nothing out, dot files included. One failed entry makes the copy false,
        // and then the partial copy is removed and the original stays.
        if (!KOBCopyFileTree(path, target, 0, nullptr)) {
            KOBPrune(target);
            LogCurrent(3, CXString::Format("KOBMoveToTrash> failed to copy %s to %s (left in place)", path.Text(),
                                           target.Text()));
            return false;
        }
        if (KOBPrune(path))
            return true;
        // The whole copy is kept: what could not be removed is still whole there.
        LogCurrent(3, CXString::Format("KOBMoveToTrash> copied %s to %s but could not remove it", path.Text(),
                                       target.Text()));
        return false;
    }
    if (KOBRename(path, target, nullptr))
        return true;
    LogCurrent(3, CXString::Format("KOBMoveToTrash> failed to move: %s (left in place)", path.Text()));
    return false;
}

bool KOBMoveToTrashUsingSettings(CXString path)
{
    const KOBBackupCountReader reader = g_backupCountReader.load();
    const int32_t count = reader ? reader() : kKOBDefaultBackupFolders;
    // A setting of 0 or less would delete instead of keeping a copy.
    return KOBMoveToTrash(path, ThinCount(count));
}

// Later calls do nothing, even with another count, because the flag is never reset: the first
// count holds for the life of the process.
void StartThinBackups(int32_t count)
{
    std::lock_guard<std::mutex> hold(g_thinLock);
    if (g_thinStarted)
        return;
    g_thinStarted = true;
    // The count travels inside the pointer argument and is turned back into a number by ThinEntry,
    // so there is no memory to free.
    g_thinThread = std::make_unique<Zel::Thread>(Zel::PString("ThinBackupDir"), &ThinEntry,
                                                 reinterpret_cast<void*>(intptr_t(count)), true);
}

bool ThinBackupsStarted()
{
    std::lock_guard<std::mutex> hold(g_thinLock);
    return g_thinStarted;
}

// Returns at once when no thinning was started. The thread does not take g_thinLock itself, so
// waiting for it with the lock held cannot block it.
void WaitForThinBackups()
{
    std::lock_guard<std::mutex> hold(g_thinLock);
    if (g_thinThread)
        g_thinThread->WaitForExit(-1);
}

// Deletes the oldest day folders until the wanted number is left. With a count of 2 and folders
// 26-01-01, 26-01-02 and 26-01-03, the first goes; if 26-01-01 is today, it is passed over and
// 26-01-02 goes instead.
void ThinBackupsFolder(int32_t count)
{
    count = ThinCount(count);
    const CXString user = KOBGetUserDataFolder();
    if (user.IsEmpty())
        return;
    const CXString backups = Join(user, "backups");
    Zel::DirIterator iterator;
    if (iterator.Open(backups) != CXResultOK)
        return;
    std::vector<std::tuple<int, int, int>> dates;
    for (; iterator.IsValid(); iterator.Next()) {
        const CXString name = iterator.GetName();
        int year = 0, month = 0, day = 0;
        if (std::sscanf(name.Text(), "%02d-%02d-%02d", &year, &month, &day) != 3)
            continue;
        // Only names that read back the same: "1-2-3" or "26-01-05x" are not ours.
        char again[16];
        std::snprintf(again, sizeof again, "%02d-%02d-%02d", year, month, day);
        if (!name.EqualsText(again) || !CXFileSystem::IsDirectory(Join(backups, name.Text())))
            continue;
        dates.emplace_back(year, month, day);
    }
    // The listing is finished before the first deletion, so the folder does not change under the
    // iterator.
    iterator.Close();
    std::sort(dates.begin(), dates.end());
    // Today's folder stays whatever the dates beside it say (a clock set
    // back leaves later-dated folders): items may just have been moved in.
    const std::string today = TodayFolderName();
    size_t remaining = dates.size();
    for (size_t i = 0; i < dates.size() && remaining > size_t(count); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d-%02d-%02d", std::get<0>(dates[i]), std::get<1>(dates[i]),
                      std::get<2>(dates[i]));
        if (today == name)
            continue;
        Zel::LogWarning("ThinBackupsFolder> Deleting backup folder '%s'", name);
        KOBPrune(Join(backups, name));
        // Lowered even if the prune failed, so a folder that cannot be deleted does not cost a
        // newer one its place.
        --remaining;
    }
}

void KOBSetPruneAnywhere(bool allowed)
{
    g_pruneAnywhere.store(allowed);
}

void KOBSetBackupCountReader(KOBBackupCountReader reader)
{
    g_backupCountReader.store(reader);
}
