#include "UtilAssetCommands.h"

#include "ForEachKUIDParallel.h"
#include "UtilAssetCommandServices.h"
#include "UtilCommandContext.h"
#include "UtilCommandServices.h"
#include "UtilPackageNames.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "paths/CXFileSystem.h"
#include "results/ResultsLog.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using utilcmd::Add;
using utilcmd::Fill;
using utilcmd::ParseStrict;
using utilcmd::Text;

namespace {

constexpr int32_t kFolderJobSlots = 8;
constexpr size_t kMostPackageNameLength = 8;
constexpr size_t kMostBuildLength = 16;

bool IsInstalled(const KUID& kuid)
{
    KOBAssetInfo info;
    return KOBGetAssetInfo(kuid, info, 0) && info.IsLocal();
}

// The sub-folders of a folder, by name; links are never followed, so a
// search stays below the folder it was given.
std::vector<CXString> SubFolders(const CXString& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Text(), error)) {
        std::error_code entryError;
        if (entry.is_symlink(entryError) || !entry.is_directory(entryError))
            continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<CXString> folders;
    for (const std::string& name : names) {
        CXString child = folder;
        child.AppendPathComponent(name.c_str());
        folders.push_back(child);
    }
    return folders;
}

bool HoldsFile(const CXString& folder, const char* name)
{
    CXString path = folder;
    path.AppendPathComponent(name);
    std::error_code error;
    return std::filesystem::is_regular_file(path.Text(), error);
}

// Queues an install job for every asset folder below the folder (an asset
// folder is never searched further); the count of asset folders found.
int32_t InstallAssetsUnderFolder(const CXString& folder, ResultsLog* log, ForEachMPHelper& group, bool& quitting)
{
    if (folder.IsEmpty())
        return 0;
    if (HoldsFile(folder, "config.txt") || HoldsFile(folder, "config.chump")) {
        group.Post([folder, log] { return !UtilAssetCommandServices::Get().InstallAssetFromPath(folder, log).IsNull(); });
        return 1;
    }
    int32_t count = 0;
    for (const CXString& child : SubFolders(folder)) {
        count += InstallAssetsUnderFolder(child, log, group, quitting);
        if (quitting)
            break;
        if (UtilCommandServices::Get().IsQuitRequested()) {
            if (log)
                log->AddMessage(ResultsLevelError, "$kob_exiting");
            quitting = true;
            break;
        }
    }
    return count;
}

// Downloads an asset, then whatever of its dependencies is not installed;
// true when anything of it was installed.
bool InstallFromTessaryWithDependencies(const KUID& kuid, ResultsLog* log, std::set<KUID>& attempted)
{
    attempted.insert(kuid);
    bool result = UtilAssetCommandServices::Get().InstallFromTessary(kuid, log);
    KUIDSet asked;
    asked.Insert(kuid);
    KUIDSet dependencies;
    KOBGetDependencyClosure(asked, dependencies);
    KOBResolveObsoletionSet(dependencies);
    for (const KUID& dependency : dependencies) {
        if (attempted.count(dependency) || IsInstalled(dependency))
            continue;
        if (InstallFromTessaryWithDependencies(dependency, log, attempted))
            result = true;
    }
    return result;
}

CXString PackagesFolder()
{
    return UtilCommandServices::Get().GetDatabaseFolder("packages");
}

CXString PackageFolder(const char* name)
{
    CXString folder = PackagesFolder();
    folder.AppendPathComponent(KOBPackageFolderName(name).Text());
    return folder;
}

} // namespace

