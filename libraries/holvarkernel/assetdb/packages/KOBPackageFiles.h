#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>

class AssetIndex;
class HolvarAssetAccessor;

// The files of a prebuilt package. A package is the folder <root>/<name> of
// a package root ("packages" for downloaded ones, "builtin" for those of the
// installation):
//
//   manifest.chump           the manifest (binary); "config.txt" (text) when
//                            that is missing or empty
//   content/                 per asset "<kuid spaced>.hvarc" or a folder
//                            "<kuid spaced>"
//   config-cache.chump       per asset (child named by the KUID's text) the
//                            configuration read from its "config.chump"
//   asset-libraries-<build>  compiled script libraries for one build

// The build the database serves; selects the prebuilt data of packages.
inline constexpr int32_t kKOBPackageBuild = 76401;
inline constexpr const char* kKOBPackageBuildText = "76401";

// The folder <root location>/<name>; empty when the root is unknown or the
// name could leave it (empty, ".", "..", or holding a separator).
CXString KOBGetPackageFolder(const char* root, const char* name);
// A package name that stays inside its root: no separator, not "." or "..".
bool KOBIsPackageNameSafe(const char* name);

// Loads "manifest.chump", else "config.txt", from the folder; true when the
// result has children.
bool LoadPackageManifest(const CXString& folder, TagContainer& out);
// "manifest.chump" exists in the package folder, else whether "config.txt" does.
bool PackageManifestExists(const char* root, const char* name);

// The asset's storage in a folder: the archive "<kuid spaced>.hvarc", else
// the folder "<kuid spaced>"; null when neither exists.
CXAutoReference<HolvarAssetAccessor> FindAssetStorage(HolvarAssetAccessor* folder, const KUID& kuid);

// Writes the configuration cache of the package whose assets the manifest
// lists and whose storages lie in the folder, as a binary container at the
// absolute output path, then empties the per-folder caches. The file is
// written even when some assets are missing; true only when it was saved and
// every listed asset had a configuration.
bool WritePackageConfigCache(const TagContainer& manifest, HolvarAssetAccessor* folder, const CXString& outputPath);

// The body of the patch-list callback that the account layer calls with every
// patch list it receives: a list that differs from the kept notices is
// adopted and the database marked for writing (true). Storing the list as the
// account layer's current one is the caller's part.
bool KOBPatchListReceived(AssetIndex& index, const TagContainer& received);
