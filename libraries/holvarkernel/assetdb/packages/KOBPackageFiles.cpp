/*
 * Finds and reads the parts of a package folder and writes its configuration cache. A package name
 * is checked before it becomes part of a path; the manifest is then taken from its binary file or,
 * failing that, its text file. For the cache, each asset the manifest lists is looked up as a
 * storage in the package's folder, its configuration is read and filed under its KUID, and the
 * whole is saved before the index's folder caches are emptied.
 */
#include "packages/KOBPackageFiles.h"

#include "copying/KOBStorageEntries.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "system/VoskLog.h"

#include <cstring>

namespace {

const CXString kManifestBinary("manifest.chump");
const CXString kManifestText("config.txt");
const CXString kConfigBinary("config.chump");

} // namespace

// Checks null and empty first, so strcmp and strpbrk get real text. Both slash kinds are refused
// on every platform: "a/b" and "a\b" fail, "a.b" passes.
bool KOBIsPackageNameSafe(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

CXString KOBGetPackageFolder(const char* root, const char* name)
{
    if (!root || !KOBIsPackageNameSafe(name))
        return CXString();
    CXString folder = KOBGetLocationFolder(root);
    // Without this an unknown root would leave just the name, a relative path.
    if (folder.IsEmpty())
        return folder;
    folder.AppendPathComponent(name);
    return folder;
}

bool LoadPackageManifest(const CXString& folder, TagContainer& out)
{
    // Emptied before the first return, so a failed load never leaves the caller an earlier
    // manifest.
    out = TagContainer();
    const CXAutoReference<HolvarAssetAccessor> accessor = GetHolvarAssetAccessorForLocalFolder(folder, CXString());
    if (!accessor)
        return false;
    // A package that is not there is no error: only files that exist are read.
    auto exists = [&](const CXString& name) {
        CXString path = folder;
        path.AppendPathComponent(name.Text());
        return CXFileSystem::Exists(path);
    };
    TagContainer manifest;
    if (exists(kManifestBinary))
        manifest.LoadFromFile(accessor.Get(), kManifestBinary);
    // The tag count covers both cases: a binary file that is missing and one that gave no tags.
    // The container starts afresh before the text is read.
    if (manifest.GetTagCount() == 0 && exists(kManifestText)) {
        manifest = TagContainer();
        manifest.LoadFromFile(accessor.Get(), kManifestText);
    }
    out = manifest;
    return out.GetTagCount() != 0;
}

bool PackageManifestExists(const char* root, const char* name)
{
    const CXString folder = KOBGetPackageFolder(root, name);
    if (folder.IsEmpty())
        return false;
    CXString binary = folder;
    binary.AppendPathComponent(kManifestBinary.Text());
    if (CXFileSystem::Exists(binary))
        return true;
    CXString text = folder;
    text.AppendPathComponent(kManifestText.Text());
    return CXFileSystem::Exists(text);
}

CXAutoReference<HolvarAssetAccessor> FindAssetStorage(HolvarAssetAccessor* folder, const KUID& kuid)
{
    if (!folder || kuid.IsNull())
        return {};
    const CXString spaced(kuid.ToSpacedText().Text());
    const CXString archive = CXString::Concat(spaced, ".hvarc");
    // The archive is asked for first, so it wins when an archive and a folder of one asset lie
    // side by side.
    if (KOBStorageEntryExists(folder, archive, false))
        return KOBAccessorServices::Get().GetArchivedAccessor(folder, archive, CXString());
    if (!KOBStorageEntryExists(folder, spaced, true))
        return {};
    CXAutoReference<HolvarAssetAccessor> sub;
    if (folder->GetSubAccessor(sub, spaced) && sub)
        return sub;
    // When the accessor gives no sub accessor although the folder exists, the storage is opened by
    // its path on disk instead; an accessor without a path ends the search with null.
    CXString path = KOBAccessorServices::Get().StoragePath(folder);
    if (path.IsEmpty())
        return {};
    path.AppendPathComponent(spaced.Text());
    return GetHolvarAssetAccessorForLocalFolder(path, CXString());
}

bool WritePackageConfigCache(const TagContainer& manifest, HolvarAssetAccessor* folder, const CXString& outputPath)
{
    TagContainer cache = TagContainer::MakeNew();
    bool complete = true;
    const TagContainer assets = manifest.GetSoup(TagContainer::MakeTagName("assets"));
    const Zel::PString kuidTag = TagContainer::MakeTagName("kuid");
    // An asset without storage or configuration is skipped and only clears the complete flag. With
    // three assets and one missing, the file gets two children and the result is false.
    for (uint64_t i = 0, count = assets.GetTagCount(); i < count; ++i) {
        const KUID kuid = assets.GetSoupAt(i).GetAsKUID(kuidTag, KUID::Null());
        const CXAutoReference<HolvarAssetAccessor> storage = FindAssetStorage(folder, kuid);
        if (!storage) {
            complete = false;
            continue;
        }
        TagContainer config;
        config.LoadFromFile(storage.Get(), kConfigBinary);
        if (config.GetTagCount() == 0) {
            complete = false;
            continue;
        }
        cache.SetSoup(TagContainer::MakeTagName(kuid.ToString().Text()), config);
    }
    bool saved = false;
    if (CXPath::IsAbsolutePath(outputPath)) {
        // The path is absolute, so it is saved through an accessor over "/". The second attempt
        // runs only when the first fails and drops the leading slash: "/a/b" becomes "a/b".
        const CXAutoReference<HolvarAssetAccessor> root =
            GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
        // The storage layer's root accessor takes absolute sub paths, a plain
        // folder accessor over "/" relative ones.
        saved = root && (cache.SaveToFile(root.Get(), outputPath, "chump") ||
                         cache.SaveToFile(root.Get(), outputPath.Substring(1, outputPath.Length()), "chump"));
    }
    if (!saved)
        VoskLog::LogToCurrent(
            3, CXString::Format("WritePackageConfigCache> failed to save '%s'", outputPath.Text()).Text());
    // Emptied after the save, and also when it failed, so later reads do not use configurations
    // cached before this call.
    AssetIndex::ClearFolderConfigCaches();
    return saved && complete;
}
