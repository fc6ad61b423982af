/*
 * Reads installed assets out of the database and writes them either into one package file or into
 * a prebuilt package folder. KOBCreateCDP collects entries from KOBReadAssetForPackage in memory
 * and saves them only when all were read. KOBExportPrebuiltPackage first grows its set of assets
 * through Examine until a round adds nothing, then passes those that remain to KOBRunForEachKUID,
 * whose workers run KOBExportPrebuiltPackageAsset. The workers share two containers, which enter
 * the manifest after the jobs have ended. The checks come before the output folder is made, and
 * the manifest is saved last.
 */
#include "packages/KOBExportPackages.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetMessages.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndexRec.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageFormat.h"
#include "packages/KOBSourceTextures.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "copying/KOBInternalCopyAsset.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBPackageFiles.h"
#include "packages/KOBPackageServices.h"
#include "paths/CXFileSystem.h"
#include "results/VoskLogContext.h"
#include "tables/TargetPlatformList.h"
#include "tasks/ParallelJobGroup.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

// The one lock of the exports: the manifest's "assets" and the cache
// container change only under it.
std::mutex s_exportMutex;

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// An English text with "$(ASSET)", "$(DEPENDENCY)", "$(PATH)" or
// "$(PACKAGE)" filled in before it is added.
void Say(ResultsLog* log, int32_t level, const char* text, const char* field, const char* value,
         const KUID& subject = KUID::Null())
{
    // A null log drops the message here, so callers of Say need no test of their own.
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    // Without a field the text has nothing to fill in; a null value becomes an empty text.
    if (field)
        parameters.SetString(Name(field), Zel::PString(value ? value : ""));
    log->AddEntry(level, CXString(text), parameters, subject);
}

void SayAsset(ResultsLog* log, int32_t level, const char* text, const char* field, const KUID& kuid)
{
    // The KUID goes in twice: as text for the message and as the subject of the log entry. The
    // temporary string lives until Say returns, so its pointer stays valid for the call.
    Say(log, level, text, field, kuid.ToString().TextOrEmpty(), kuid);
}

TagContainer DeviceOptions(const TargetPlatformList& devices)
{
    // The copy takes its device words as tags set to 1: a list of "desktop" and "ios" becomes
    // {"desktop" = 1, "ios" = 1}.
    TagContainer options = TagContainer::MakeNew();
    for (size_t i = 0; i < devices.GetCount(); ++i)
        options.SetInt(devices.GetAt(i), 1);
    return options;
}

// The state that the rounds of checks share with Examine. The sets may overlap: a requested KUID
// that fails is not taken out of requested. The copy list is made at the end by leaving out what
// is in failed or packaged.
struct ExportSets
{
    // Starts as the caller's KUIDs and takes in the dependencies that reach the end of Examine;
    // its growth is what starts another round.
    KUIDSet requested;
    // Filled just before a KUID is checked, so one that turns up again in a later round is neither
    // checked nor reported twice.
    KUIDSet examined;
    // Holds KUIDs that got a warning as well as those with an error; neither kind is copied.
    KUIDSet failed;
    // Assets that the named dependency packages deliver. They must be installed, but the further
    // checks are skipped for them.
    KUIDSet packaged;
};

