#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;

// Location strings name an asset storage in records and tasks:
//   "fld:" folder "|" tag             folder absolute, or "$(root)/" + a path
//                                     below a location root ("local", "builtin" ...)
//   "arc:" container "|" archive "|" tag   an archive file inside another storage
// The tag is opaque; the database's own folders carry an empty one.

// The accessor a location string names; null for any other text, and for a
// root form whose root or path would leave the root's folder.
CXAutoReference<HolvarAssetAccessor> KOBGetAccessorFromLocation(const CXString& location);
// A folder accessor for an absolute folder; null (with a log line) otherwise.
CXAutoReference<HolvarAssetAccessor> GetHolvarAssetAccessorForLocalFolder(const CXString& folder, const CXString& tag);
// The "fld:" text of a folder: the root form below U or R/builtin, else absolute.
CXString KOBFolderLocationString(const CXString& folder, const CXString& tag);

// Accessors of the database's fixed folders, with empty tags.
CXAutoReference<HolvarAssetAccessor> KOBGetCacheAccessor();
CXAutoReference<HolvarAssetAccessor> KOBGetDialogsAccessor();
CXAutoReference<HolvarAssetAccessor> KOBGetInternetCacheAccessor();
CXAutoReference<HolvarAssetAccessor> KOBGetResourcesAccessor();
CXAutoReference<HolvarAssetAccessor> KOBGetThumbnailsAccessor();
// The cache accessor and the name "thumbnails" in it.
void KOBGetThumbnailLocation(CXAutoReference<HolvarAssetAccessor>& accessor, CXString& name);

// Copies one file in chunks of at most 1 MiB. The destination is written
// through its accessor's write stream, which replaces the file only when the
// whole copy succeeded; a failed copy leaves the old file (or none).
bool KOBCopyFileBetweenAccessors(HolvarAssetAccessor* destination, HolvarAssetAccessor* source,
                                 const CXString& sourceName, const CXString& destinationName);
// Chunk size of KOBCopyFileBetweenAccessors.
inline constexpr uint64_t kKOBCopyChunkBytes = 1048576;
// Bytes of a ".hvarc" file, or of every file below a folder of the accessor.
int64_t KOBGetAssetStorageSize(HolvarAssetAccessor* accessor, const CXString& name);
// For a storage in "packages" or "builtin": its folder two levels up.
CXString KOBGetPackageRootFolder(HolvarAssetAccessor* accessor);
// "HolvarAssetAccessor{<location>}", or "{NULL}".
CXString KOBDescribeAccessor(HolvarAssetAccessor* accessor);
