#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>
#include <functional>
#include <vector>

class KOBPackageEntry;
class ResultsLog;

// Options of KOBReadAssetForPackage.
inline constexpr uint32_t kKOBReadCompressed = 1;         // "LZSS" blocks, else raw contents
inline constexpr uint32_t kKOBReadDropCompiledTextures = 2; // ".texture" left out where its source is beside it

// One installed asset as a package entry: its configuration and its files'
// contents. On failure the entry holds only its "compression" (test it with
// HasValidKUID); the reason is in the log.
KOBPackageEntry KOBReadAssetForPackage(const KUID& kuid, ResultsLog* log, uint32_t options);

// Writes the installed assets into a new ".cdp" at the native path (read
// with options 3). Every asset must read: nothing is written otherwise, and
// an existing file is replaced only by a whole new one. True when written.
bool KOBCreateCDP(const CXString& path, const std::vector<KUID>& kuids, ResultsLog* log);

class HolvarAssetAccessor;
class KUIDSet;
class TagContainer;
class TargetPlatformList;

// A prebuilt package folder, written in this order:
//   manifest.chump           "target-platform" (the device words joined by
//                            "; "), "target-build-versions" {"76401" = 1},
//                            "kind" "content-package", "package-build-number",
//                            "assets" {"0": {"kuid", "filehash"}, ...},
//                            "cache" {"76401": {<kuid text>: cached config}}
//   content/<kuid spaced>/   each asset as the asset copy writes it
//   asset-libraries-76401/<kuid spaced>/   compiled script libraries
//   config-cache.chump       the configurations, as the index reads them
//
// Exports the requested assets and every dependency they need that is
// neither built in, in the base content, nor in a named dependency package,
// into a new folder at outputPath (which must not exist). The device words:
// "desktop" (the target compiles textures), "stripsource" (source textures
// left out), "ios" (modified download-service assets left out with a
// warning). The copies run four at a time on the worker pool. True when
// everything requested was exported; a failure after the folder was made
// removes it again.
bool KOBExportPrebuiltPackage(const TargetPlatformList& devices, const CXString& packageBuild,
                              const CXString& outputPath, const std::vector<CXString>& dependencyPackages,
                              const KUIDSet& requested, ResultsLog* log);
// One asset into the package: its content folder, its libraries and its
// manifest entries (under the export's one lock).
bool KOBExportPrebuiltPackageAsset(const KUID& kuid, HolvarAssetAccessor* content, TagContainer& assets,
                                   TagContainer& cache, ResultsLog* log, const TargetPlatformList& devices,
                                   const CXString& librariesPath);
// Runs the job once per KUID on the worker pool, at most four at a time;
// without continueAfterFailure no job is queued after one failed. True
// when none failed.
bool KOBRunForEachKUID(const KUIDSet& kuids, const std::function<bool(const KUID&)>& job, bool continueAfterFailure);
