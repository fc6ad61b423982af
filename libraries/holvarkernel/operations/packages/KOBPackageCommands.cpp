/*
 * Checks the arguments of the package commands and passes them on to the functions that install,
 * remove and export. Refusals happen before the disk is changed, except that an export may already
 * have made the "packages" folder when a dependency name is refused. It also supplies the service
 * object through which a downloaded update reaches KOBApplyPrecacheDataPackage.
 */
#include "packages/KOBPackageCommands.h"

#include "containers/TagContainer.h"
#include "copying/KOBOperationServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBExportPackages.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageFiles.h"
#include "paths/CXFileSystem.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "tables/TargetPlatformList.h"

namespace {

// Logs the name as the user gave it, not the lower-cased form. A null name is shown as empty text.
void Refuse(ResultsLog* log, const char* name)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("package"), Zel::PString(name ? name : ""));
    log->AddMessage(ResultsLevelError, "$kob_package_name_refused", &parameters);
}

} // namespace

// Overrides the package update alone; whatever else the base class offers stays as the base
// defines it.
class KOBPackageOperationServices final : public KOBOperationServices
{
public:
    bool ApplyPackageUpdate(const CXString& downloadedFile, KOBResultsSink* results) override
    {
        const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
        // The index registers the package itself once the update is in.
        return KOBApplyPrecacheDataPackage(root.Get(), downloadedFile, false, dynamic_cast<ResultsLog*>(results));
    }
};

// Each call makes a new object and nothing here keeps a pointer to it, so it belongs to the
// caller.
KOBOperationServices* KOBMakePackageOperationServices()
{
    return new KOBPackageOperationServices();
}

Zel::PString KOBInstallPackageCommand(const CXString& path, ResultsLog* log)
{
    if (!path.HasPathExtension("cdp")) {
        if (log)
            log->AddMessage(ResultsLevelError, "Unsupported package format.");
        return Zel::PString();
    }
    // The download flag keeps its default of false, so a package installed by command is never
    // marked pristine, even when its digest matches.
    return KOBInstallPrebuiltPackage(path, log);
}

bool KOBUninstallPackageCommand(const char* name, ResultsLog* log)
{
    return KOBUninstallPrebuiltPackage(name, log);
}

bool KOBExportPackageCommand(const char* name, const char* packageBuild, const char* devices,
                             const std::vector<CXString>& dependencyPackages, const KUIDSet& kuids, ResultsLog* log)
{
    const CXString checked = KOBCheckPackageCommandName(name);
    // Eight characters is the longest name accepted. The length is taken after the check, which
    // only lowers letters and so does not change it.
    if (checked.IsEmpty() || checked.Length() >= 9) {
        Refuse(log, name);
        return false;
    }
    const CXString build(packageBuild ? packageBuild : "");
    if (build.IsEmpty() || build.Length() > 16) {
        if (log)
            log->AddMessage(ResultsLevelError, "The package build number must have 1 to 16 characters.");
        return false;
    }
    const CXString packages = KOBGetLocationFolder("packages");
    if (packages.IsEmpty())
        return false;
    CXFileSystem::CreateDirectory(packages);
    const CXString folder = KOBGetPackageFolder("packages", checked.Text());
    std::vector<CXString> dependencies;
    for (const CXString& dependency : dependencyPackages) {
        // Dependency names pass the same check but have no length limit here. One bad name refuses
        // the whole export instead of being left out.
        const CXString dependencyName = KOBCheckPackageCommandName(dependency.Text());
        if (dependencyName.IsEmpty()) {
            Refuse(log, dependency.Text());
            return false;
        }
        dependencies.push_back(dependencyName);
    }
    return KOBExportPrebuiltPackage(TargetPlatformList::Parse(devices), build, folder, dependencies, kuids, log);
}

CXString KOBUpdatePackageFolder(const char* name, ResultsLog* log)
{
    // A refused name and a missing "packages" location both end as an empty folder, so both give
    // the same message.
    const CXString checked = KOBCheckPackageCommandName(name);
    const CXString folder = checked.IsEmpty() ? CXString() : KOBGetPackageFolder("packages", checked.Text());
    if (folder.IsEmpty())
        Refuse(log, name);
    return folder;
}
