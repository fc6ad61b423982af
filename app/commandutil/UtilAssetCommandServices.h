#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "services/AppServiceSlot.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class ResultsLog;

// What the asset commands need of layers that are still being built or sit
// elsewhere: content packages and prebuilt packages, the download service,
// texture compilation, the database repair and author names. Each default
// either does the work with the layers that exist (content package files,
// folder installs, prebuilt packages and installs from the download service
// through the operations' packages, author names as "#" and the id) or logs
// that the service is not available and reports failure (updating prebuilt
// packages, texture compression, the repair). A layer that lands derives
// from this and installs itself in the composition root.
class UtilAssetCommandServices : public AppServiceSlot<UtilAssetCommandServices>
{
public:
    virtual ~UtilAssetCommandServices() = default;

    // Installs and commits the asset whose folder (on disk, absolute) holds
    // config.txt or config.chump: the null KUID when nothing was installed,
    // the failure in the log. An asset open for editing is never installed
    // over.
    virtual KUID InstallAssetFromPath(const CXString& folder, ResultsLog* log);
    // A content package file (".cdp"), its assets installed and committed:
    // the number of assets installed.
    virtual int32_t InstallPackageFile(const CXString& path, ResultsLog* log);
    // Writes the installed, local assets into one content package file; an
    // existing file is replaced only by a whole new one.
    virtual bool WritePackageFile(const std::vector<KUID>& kuids, const CXString& path, ResultsLog* log);
    // A prebuilt content package: its installed name, empty on failure.
    virtual CXString InstallContentPackage(const CXString& path, ResultsLog* log);
    // The name has been cleaned (KOBSanitisePackageName) and lower-cased.
    virtual bool UninstallPackage(const CXString& name, ResultsLog* log);
    // Writes the device package "packages"/<name> of the assets.
    virtual bool ExportPackage(const CXString& formats, const CXString& build, const CXString& name,
                               const std::vector<CXString>& dependencyPackages, const KUIDSet& kuids,
                               ResultsLog* log);
    virtual bool UpdatePackage(const CXString& folder, ResultsLog* log);
    // The installed assets the manifest of "packages"/<name> lists; false
    // when there is none.
    virtual bool GetPackageAssets(const CXString& name, KUIDSet& out);
    // Downloads and installs one asset from the download service.
    virtual bool InstallFromTessary(const KUID& kuid, ResultsLog* log);
    // 2 when every ".texture.txt" source at the path compiled.
    virtual int32_t CompressTextures(const CXString& path, ResultsLog* log);
    // Repairs the database at the level on the calling thread; what it finds
    // goes into the log. False when the repair could not run.
    virtual bool RepairDatabase(int32_t level, bool verbose, ResultsLog& log);
    // The author's name, or "#" and the id while it is not known.
    virtual CXString GetAuthorName(int32_t userId);
};
