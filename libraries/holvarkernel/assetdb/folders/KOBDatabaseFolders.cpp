/*
 * Works out where the database's folders lie below the resources and user data roots, creates the
 * fixed ones, and decides whether a path lies inside a folder. The getters build their paths from
 * the roots on each call, except for the two library paths, which KOBSetupDatabaseFolders stores
 * under a lock. Two kinds of containment test exist: KOBIsPathInside compares settled paths and
 * keeps the last component as itself, while KOBResolvesInside follows that one too.
 * KOBSplitLocationRoot turns an absolute folder into a location tag and a relative path, and
 * KOBGetLocationFolder goes the other way.
 */
#include "folders/KOBDatabaseFolders.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "kuid/KUID.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "paths/ZelDataPaths.h"
#include "text/ZelString.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// Guards the two strings below, which set-up writes and the getters copy out. While a string is
// empty, its getter works the path out from the user data root instead.
std::mutex g_folderLock;
CXString g_libraryCacheFolder;
CXString g_userLibrariesFolder;

CXString Join(const CXString& folder, const char* component)
{
    CXString path = folder;
    path.AppendPathComponent(component);
    return path;
}

CXString Resources()
{
    return Zel::GetResourcesPath();
}

CXString UserData()
{
    return Zel::GetUserDataPath();
}

void MakeFolder(const CXString& path)
{
    if (!path.IsEmpty() && !CXFileSystem::IsDirectory(path))
        Zel::EnsureFolder(path);
}

} // namespace

// Splits off the last component, then walks up until realpath accepts a parent folder, and puts
// the names it passed back on the end. A relative path or the root comes back only normalised.
CXString KOBSettlePath(const CXString& path)
{
    CXString normal = path;
    CXPath::NormalizePath(normal);
    if (!normal.IsAbsolutePath() || normal.IsRootPath())
        return normal;
    // Resolve the deepest existing folder above the last component; what lies
    // below it does not exist yet and cannot be a link.
    std::string text(normal.View());
    const size_t slash = text.find_last_of('/');
    std::string head = text.substr(0, slash == 0 ? 1 : slash);
    std::string tail = text.substr(slash + 1);
    // If only "/u" exists, "/u/a/b/c" starts with head "/u/a/b" and tail "c", goes on to "/u/a"
    // with "b/c", and succeeds at "/u" with "a/b/c". For "/c" the head is "/" from the start,
    // which is why a slash at index 0 is kept.
    while (!head.empty()) {
        char resolved[PATH_MAX];
        const CXString native = CXPathToNative(CXString(head.data(), head.size()));
        if (::realpath(native.Text(), resolved)) {
            std::string settled(resolved);
            CXPath::AppendPathComponent(settled, tail);
            return CXString(settled.data(), settled.size());
        }
        // The root has no parent to try, so the search ends and the normalised path is returned
        // unresolved.
        if (head == "/")
            break;
        const size_t up = head.find_last_of('/');
        const std::string component = head.substr(up + 1);
        tail = tail.empty() ? component : component + "/" + tail;
        head = head.substr(0, up == 0 ? 1 : up);
    }
    return normal;
}

void KOBSetupDatabaseFolders()
{
    const CXString resources = Resources();
    const CXString user = UserData();
    if (resources.IsEmpty() || user.IsEmpty())
        return;
    const CXString cache = Join(user, "cache");
    {
        // The lock covers only the two assignments; the slow work on the disk below runs without
        // it.
        std::lock_guard<std::mutex> hold(g_folderLock);
        g_libraryCacheFolder = Join(cache, "libraries");
        g_userLibrariesFolder = Join(user, "libraries/");
    }
    MakeFolder(cache);
    const CXString trash = Join(user, "trash");
    const CXString backups = Join(user, "backups");
    // This has to come before the backups folder is made: once that exists, an old trash folder is
    // no longer renamed.
    if (CXFileSystem::Exists(trash) && !CXFileSystem::Exists(backups))
        CXFileSystem::Move(backups, trash);
    MakeFolder(backups);
    MakeFolder(Join(cache, "bookmarks"));
    MakeFolder(Join(cache, "sessions"));
    MakeFolder(Join(cache, "water"));
    MakeFolder(Join(user, "local"));
    MakeFolder(Join(user, "packages"));
    MakeFolder(Join(user, "original"));
    MakeFolder(Join(user, "editing"));
    MakeFolder(Join(user, "libraries"));
}

