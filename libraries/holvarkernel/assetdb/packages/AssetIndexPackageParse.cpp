#include "index/AssetIndex.h"

#include "copying/KOBOperationServices.h"
#include "copying/KOBStorageEntries.h"
#include "fileops/KOBResultsSink.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBDownloadServices.h"
#include "packages/KOBPackageFiles.h"
#include "paths/CXFileSystem.h"
#include "system/VoskLog.h"
#include "tables/TargetPlatformList.h"
#include "time/CXClock.h"
#include "workers/CXWorkerHost.h"

#include <string>
#include <vector>

namespace {

constexpr int64_t kDownloadPollMillis = 50;

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

void Report(KOBResultsSink* results, int32_t severity, const char* key,
            std::initializer_list<std::pair<const char*, CXString>> parameters, const KUID& subject = KUID::Null())
{
    if (!results)
        return;
    TagContainer values = TagContainer::MakeNew();
    for (const auto& parameter : parameters)
        values.SetString(Name(parameter.first), parameter.second.ToPString());
    results->AddEntry(severity, CXString(key), values, subject);
}

CXString KUIDText(const KUID& kuid)
{
    return CXString(kuid.ToString().TextOrEmpty());
}

bool HasUpperCase(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            return true;
    return false;
}

bool BuiltForThisBuild(const TagContainer& manifest)
{
    return manifest.GetSoup(Name("target-build-versions")).GetInt(Name(kKOBPackageBuildText), 0) != 0;
}

// Whether the stored original copy lies in the package: a package-root tag
// with a path below the package, or a location string in its folder.
bool StoredInPackage(const AssetIndexRec& record, const std::string& package)
{
    const std::string_view root = record.originalRoot.TextOrEmpty();
    const std::string_view path(record.originalPath.Text(), record.originalPath.Length());
    if (root == "packages" || root == "builtin")
        return path.substr(0, package.size() + 1) == package + "/";
    if (root != "!")
        return false;
    for (const char* prefix : {"fld:$(packages)/", "fld:$(builtin)/", "arc:fld:$(packages)/", "arc:fld:$(builtin)/"}) {
        const std::string expected = std::string(prefix) + package;
        if (path.substr(0, expected.size()) == expected && path.size() > expected.size() &&
            (path[expected.size()] == '/' || path[expected.size()] == '|'))
            return true;
    }
    return false;
}

// Merges an asset's prebuilt cached data into its per-asset cached data.
void MergeCachedData(TagContainer target, const TagContainer& source)
{
    for (uint64_t i = 0, count = source.GetTagCount(); i < count; ++i) {
        const Zel::PString tag = source.GetTagName(i);
        switch (source.GetTagKind(tag)) {
        case BCSKindSoup: {
            TagContainer child = TagContainer::MakeNew();
            child.CopyFrom(source.GetSoupAt(i));
            target.SetSoup(tag, child);
            break;
        }
        case BCSKindInt:
            target.SetInt(tag, source.GetInt(tag, 0));
            break;
        case BCSKindFloat:
            target.SetFloat(tag, source.GetFloat(tag, 0.0f));
            break;
        case BCSKindKUID:
            target.SetKUID(tag, source.GetAsKUID(tag, KUID::Null()));
            break;
        case BCSKindText:
        case BCSKindChars:
            target.SetString(tag, source.GetString(tag));
            break;
        default:
            break;
        }
    }
}

} // namespace

