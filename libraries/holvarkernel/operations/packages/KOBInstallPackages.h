#pragma once

#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>

class HolvarAssetAccessor;
class KOBInstallPrompt;
class ResultsLog;

// Installs every asset of the ".cdp" file at the native path with
// KOBInstallAsset (same options, commit flag and prompt). Returns how many
// were installed, counting those skipped as already installed.
uint32_t KOBInstallCDP(const CXString& path, ResultsLog* log, uint32_t options, bool* commitFlag,
                       KOBInstallPrompt* prompt);

// The "package-identifier" made safe as one folder name, keeping its
// length: bytes below 32 or above 126, '/', ':' and '\', and a leading '.'
// become '_'.
CXString KOBMakePackageIdentifier(const char* text);
// A package name given to a command (install, uninstall, update, export):
// lower-cased; empty when it is not already an identifier (a separator,
// "..", a leading '.', a control or non-ASCII byte) so that it can only ever
// name one folder inside "packages".
CXString KOBCheckPackageCommandName(const char* name);

// Unpacks the prebuilt package file (one entry whose files are a whole
// package folder, named by the root's "package-identifier") into the
// database folder "packages" and registers it. The files are extracted into
// a temporary folder first and swapped in only once complete; a failed
// registration puts the earlier installation back. With verifiedDownload
// (the file came over verified TLS from the service) a matching "dsid" marks
// it pristine. Returns the identifier, empty when nothing was installed.
Zel::PString KOBInstallPrebuiltPackage(const CXString& path, ResultsLog* log, bool verifiedDownload = false);
// Removes an installed prebuilt package's records and folder; true when its
// files are gone (also when it was not installed). A name that is not an
// identifier is refused.
bool KOBUninstallPrebuiltPackage(const char* name, ResultsLog* log);
// Merges a precache-data package (this build's prebuilt data of an installed
// prebuilt package) into the installed package.
bool KOBApplyPrecacheDataPackage(HolvarAssetAccessor* root, const CXString& path, bool reregister, ResultsLog* log);
