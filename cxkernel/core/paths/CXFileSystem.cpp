/*
 * Wraps the Linux file calls that create, move, copy, replace and delete files and folders,
 * turning kernel paths into native text before each system call and errno into CXResult codes.
 * Replacement goes through a temporary name, a backup and syncs; names that carry a process id let
 * a later run tell leftovers from files still being written. Tree deletion first judges the path,
 * then works relative to open folder descriptors. Many operations tell CXFolderNameCache which
 * names came or went. CXSyncBatch gathers per thread the syncs that ReplaceWithBackup would
 * otherwise make one by one. The rest finds the cache, working and installation folders.
 */
#include "paths/CXFileSystem.h"

#include "paths/CXFolderNameCache.h"

#include "paths/CXPath.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Shared by the whole process without a lock, so it has to be set while no replacement is running.
CXFileSystem::ReplaceHooks g_hooks;

std::string Native(const CXString& path)
{
    return CXPath::ToNative(path.View());
}

CXString ToCX(const std::string& text)
{
    return CXString(text.data(), text.size());
}

void Log(const std::string& line)
{
    VoskLog::LogToCurrent(3, line.c_str());
}

void Step(CXFileSystem::ReplaceStep step)
{
    if (g_hooks.step)
        g_hooks.step(step);
}

// Describes a link itself rather than its target, so a dangling link still counts as an entry. On
// failure errno is left for the caller to read.
bool LstatOK(const std::string& native, struct stat& info)
{
    return lstat(native.c_str(), &info) == 0;
}

// rename without replacing: the kernel's no-replace rename, or where the file
// system lacks it a hard link and unlink (which cannot replace either).
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only "not supported" answers go on to the fallback. Others, such as EEXIST or EXDEV, are
    // final and returned as they are; Move relies on seeing EXDEV to start a copy.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info;
    if (!LstatOK(from, info))
        return errno;
    // link fails with EEXIST when the destination is there, which gives the no-replace rule
    // without a separate look. For a moment the file has both names, so it is never without one.
    if (!S_ISDIR(info.st_mode)) {
        if (link(from.c_str(), to.c_str()) != 0)
            return errno;
        unlink(from.c_str());
        return 0;
    }
    // A folder cannot be hard-linked, and a plain rename would replace an empty folder, so the
    // destination is looked for first.
    if (LstatOK(to, info))
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Best effort: a path that cannot be opened or synced is passed over without a report. A file's
// sync covers its contents; the name it was given becomes durable only through a sync of the
// folder that holds it.
void SyncPath(const std::string& native, bool folder)
{
    const int fd = open(native.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// "a/b.txt" gives "a". A bare "b.txt" leaves nothing, and since open cannot take an empty path the
// current folder "." stands in.
std::string FolderOf(const std::string& native)
{
    std::string folder = native;
    CXPath::RemoveLastPathComponent(folder);
    return folder.empty() ? "." : folder;
}

// Tree deletion.

std::string AbsoluteNormal(const std::string& native)
{
    std::string absolute = native;
    // The component count and the comparison with the home folders only mean something on a full
    // path, so a relative one is first joined to the current folder.
    if (!CXPath::IsAbsolutePath(absolute)) {
        const CXString cwd = CXFileSystem::GetCurrentDirectory();
        absolute = std::string(cwd.View()) + "/" + absolute;
    }
    CXPath::NormalizePath(absolute);
    return absolute;
}

// Gathers the home folder from both HOME and the password entry, since the two may differ, each as
// written and with links resolved. Duplicates do no harm because the list is only searched. An
// unset or empty value adds nothing.
std::vector<std::string> HomeFolders()
{
    std::vector<std::string> homes;
    auto add = [&](const char* home) {
        if (!home || !*home)
            return;
        std::string normal = home;
        CXPath::NormalizePath(normal);
        homes.push_back(normal);
        char real[PATH_MAX];
        if (realpath(home, real))
            homes.push_back(real);
    };
    add(std::getenv("HOME"));
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        add(found->pw_dir);
    return homes;
}

// An absolute normal path that may be deleted with everything below it.
bool SafeToDelete(const std::string& absolute, const std::vector<std::string>& homes)
{
    if (CXPath::ComponentCount(absolute) < 2)
        return false;
    // Refuses a home folder and everything above it. With home "/srv/users/ann", the path
    // "/srv/users" is compared over 11 characters as "/srv/users/" and matches, so it is refused.
    // "/srv/use" is compared as "/srv/use/" against "/srv/user" and does not match, since the
    // added slash makes whole components count. Folders inside the home folder pass.
    for (const std::string& home : homes)
        if (home == absolute || home.compare(0, absolute.size() + 1, absolute + "/") == 0)
            return false;
    return true;
}

// Removes one name inside an open folder, calling itself for the contents of a subfolder. Working
// from descriptors instead of full paths means that renaming a folder higher up cannot redirect
// the deletion. Each level keeps its folder open until its children are gone.
CXResult RemoveEntry(int folder, const char* name)
{
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? CXResultNotFound : CXResultFromErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return unlinkat(folder, name, 0) == 0 ? CXResultOK : CXResultFromErrno(errno);

    // O_NOFOLLOW: should the folder be swapped for a link meanwhile, the open
    // fails rather than entering the link's target.
    const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return CXResultFailed;
    // On success the stream owns fd and closedir closes it; only when fdopendir fails does fd have
    // to be closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return CXResultFailed;
    }
    // The names are collected before anything is removed, because deleting entries while readdir
    // is still walking the folder may change what it returns.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            names.push_back(entryName);
    }
    for (const std::string& entryName : names) {
        const CXResult result = RemoveEntry(dirfd(dir), entryName.c_str());
        // An entry that vanished in the meantime is as good as deleted, so NotFound does not stop
        // the loop. Any other failure ends it and is passed up through every level.
        if (result != CXResultOK && result != CXResultNotFound) {
            closedir(dir);
            return result;
        }
    }
    closedir(dir);
    return unlinkat(folder, name, AT_REMOVEDIR) == 0 ? CXResultOK : CXResultFailed;
}

