/*
 * Hands each asset command request to the package, install, texture and repair operations and
 * turns the outcome into a plain value the command can test. Details of a failure go into the
 * ResultsLog rather than the return value, and a null log is simply passed on except where a
 * method has to read it or needs a reference. The methods touch no members and do not call one
 * another, so a derived class can replace one without upsetting the rest.
 */
#include "UtilAssetCommandServices.h"
#include "TextureCompiler.h"
#include "maintenance/KOBRepairDatabase.h"
#include "maintenance/KOBUpdatePackage.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "UtilAssetCommands.h"
#include "assetapi/KOBAssetInfo.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "packages/KOBExportPackages.h"
#include "packages/KOBInstallFromTessary.h"
#include "packages/KOBPackageCommands.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallPackages.h"
#include "results/ResultsLog.h"

#include <strings.h>

#include <string>

using utilcmd::Add;

KUID UtilAssetCommandServices::InstallAssetFromPath(const CXString& folder, ResultsLog* log)
{
    // Installed and committed: the command brings usable assets in.
    const CXAutoReference<HolvarAssetAccessor> root = GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
    return KOBInstallAssetFromPath(root.Get(), folder, log, kKOBInstallCommit, nullptr, nullptr);
}

int32_t UtilAssetCommandServices::InstallPackageFile(const CXString& path, ResultsLog* log)
{
    bool left = false;
    return int32_t(KOBInstallCDP(path, log, kKOBInstallCommit, &left, nullptr));
}

bool UtilAssetCommandServices::WritePackageFile(const std::vector<KUID>& kuids, const CXString& path, ResultsLog* log)
{
    return KOBCreateCDP(path, kuids, log);
}

CXString UtilAssetCommandServices::InstallContentPackage(const CXString& path, ResultsLog* log)
{
    const Zel::PString identifier = KOBInstallPackageCommand(path, log);
    return CXString(identifier.TextOrEmpty());
}

bool UtilAssetCommandServices::UninstallPackage(const CXString& name, ResultsLog* log)
{
    return KOBUninstallPackageCommand(name.Text(), log);
}

bool UtilAssetCommandServices::ExportPackage(const CXString& formats, const CXString& build, const CXString& name,
                                             const std::vector<CXString>& dependencyPackages, const KUIDSet& kuids,
                                             ResultsLog* log)
{
    // The operation takes name, build, formats, the reverse of this method's order. All three are
    // text, so the compiler would accept them swapped.
    return KOBExportPackageCommand(name.Text(), build.Text(), formats.Text(), dependencyPackages, kuids, log);
}

bool UtilAssetCommandServices::UpdatePackage(const CXString& folder, ResultsLog* log)
{
    // The operation needs a log by reference; without one from the caller, its entries go into
    // this local and vanish with it.
    ResultsLog quiet;
    return KOBUpdatePackage(folder, log ? *log : quiet);
}

bool UtilAssetCommandServices::GetPackageAssets(const CXString& name, KUIDSet& out)
{
    // Read into a set of its own, so out is untouched when the list cannot be read.
    KUIDSet listed;
    if (!AssetIndex::Global().ReadPackageAssetList("packages", name.Text(), listed))
        return false;
    for (const KUID& kuid : listed)
        if (KOBIsAssetLocal(kuid))
            out.Insert(kuid);
    // Tests the whole set, including what the caller put there before, so the answer speaks of
    // this package only when out came in empty.
    return out.Size() > 0;
}

bool UtilAssetCommandServices::InstallFromTessary(const KUID& kuid, ResultsLog* log)
{
    // With 3 entries before and still 3 after a failure, the general error is added; with 4, the
    // installer has already spoken and nothing more is logged.
    const int32_t before = log ? int32_t(log->GetEntryCount()) : 0;
    if (KOBInstallFromTessary(kuid, log))
        return true;
    // Without a service (or for an asset already here) nothing says why.
    if (log && int32_t(log->GetEntryCount()) == before)
        Add(log, ResultsLevelError,
            "Unable to install " + utilcmd::Text(kuid) + " from the content download service.", kuid);
    return false;
}

int32_t UtilAssetCommandServices::CompressTextures(const CXString& path, ResultsLog* log)
{
    // A folder compiles every description below it; a ".texture.txt" only itself.
    std::string folder(path.View());
    std::string file;
    // The suffix is 12 characters long, and the length test keeps the pointer from starting before
    // the text. "/a/b/Sky.Texture.TXT" gives the folder "/a/b" and the file "Sky.Texture.TXT"; a
    // bare file name gives the folder ".".
    if (path.View().size() >= 12 && strcasecmp(folder.c_str() + folder.size() - 12, ".texture.txt") == 0) {
        const size_t slash = folder.find_last_of('/');
        file = slash == std::string::npos ? folder : folder.substr(slash + 1);
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    }
    const CXAutoReference<HolvarAssetAccessor> accessor =
        HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString());
    if (file.empty())
        return KOBCompileTexturesInFolder(accessor.Get(), CXString(), {}, log);
    TextureCompiler job;
    job.Start(accessor.Get(), CXString(file.c_str()), {}, log);
    return job.Succeeded() ? kKOBTexturesCompiled : kKOBTexturesFailed;
}

bool UtilAssetCommandServices::RepairDatabase(int32_t level, bool verbose, ResultsLog& log)
{
    KOBTaskRepairDatabase task(&log);
    return task.Run(level, verbose);
}

CXString UtilAssetCommandServices::GetAuthorName(int32_t userId)
{
    // The id 12 gives "#12".
    return CXString::Format("#%d", userId);
}
