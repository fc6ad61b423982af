/*
 * Answers questions about an asset storage and changes its entries, with the disk as second choice
 * when the accessor does not succeed. The existence, creation and deletion calls ask the accessor
 * first and then resolve a real path through NativePath. The signature likewise falls back to
 * walking the storage's folder. A null storage ends each public call early with false, an empty
 * text or 0.
 */
#include "copying/KOBStorageEntries.h"

#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "paths/CXFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// An empty name yields the storage's own folder. An empty result means there is no path on disk to
// fall back on, so callers must test for it before touching the file system.
CXString NativePath(HolvarAssetAccessor* storage, const CXString& name)
{
    CXString path = KOBAccessorServices::Get().StoragePath(storage);
    if (!path.IsEmpty() && !name.IsEmpty())
        path.AppendPathComponent(name.Text());
    return path;
}

} // namespace

bool KOBStorageEntryExists(HolvarAssetAccessor* storage, const CXString& name, bool folder)
{
    if (!storage)
        return false;
    if (folder ? storage->IsFolder(name) : storage->FileExists(name))
        return true;
    const CXString path = NativePath(storage, name);
    if (path.IsEmpty())
        return false;
    // A folder of the same name does not satisfy a file query, hence the second test.
    return folder ? CXFileSystem::IsDirectory(path) : CXFileSystem::Exists(path) && !CXFileSystem::IsDirectory(path);
}

bool KOBListStorageFolder(HolvarAssetAccessor* storage, const CXString& name, std::vector<CXString>& entries)
{
    return storage && KOBAccessorServices::Get().ListFolder(storage, name, entries);
}

bool KOBIsStorageFolder(HolvarAssetAccessor* storage, const CXString& name)
{
    return storage && (storage->IsFolder(name) || KOBAccessorServices::Get().IsFolder(storage, name));
}

bool KOBMakeStorageFolder(HolvarAssetAccessor* storage, const CXString& name)
{
    if (!storage)
        return false;
    if (storage->CreateFolder(name) || storage->IsFolder(name))
        return true;
    const CXString path = NativePath(storage, name);
    if (path.IsEmpty())
        return false;
    // The outcome of CreateDirectory is not looked at: the test after it decides, so a folder that
    // something else made in the meantime counts as success too.
    if (!CXFileSystem::IsDirectory(path))
        CXFileSystem::CreateDirectory(path);
    return CXFileSystem::IsDirectory(path);
}

CXString KOBStorageLocationString(HolvarAssetAccessor* storage)
{
    CXString location;
    if (!storage)
        return location;
    if (storage->GetLocationString(location) && !location.IsEmpty())
        return location;
    return KOBAccessorServices::Get().LocationString(storage);
}

bool KOBDeleteStorageEntry(HolvarAssetAccessor* storage, const CXString& name)
{
    if (!storage)
        return false;
    if (storage->DeleteFile(name, false))
        return true;
    const CXString path = NativePath(storage, name);
    return !path.IsEmpty() && KOBPrune(path);
}

uint32_t KOBStorageSignature(HolvarAssetAccessor* storage)
{
    uint32_t hash = 0;
    if (!storage)
        return 0;
    if (!storage->AccumulateContentHash(CXString(), hash)) {
        // Starts afresh, so nothing the failed call left in hash enters the fallback value.
        hash = 2166136261u;
        auto mix = [&hash](const void* bytes, size_t n) {
            for (size_t i = 0; i < n; ++i)
                hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
        };
        const std::string root(KOBAccessorServices::Get().StoragePath(storage).View());
        std::error_code error;
        std::vector<std::string> lines;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            const auto stamp = it->last_write_time(error).time_since_epoch().count();
            // Paths are taken relative to the root, so the storage's own location does not enter
            // the signature. A 12-byte file "a/b.txt" becomes "a/b.txt|12|" followed by its time
            // stamp.
            lines.push_back(std::filesystem::relative(it->path(), root, error).string() + "|" +
                            std::to_string(it->file_size(error)) + "|" + std::to_string(stamp));
        }
        // Listing order is the file system's: sorted, the signature is stable.
        std::sort(lines.begin(), lines.end());
        // The extra byte is the string's terminating zero and acts as a separator: without it the
        // lines "ab", "c" and "a", "bc" would feed the same bytes.
        for (const std::string& line : lines)
            mix(line.data(), line.size() + 1);
    }
    return hash ? hash : 1;
}