CXResult Refuse(const CXString& path, const char* why)
{
    Log("CXFileSystem::DeleteTree> refused to delete \"" + std::string(path.View()) + "\": " + why);
    return CXResultFailed;
}

// Compares ASCII letters without case and accepts a match only at the start of a path component.
// "/x/Build/msvs/debug" ends with "build/msvs/Debug", but "/x/mybuild/msvs/debug" does not,
// because the character before the match is "y" and not a slash.
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const std::string tail = suffix;
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = text[text.size() - tail.size() + i], b = tail[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return text.size() == tail.size() || text[text.size() - tail.size() - 1] == '/';
}

} // namespace

bool CXFileSystem::Exists(const CXString& path)
{
    struct stat info;
    return !path.IsEmpty() && LstatOK(Native(path), info);
}

// Follows links, unlike Exists: a dangling link exists but is no directory.
bool CXFileSystem::IsDirectory(const CXString& path)
{
    struct stat info;
    return !path.IsEmpty() && stat(Native(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int64_t CXFileSystem::GetModificationTime(const CXString& path)
{
    struct stat info;
    if (path.IsEmpty() || stat(Native(path).c_str(), &info) != 0)
        return -1;
    return int64_t(info.st_mtim.tv_sec);
}

// A folder gets -1 too, as its st_size is not a length of contents.
int64_t CXFileSystem::GetFileSize(const CXString& path)
{
    struct stat info;
    if (path.IsEmpty() || stat(Native(path).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

// The mode 0777 is narrowed by the process's umask. Only a folder made here is noted in the cache;
// one that was already there changes nothing.
CXResult CXFileSystem::CreateDirectory(const CXString& path)
{
    if (path.IsEmpty())
        return CXResultFailed;
    const std::string native = Native(path);
    if (mkdir(native.c_str(), 0777) == 0) {
        CXFolderNameCache::NoteCreated(native);
        return CXResultOK;
    }
    switch (errno) {
    case EEXIST:
        return CXResultAlreadyExists;
    case ENAMETOOLONG:
        return CXResultInvalidArgument;
    default:
        return CXResultFailed;
    }
}

CXResult CXFileSystem::Delete(const CXString& path)
{
    const std::string native = Native(path);
    struct stat info;
    if (path.IsEmpty() || !LstatOK(native, info))
        return CXResultNotFound;
    // The type comes from lstat, so a link to a folder goes to unlink and its target stays. rmdir
    // refuses a folder that still has entries, which makes DeleteTree the only way here to remove
    // a full one.
    const CXResult result = S_ISDIR(info.st_mode)
                                ? (rmdir(native.c_str()) == 0 ? CXResultOK : CXResultFailed)
                                : (unlink(native.c_str()) == 0 ? CXResultOK : CXResultFromErrno(errno));
    if (result == CXResultOK)
        CXFolderNameCache::NoteRemoved(native);
    return result;
}

CXResult CXFileSystem::DeleteTree(const CXString& path)
{
    if (path.IsEmpty() || CXPath::IsRootPath(path.View()))
        return Refuse(path, "empty or root path");
    const std::vector<std::string> homes = HomeFolders();
    const std::string native = Native(path);
    const std::string absolute = AbsoluteNormal(native);
    // The count is taken on the path as given as well as on its absolute form, so a single
    // relative name is refused however deep the current folder lies.
    if (CXPath::ComponentCount(native) < 2 || !SafeToDelete(absolute, homes))
        return Refuse(path, "too short, or the home folder");

    // Judge the real folder too, so that a link on the way cannot turn a
    // harmless-looking path into a short or a home one.
    std::string parent = absolute;
    // Only the parent is resolved. Resolving the last component too would turn a link into its
    // target, and the target would be deleted in place of the link.
    const std::string name = CXPath::RemoveLastPathComponent(parent);
    char real[PATH_MAX];
    if (!realpath(parent.c_str(), real))
        return errno == ENOENT || errno == ENOTDIR ? CXResultNotFound : CXResultFromErrno(errno);
    std::string resolved = real;
    CXPath::AppendPathComponent(resolved, name);
    if (!SafeToDelete(resolved, homes))
        return Refuse(path, "lies in a folder too close to the root, or is the home folder");

    // The folder opened is the resolved one that was just judged, and the deletion runs relative
    // to this descriptor, so the links in the original path are not walked a second time.
    const int folder = open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return CXResultFromErrno(errno);
    const CXResult result = RemoveEntry(folder, name.c_str());
    close(folder);
    CXFolderNameCache::NoteRemoved(native);
    return result;
}

// Normalises a copy; the caller's text is unchanged. All refusals are left to DeleteTree.
CXResult CXFileSystem::DeleteTreeAtPath(const CXString& text)
{
    CXString path = text;
    CXPath::NormalizePath(path);
    return DeleteTree(path);
}

CXResult CXFileSystem::Move(const CXString& destination, const CXString& source)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return CXResultInvalidArgument;
    const std::string from = Native(source), to = Native(destination);
    const int error = RenameNoReplace(from, to);
    if (error == 0) {
        CXFolderNameCache::NoteRemoved(from);
        CXFolderNameCache::NoteCreated(to);
        return CXResultOK;
    }
    struct stat info;
    // rename cannot cross file systems. Only a regular file is copied instead; a folder or a link
    // gets the EXDEV result and stays where it was. CopyFile itself refuses an existing
    // destination, so the no-replace rule holds on this path too.
    if (error == EXDEV && LstatOK(from, info) && S_ISREG(info.st_mode)) {
        // Another file system: a file is copied and the source removed.
        const CXResult copied = CopyFile(destination, source);
        if (copied != CXResultOK)
            return copied;
        // The source goes only after the copy has been written and closed without error.
        if (unlink(from.c_str()) != 0)
            return CXResultFromErrno(errno);
        CXFolderNameCache::NoteRemoved(from);
        return CXResultOK;
    }
    return CXResultFromErrno(error);
}

// The cache needs no word of this: both names existed before the swap and both exist after it.
CXResult CXFileSystem::Exchange(const CXString& first, const CXString& second)
{
    if (first.IsEmpty() || second.IsEmpty())
        return CXResultInvalidArgument;
    const std::string a = Native(first), b = Native(second);
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return CXResultOK;
    // A kernel without the call reports ENOSYS, which is given the same answer as a file system
    // that cannot swap.
    if (errno == ENOSYS)
        return CXResultInvalidArgument;
    return CXResultFromErrno(errno);
}

// The source is opened first, so a missing or unreadable one is reported before any destination is
// created.
CXResult CXFileSystem::CopyFile(const CXString& destination, const CXString& source)
{
    CXStreamFile in;
    if (!in.Open(source, CXStreamFile::kModeRead))
        return in.GetError();
    if (Exists(destination))
        return CXResultAlreadyExists;
    CXStreamFile out;
    if (!out.Open(destination, CXStreamFile::kModeWriteNew))
        return out.GetError();
    CXResult result = CXStreamCopyAll(out, in);
    // Closing can itself report a failed write, so its result counts when the copying went well;
    // an earlier error takes precedence. The destination is closed before a failed copy is
    // deleted.
    const CXResult closed = out.Close();
    if (result == CXResultOK)
        result = closed;
    if (result != CXResultOK)
        Delete(destination);
    return result;
}

CXString CXFileSystem::BackupPath(const CXString& target)
{
    return CXString::Concat(target, ".abku");
}

CXResult CXFileSystem::ReplaceWithBackup(const CXString& target, const CXString& replacement)
{
    const std::string targetNative = Native(target);
    const std::string replacementNative = Native(replacement);
    const std::string backupNative = targetNative + ".abku";

    // The new file's bytes reach the disk before its name does (in a batch,
    // before the batch's job records anything).
    CXSyncBatch* batch = CXSyncBatch::Current();
    // Without this sync a crash could leave the target's new name on a file whose contents never
    // reached the disk.
    if (!batch)
        SyncPath(replacementNative, false);

    struct stat info;
    const bool hadTarget = LstatOK(targetNative, info);
    // Only a file is replaced: a folder in the target's place would be moved
    // aside as the "backup" and left there.
    if (hadTarget && S_ISDIR(info.st_mode)) {
        // The replacement is used up whatever the outcome: the failure branches here remove it as
        // well, so the caller has no temporary to clean up.
        unlink(replacementNative.c_str());
        return CXResultFailed;
    }
    bool linked = false;
    if (hadTarget) {
        // link and the no-replace rename both fail when the backup name is taken, so an old backup
        // has to go first.
        unlink(backupNative.c_str());
        // A hard link keeps the old file under both names, so the target is
        // never missing; where links are not to be had, the target moves.
        linked = !g_hooks.withoutLinks && link(targetNative.c_str(), backupNative.c_str()) == 0;
        if (!linked) {
            const int error = RenameNoReplace(targetNative, backupNative);
            if (error != 0) {
                unlink(replacementNative.c_str());
                return CXResultFromErrno(error);
            }
        }
        Step(ReplaceStep::BackupMade);
    }

    // With the old file linked as the backup, one rename puts the new file in
    // its place; otherwise the target is free and nothing is replaced.
    const int error = linked ? (rename(replacementNative.c_str(), targetNative.c_str()) == 0 ? 0 : errno)
                             : RenameNoReplace(replacementNative, targetNative);
    if (error != 0) {
        // Undoes the backup step. A linked target never left its name, so only the extra name is
        // dropped; a moved target is moved back.
        if (linked)
            unlink(backupNative.c_str());
        else if (hadTarget)
            RenameNoReplace(backupNative, targetNative);
        unlink(replacementNative.c_str());
        return CXResultFromErrno(error);
    }
    Step(ReplaceStep::ReplacementMoved);
    CXFolderNameCache::NoteRemoved(replacementNative);
    CXFolderNameCache::NoteCreated(targetNative);
    // The folder sync makes the rename itself durable. Outside a batch it comes before the backup
    // is removed, so that the old file is not given up before the new name is on the disk.
    if (batch)
        batch->Owe(FolderOf(targetNative));
    else
        SyncPath(FolderOf(targetNative), true);
    unlink(backupNative.c_str());
    return CXResultOK;
}

// A null infix or suffix counts as empty. In process 812 the first call for "a.dat" with infix
// ".tmp" and no suffix gives "a.dat.tmp812-0", the next "a.dat.tmp812-1". TemporaryOwner parses
// this form, so the two must change together.
CXString CXFileSystem::TemporaryPathFor(const CXString& target, const char* infix, const char* suffix)
{
    static std::atomic<uint64_t> counter{0};
    // Relaxed order is enough: the numbers only have to differ between threads, and they order no
    // other memory.
    const uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
    return CXString::Format("%s%s%d-%llu%s", target.Text(), infix ? infix : "", int(getpid()),
                            static_cast<unsigned long long>(n), suffix ? suffix : "");
}

namespace {

// The process id in "<pid>" or "<pid>-<n>" between the infix and the suffix
// of a name; 0 when the name is not of that form.
pid_t TemporaryOwner(std::string_view name, std::string_view stem, std::string_view suffix)
{
    // Requiring more than both lengths leaves at least one character for the id and keeps stem and
    // suffix from overlapping in a short name.
    if (name.size() <= stem.size() + suffix.size() || name.substr(0, stem.size()) != stem ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
    // With stem "a.dat.tmp" the name "a.dat.tmp812-3" leaves "812-3", so the id is 812. "812"
    // alone is accepted too, while "812-" and "812-x" give 0, because whatever follows a dash must
    // be digits.
    const size_t dash = middle.find('-');
    const std::string_view pid = middle.substr(0, dash);
    auto digits = [](std::string_view text) {
        // Eighteen digits always fit a long long, so stoll below cannot throw for its range.
        return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid) || (dash != std::string_view::npos && !digits(middle.substr(dash + 1))))
        return 0;
    const long long value = std::stoll(std::string(pid));
    return value > 0 && value <= INT32_MAX ? pid_t(value) : 0;
}

// Seconds since the epoch at which the system started; 0 when unknown.
int64_t BootTime()
{
    // Read once and kept for the life of the process. If the line is not found the value stays 0,
    // ProcessStartNanoseconds then answers -1, and the owner is taken as alive.
    static const int64_t boot = [] {
        FILE* stat = std::fopen("/proc/stat", "re");
        long long seconds = 0;
        if (stat) {
            char line[256];
            while (std::fgets(line, sizeof line, stat))
                if (std::sscanf(line, "btime %lld", &seconds) == 1)
                    break;
            std::fclose(stat);
        }
        return int64_t(seconds);
    }();
    return boot;
}

// When the process started, in nanoseconds since the epoch, rounded down (the
// boot time is in whole seconds); -1 when it cannot be read.
int64_t ProcessStartNanoseconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* file = std::fopen(path, "re");
    if (!file)
        return -1;
    char text[1024];
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    // The name in parentheses may hold anything; the fields follow the last ')'.
    const char* at = std::strrchr(text, ')');
    const int64_t boot = BootTime();
    if (!at || boot <= 0)
        return -1;
    unsigned long long start = 0;
    // Fields 3 to 21 skipped, field 22 the start in clock ticks since boot.
    if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &start) != 1)
        return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return -1;
    // Whole seconds and the remainder are converted apart, as multiplying all the ticks by a
    // thousand million could overflow. At 100 ticks a second, a start of 12345 gives 123 seconds
    // plus 45 * 10000000, that is 450000000 nanoseconds after boot.
    return boot * 1000000000LL + int64_t(start / (unsigned long long)ticks) * 1000000000LL +
           int64_t(start % (unsigned long long)ticks) * (1000000000LL / ticks);
}

bool IsGone(pid_t pid, const struct stat& info)
{
    return CXFileSystem::OwnerProcessIsGone(int32_t(pid), int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec));
}

} // namespace

bool CXFileSystem::OwnerProcessIsGone(int32_t pid, int64_t changedSeconds, int64_t changedNanoseconds)
{
    if (pid <= 0 || pid_t(pid) == getpid())
        return false;
    // Signal 0 sends nothing and only asks whether the process exists. Any error but ESRCH, such
    // as EPERM for another user's process, means that it does.
    if (kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    const int64_t started = ProcessStartNanoseconds(pid_t(pid));
    // A process that started at second 500 cannot have written a file last changed at second 499,
    // so its id has been reused and the real owner is gone. The start being rounded down errs
    // towards alive, which at worst keeps a leftover for longer.
    return started >= 0 && started > changedSeconds * 1000000000LL + changedNanoseconds;
}

uint32_t CXFileSystem::RemoveStaleTemporaries(const CXString& target, const char* infix, const char* suffix)
{
    std::string folder = Native(target);
    const std::string name = CXPath::RemoveLastPathComponent(folder);
    if (name.empty())
        return 0;
    if (folder.empty())
        folder = ".";
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const std::string stem = name + (infix ? infix : "");
    const std::string_view tail = suffix ? suffix : "";
    std::vector<std::string> stale;
    // Within a scope of many writes the folder's one listing answers.
    const std::vector<std::string> names =
        CXFolderNameCache::Active() ? CXFolderNameCache::NamesLike(folder, stem, tail) : std::vector<std::string>();
    DIR* dir = nullptr;
    struct stat info;
    // An owner of 0 marks a name that is not a temporary of this target, so it is left alone
    // whatever its age. A link's own times are used, not its target's.
    auto gone = [&](const std::string& entry, pid_t owner) {
        return owner != 0 && fstatat(folderFd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && IsGone(owner, info);
    };
    if (CXFolderNameCache::Active()) {
        for (const std::string& entry : names)
            if (gone(entry, TemporaryOwner(entry, stem, tail)))
                stale.push_back(entry);
    } else {
        CXFolderNameCache::NoteListing();
        // The stream takes over folderFd, yet the number stays valid for fstatat and unlinkat
        // until closedir. That is why the end of the method closes either the stream or the
        // descriptor, never both.
        dir = fdopendir(folderFd);
        if (!dir) {
            close(folderFd);
            return 0;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (gone(name, TemporaryOwner(name, stem, tail)))
                stale.push_back(name);
        }
    }
    uint32_t removed = 0;
    for (const std::string& entry : stale) {
        // Files and links only, each removed as itself.
        if (fstatat(folderFd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode) &&
            unlinkat(folderFd, entry.c_str(), 0) == 0) {
            ++removed;
            std::string path = folder;
            CXPath::AppendPathComponent(path, entry);
            CXFolderNameCache::NoteRemoved(path);
        }
    }
    if (dir)
        closedir(dir);
    else
        close(folderFd);
    return removed;
}

CXResult CXFileSystem::RecoverBackup(const CXString& target)
{
    const CXString backup = BackupPath(target);
    if (!Exists(backup))
        return CXResultOK;
    // A missing target means the replacement stopped between moving the old file aside and putting
    // the new one in place, so the old file is moved back. Without a backup there is nothing to
    // do, even when the target is missing too.
    if (!Exists(target))
        return Move(target, backup);
    // Beside a whole target the backup is what a replacement killed after its
    // new file was in place left: the old file, no longer wanted.
    return Delete(backup);
}

void CXFileSystem::SetReplaceHooks(const ReplaceHooks& hooks)
{
    g_hooks = hooks;
}

CXString CXFileSystem::GetTempFolder()
{
    std::string folder;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative value is ignored, here and for HOME below, since the result would depend on the
    // current folder. With only HOME set to "/home/ann" the answer is "/home/ann/.cache/".
    if (cache && cache[0] == '/') {
        folder = cache;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeText = home && home[0] == '/' ? home : "";
        if (homeText.empty()) {
            struct passwd entry;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
                homeText = found->pw_dir;
        }
        if (homeText.empty())
            return CXString();
        folder = homeText;
        CXPath::AppendPathComponent(folder, ".cache");
    }
    CXPath::EnsureTrailingSlash(folder);
    return ToCX(folder);
}

CXString CXFileSystem::MakeTempFolder(const CXString& name)
{
    const CXString base = GetTempFolder();
    if (base.IsEmpty())
        return CXString();
    // mkdir makes one level at a time, so the base has to come before the named folder. For
    // folders that already exist the calls fail with EEXIST and change nothing.
    mkdir(Native(base).c_str(), 0700);
    std::string folder(base.View());
    CXPath::AppendPathComponent(folder, name.View());
    mkdir(CXPath::ToNative(folder).c_str(), 0700);
    return ToCX(folder);
}

CXString CXFileSystem::GetCurrentDirectory()
{
    std::vector<char> buffer(260);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return CXPathFromNativeText(CXString(buffer.data()));
        // Only ERANGE means the buffer was too small. It doubles from 260 until it has passed
        // 1048576 bytes, so the last size tried is 1064960; any other error gives an empty path.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return CXString();
        buffer.resize(buffer.size() * 2);
    }
}

// The current folder belongs to the whole process, so this changes what relative paths mean on
// every thread.
CXResult CXFileSystem::SetCurrentDirectory(const CXString& path)
{
    if (path.IsEmpty())
        return CXResultInvalidArgument;
    return chdir(Native(path).c_str()) == 0 ? CXResultOK : CXResultFromErrno(errno);
}

CXString CXGetExecutablePath()
{
    std::vector<char> buffer(260);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return CXString();
        // readlink cuts a long path short without an error and adds no terminating zero. A
        // completely filled buffer may therefore hold a cut path and is tried again at twice the
        // size.
        if (size_t(n) < buffer.size())
            return CXPathFromNativeText(CXString(buffer.data(), uint64_t(n)));
        if (buffer.size() > (1u << 20))
            return CXString();
        buffer.resize(buffer.size() * 2);
    }
}

CXString CXGetInstallationFolder()
{
    std::string folder(CXGetExecutablePath().View());
    CXPath::RemoveLastPathComponent(folder);
    for (const char* build :
         {"build/msvs-win32-x86/Debug", "build/msvs-win32-x86/Release", "build/msvs/Debug", "build/msvs/Release"}) {
        if (EndsWithNoCase(folder, build)) {
            // Each of the listed endings has three components, so three removals reach the root:
            // "/r/build/msvs/Debug" becomes "/r".
            for (int i = 0; i < 3; ++i)
                CXPath::RemoveLastPathComponent(folder);
            return ToCX(folder);
        }
    }
    // A developer build: <root>/build/<name>/[<folder>/...] holding CMakeCache.txt.
    std::string candidate = folder;
    // Climbs at most four levels. From "/r/build/dev/bin" the first parent ends in "dev", so the
    // search moves up; "/r/build/dev" has a parent ending in "build", and if it holds
    // CMakeCache.txt the answer is "/r". When no level fits, the executable's own folder is
    // returned.
    for (int depth = 0; depth < 4 && CXPath::ComponentCount(candidate) >= 2; ++depth) {
        std::string parent = candidate;
        const std::string name = CXPath::RemoveLastPathComponent(parent);
        struct stat info;
        if (CXPath::LastPathComponent(parent) == "build" && !name.empty() &&
            stat((candidate + "/CMakeCache.txt").c_str(), &info) == 0) {
            CXPath::RemoveLastPathComponent(parent);
            return ToCX(parent);
        }
        candidate = parent;
    }
    return ToCX(folder);
}

void CXEnterInstallationFolder()
{
    CXFileSystem::SetCurrentDirectory(CXGetInstallationFolder());
}

namespace {

// The innermost batch of this thread. Batches nest through m_outer like a stack, so they must end
// in reverse order and on the thread that began them.
thread_local CXSyncBatch* t_syncBatch = nullptr;

} // namespace

CXSyncBatch::CXSyncBatch() : m_outer(t_syncBatch)
{
    t_syncBatch = this;
}

CXSyncBatch::~CXSyncBatch()
{
    // The result is dropped here, so a job that must know its files are on the disk has to call
    // Flush itself before the batch ends.
    Flush();
    t_syncBatch = m_outer;
}

void CXSyncBatch::Forgo()
{
    m_folders.clear();
    m_devices.clear();
}

CXSyncBatch* CXSyncBatch::Current()
{
    return t_syncBatch;
}

// Keeps one folder for each device, as one syncfs covers a whole file system. With "/a/x" and
// "/a/y" on device 5 and "/b/z" on device 7, only "/a/x" and "/b/z" are kept. Both lists grow
// together, entry for entry.
void CXSyncBatch::Owe(const std::string& nativeFolder)
{
    struct stat info;
    if (stat(nativeFolder.c_str(), &info) != 0) {
        // Nothing to learn the file system from: sync the folder itself later.
        m_folders.push_back(nativeFolder);
        m_devices.push_back(~uint64_t(0));
        return;
    }
    for (uint64_t device : m_devices)
        if (device == uint64_t(info.st_dev))
            return;
    m_folders.push_back(nativeFolder);
    m_devices.push_back(uint64_t(info.st_dev));
}

CXResult CXSyncBatch::Flush()
{
    CXResult result = CXResultOK;
    for (const std::string& folder : m_folders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // One sync of the whole file system writes every file's data and
        // every folder entry the batch made there.
        if (fd < 0 || syncfs(fd) != 0) {
            // errno is read before Log runs, since logging may overwrite it. The loop goes on
            // after a failure so that the other file systems are still synced.
            if (result == CXResultOK)
                result = CXResultFromErrno(errno);
            Log("CXSyncBatch::Flush> cannot sync the files written below \"" + folder + "\"");
        }
        if (fd >= 0)
            close(fd);
    }
    // The lists are emptied after a failure too, so a second Flush does not try the same folders
    // again and the caller has to act on the first result.
    m_folders.clear();
    m_devices.clear();
    return result;
}
