#pragma once

#include "copying/KOBOperationServices.h"
#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <vector>

class KOBResultsSink;
class KUIDSet;
class ResultsLog;

// The prebuilt package commands of the command utility, with the checks
// their arguments get before anything touches the disk. Package names go
// through KOBCheckPackageCommandName: lower-cased, and refused unless they
// can only ever name one folder inside "packages".

// "install-package": the path must end in ".cdp" ("Unsupported package
// format." otherwise). The identifier, empty when nothing was installed.
Zel::PString KOBInstallPackageCommand(const CXString& path, ResultsLog* log);
// "uninstall-package".
bool KOBUninstallPackageCommand(const char* name, ResultsLog* log);
// "export-package": a name shorter than 9 characters and a package build
// number of 1 to 16 characters; the package is written into
// "packages"/<name> (the folder "packages" is made first). devices is the
// device-type text (';'-separated words).
bool KOBExportPackageCommand(const char* name, const char* packageBuild, const char* devices,
                             const std::vector<CXString>& dependencyPackages, const KUIDSet& kuids, ResultsLog* log);
// The folder an "update-package" command names: "packages"/<checked name>,
// empty (with a message) when the name is refused.
CXString KOBUpdatePackageFolder(const char* name, ResultsLog* log);

// What the database's package updates need of this layer: installing a
// downloaded precache-data package (the other services keep their
// defaults). The program installs one at start-up, through its own services
// when it adds more (KOBOperationServices::Install).
KOBOperationServices* KOBMakePackageOperationServices();
