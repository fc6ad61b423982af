/*
 * Moves package files into the asset database and keeps the index in step with the disk. Packages
 * of separate assets are handed entry by entry to KOBInstallAsset, while a prebuilt package is one
 * entry that becomes a whole folder under "packages". For prebuilt packages, the list of assets is
 * read from the installed folder, so it has to be taken before that folder is moved or deleted.
 * New content is unpacked and checked in a side folder, then renamed into place, and only after
 * that registered. Updates follow the same idea but replace just one build's libraries and merge
 * two manifests.
 */
#include "packages/KOBInstallPackages.h"

#include "containers/TagContainer.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageFiles.h"
#include "packages/KOBPackageFormat.h"
#include "packages/KOBPackageServices.h"
#include "paths/CXFileSystem.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace {

void ReportPath(ResultsLog* log, const char* key, const char* name, const char* value)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName(name), Zel::PString(value ? value : ""));
    log->AddMessage(ResultsLevelError, key, &parameters);
}

// Names and values come in pairs, and a null name leaves its pair out. A null value becomes empty
// text, so the placeholder still gets a parameter.
void Report(ResultsLog* log, const char* key, const char* name1 = nullptr, const char* value1 = nullptr,
            const char* name2 = nullptr, const char* value2 = nullptr)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    if (name1)
        parameters.SetString(TagContainer::MakeTagName(name1), Zel::PString(value1 ? value1 : ""));
    if (name2)
        parameters.SetString(TagContainer::MakeTagName(name2), Zel::PString(value2 ? value2 : ""));
    log->AddMessage(ResultsLevelError, key, &parameters);
}

CXAutoReference<HolvarAssetAccessor> RootAccessor()
{
    return HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
}

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// A fresh folder name in the database's temporary folder, on the same disk
// as "packages" so that the swap is a rename.
CXString FreshTemporaryFolder(const CXString& identifier, const char* purpose)
{
    // The process id separates running processes and the counter separates calls and threads
    // within one. The first call for "abc" with purpose "new" in process 70 gives
    // "package-abc-new-70-0".
    static std::atomic<uint32_t> counter{0};
    const CXString temp = KOBGetTempFolder();
    // An empty result means there is no temporary folder, and callers must test for it before
    // building an accessor.
    if (temp.IsEmpty())
        return temp;
    CXString folder(temp);
    folder.AppendPathComponent(CXString::Format("package-%s-%s-%d-%u", identifier.Text(), purpose, int(getpid()),
                                                unsigned(counter.fetch_add(1)))
                                   .Text());
    // A process id can come round again, so a folder of this name may be left from an earlier run.
    // Its files must not mix with the new ones.
    KOBPrune(folder);
    return folder;
}

// Opens a one-entry package; the entry and the identifier when usable.
bool OpenOneEntryPackage(HolvarAssetAccessor* root, const CXString& path, ResultsLog* log, TagContainer& package,
                         CXString& identifier)
{
    const Zel::PString error = KOBPackageOpen(package, root, path);
    // KOBPackageOpen returns the error as text, and a null string means success.
    if (!error.IsNull()) {
        Report(log, "$kob_unreadable_contentpackage_error", "package", path.Text(), "error", error.TextOrEmpty());
        return false;
    }
    const Zel::PString named = package.GetString(Name("package-identifier"));
    if (KOBPackageGetAssetCount(package) != 1 || named.IsNull() || named.Length() == 0) {
        Report(log, "$kob_unreadable_contentpackage");
        return false;
    }
    // The name comes out of the file and later becomes a folder name, so it is used only in its
    // cleaned form.
    identifier = KOBMakePackageIdentifier(named.TextOrEmpty());
    return true;
}

// The assets the installed package's manifest lists (read while its folder
// is in place).
KUIDSet PackageAssets(const CXString& identifier)
{
    KUIDSet listed;
    AssetIndex::Global().ReadPackageAssetList("packages", identifier.Text(), listed);
    return listed;
}

// Every record stored in the package loses that copy; those left without
// any copy leave the index.
void RemovePackageRecords(const CXString& identifier, const KUIDSet& listed)
{
    AssetIndex& index = AssetIndex::Global();
    // The empty set names no asset that keeps its location in this package, so the locations of
    // all of them go.
    index.RemoveStalePackageLocations(identifier.Text(), KUIDSet());
    for (const KUID& kuid : listed) {
        AssetRecordLock holder = index.LockRecord(kuid, true);
        // An asset that is also stored elsewhere keeps its record. Only the KUIDs in the caller's
        // list are looked at, which is why the list has to be complete before the folder goes.
        if (holder && !holder->HasStorage())
            index.RemoveRecord(holder);
    }
}

