/*
 * Turns location strings into accessors and back, hands out accessors for fixed folders, and
 * copies or measures files through accessors. A "fld:" string is cut into folder and tag, and a
 * "$(root)/" start is looked up with KOBGetLocationFolder; an "arc:" string recurses into its
 * container first. Accessors are made by the installed KOBAccessorServices, so what a location
 * gives depends on what is installed at the time of the call. KOBFolderLocationString writes the
 * form that the parser reads.
 */
#include "folders/KOBLocation.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "paths/CXPath.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFolderPrefix = "fld:";
constexpr std::string_view kArchivePrefix = "arc:";
// Location strings nest one archive in another; real ones go a few levels.
constexpr int kMaxArchiveDepth = 16;

CXString Make(std::string_view text)
{
    return CXString(text.data(), text.size());
}

CXAutoReference<HolvarAssetAccessor> NewFolderAccessor(const CXString& folder, const CXString& tag)
{
    return KOBAccessorServices::Get().MakeFolderAccessor(folder, tag);
}

void LogRefused(const char* why, std::string_view location)
{
    VoskLog::LogToCurrent(
        3, CXString::Format("KOBGetAccessorFromLocation> %s: %.*s", why, int(location.size()), location.data()).Text());
}

// A stored root name or relative path must stay below its root's folder.
bool LeavesRoot(std::string_view root, std::string_view path)
{
    // The root must be one plain name, since it becomes a folder name when it matches no fixed
    // tag.
    if (root.empty() || root.find_first_of("/\\") != std::string_view::npos || root == "." || root == "..")
        return true;
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return true;
    // Checks the path name by name. Backslashes separate names too, so a ".." between backslashes
    // is caught as well, while a name such as "..x" passes because whole names are compared.
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find_first_of("/\\", i);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(i, end - i) == "..")
            return true;
        i = end + 1;
    }
    return false;
}

CXAutoReference<HolvarAssetAccessor> FromLocation(std::string_view text, int depth)
{
    if (text.substr(0, kFolderPrefix.size()) == kFolderPrefix) {
        const std::string_view body = text.substr(kFolderPrefix.size());
        // The last bar separates the tag, so the folder may contain bars. From "fld:$(local)/7|t"
        // come the folder "$(local)/7" and the tag "t", then the root "local" and the path "7"
        // below it.
        const size_t bar = body.rfind('|');
        // Without any "|" the folder is empty.
        const std::string_view folder = bar == std::string_view::npos ? std::string_view() : body.substr(0, bar);
        const std::string_view tag = bar == std::string_view::npos ? body : body.substr(bar + 1);
        CXString path = Make(folder);
        if (folder.substr(0, 2) == "$(") {
            const size_t close = folder.find(')', 2);
            // Without a closing bracket followed by a slash, the text is no root form and is kept
            // as a literal folder.
            if (close != std::string_view::npos && close + 1 < folder.size() && folder[close + 1] == '/') {
                const std::string root(folder.substr(2, close - 2));
                const std::string_view below = folder.substr(close + 2);
                if (LeavesRoot(root, below)) {
                    LogRefused("location leaves its folder", text);
                    return {};
                }
                path = KOBGetLocationFolder(root.c_str());
                if (path.IsEmpty()) {
                    LogRefused("no folder for the location root", text);
                    return {};
                }
                path.AppendPathComponent(std::string(below).c_str());
            }
        }
        return NewFolderAccessor(path, Make(tag));
    }
    if (text.substr(0, kArchivePrefix.size()) == kArchivePrefix) {
        if (depth >= kMaxArchiveDepth) {
            LogRefused("archives nested too deeply", text);
            return {};
        }
        const std::string_view body = text.substr(kArchivePrefix.size());
        const size_t last = body.rfind('|');
        // A bar at index 0 leaves no room for a second one, and last - 1 would wrap round and
        // search the whole text.
        if (last == std::string_view::npos || last == 0)
            return {};
        // The cuts are made from the right because the container is a location with bars of its
        // own. "arc:fld:$(local)/7|t|a.x|u" gives the tag "u", the archive "a.x" and the container
        // "fld:$(local)/7|t".
        const size_t second = body.rfind('|', last - 1);
        if (second == std::string_view::npos)
            return {};
        const std::string_view container = body.substr(0, second);
        const std::string_view archive = body.substr(second + 1, last - second - 1);
        const std::string_view tag = body.substr(last + 1);
        CXAutoReference<HolvarAssetAccessor> outer = FromLocation(container, depth + 1);
        return KOBAccessorServices::Get().GetArchivedAccessor(outer.Get(), Make(archive), Make(tag));
    }
    return {};
}

// While a root is unknown its getter returns an empty folder, and that is passed on here without
// the absolute path check of GetHolvarAssetAccessorForLocalFolder.
CXAutoReference<HolvarAssetAccessor> FixedAccessor(const CXString& folder)
{
    return NewFolderAccessor(folder, CXString());
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // Without this the comparison would start before the beginning of a shorter text.
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
    });
}

int64_t StorageSize(HolvarAssetAccessor* accessor, const CXString& name, int depth)
{
    // Bounds the recursion; folders more than 64 levels below the starting one add nothing to the
    // total.
    if (depth > 64)
        return 0;
    KOBAccessorServices& services = KOBAccessorServices::Get();
    std::vector<CXString> entries;
    if (!services.ListFolder(accessor, name, entries))
        return 0;
    int64_t total = 0;
    for (const CXString& entry : entries) {
        // Entries are paths from the accessor's top, not from this folder, so they are used as
        // they are and not joined to the name.
        if (services.IsFolder(accessor, entry)) {
            total += StorageSize(accessor, entry, depth + 1);
            continue;
        }
        std::unique_ptr<CXStream> stream = accessor->OpenForReading(entry, 0);
        // A file that cannot be opened is left out and the sum goes on, so the total can be lower
        // than the real size.
        if (stream)
            total += int64_t(stream->GetSize());
    }
    return total;
}

} // namespace