CXString KOBGetResourcesFolder()
{
    return Resources();
}

CXString KOBGetInstallationFolder()
{
    const CXString resources = Resources();
    return resources.IsEmpty() ? CXString() : Join(resources, "..");
}

CXString KOBGetBuiltinFolder()
{
    const CXString resources = Resources();
    return resources.IsEmpty() ? CXString() : Join(resources, "builtin");
}

CXString KOBGetPrebuiltFolder()
{
    const CXString resources = Resources();
    return resources.IsEmpty() ? CXString() : Join(resources, "prebuilt");
}

CXString KOBGetScriptsFolder()
{
    const CXString resources = Resources();
    return resources.IsEmpty() ? CXString() : Join(resources, "scripts/");
}

CXString KOBGetUserDataFolder()
{
    return UserData();
}

CXString KOBGetCacheFolder()
{
    const CXString user = UserData();
    return user.IsEmpty() ? CXString() : Join(user, "cache");
}

CXString KOBGetThumbnailsFolder()
{
    const CXString cache = KOBGetCacheFolder();
    if (cache.IsEmpty())
        return cache;
    const CXString folder = Join(cache, "thumbnails");
    MakeFolder(folder);
    return folder;
}

CXString KOBGetTempFolder()
{
    const CXString cache = KOBGetCacheFolder();
    if (cache.IsEmpty())
        return cache;
    const CXString folder = Join(cache, "temp");
    MakeFolder(folder);
    return folder;
}

CXString KOBGetScreenshotsFolder()
{
    const CXString user = UserData();
    if (user.IsEmpty())
        return user;
    const CXString folder = Join(user, "screenshots");
    MakeFolder(folder);
    return folder;
}

CXString KOBGetLibraryCacheFolder()
{
    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        if (!g_libraryCacheFolder.IsEmpty())
            return g_libraryCacheFolder;
    }
    const CXString cache = KOBGetCacheFolder();
    return cache.IsEmpty() ? CXString() : Join(cache, "libraries");
}

CXString KOBGetAssetLibraryCacheFolder(const KUID& kuid, bool create)
{
    const CXString folder = KOBGetLibraryCacheFolder();
    if (folder.IsEmpty())
        return folder;
    if (create)
        MakeFolder(folder);
    return Join(folder, kuid.ToSpacedText().Text());
}

CXString KOBGetUserLibrariesFolder()
{
    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        if (!g_userLibrariesFolder.IsEmpty())
            return g_userLibrariesFolder;
    }
    const CXString user = UserData();
    return user.IsEmpty() ? CXString() : Join(user, "libraries/");
}

CXString KOBGetLocationFolder(const char* tag)
{
    const CXString resources = Resources();
    // Without a resources folder no tag gives a path, not even the tags that lie below the user
    // data folder.
    if (resources.IsEmpty() || !tag || !*tag)
        return CXString();
    // The order of the cases matters only for the last one: a tag that matches none of the names
    // is taken as a folder below the resources.
    const std::string_view name(tag);
    if (name == "cache")
        return KOBGetCacheFolder();
    if (name == "local" || name == "original" || name == "backups" || name == "editing" || name == "settings" ||
        name == "packages") {
        const CXString user = UserData();
        return user.IsEmpty() ? CXString() : Join(user, tag);
    }
    if (name == "libraries")
        return KOBGetUserLibrariesFolder();
    if (name == "scripts")
        return Join(resources, "scripts/");
    return Join(resources, tag);
}

CXString KOBGetLocationFolder(const Zel::PString& tag)
{
    return KOBGetLocationFolder(tag.Text());
}