// Shared by a new installation and by the restoring of an old one, so that both register with the
// same options apart from the pristine mark and the log.
bool RegisterPackage(const CXString& identifier, bool pristine, ResultsLog* log)
{
    return AssetIndex::Global().ParseAssetPackage("packages", identifier.Text(), true, pristine, log, nullptr, true,
                                                  true);
}

} // namespace

// Replaces bytes one for one: ".a/b" becomes "_a_b", and ".." becomes "_." because only a leading
// dot is changed. Null gives an empty identifier.
CXString KOBMakePackageIdentifier(const char* text)
{
    std::string identifier(text ? text : "");
    for (size_t i = 0; i < identifier.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(identifier[i]);
        // The unsigned copy matters: with a signed char, bytes from 128 up would be negative and
        // be caught by the wrong test.
        if (c < 32 || c > 126 || c == '/' || c == ':' || c == '\\' || (i == 0 && c == '.'))
            identifier[i] = '_';
    }
    return CXString(identifier.data(), identifier.size());
}

CXString KOBCheckPackageCommandName(const char* name)
{
    CXString lower(name ? name : "");
    lower.ToLowerAscii();
    if (lower.IsEmpty() || lower.EqualsText(".") || lower.EqualsText(".."))
        return CXString();
    // A name passes only if cleaning it changes nothing. "Route-1" is lowered to "route-1" and
    // accepted, while "a/b" would become "a_b" and is refused rather than quietly pointing at
    // another folder.
    if (!KOBMakePackageIdentifier(lower.Text()).Equals(lower) || !KOBIsPackageNameSafe(lower.Text()))
        return CXString();
    return lower;
}

uint32_t KOBInstallCDP(const CXString& path, ResultsLog* log, uint32_t options, bool* commitFlag,
                       KOBInstallPrompt* prompt)
{
    const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
    TagContainer package;
    const Zel::PString error = KOBPackageOpen(package, root.Get(), path);
    if (!error.IsNull()) {
        ReportPath(log, "$kob_unreadable_cdp", "file_path", path.Text());
        return 0;
    }
    uint32_t installed = 0;
    for (uint32_t i = 0; i < KOBPackageGetAssetCount(package); ++i) {
        const KOBPackageEntry entry = KOBPackageGetAsset(package, i);
        // A null KUID means this asset was not installed. The remaining entries are still tried
        // unless the prompt has asked to stop, and that request is looked at only after such a
        // failure.
        if (!KOBInstallAsset(entry, log, options, commitFlag, prompt).IsNull())
            ++installed;
        else if (prompt && prompt->stopRequested.load())
            break;
    }
    return installed;
}