// The checks of one candidate; true unless one of them fails the export.
bool Examine(const KUID& kuid, ExportSets& sets, const TargetPlatformList& devices, ResultsLog* log)
{
    KOBAssetInfo info;
    const bool known = KOBGetAssetInfo(kuid, info, -3);
    bool result = true;
    // A warning and an error both put the KUID into failed, which keeps it out of the package;
    // only an error also turns the result false. The function doesn't leave Examine by itself, so
    // one asset can log several reasons.
    auto fail = [&](const char* text, const char* field, bool error = true) {
        SayAsset(log, error ? ResultsLevelError : ResultsLevelWarning, text, field, kuid);
        sets.failed.Insert(kuid);
        if (error)
            result = false;
    };
    // Stands before the packaged test, so an asset from a dependency package must be installed
    // too. The status words below are only looked at for a known, local asset.
    if (!known || !info.IsLocal()) {
        fail("Missing dependency $(DEPENDENCY).", "dependency");
        return result;
    }
    // Another package carries this asset, so it isn't added to requested here and its state
    // doesn't matter to this export.
    if (sets.packaged.Contains(kuid))
        return result;
    KOBPackageServices& services = KOBPackageServices::Get();
    // The flag only says that the asset is faulty; validating it again produces the details for
    // the log.
    if (info.status[1] & KOBAssetInfo::kFaulty) {
        fail("Faulty asset $(DEPENDENCY). Details follow:", "dependency");
        KOBAssetHandle handle;
        ResultsLog findings;
        // If the asset can't be opened, findings stays empty and the internal error below is
        // logged in place of the details.
        if (KOBAssetHandle::Open(handle, kuid, 0, nullptr))
            services.ValidateAsset(kuid, handle.GetAccessor().Get(), &findings);
        if (findings.GetErrorCount() + findings.GetWarningCount() == 0)
            fail("INTERNAL ERROR: Faulty-flagged asset $(DEPENDENCY) did not return any validation failures.",
                 "dependency");
        else if (log)
            log->AddEntriesFrom(findings);
    }
    if (info.status[1] & (KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies))
        fail("Faulty dependencies for asset $(DEPENDENCY).", "dependency");
    if (info.status[1] & KOBAssetInfo::kOpenForEdit)
        fail("Asset $(DEPENDENCY) is open for editing.", "dependency");
    if (info.status[0] & KOBAssetInfo::kObsolete)
        fail("Asset $(DEPENDENCY) is locally obsolete.", "dependency");
    if (!(info.status[0] & KOBAssetInfo::kUpToDate))
        fail("A new version of asset $(DEPENDENCY) is available.", "dependency", false);
    // With "ios" among the devices this is only a warning: the asset is left out and the export
    // can still succeed. Without it the same state is an error.
    if (info.IsOnTessary() && (info.IsLocallyModified() || !info.IsPristine()))
        fail("Tessary asset $(ASSET) has been locally modified.", "asset", !devices.Contains("ios"));
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr) || !handle.IsValid()) {
        fail("Unable to open $(ASSET) for reading.", "asset");
        return result;
    }
    // The accessor is held by its own reference, so the validation below can use the storage after
    // the handle has been reset.
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    handle.Reset();
    ResultsLog findings;
    // Run even when no status flag was set, so the asset's present files are checked and not just
    // what the index recorded. These findings aren't copied to the log; only the one line is.
    if (!services.ValidateAsset(kuid, storage.Get(), &findings)) {
        fail("Omitting faulty asset $(DEPENDENCY)", "dependency");
        return result;
    }
    // A dependency of this kind passes but isn't added, so it isn't packaged and its own
    // dependencies aren't followed from here.
    if (info.IsBuiltIn() || (info.status[0] & KOBAssetInfo::kInBaseContentSet))
        return result;
    if (!KOBIsKnownAuthor(kuid.userId)) {
        fail("Unable to validate UserID for asset $(DEPENDENCY)", "dependency");
        return result;
    }
    // Adding a new KUID enlarges the set, which makes the caller run another round and look up
    // this asset's dependencies. For a KUID that was requested already nothing changes.
    sets.requested.Insert(kuid);
    return result;
}

} // namespace

// The configuration is set only after the files were read. Each early return therefore gives back
// an entry without a KUID, which is how KOBCreateCDP recognises a failure.
KOBPackageEntry KOBReadAssetForPackage(const KUID& kuid, ResultsLog* log, uint32_t options)
{
    KOBPackageEntry entry;
    if (!(options & kKOBReadCompressed))
        entry.SetCompression(kKOBCompressionNone);
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr) || !handle.IsValid()) {
        KOBReportAsset(log, ResultsLevelError, "$kob_unable_to_open", kuid, kuid);
        return entry;
    }
    // A record with an editing folder has edits under way, so the asset is refused and not packed
    // half edited.
    if (!handle.Record()->editFolder.IsEmpty()) {
        KOBReportAsset(log, ResultsLevelError, "$kob_already_open_for_edit", kuid, kuid);
        return entry;
    }
    const TagContainer config = KOBGetAssetConfig(kuid);
    if (config.GetTagCount() == 0) {
        KOBReportAsset(log, ResultsLevelError, "$kob_unable_read_config", kuid, kuid);
        return entry;
    }
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    TagContainer files;
    if (!storage ||
        !KOBImportFileTree(files, storage.Get(), CXString(), entry.GetCompression().TextOrEmpty(), log, 0)) {
        KOBReportAsset(log, ResultsLevelError, "$kob_unable_read_files", kuid, kuid);
        return entry;
    }
    // The configuration travels in the entry through SetConfig, so its file must not be packed a
    // second time among the files.
    KOBRemoveConfigFileEntries(files);
    if (options & kKOBReadDropCompiledTextures)
        KOBDropCompiledTextures(files);
    entry.SetConfig(config);
    entry.SetFiles(files);
    return entry;
}