bool AssetIndex::ParseAssetPackage(const char* root, const char* package, bool registerAssets, bool pristine,
                                   KOBResultsSink* results, std::atomic<int32_t>* completed, bool force,
                                   bool markForSort)
{
    const CXString name(package ? package : "");
    if (name.IsEmpty()) {
        Report(results, 3, "$kob_package_err_nameless", {});
        return false;
    }
    if (HasUpperCase(name.Text())) {
        Report(results, 3, "$kob_package_err_uppercase", {{"name", name}});
        return false;
    }
    const CXString folder = KOBGetPackageFolder(root, name.Text());
    TagContainer manifest;
    if (!KOBIsPackageNameSafe(name.Text()))
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetIndex::ParseAssetPackage> package name leaves its root: %s", name.Text()).Text());
    if (folder.IsEmpty() || !LoadPackageManifest(folder, manifest)) {
        Report(results, 3, "$kob_package_err_read", {{"name", name}});
        return false;
    }
    const Zel::PString platformText = manifest.GetString(Name("target-platform"));
    const TargetPlatformList platforms = TargetPlatformList::Parse(platformText.Text());
    if (!platforms.Contains("desktop")) {
        Report(results, 3, "$kob_package_err_platform",
               {{"name", name}, {"platform", CXString(platformText.TextOrEmpty())}});
        return false;
    }

    // A package built for another build fetches this build's data while the
    // parse goes on with what is there.
    const bool inPackagesRoot = root && std::string_view(root) == "packages";
    KOBDownloadServices& downloads = KOBDownloadServices::Get();
    std::shared_ptr<KOBDownloadTask> download;
    if (!BuiltForThisBuild(manifest)) {
        const Zel::PString platform = platforms.GetPlatform();
        if (inPackagesRoot && !platform.IsNull() && platform.Length() != 0) {
            const CXString url = KOBPrebuiltDownloadURL(downloads.PrebuiltHost(), platform.Text(), name.Text(),
                                                        manifest.GetString(Name("package-build-number")).TextOrEmpty());
            if (!url.IsEmpty())
                download = downloads.RequestDownload(url, 0, KOBDownloadServices::kPrebuiltRequest);
            while (download && !download->IsDone() && download->GetProgress() <= 0.0f)
                CXClock::SleepMillis(kDownloadPollMillis);
        } else if (!inPackagesRoot) {
            Report(results, 3, "$kob_package_err_builtin", {{"name", name}, {"build", CXString(kKOBPackageBuildText)}});
        }
    }

    ClearFolderConfigCaches();
    const bool isBase = name.EqualsText("base");
    KUIDSet kuids;
    bool posted = false;
    CXString content = folder;
    content.AppendPathComponent("content");
    if (CXFileSystem::IsDirectory(content)) {
        const CXAutoReference<HolvarAssetAccessor> contentStorage =
            GetHolvarAssetAccessorForLocalFolder(content, CXString());
        CXString cachePath = folder;
        cachePath.AppendPathComponent("config-cache.chump");
        if (!CXFileSystem::Exists(cachePath)) {
            Report(results, 1, "$kob_package_rebuild_config_cache", {{"package", name}});
            WritePackageConfigCache(manifest, contentStorage.Get(), cachePath);
        }
        TagContainer cache;
        GetFolderConfigCache(folder, cache);
        const TagContainer assets = manifest.GetSoup(Name("assets"));
        const Zel::PString kuidTag = Name("kuid");
        for (uint64_t i = 0, count = assets.GetTagCount(); i < count; ++i) {
            const TagContainer entry = assets.GetSoupAt(i);
            const KUID kuid = entry.GetAsKUID(kuidTag, KUID::Null());
            if (registerAssets) {
                const CXAutoReference<HolvarAssetAccessor> storage = FindAssetStorage(contentStorage.Get(), kuid);
                if (!storage) {
                    Report(results, 3, "$kob_package_err_asset_missing",
                           {{"package", name}, {"asset_kuid", KUIDText(kuid)}});
                } else if (force || !IsInstalledBuiltIn(kuid)) {
                    const TagContainer config = cache.GetSoup(Name(kuid.ToString().Text()));
                    posted = true;
                    CXWorkerHost::Get().QueueJob(this, [=, this] {
                        AddPackagedAsset(storage.Get(), kuid, entry, config, pristine, isBase, results);
                        if (completed)
                            completed->fetch_add(1);
                    });
                }
            }
            kuids.Insert(kuid);
        }
        CXWorkerHost::Get().WaitForOwner(this);
    }

    const bool removed = RemoveStalePackageLocations(name.Text(), kuids);
    if ((removed || posted) && markForSort)
        SortRecords(true);

    if (download) {
        while (!download->IsDone())
            CXClock::SleepMillis(kDownloadPollMillis);
        const int32_t error = download->GetError();
        CXString file;
        if (error != KOBDownloadTask::kNoError || !download->GetResult(file) || file.IsEmpty()) {
            if (error == KOBDownloadTask::kRefused)
                RefusePackage(name.ToPString());
            Report(results, 2, "$kob_package_update_failed_download",
                   {{"package", name}, {"holvarbuild", CXString(kKOBPackageBuildText)}});
        } else if (KOBOperationServices::Get().ApplyPackageUpdate(file, results)) {
            TagContainer updated;
            if (LoadPackageManifest(folder, updated))
                manifest = updated;
        }
        downloads.ReleaseDownload(download, false);
    }

    if (BuiltForThisBuild(manifest)) {
        // Compiled script libraries that come with a package are never taken
        // into the library cache: scripts are compiled here from their sources.
        CXString libraries = folder;
        libraries.AppendPathComponent(CXString::Format("asset-libraries-%d", kKOBPackageBuild).Text());
        if (CXFileSystem::IsDirectory(libraries))
            VoskLog::LogToCurrent(
                1, CXString::Format("AssetIndex::ParseAssetPackage> compiled script libraries of '%s' skipped; "
                                    "scripts are compiled from their sources",
                                    name.Text())
                       .Text());
    }

    const TagContainer cached = manifest.GetSoup(Name("cache")).GetSoup(Name(kKOBPackageBuildText));
    for (const KUID& kuid : kuids) {
        if (!IsKnown(kuid))
            continue;
        const TagContainer data = cached.GetSoup(Name(kuid.ToString().Text()));
        if (data.GetTagCount() != 0) {
            MergeCachedData(GetCachedAssetData(kuid, "", true), data);
            MarkDirty(kDirtyCachedData);
        }
        if (!registerAssets)
            continue;
        // The status answers are worked out now, validating where needed, so
        // lists of the fresh package need no validation of their own.
        AssetRecordLock record = LockRecord(kuid, true);
        if (!record)
            continue;
        record->HasMissingDependencies();
        record->HasAssetGotFaultyDependencies();
        record->IsFaulty();
    }
    return true;
}

