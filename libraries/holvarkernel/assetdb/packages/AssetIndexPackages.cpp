#include "index/AssetIndex.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBPackageFiles.h"
#include "paths/CXFileSystem.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

Zel::PString PatchName(int32_t n)
{
    return Name(CXString::Format("patch-%d", n).Text());
}

// The configuration caches of package folders, by folder path: one process
// holds one set of package folders whatever index reads them.
struct FolderConfigCaches
{
    std::mutex lock;
    std::map<CXString, TagContainer> byFolder;
};

FolderConfigCaches& FolderCaches()
{
    static FolderConfigCaches* caches = new FolderConfigCaches();
    return *caches;
}

} // namespace

bool AssetIndex::ReadPackageAssetList(const char* root, const char* package, KUIDSet& kuids)
{
    const CXString folder = KOBGetPackageFolder(root, package);
    TagContainer manifest;
    if (folder.IsEmpty() || !LoadPackageManifest(folder, manifest))
        return false;
    const TagContainer assets = manifest.GetSoup(Name("assets"));
    const Zel::PString kuidTag = Name("kuid");
    const uint64_t count = assets.GetTagCount();
    for (uint64_t i = 0; i < count; ++i)
        kuids.Insert(assets.GetSoupAt(i).GetAsKUID(kuidTag, KUID::Null()));
    return count != 0;
}

bool AssetIndex::PatchListDiffers(const TagContainer& received)
{
    const Zel::PString from = Name("patch-from");
    const Zel::PString to = Name("patch-to");
    std::map<int32_t, int32_t> pairs;
    for (int32_t n = 0; received.HasTag(PatchName(n)); ++n) {
        const TagContainer notice = received.GetSoup(PatchName(n));
        pairs[notice.GetInt(from, 0)] = notice.GetInt(to, 0);
    }
    AssetIndexHold hold(*this);
    int32_t n = 0;
    for (; m_patchNotices.HasTag(PatchName(n)); ++n) {
        const TagContainer notice = m_patchNotices.GetSoup(PatchName(n));
        const auto found = pairs.find(notice.GetInt(from, 0));
        if (found == pairs.end() || found->second != notice.GetInt(to, 0))
            return true;
    }
    return received.HasTag(PatchName(n));
}

bool AssetIndex::HasAppliedPatches()
{
    const Zel::PString from = Name("patch-from");
    const Zel::PString to = Name("patch-to");
    AssetIndexHold hold(*this);
    for (int32_t n = 0; m_patchNotices.HasTag(PatchName(n)); ++n) {
        const TagContainer notice = m_patchNotices.GetSoup(PatchName(n));
        if (notice.GetInt(to, 0) != notice.GetInt(from, 0))
            return true;
    }
    return false;
}

bool AssetIndex::TryPackageOnce(const Zel::PString& package)
{
    AssetIndexHold hold(*this);
    if (std::find(m_triedPackages.begin(), m_triedPackages.end(), package) != m_triedPackages.end())
        return false;
    m_triedPackages.push_back(package);
    return true;
}

void AssetIndex::RefusePackage(const Zel::PString& package)
{
    TryPackageOnce(package);
}

bool AssetIndex::IsPackageRefused(const Zel::PString& package)
{
    AssetIndexHold hold(*this);
    return std::find(m_triedPackages.begin(), m_triedPackages.end(), package) != m_triedPackages.end();
}

bool AssetIndex::GetFolderConfigCache(const CXString& folder, TagContainer& out)
{
    FolderConfigCaches& caches = FolderCaches();
    std::lock_guard<std::mutex> hold(caches.lock);
    const auto found = caches.byFolder.find(folder);
    if (found != caches.byFolder.end()) {
        out = found->second;
        return true;
    }
    out = TagContainer();
    CXString path = folder;
    path.AppendPathComponent("config-cache.chump");
    if (!CXFileSystem::Exists(path))
        return false;
    const CXAutoReference<HolvarAssetAccessor> accessor = GetHolvarAssetAccessorForLocalFolder(folder, CXString());
    TagContainer cache;
    if (!accessor || !cache.LoadFromFile(accessor.Get(), CXString("config-cache.chump")) || cache.GetTagCount() == 0)
        return false;
    caches.byFolder.emplace(folder, cache);
    out = cache;
    return true;
}

void AssetIndex::ClearFolderConfigCaches()
{
    FolderConfigCaches& caches = FolderCaches();
    std::lock_guard<std::mutex> hold(caches.lock);
    caches.byFolder.clear();
}

bool KOBPatchListReceived(AssetIndex& index, const TagContainer& received)
{
    if (!index.PatchListDiffers(received))
        return false;
    index.ReadPatchNotices(received);
    index.MarkDirty(AssetIndex::kDirtyPatchNotices);
    return true;
}