// Reading goes on after a failure so that the log names each asset that can't be packed. With
// three KUIDs of which the second fails, the first and third are still read, but nothing is saved
// and the result is false.
bool KOBCreateCDP(const CXString& path, const std::vector<KUID>& kuids, ResultsLog* log)
{
    if (kuids.empty()) {
        Say(log, ResultsLevelError, "Missing AssetID parameter: nothing to write.", nullptr, nullptr);
        return false;
    }
    TagContainer package = TagContainer::MakeNew();
    bool complete = true;
    for (const KUID& kuid : kuids) {
        const KOBPackageEntry entry = KOBReadAssetForPackage(kuid, log, kKOBReadCompressed | kKOBReadDropCompiledTextures);
        if (!entry.HasValidKUID()) {
            complete = false;
            continue;
        }
        // A null error text means that the asset was added.
        const Zel::PString error = KOBPackageAddAsset(package, entry);
        if (!error.IsNull()) {
            if (log)
                log->AddMessage(ResultsLevelError, error.TextOrEmpty());
            complete = false;
        }
    }
    if (!complete)
        return false;
    // The accessor is rooted at "/", so the native path is resolved from the top of the file
    // system.
    const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
    const Zel::PString error = KOBPackageSave(package, root.Get(), path);
    if (!error.IsNull()) {
        if (log)
            log->AddMessage(ResultsLevelError, error.TextOrEmpty());
        return false;
    }
    return true;
}

// Returns only after the queued jobs have ended, so a job may use the caller's locals by
// reference. Jobs run at the same time and must guard what they share. An empty set queues nothing
// and gives true.
bool KOBRunForEachKUID(const KUIDSet& kuids, const std::function<bool(const KUID&)>& job, bool continueAfterFailure)
{
    ParallelJobGroup group;
    for (const KUID& kuid : kuids) {
        // Waiting comes before the failure test, so a job that failed while this loop was blocked
        // is noticed before the next one is queued.
        group.WaitForRoom();
        if (!continueAfterFailure && group.GetFailed() > 0)
            break;
        // The job is captured by reference, which holds because of the Wait below; the KUID is
        // copied, so a worker doesn't depend on the loop variable.
        group.Add([&job, kuid]() { return job(kuid); });
    }
    // Needed after an early break as well: jobs already queued still run and still refer to the
    // caller's job.
    group.Wait();
    return group.GetFailed() == 0;
}