int32_t DispatchInstallCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                               int32_t argc, const char* const* argv, bool& handled)
{
    ResultsLog* log = context.CurrentLog();
    UtilAssetCommandServices& services = UtilAssetCommandServices::Get();
    const int32_t args = argc - 2;
    handled = true;
    if (key == "installcdp") {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing input filepath parameter.");
            return -1;
        }
        return services.InstallPackageFile(ResolveCommandPath(context, argv[2]), log) == 0 ? -1 : 0;
    }
    if (key == "installfrompath") {
        if (args != 1) {
            Add(log, ResultsLevelError, "Missing input path parameter.");
            return -1;
        }
        const CXString path = ResolveCommandPath(context, argv[2]);
        if (!CXFileSystem::Exists(path)) {
            Add(log, ResultsLevelError, Fill("Invalid input path \"$(path)\"", "path", path.Text()));
            return -1;
        }
        bool quitting = false;
        int32_t found = 0;
        {
            ForEachMPHelper group(kFolderJobSlots);
            found = InstallAssetsUnderFolder(path, log, group, quitting);
            group.WaitAll();
        }
        return found > 0 ? 0 : -1;
    }
    if (key == "installfromtsy") {
        bool failed = false;
        KUIDBlockList list;
        for (int32_t i = 2; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            if (!*argument)
                continue;
            const KUID kuid = ParseStrict(argument);
            if (kuid.IsNull()) {
                Add(log, ResultsLevelError,
                    Fill("Invalid AssetID parameter for 'installfromtsy': $(assetid).", "assetid", argument));
                failed = true;
                continue;
            }
            list.Append(kuid);
        }
        const auto job = [log](const KUID& kuid) {
            std::set<KUID> attempted;
            return InstallFromTessaryWithDependencies(kuid, log, attempted);
        };
        if (!ForEachKUIDParallel(list, job, true))
            failed = true;
        return failed ? -1 : 0;
    }
    if (key == "install-package" && args >= 1) {
        if (args != 1) {
            Add(log, ResultsLevelError, "Invalid parameters.");
            return -1;
        }
        const CXString path = ResolveCommandPath(context, argv[2]);
        if (path.GetPathExtensionLower() != CXString("cdp")) {
            Add(log, ResultsLevelError, "Unsupported package format.");
            return -1;
        }
        return services.InstallContentPackage(path, log).IsEmpty() ? -1 : 0;
    }
    if (key == "uninstall-package") {
        if (args != 1) {
            Add(log, ResultsLevelError, "Invalid parameters.");
            return -1;
        }
        // The name names a folder to delete: cleaned like every package name.
        services.UninstallPackage(KOBPackageFolderName(argv[2]), log);
        return 0;
    }
    if (key == "createcdp") {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing output path parameter.");
            return -1;
        }
        const CXString path = ResolveCommandPath(context, argv[2]);
        if (path.GetPathExtensionLower() != CXString("cdp")) {
            Add(log, ResultsLevelError, "The output filename must have a .cdp extension.");
            return -1;
        }
        std::vector<KUID> kuids;
        for (int32_t i = 3; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            const KUID kuid = KUID::Parse(argument, false);
            if (kuid.IsNull()) {
                if (*argument)
                    Add(log, ResultsLevelError,
                        Fill("Invalid AssetID parameter for 'createcdp': $(assetid).", "assetid", argument));
                return -1;
            }
            if (!IsInstalled(kuid)) {
                Add(log, ResultsLevelError, "Asset is not local.", kuid);
                return -1;
            }
            // The same KUID twice is one entry.
            if (std::find(kuids.begin(), kuids.end(), kuid) == kuids.end())
                kuids.push_back(kuid);
        }
        // A package of no assets is nothing written: a failure, not a success.
        if (kuids.empty()) {
            Add(log, ResultsLevelError, "Missing AssetID parameter: nothing to write.");
            return -1;
        }
        return services.WritePackageFile(kuids, path, log) ? 0 : -1;
    }
    if (key == "export-package" && args >= 2) {
        const CXString formats(argv[2]);
        const CXString name = KOBPackageFolderName(argv[3]);
        if (name.Length() > kMostPackageNameLength) {
            Add(log, ResultsLevelError, Fill("Over-long package name \"$(package)\"", "package", name.Text()));
            return -1;
        }
        const std::string build = args >= 3 && argv[4] ? argv[4] : "";
        if (build.empty() || build.size() > kMostBuildLength) {
            Add(log, ResultsLevelError, Fill("Invalid package build number \"$(buildnumber)\"", "buildnumber", build));
            return -1;
        }
        std::vector<CXString> dependencyPackages;
        KUIDSet kuids;
        bool seenKUID = false;
        for (int32_t i = 5; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            const KUID kuid = ParseStrict(argument);
            if (!kuid.IsNull()) {
                seenKUID = true;
                kuids.Insert(kuid);
                continue;
            }
            if (seenKUID) {
                Add(log, ResultsLevelError,
                    Fill("Expected KUID parameter but found \"$(text)\"", "text", argument));
                return -1;
            }
            dependencyPackages.push_back(KOBPackageFolderName(argument));
        }
        if (kuids.Size() == 0) {
            Add(log, ResultsLevelError, "Missing AssetID parameter.");
            return -1;
        }
        std::error_code error;
        std::filesystem::create_directories(PackagesFolder().Text(), error);
        return services.ExportPackage(formats, CXString(build.c_str()), name, dependencyPackages, kuids, log)
                   ? 0
                   : -1;
    }
    if (key == "update-package" && args >= 1)
        return services.UpdatePackage(PackageFolder(argv[2]), log) ? 0 : -1;
    if (key == "list-package-assets" && args == 1) {
        const CXString name = KOBPackageFolderName(argv[2]);
        KUIDSet kuids;
        if (!services.GetPackageAssets(name, kuids)) {
            Add(log, ResultsLevelError,
                Fill("No assets from package \"$(PACKAGE)\" are installed.", "package", name.Text()));
            return -1;
        }
        int32_t index = 0;
        for (const KUID& kuid : kuids)
            Add(log, ResultsLevelSuccess, "+ #" + std::to_string(index++) + " : " + Text(kuid), kuid);
        return 0;
    }
    handled = false;
    return -1;
}
