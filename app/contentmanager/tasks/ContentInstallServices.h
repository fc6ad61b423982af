#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

class ResultsLog;

// How the installation task installs what it found: an asset folder, a
// content package (".cdp", ".cdp2") or an asset archive (".cmpa"). Paths are
// absolute. Called from the task's thread and, for folders, from up to eight
// worker threads at once.
class ContentInstallServices
{
public:
    virtual ~ContentInstallServices() = default;

    // The installed asset's KUID; null when nothing was installed.
    virtual KUID InstallAssetFolder(const CXString& path, ResultsLog& log, int32_t options);
    // The number of assets installed from the package.
    virtual int32_t InstallPackage(const CXString& path, ResultsLog& log, int32_t options);
    // Registers the archive, naming it after the file when it has no name;
    // false when the file is not an archive.
    virtual bool RegisterArchive(const CXString& path, ResultsLog& log);
    // More than 100 MiB free on the folder's volume; tells the user when not.
    virtual bool CanStart(const CXString& folder);
    // The user data folder followed by "cache".
    virtual CXString CacheFolder();

    // The services in use; the defaults below when none is installed.
    static ContentInstallServices& Get();
    static void Install(ContentInstallServices* services);
};