// Runs on several workers at once. The file work needs no lock because each KUID has folders of
// its own; the lock is taken only for the two shared containers. A failure returns before that
// point, so it leaves no manifest entry, and files already written are left for the caller to
// remove.
bool KOBExportPrebuiltPackageAsset(const KUID& kuid, HolvarAssetAccessor* content, TagContainer& assets,
                                   TagContainer& cache, ResultsLog* log, const TargetPlatformList& devices,
                                   const CXString& librariesPath)
{
    auto fail = [&](const char* text) {
        SayAsset(log, ResultsLevelError, text, "asset", kuid);
        return false;
    };
    const CXString folderName(kuid.ToSpacedText().Text());
    content->CreateFolder(folderName);
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, log) || !handle.IsValid())
        return fail("Unable to open $(ASSET) for reading");
    const TagContainer config = KOBGetAssetConfig(kuid);
    if (config.GetTagCount() == 0)
        return fail("Unable to read asset config file for $(ASSET)");
    AssetIndexRec* record = handle.Record();
    if (!record)
        return fail("Unable to access asset $(ASSET)");
    // Taken while the handle is open, because the handle is reset before the manifest entry is
    // built.
    const uint32_t fileHash = record->changeSignature;
    const CXAutoReference<HolvarAssetAccessor> source = handle.GetAccessor();
    if (!source)
        return fail("Unable to get source file path for $(ASSET)");
    CXAutoReference<HolvarAssetAccessor> destination;
    uint32_t options = kKOBCopyBinaryForm | kKOBCopyStrictTextures;
    if (devices.Contains("stripsource"))
        options |= kKOBCopyTextureSources;
    if (devices.Contains("desktop"))
        options |= kKOBCopyKeepCompiledTextures;
    if (!content->GetSubAccessor(destination, folderName) || !destination ||
        !KOBInternalCopyAsset(source.Get(), destination.Get(), log, options, DeviceOptions(devices)))
        return fail("Unable to copy $(ASSET) to output package");
    handle.Reset();

    // An asset without compiled libraries is normal: an empty path or a missing folder skips the
    // copy and isn't an error.
    const CXString compiled = KOBGetAssetLibraryCacheFolder(kuid, false);
    if (!compiled.IsEmpty() && CXFileSystem::IsDirectory(compiled)) {
        CXString target(librariesPath);
        target.AppendPathComponent(folderName.Text());
        // A failed creation is accepted when the folder is there anyway, since the exporter or
        // another worker may have made it first.
        if (CXFileSystem::CreateDirectory(librariesPath) != CXResultOK && !CXFileSystem::IsDirectory(librariesPath))
            return fail("Unable to create script library output folder for $(ASSET)");
        if (CXFileSystem::CreateDirectory(target) != CXResultOK && !CXFileSystem::IsDirectory(target))
            return fail("Unable to create script library output folder for $(ASSET)");
        if (!KOBCopyFileTree(compiled, target, kKOBCopyIntoExisting, log))
            return fail("Unable to copy script libraries to output folder for $(ASSET)");
    }

    // Fetched before the lock is taken, so other workers aren't held up by the lookup.
    const TagContainer cached = KOBGetCachedAssetSoup(kuid, "", false);
    std::lock_guard<std::mutex> hold(s_exportMutex);
    TagContainer entry = TagContainer::MakeNew();
    entry.SetKUID(Name("kuid"), kuid);
    // The unsigned signature is stored as a signed number with the same bits: 0xFFFFFFFF is
    // written as -1.
    entry.SetInt(Name("filehash"), int32_t(fileHash));
    // Finding a free number and using it must happen under the same lock, or two workers could
    // choose the same name. The numbers follow the order in which the copies finish, not the order
    // of the KUIDs.
    assets.SetSoup(assets.GetUnusedNumericName(), entry);
    TagContainer copy;
    copy.CopyFrom(cached);
    copy.EnsureCreated();
    cache.SetSoup(Name(kuid.ToString().TextOrEmpty()), copy);
    return true;
}

