#pragma once

#include <string>
#include <vector>

#include "streams/CXResult.h"
#include "text/CXString.h"

#include <cstdint>

// The kernel's file-system operations on kernel paths (see CXPath.h for the
// path rules; every path is converted with CXPathToNative first). Results are
// CXResult codes; errno values map as CXResultFromErrno does.
class CXFileSystem
{
public:
    // The entry exists (a symbolic link counts, dangling or not).
    static bool Exists(const CXString& path);
    // Exists and is a folder (or a link to one).
    static bool IsDirectory(const CXString& path);
    // Seconds since 1970-01-01 UTC; -1 when the file cannot be queried.
    static int64_t GetModificationTime(const CXString& path);
    // Bytes; -1 when the file cannot be queried.
    static int64_t GetFileSize(const CXString& path);

    // One folder (the parent must exist): 0; -13 when it exists; -5 when the
    // name is too long; -10 otherwise.
    static CXResult CreateDirectory(const CXString& path);
    // Missing: -7. An empty folder is removed (-10 on failure); anything else
    // is unlinked (a link itself, never its target).
    static CXResult Delete(const CXString& path);
    // A file, or a folder with everything in it. Refuses (-10, nothing
    // deleted) "/", the home folder and its parents, and paths with fewer than
    // two components, judged on the normal form and on the real folder it
    // lies in. Never follows a symbolic link: a link is removed as itself.
    // The first failure is returned at once and the rest is left.
    static CXResult DeleteTree(const CXString& path);
    // NormalizePath of the text, then DeleteTree.
    static CXResult DeleteTreeAtPath(const CXString& text);
    // Moves or renames; never replaces an existing destination (-13).
    static CXResult Move(const CXString& destination, const CXString& source);
    static CXResult Rename(const CXString& newPath, const CXString& existingPath)
    {
        return Move(newPath, existingPath);
    }
    // Swaps two existing paths in one step, so a reader (or a killed writer)
    // sees either both old or both new, never one missing. A file system that
    // cannot swap answers CXResultInvalidArgument and changes nothing; a
    // missing side answers CXResultNotFound.
    static CXResult Exchange(const CXString& first, const CXString& second);
    // -13 when the destination exists; a failed copy leaves no destination.
    static CXResult CopyFile(const CXString& destination, const CXString& source);

    // Makes the complete file at replacement the target, keeping the old one
    // as the backup (target + ".abku") until the new one is in place. At every
    // moment the target or its backup holds a complete file; here the old
    // file stays reachable under the target's name until the new one replaces
    // it in one rename.
    static CXResult ReplaceWithBackup(const CXString& target, const CXString& replacement);
    // A target lost in an interrupted replacement comes back from its
    // backup; a backup left beside a whole target goes.
    static CXResult RecoverBackup(const CXString& target);
    static CXString BackupPath(const CXString& target);

    // A name beside the target for a file that will replace it:
    // target + infix + "<pid>-<n>" + suffix, n counting within the process, so
    // that no two writers share one (open it with CXStreamFile::kFresh).
    static CXString TemporaryPathFor(const CXString& target, const char* infix, const char* suffix);
    // Removes the files beside the target named as TemporaryPathFor names
    // them (or with the process id alone) whose process has ended: what a
    // write cut short by a kill left behind. Returns how many went.
    static uint32_t RemoveStaleTemporaries(const CXString& target, const char* infix, const char* suffix);
    // Whether the process whose id names a temporary has ended: no process
    // has that id, or the one that has it started after the temporary was
    // last changed (ids are reused, and the owner was alive then). Never this
    // process; an unreadable start time counts as alive.
    static bool OwnerProcessIsGone(int32_t pid, int64_t changedSeconds, int64_t changedNanoseconds);

    // ${XDG_CACHE_HOME:-$HOME/.cache}/, ending in '/'; empty when unknown.
    static CXString GetTempFolder();
    // The temporary folder with the name appended, created (mode 0700) when
    // missing; a failure to create is ignored.
    static CXString MakeTempFolder(const CXString& name);
    static CXString GetCurrentDirectory();
    static CXResult SetCurrentDirectory(const CXString& path);

    // Points of a replacement at which a test may stop the process.
    enum class ReplaceStep
    {
        BackupMade,
        ReplacementMoved,
    };
    struct ReplaceHooks
    {
        void (*step)(ReplaceStep) = nullptr;
        // Moves the target to its backup instead of linking it (as on file
        // systems without hard links).
        bool withoutLinks = false;
    };
    static void SetReplaceHooks(const ReplaceHooks& hooks);
};

// While a batch is alive on a thread, files that thread puts in place with
// ReplaceWithBackup skip their own syncs; the batch owes one sync of each file
// system they lie on, made by Flush (or when the batch ends). For a job that
// writes many new files which nothing refers to until the job records them
// (an install before its commit): a crash before Flush can lose only those
// files, and the job records nothing until Flush has succeeded.
class CXSyncBatch
{
public:
    CXSyncBatch();
    ~CXSyncBatch();
    CXSyncBatch(const CXSyncBatch&) = delete;
    CXSyncBatch& operator=(const CXSyncBatch&) = delete;

    // Syncs what is owed; the first failure is returned. The batch stays
    // open for more files.
    CXResult Flush();
    // Nothing owed so far is synced: the files were a scratch copy that a
    // later write, synced on its own, takes whole.
    void Forgo();

    // The batch alive on this thread, or null.
    static CXSyncBatch* Current();
    // A file was put in place in this folder without its syncs.
    void Owe(const std::string& nativeFolder);

private:
    CXSyncBatch* m_outer;
    std::vector<std::string> m_folders; // one folder per file system owed
    std::vector<uint64_t> m_devices;
};

// The running executable; empty when the system cannot say.
CXString CXGetExecutablePath();
// The executable's folder; for a developer build (an executable inside
// "<root>/build/<name>/..." beside that build's CMakeCache.txt) the root
// above "build".
CXString CXGetInstallationFolder();
void CXEnterInstallationFolder();