bool KOBIsPathInside(const CXString& folder, const CXString& path)
{
    if (folder.IsEmpty() || path.IsEmpty())
        return false;
    CXString settledFolder = KOBSettlePath(folder);
    // The boundary test at the end looks at the byte right after the folder, so the folder must
    // not end in a slash. The root loses its only character here and gets it back below.
    settledFolder.RemoveTrailingSlashes();
    if (settledFolder.IsEmpty())
        settledFolder = CXString("/");
    const CXString settledPath = KOBSettlePath(path);
    const std::string_view f = settledFolder.View();
    const std::string_view p = settledPath.View();
    // Byte for byte, as the file system names them: "U/USER" is another folder.
    if (p.substr(0, f.size()) != f)
        return false;
    // Folder "/u/a" holds "/u/a" itself and "/u/a/b", but not "/u/ab", where the byte after the
    // prefix is "b". The last condition serves the root folder, whose prefix already ends in the
    // separator.
    return p.size() == f.size() || p[f.size()] == '/' || f.back() == '/';
}

namespace {

enum class Below
{
    Inside,  // every name is there and none is a link
    Missing, // no link up to a name that is not there
    Ask,     // a link on the way, or not plainly below: resolve both
};

// Whether the path names entries below the folder, written out without empty,
// "." or ".." names, none of them a link: then it resolves to the folder's
// own resolution and below, inside it, which an lstat of each name below the
// folder shows without resolving either path (realpath reads every component
// of both).
Below PlainlyBelow(std::string_view folder, std::string_view path)
{
    // A path equal to the folder also ends here, because there is no name below the folder to look
    // at.
    if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder)
        return Below::Ask;
    size_t at = folder.size();
    if (folder.back() != '/') {
        if (path[at] != '/')
            return Below::Ask;
        ++at;
    }
    // The prefix starts as the folder with its slash and grows by one name per round. Links within
    // the folder's own path need no look, since both sides would resolve through them alike.
    std::string prefix(path.substr(0, at));
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (name.empty() || name == "." || name == "..")
            return Below::Ask;
        prefix.append(name);
        struct stat info;
        // lstat describes the name itself, where stat would follow a link and hide it.
        if (::lstat(prefix.c_str(), &info) != 0)
            return Below::Missing;
        if (S_ISLNK(info.st_mode))
            return Below::Ask;
        if (end == path.size())
            break;
        prefix.push_back('/');
        at = end + 1;
        // A trailing slash would otherwise end the loop and count as Inside without the last name
        // being resolved.
        if (at == path.size())
            return Below::Ask;
    }
    return Below::Inside;
}

} // namespace

// Tries the cheap tests first and calls realpath only when they cannot tell. The names are looked
// at as written, then in their native form, and only then are both paths resolved and compared.
bool KOBResolvesInside(const CXString& folder, const CXString& path)
{
    if (folder.IsEmpty() || path.IsEmpty())
        return false;
    // Names that are all there as written are their own native names.
    const bool asWritten =
        folder.View().find('\\') == std::string_view::npos && path.View().find('\\') == std::string_view::npos;
    // Only Inside settles the matter here. A name missing as written may still be there under its
    // native form, so Missing goes on to the second test.
    if (asWritten && PlainlyBelow(folder.View(), path.View()) == Below::Inside)
        return true;
    char resolved[PATH_MAX];
    const CXString nativeFolder = CXPathToNative(folder);
    const CXString nativePath = CXPathToNative(path);
    // What is not there holds no link below it.
    if (PlainlyBelow(nativeFolder.View(), nativePath.View()) != Below::Ask)
        return true;
    // A folder that is not there holds nothing a link could lead out of.
    if (!::realpath(nativeFolder.Text(), resolved))
        return true;
    std::string base(resolved);
    std::string settled;
    if (::realpath(nativePath.Text(), resolved)) {
        settled = resolved;
    } else {
        struct stat info;
        // realpath fails for a link whose target is missing as well as for a missing name, and
        // lstat tells the two apart. Writing through such a link would create the file at its
        // target, so it is refused.
        if (::lstat(nativePath.Text(), &info) == 0 && S_ISLNK(info.st_mode))
            return false;
        // The path is not there, so it is judged by its deepest existing parent folder, which
        // KOBSettlePath resolves.
        settled = std::string(KOBSettlePath(path).View());
    }
    // The root needs its own case: the test below would look for a slash at index 1, after the one
    // that the base already consists of.
    if (base == "/")
        return true;
    return settled == base || (settled.size() > base.size() && settled.compare(0, base.size(), base) == 0 &&
                               settled[base.size()] == '/');
}