CXAutoReference<HolvarAssetAccessor> KOBGetAccessorFromLocation(const CXString& location)
{
    return FromLocation(location.View(), 0);
}

CXAutoReference<HolvarAssetAccessor> GetHolvarAssetAccessorForLocalFolder(const CXString& folder, const CXString& tag)
{
    if (!CXPath::IsAbsolutePath(folder)) {
        VoskLog::LogToCurrent(
            3, CXString::Format("GetHolvarAssetAccessorForLocalFolder> path not absolute: %s", folder.Text()).Text());
        return {};
    }
    return NewFolderAccessor(folder, tag);
}

CXString KOBFolderLocationString(const CXString& folder, const CXString& tag)
{
    CXString root;
    // The split gets a copy because it shortens or clears its path, and the fallback below needs
    // the whole folder. A folder "7" below the user's "local" with the tag "t" becomes
    // "fld:$(local)/7|t".
    CXString below = folder;
    if (KOBSplitLocationRoot(root, below))
        return CXString::Format("fld:$(%s)/%s|%s", root.Text(), below.Text(), tag.Text());
    return CXString::Format("fld:%s|%s", folder.Text(), tag.Text());
}

CXAutoReference<HolvarAssetAccessor> KOBGetCacheAccessor()
{
    return FixedAccessor(KOBGetCacheFolder());
}

CXAutoReference<HolvarAssetAccessor> KOBGetDialogsAccessor()
{
    CXString folder = KOBGetResourcesFolder();
    // An unknown resources folder stays empty, so no path is built from the component alone.
    if (!folder.IsEmpty())
        folder.AppendPathComponent("dialogs");
    return FixedAccessor(folder);
}

CXAutoReference<HolvarAssetAccessor> KOBGetInternetCacheAccessor()
{
    CXString folder = KOBGetCacheFolder();
    if (!folder.IsEmpty())
        folder.AppendPathComponent("internet");
    return FixedAccessor(folder);
}

CXAutoReference<HolvarAssetAccessor> KOBGetResourcesAccessor()
{
    return FixedAccessor(KOBGetResourcesFolder());
}

CXAutoReference<HolvarAssetAccessor> KOBGetThumbnailsAccessor()
{
    return FixedAccessor(KOBGetThumbnailsFolder());
}

void KOBGetThumbnailLocation(CXAutoReference<HolvarAssetAccessor>& accessor, CXString& name)
{
    // The name is relative to the cache accessor. Unlike KOBGetThumbnailsAccessor, this does not
    // create the folder.
    accessor = KOBGetCacheAccessor();
    name = CXString("thumbnails");
}

bool KOBCopyFileBetweenAccessors(HolvarAssetAccessor* destination, HolvarAssetAccessor* source,
                                 const CXString& sourceName, const CXString& destinationName)
{
    if (!source || !destination || sourceName.IsEmpty() || destinationName.IsEmpty())
        return false;
    // The source is opened first, so a missing source leaves the destination untouched.
    std::unique_ptr<CXStream> in = source->OpenForReading(sourceName, 0);
    if (!in)
        return false;
    std::unique_ptr<CXStream> out = destination->OpenForWriting(destinationName, HolvarStreamModeCreateWrite);
    if (!out)
        return false;
    const uint64_t length = in->GetSize();
    // The chunk is at least one byte, so the buffer is never empty. With a length of 0 the loop is
    // skipped, and the destination is still opened and closed.
    const uint64_t chunk = std::min<uint64_t>(std::max<uint64_t>(length, 1), kKOBCopyChunkBytes);
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    uint64_t copied = 0;
    while (copied < length) {
        const uint64_t want = std::min(length - copied, chunk);
        const uint64_t got = in->ReadBytes(buffer.data(), want);
        // The length was taken once at the start, so a short read means failure and not the end of
        // the file.
        if (got != want || out->Write(buffer.data(), got) != got) {
            // A write stream that recorded a failure leaves its target alone.
            out->SetError(CXResultFailed);
            return false;
        }
        copied += got;
    }
    // Success depends on Close as well, because a failure may only show when the stream is
    // finished.
    return out->Close() == CXResultOK;
}

int64_t KOBGetAssetStorageSize(HolvarAssetAccessor* accessor, const CXString& name)
{
    if (!accessor)
        return 0;
    // An archive is measured as the one file it is; other names are listed as folders and summed
    // up.
    if (EndsWithNoCase(name.View(), ".hvarc")) {
        std::unique_ptr<CXStream> stream = accessor->OpenForReading(name, 0);
        return stream ? int64_t(stream->GetSize()) : 0;
    }
    return StorageSize(accessor, name, 0);
}

CXString KOBGetPackageRootFolder(HolvarAssetAccessor* accessor)
{
    if (!accessor)
        return CXString();
    CXString path = KOBAccessorServices::Get().StoragePath(accessor);
    if (!KOBIsPathInLocation(path, "packages") && !KOBIsPathInLocation(path, "builtin"))
        return CXString();
    // Two components come off: a storage path "/u/packages/p/a" gives "/u/packages".
    CXString removed;
    path.RemoveLastPathComponent(removed);
    path.RemoveLastPathComponent(removed);
    return path;
}

CXString KOBDescribeAccessor(HolvarAssetAccessor* accessor)
{
    if (!accessor)
        return CXString("HolvarAssetAccessor{NULL}");
    return CXString::Format("HolvarAssetAccessor{%s}", KOBAccessorServices::Get().LocationString(accessor).Text());
}