Zel::PString KOBInstallPrebuiltPackage(const CXString& path, ResultsLog* log, bool verifiedDownload)
{
    const CXAutoReference<HolvarAssetAccessor> root = RootAccessor();
    TagContainer package;
    CXString identifier;
    if (!OpenOneEntryPackage(root.Get(), path, log, package, identifier))
        return Zel::PString();
    const CXString folder = KOBGetPackageFolder("packages", identifier.Text());
    const KOBPackageEntry entry = KOBPackageGetAsset(package, 0);
    const TagContainer files = entry.GetFiles();
    const Zel::PString compression = entry.GetCompression();
    // Reports and yields the empty result, so that each failure below can clean up first and then
    // return in one step.
    auto failed = [&](const char* key) {
        Report(log, key, "package", identifier.Text());
        return Zel::PString();
    };
    if (folder.IsEmpty())
        return failed("$kob_failed_install_contentpackage");
    // The whole tree is checked before the first file is written, so a package with one bad entry
    // leaves nothing on disk.
    if (!KOBCheckPackageFileTree(files, compression.TextOrEmpty(), kKOBTreeAnyType, log))
        return failed("$kob_failed_install_contentpackage");

    // The new files go into a temporary folder; the installed package is
    // replaced only once they are complete.
    const CXString fresh = FreshTemporaryFolder(identifier, "new");
    const CXAutoReference<HolvarAssetAccessor> target =
        fresh.IsEmpty() ? CXAutoReference<HolvarAssetAccessor>() : HolvarAssetAccessorFolder::Make(fresh, CXString());
    // Extraction can fail with part of the files written, so the temporary folder is removed
    // whole. Up to here the installed package has not been touched.
    if (!target || !KOBExtractFileTree(files, target.Get(), CXString(), compression.TextOrEmpty(), log,
                                       kKOBTreeAnyType)) {
        if (!fresh.IsEmpty())
            KOBPrune(fresh);
        return failed("$kob_failed_install_contentpackage");
    }

    // Has to come before the rename below, because the list is read from the manifest in the
    // installed folder.
    const KUIDSet previous = PackageAssets(identifier);
    CXString aside;
    if (CXFileSystem::Exists(folder)) {
        aside = FreshTemporaryFolder(identifier, "old");
        // If the old folder cannot be moved it stays where it is with its records intact, and only
        // the new files are discarded.
        if (aside.IsEmpty() || !KOBRename(folder, aside, log)) {
            KOBPrune(fresh);
            return failed("$kob_failed_overwrite_contentpackage");
        }
    }
    // The old assets leave the index before the new folder is registered. Otherwise an asset that
    // the new package no longer lists would keep a record pointing into it.
    RemovePackageRecords(identifier, previous);
    // Undoes a swap at either failure point. The new folder's assets are listed before it is
    // pruned, then their records go, and the old folder is moved back and registered again. That
    // registration passes no pristine mark and no log, so the caller's log shows the failure that
    // led here and not the recovery.
    auto restore = [&]() {
        const KUIDSet added = PackageAssets(identifier);
        KOBPrune(folder);
        RemovePackageRecords(identifier, added);
        if (!aside.IsEmpty() && KOBRename(aside, folder, nullptr))
            RegisterPackage(identifier, false, nullptr);
    };
    if (!KOBRename(fresh, folder, log)) {
        KOBPrune(fresh);
        restore();
        return failed("$kob_failed_install_contentpackage");
    }
    // Both conditions are needed: the caller vouches for where the file came from, and the digest
    // ties the entry to its content.
    const bool pristine = verifiedDownload && entry.IsDigestValid();
    if (!RegisterPackage(identifier, pristine, log)) {
        restore();
        return failed("$kob_failed_install_contentpackage");
    }
    // The old files are deleted only after the new package is registered, since until then restore
    // may need them.
    if (!aside.IsEmpty())
        KOBPrune(aside);
    KOBPackageServices::Get().SendUsageStatisticsHit("dlc-install-package", identifier.Text());
    return identifier.ToPString();
}

bool KOBUninstallPrebuiltPackage(const char* name, ResultsLog* log)
{
    const CXString checked = KOBCheckPackageCommandName(name);
    if (checked.IsEmpty()) {
        Report(log, "$kob_package_name_refused", "package", name ? name : "");
        return false;
    }
    // The argument reads the manifest, so the records have to go before the folder. If the
    // deletion then fails, the result is false although the index no longer knows the package.
    RemovePackageRecords(checked, PackageAssets(checked));
    const CXString folder = KOBGetPackageFolder("packages", checked.Text());
    if (folder.IsEmpty() || !KOBPrune(folder)) {
        Report(log, "Unable to fully delete package files for \"$(PACKAGE)\".", "package", checked.Text());
        return false;
    }
    return true;
}