bool KOBIsPathInLocation(const CXString& path, const char* tag)
{
    return KOBIsPathInside(KOBGetLocationFolder(tag), path);
}

bool KOBIsPathInDatabaseFolders(const CXString& path)
{
    if (Resources().IsEmpty())
        return false;
    return KOBIsPathInside(UserData(), path) || KOBIsPathInside(KOBGetLibraryCacheFolder(), path) ||
           KOBIsPathInside(KOBGetUserLibrariesFolder(), path);
}

bool KOBRelativePathUnder(const CXString& folder, const CXString& path, CXString& remainder)
{
    remainder.Clear();
    // This compares plain text and settles nothing, so both sides must already be spelled alike;
    // links and ".." are not resolved.
    if (folder.IsEmpty() || path.IsEmpty() || !path.StartsWith(folder))
        return false;
    const uint64_t length = folder.Length();
    if (path.Length() == length)
        return true;
    // With folder "/u/a" the path "/u/ab" passes the prefix test and fails here, while "/u/a/b"
    // leaves the remainder "b".
    if (path.Text()[length] != '/')
        return false;
    remainder = path.AfterIndex(int32_t(length));
    return !remainder.IsEmpty();
}

bool KOBSplitLocationRoot(CXString& root, CXString& path)
{
    if (Resources().IsEmpty()) {
        root.Clear();
        path.Clear();
        return false;
    }
    // A root that is already set is taken as it is, and the path is left untouched.
    if (!root.IsEmpty())
        return true;
    CXString remainder;
    if (KOBRelativePathUnder(UserData(), path, remainder) && !remainder.IsEmpty()) {
        // With user data in "/u", the path "/u/Local/7/x" leaves "Local/7/x", which gives the root
        // "local" and the path "7/x". Without a slash the whole remainder is the root and the path
        // becomes empty.
        const int32_t slash = remainder.FindChar('/');
        CXString candidate = slash < 0 ? remainder : remainder.Left(slash);
        candidate.ToLowerAscii();
        // Only a folder of the database's own is a root: any other folder of
        // the user's ("incoming") would be read back below another root.
        if (KOBGetLocationFolder(candidate.Text()) == Join(UserData(), candidate.Text())) {
            root = candidate;
            path = slash < 0 ? CXString() : remainder.AfterIndex(slash);
            return true;
        }
    }
    // Here the root stands for the builtin folder itself, so the whole remainder stays as the
    // path: "a/b" below it gives "builtin" and "a/b".
    if (KOBRelativePathUnder(KOBGetBuiltinFolder(), path, remainder) && !remainder.IsEmpty()) {
        path = remainder;
        root = CXString("builtin");
        return true;
    }
    // The path is cleared too, so a caller that still needs it must keep its own copy, as
    // KOBFolderLocationString does.
    root.Clear();
    path.Clear();
    return false;
}

bool KOBIsAssetStoredLocally(HolvarAssetAccessor* accessor)
{
    if (!accessor)
        return false;
    // For an archived asset this is the path of the archive file, so the asset counts by where its
    // archive lies.
    const CXString storage = KOBAccessorServices::Get().StoragePath(accessor);
    if (KOBIsPathInside(UserData(), storage))
        return true;
    return KOBIsPathInside(Resources(), storage);
}