// A failed check makes the result false but doesn't stop the export: the remaining assets are
// still packaged and the folder stays. Once the folder exists, a failed copy, configuration cache
// or manifest removes it.
bool KOBExportPrebuiltPackage(const TargetPlatformList& devices, const CXString& packageBuild,
                              const CXString& outputPath, const std::vector<CXString>& dependencyPackages,
                              const KUIDSet& requested, ResultsLog* log)
{
    // An existing path is refused at the start, so the later calls to KOBPrune only remove a
    // folder that this export made.
    if (outputPath.IsEmpty() || CXFileSystem::Exists(outputPath)) {
        Say(log, ResultsLevelError, "File already exists at specified output path: $(PATH)", "path", outputPath.Text());
        return false;
    }
    bool result = true;
    ExportSets sets;
    sets.requested = requested;
    AssetIndex& index = AssetIndex::Global();
    for (const CXString& name : dependencyPackages) {
        KUIDSet assets;
        // A package with no installed assets fails the result, but the other names are still read
        // so that the log covers them all.
        if (!index.ReadPackageAssetList("packages", name.Text(), assets) || assets.IsEmpty()) {
            Say(log, ResultsLevelError, "No assets from package \"$(PACKAGE)\" are installed.", "package", name.Text());
            result = false;
            continue;
        }
        for (const KUID& kuid : assets)
            sets.packaged.Insert(kuid);
    }

    KOBPackageServices& services = KOBPackageServices::Get();
    // Suppose A is requested, A needs B and B needs C, and each lookup gives direct dependencies
    // only. The first round adds B, the second adds C, and the third adds nothing and ends the
    // loop. Cycles end too, because a KUID is examined once.
    for (bool grew = true; grew;) {
        grew = false;
        KUIDSet candidates;
        for (const KUID& kuid : sets.requested)
            KOBGetAssetDependencies(kuid, candidates);
        KOBResolveLocalObsoletionSet(candidates);
        // Added after the obsoletion step, so the caller's own KUIDs are examined exactly as they
        // were given.
        for (const KUID& kuid : sets.requested)
            candidates.Insert(kuid);
        const size_t before = sets.requested.Size();
        // Goes through candidates and not requested, because Examine inserts into requested during
        // this loop.
        for (const KUID& kuid : candidates) {
            if (sets.examined.Contains(kuid))
                continue;
            sets.examined.Insert(kuid);
            // Quitting here needs no tidying up, since nothing has been written yet.
            if (services.IsQuitting())
                return false;
            VoskLogContext context(CXString("Preparing to export"), kuid);
            if (!Examine(kuid, sets, devices, log))
                result = false;
        }
        grew = sets.requested.Size() != before;
    }
    KUIDSet exported;
    // The rounds never take anything out of requested, so failed and already packaged KUIDs are
    // dropped here.
    for (const KUID& kuid : sets.requested) {
        if (!sets.failed.Contains(kuid) && !sets.packaged.Contains(kuid))
            exported.Insert(kuid);
    }

    if (CXFileSystem::CreateDirectory(outputPath) != CXResultOK) {
        Say(log, ResultsLevelError, "Unable to create output package folder: $(PATH)", "path", outputPath.Text());
        return false;
    }
    auto join = [&](const char* name) {
        CXString path(outputPath);
        path.AppendPathComponent(name);
        return path;
    };
    const CXString contentPath = join("content");
    const CXString librariesPath = join(CXString::Format("asset-libraries-%d", kKOBPackageBuild).Text());
    CXFileSystem::CreateDirectory(contentPath);
    CXFileSystem::CreateDirectory(librariesPath);

    TagContainer manifest = TagContainer::MakeNew();
    manifest.SetString(Name("target-platform"), devices.ToText().ToPString());
    TagContainer versions = TagContainer::MakeNew();
    versions.SetInt(Name(kKOBPackageBuildText), 1);
    manifest.SetSoup(Name("target-build-versions"), versions);
    manifest.SetString(Name("kind"), Zel::PString("content-package"));
    manifest.SetString(Name("package-build-number"), packageBuild.ToPString());
    TagContainer assets = TagContainer::MakeNew();
    TagContainer cache = TagContainer::MakeNew();

    const CXAutoReference<HolvarAssetAccessor> content = HolvarAssetAccessorFolder::Make(contentPath, CXString());
    // Told to continue after a failure, so one run reports each asset that can't be copied. The
    // lambda refers to locals of this function, which is allowed because the call waits for its
    // jobs.
    const bool copied = KOBRunForEachKUID(
        exported,
        [&](const KUID& kuid) {
            return KOBExportPrebuiltPackageAsset(kuid, content.Get(), assets, cache, log, devices, librariesPath);
        },
        true);
    if (!copied) {
        KOBPrune(outputPath);
        return false;
    }
    // Both containers are put into the manifest only now, when no worker can still be changing
    // them.
    manifest.SetSoup(Name("assets"), assets);
    TagContainer caches = TagContainer::MakeNew();
    caches.SetSoup(Name(kKOBPackageBuildText), cache);
    manifest.SetSoup(Name("cache"), caches);
    if (!WritePackageConfigCache(manifest, content.Get(), join("config-cache.chump"))) {
        Say(log, ResultsLevelError, "Unable to write package config cache", nullptr, nullptr);
        KOBPrune(outputPath);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> output = HolvarAssetAccessorFolder::Make(outputPath, CXString());
    // Written after the copies and the configuration cache have succeeded, so a saved manifest
    // describes finished content.
    if (!manifest.SaveToFile(output.Get(), CXString("manifest.chump"), "chump")) {
        Say(log, ResultsLevelError, "Unable to write package manifest", nullptr, nullptr);
        KOBPrune(outputPath);
        return false;
    }
    if (log) {
        TagContainer parameters = TagContainer::MakeNew();
        // Counts the assets that were copied, which can be fewer than the checks looked at.
        parameters.SetString(Name("count"), Zel::PString(std::to_string(exported.Size()).c_str()));
        parameters.SetString(Name("path"), outputPath.ToPString());
        log->AddEntry(ResultsLevelInformation, CXString("$(COUNT) assets written to package at $(PATH)"), parameters,
                      KUID::Null());
    }
    return result;
}