bool AssetIndex::IsInstalledBuiltIn(const KUID& kuid)
{
    AssetIndexHold hold(*this);
    const AssetIndexRec* record = FindLocked(kuid);
    return record && record->HasStorage() && (record->status1 & AssetIndexRec::kBuiltIn);
}

bool AssetIndex::AddPackagedAsset(HolvarAssetAccessor* storage, const KUID& kuid, const TagContainer& entry,
                                  const TagContainer& config, bool pristine, bool base, KOBResultsSink* results)
{
    const CXString location = KOBStorageLocationString(storage);
    AssetIndexRec fresh(kuid);
    fresh.originalPath = Zel::String(location.Text());
    fresh.originalRoot = Zel::PString("!");
    fresh.status1 |= AssetIndexRec::kBuiltIn;
    if (base)
        fresh.status1 |= AssetIndexRec::kInBaseContentSet;
    if (pristine)
        fresh.status0 |= AssetIndexRec::kPristine;
    fresh.changeSignature = uint32_t(entry.GetInt(Name("filehash"), 0));
    fresh.localRating = 5;
    if (location.IsEmpty() || !fresh.ReadFromConfig(config, false, false)) {
        Report(results, 1, "$kob_package_err_parse", {{"asset_kuid", KUIDText(kuid)}, {"path", location}}, kuid);
        return false;
    }
    // Package content is never committed, whatever its configuration permits.
    fresh.status2 &= uint8_t(~AssetIndexRec::kCommitPrivilege);
    if (!AddOrMergeRecord(fresh, nullptr)) {
        Report(results, 1, "$kob_package_warn_ignored", {{"asset_kuid", KUIDText(kuid)}}, kuid);
        return false;
    }
    AssetRecordLock record = LockRecord(kuid, true);
    if (!record) {
        Report(results, 1, "$kob_package_err_internal", {{"asset_kuid", KUIDText(kuid)}}, kuid);
        return false;
    }
    // The refresh records what the asset depends on and lets the assets that
    // wait for it work their status out again; it lets go of the record. The
    // package's file hash stays the record's signature.
    const uint32_t signature = record->changeSignature;
    record->Refresh(true, record, &config);
    record = LockRecord(kuid, true);
    if (!record) {
        Report(results, 1, "$kob_package_err_internal", {{"asset_kuid", KUIDText(kuid)}}, kuid);
        return false;
    }
    AssetIndexHold hold(*this);
    record->changeSignature = signature;
    if (record->localRating == 255)
        record->localRating = 5;
    if (record->installTime == 0) {
        record->installTime = uint64_t(CXClock::RealtimeNanos() / 1000000000);
        record->status2 |= AssetIndexRec::kNewlyInstalled;
    }
    if (pristine) {
        record->status1 &= uint8_t(~(AssetIndexRec::kFaulty | AssetIndexRec::kWarnings));
        record->cacheFlags |= AssetIndexRec::kValidated;
    }
    return true;
}

bool AssetIndex::RemoveStalePackageLocations(const char* package, const KUIDSet& kuids)
{
    const std::string name = package ? package : "";
    if (name.empty())
        return false;
    std::vector<KUID> orphans;
    bool removed = false;
    {
        AssetIndexHold hold(*this);
        for (AssetIndexRec* record : SnapshotRecords()) {
            if (record->originalPath.IsEmpty() || kuids.Contains(record->kuid) || !StoredInPackage(*record, name))
                continue;
            record->ClearOriginalStorage();
            removed = true;
            if (!record->HasStorage())
                orphans.push_back(record->kuid);
        }
    }
    if (removed)
        MarkDirty(kDirtyRecordsAdded);
    // An asset left without any copy depends on nothing any more and has no
    // compiled scripts; what depends on it works its status out again.
    const KUIDSet none;
    KUIDSet dependants;
    for (const KUID& kuid : orphans) {
        AssetRelationTable::Dependencies().GetDependants(kuid, dependants);
        AssetRelationTable::Dependencies().SetRelations(kuid, none, this);
        KOBDeleteScriptCache(kuid);
    }
    for (const KUID& dependant : dependants)
        QueueDeferredOperation(dependant, &AssetRelationTable::UpdateDependencyStatus);
    return removed;
}