bool KOBApplyPrecacheDataPackage(HolvarAssetAccessor* root, const CXString& path, bool reregister, ResultsLog* log)
{
    TagContainer package;
    CXString identifier;
    if (!OpenOneEntryPackage(root, path, log, package, identifier))
        return false;
    const CXString folder = KOBGetPackageFolder("packages", identifier.Text());
    // An update only adds to an installed package and never creates one.
    if (folder.IsEmpty() || !CXFileSystem::IsDirectory(folder)) {
        Report(log, "$kob_package_update_target_dne");
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> installed = HolvarAssetAccessorFolder::Make(folder, CXString());
    TagContainer manifest;
    // The installed manifest is kept in memory from here on. It is changed below and written back
    // as the last step on disk.
    if (!manifest.LoadFromFile(installed.Get(), CXString("manifest.chump"), "chump") ||
        manifest.GetString(Name("kind")).CompareText("content-package") != 0) {
        Report(log, "$kob_package_update_failed_open");
        return false;
    }
    const KOBPackageEntry entry = KOBPackageGetAsset(package, 0);
    // The folder lies beside the package folder, for example "abc-temp" next to "abc". It has a
    // fixed name, so what an interrupted update left behind is cleared before use.
    const CXString temp = CXString::Format("%s-temp", folder.Text());
    auto dropTemp = [&]() { KOBPrune(temp); };
    KOBPrune(temp);
    const CXAutoReference<HolvarAssetAccessor> update = HolvarAssetAccessorFolder::Make(temp, CXString());
    if (!KOBCheckPackageFileTree(entry.GetFiles(), entry.GetCompression().TextOrEmpty(), kKOBTreeAnyType, log) ||
        !KOBExtractFileTree(entry.GetFiles(), update.Get(), CXString(), entry.GetCompression().TextOrEmpty(), log,
                            kKOBTreeAnyType)) {
        dropTemp();
        Report(log, "$kob_package_update_failed_extract");
        return false;
    }
    TagContainer data;
    // The update carries a manifest of its own, which can be read only once it is unpacked. Its
    // kind keeps an ordinary package from being merged by mistake.
    if (!data.LoadFromFile(update.Get(), CXString("manifest.chump"), "chump") ||
        data.GetString(Name("kind")).CompareText("precache-data-package") != 0) {
        dropTemp();
        Report(log, "$kob_package_update_failed_extract");
        return false;
    }
    const Zel::PString build = Name(kKOBPackageBuildText);
    // The update must come from the same package build and platform as the installed package, and
    // must name this program's build. A missing build entry reads as 0 and so counts as a
    // mismatch.
    if (manifest.GetString(Name("package-build-number")) != data.GetString(Name("package-build-number")) ||
        manifest.GetString(Name("target-platform")) != data.GetString(Name("target-platform")) ||
        data.GetSoup(Name("target-build-versions")).GetInt(build, 0) == 0) {
        dropTemp();
        Report(log, "$kob_package_update_version_mismatch");
        return false;
    }

    // The new libraries are copied beside the old ones and swapped in, so a
    // failed copy leaves the installed package as it was.
    const CXString librariesName = CXString::Format("asset-libraries-%d", kKOBPackageBuild);
    CXString libraries(folder);
    libraries.AppendPathComponent(librariesName.Text());
    const CXString incoming = CXString::Format("%s-new", libraries.Text());
    CXString source(temp);
    source.AppendPathComponent(librariesName.Text());
    // A leftover incoming folder would otherwise be mixed with the new copy, or be swapped in when
    // the update brings no libraries.
    KOBPrune(incoming);
    if (CXFileSystem::IsDirectory(source) && !KOBCopyFileTree(source, incoming, 0, log)) {
        KOBPrune(incoming);
        dropTemp();
        Report(log, "$kob_package_update_failed_install");
        return false;
    }
    // Runs even when the update has no libraries folder, so the old libraries of this build are
    // dropped in that case. Folders of other builds have other numbers and are not touched.
    KOBPrune(libraries);
    if (CXFileSystem::IsDirectory(incoming) && !KOBRename(incoming, libraries, log)) {
        KOBPrune(incoming);
        dropTemp();
        Report(log, "$kob_package_update_failed_install");
        return false;
    }
    TagContainer cache = manifest.GetOrAddSoup(Name("cache"));
    TagContainer built = data.GetSoup(Name("cache")).GetSoup(build);
    // An update without a cache entry for this build would give an unassigned container. Creating
    // it means the manifest gets an empty entry instead.
    built.EnsureCreated();
    cache.SetSoup(build, built);
    // The changed container is set back into the manifest explicitly, and the versions below are
    // treated the same way.
    manifest.SetSoup(Name("cache"), cache);
    TagContainer versions = manifest.GetOrAddSoup(Name("target-build-versions"));
    versions.SetInt(build, 1);
    manifest.SetSoup(Name("target-build-versions"), versions);
    // What is still needed from the update has been read into memory, so its files can go before
    // the manifest is saved.
    dropTemp();
    // Saved after the libraries are in place, so the manifest does not list this build before its
    // files are there.
    if (!manifest.SaveToFile(installed.Get(), CXString("manifest.chump"), "chump")) {
        Report(log, "$kob_package_update_failed_save");
        return false;
    }
    // With reregister false the caller has to register the package itself, or the index will not
    // have read the merged manifest. Here a failed registration does not undo the merge.
    if (reregister && !AssetIndex::Global().ParseAssetPackage("packages", identifier.Text(), true, false, log, nullptr,
                                                              true, true)) {
        Report(log, "$kob_failed_install_contentpackage", "package", identifier.Text());
        return false;
    }
    const CXString event = CXString::Format("%s:%s:%d", identifier.Text(),
                                            manifest.GetString(Name("package-build-number")).TextOrEmpty(),
                                            kKOBPackageBuild);
    KOBPackageServices::Get().SendUsageStatisticsHit("dlc-update-package", event.Text());
    return true;
}
