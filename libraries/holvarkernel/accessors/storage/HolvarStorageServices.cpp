/*
 * Forwards the file operations to the database's own functions and keeps one process-wide pointer
 * that decides which services object callers get. Get reads that pointer on each call and falls
 * back to a default object, built on first use, when it is null. A reference handed out before an
 * Install keeps pointing at the earlier object.
 */
#include "storage/HolvarStorageServices.h"

#include "fileops/HolvarNativeFileSystemLock.h"
#include "paths/CXFileSystem.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBDatabaseFolders.h"

#include <atomic>
#include <strings.h>

namespace {

HolvarStorageServices& Defaults()
{
    static HolvarStorageServices defaults;
    return defaults;
}

std::atomic<HolvarStorageServices*> g_installed{nullptr};

// A matching prefix must end at a path separator: for folder "/a/b", "/A/B/c" is below it but
// "/a/bc" is not. A folder that ends with a slash already includes its separator.
bool Below(const CXString& path, const CXString& folder)
{
    if (folder.IsEmpty() || path.IsEmpty() || path.Length() < folder.Length())
        return false;
    if (strncasecmp(path.Text(), folder.Text(), folder.Length()) != 0)
        return false;
    return path.Length() == folder.Length() || path.Text()[folder.Length()] == '/' || folder.EndsWithSlash();
}

} // namespace

HolvarStorageServices& HolvarStorageServices::Get()
{
    HolvarStorageServices* installed = g_installed.load();
    return installed ? *installed : Defaults();
}

HolvarStorageServices* HolvarStorageServices::Install(HolvarStorageServices* services)
{
    // Only the pointer is swapped and nothing is deleted, so the caller keeps ownership and the
    // object must outlive its use.
    return g_installed.exchange(services);
}

bool HolvarStorageServices::Rename(const CXString& source, const CXString& destination)
{
    return KOBRename(source, destination, nullptr);
}

bool HolvarStorageServices::Exchange(const CXString& first, const CXString& second)
{
    return CXFileSystem::Exchange(first, second) == CXResultOK;
}

bool HolvarStorageServices::Prune(const CXString& path)
{
    return KOBPrune(path);
}

bool HolvarStorageServices::MoveToTrash(const CXString& path)
{
    return KOBMoveToTrashUsingSettings(path);
}

bool HolvarStorageServices::LockPath(const CXString& path)
{
    return HolvarLockNativeFileSystem(path);
}

void HolvarStorageServices::UnlockPath(const CXString& path)
{
    HolvarUnlockNativeFileSystem(path);
}

bool HolvarStorageServices::SplitNamedFolderPath(const CXString& path, CXString& name, CXString& rest)
{
    CXString root;
    rest = path;
    // rest goes in as the whole path; on failure it is cleared and name stays untouched.
    if (!KOBSplitLocationRoot(root, rest)) {
        rest.Clear();
        return false;
    }
    name = root;
    return true;
}

CXString HolvarStorageServices::GetNamedFolder(const char* name)
{
    return KOBGetLocationFolder(name);
}

bool HolvarStorageServices::IsInNamedFolder(const CXString& path, const char* name)
{
    const CXString folder = GetNamedFolder(name);
    return !folder.IsEmpty() && Below(path, folder);
}
