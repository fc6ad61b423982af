#pragma once

#include "text/CXString.h"
#include "text/ZelPString.h"

class HolvarAssetAccessor;
class KUID;

// The database's folders below the two roots that start-up finds: the
// installation's resource folder R and the user data folder U. Getters give
// an empty path while their root is unknown. Paths use '/'.
//
//   R                  resources        R/builtin       built-in assets
//   R/..               installation     R/prebuilt      prebuilt packages
//   R/scripts/         script sources   U/cache         cache (thumbnails, temp,
//   U/screenshots      screenshots                      libraries, bookmarks ...)
//   U/backups, U/local, U/packages, U/original, U/editing, U/libraries/
//
// Location tags are the short names asset records store instead of absolute
// folders: "cache", U's fixed folders ("local", "original", "backups",
// "editing", "settings", "packages"), "libraries", "scripts", and any other
// tag ("builtin", "base" ...) as a folder of R.

// Start-up: sets the two library paths and creates the fixed folders (after
// renaming an old U/trash to U/backups). Does nothing while R is unknown.
void KOBSetupDatabaseFolders();

CXString KOBGetResourcesFolder();
CXString KOBGetInstallationFolder();
CXString KOBGetBuiltinFolder();
CXString KOBGetPrebuiltFolder();
CXString KOBGetScriptsFolder();
CXString KOBGetUserDataFolder();
CXString KOBGetCacheFolder();
// These three create their folder on every call.
CXString KOBGetThumbnailsFolder();
CXString KOBGetTempFolder();
CXString KOBGetScreenshotsFolder();
CXString KOBGetLibraryCacheFolder();
// The library cache folder + the KUID's spaced text; with create only the
// library cache folder itself is made.
CXString KOBGetAssetLibraryCacheFolder(const KUID& kuid, bool create);
CXString KOBGetUserLibrariesFolder();

CXString KOBGetLocationFolder(const char* tag);
CXString KOBGetLocationFolder(const Zel::PString& tag);

// Path is folder or lies inside it, compared exactly (letter case counts, as
// the file system's names do). Both are settled first (".", "..", and
// symbolic links of the parts that exist), so a path cannot reach outside
// through "U/../..", a link or another spelling. False when either is empty.
bool KOBIsPathInside(const CXString& folder, const CXString& path);
bool KOBIsPathInLocation(const CXString& path, const char* tag);
// Inside U, the library cache folder or the user libraries folder; false while
// R is unknown. The file operations stay inside these trees.
bool KOBIsPathInDatabaseFolders(const CXString& path);
// With letter case: path is folder (true, empty remainder) or folder + "/" +
// a non-empty remainder.
bool KOBRelativePathUnder(const CXString& folder, const CXString& path, CXString& remainder);
// An absolute folder as a location root and a path below it: below U the
// first component (lower-cased) is the root, below R/builtin the root is
// "builtin". A root already set is kept. False (both cleared) elsewhere.
bool KOBSplitLocationRoot(CXString& root, CXString& path);
// The accessor's storage lies in U, else whether it lies in R.
bool KOBIsAssetStoredLocally(HolvarAssetAccessor* accessor);

// Whether path, with every link on it followed (its last component's too),
// stays in folder (resolved the same way). What does not exist yet counts by
// the folders above it; a link that leads nowhere counts as outside. The
// accessors and copies use it so that no link carries them out of an asset
// or a storage.
bool KOBResolvesInside(const CXString& folder, const CXString& path);

// The settled form KOBIsPathInside compares: normalised, with the symbolic
// links of the existing parent folders resolved (the last component is kept
// as itself, since a link is removed and renamed as itself).
CXString KOBSettlePath(const CXString& path);
