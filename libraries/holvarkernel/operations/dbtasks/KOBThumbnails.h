#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>

class HolvarAssetAccessor;
class KOBAssetImageCache;

// The best picture an asset carries for a size in pixels: the closest of
// its config's "thumbnails" images (one that is too small counts double, one
// more than eight times too small not at all), or for assets of build 2.90
// and older their "icon-texture", "face-texture" or the pictures named
// after "asset-filename". Without one, and with fetching allowed for the
// best candidate, the image cache is asked for a picture from the image
// service. Paths are the asset's own, lower-cased; a ".texture" path is
// found by its ".texture.txt" source too, and keeps its ".texture" form.

// Results of KOBGetAssetThumbnail.
inline constexpr int32_t kKOBThumbnailNone = 0;
inline constexpr int32_t kKOBThumbnailFound = 1;
inline constexpr int32_t kKOBThumbnailPending = -1; // a download runs: ask again when it ended

// Candidate 0 is the best, 1 the next ... A found picture sets the
// accessor and the path; none clears the path. The cache is the process's
// one unless given.
int32_t KOBGetAssetThumbnail(const KUID& kuid, uint32_t size, CXAutoReference<HolvarAssetAccessor>& outAccessor,
                             CXString& outPath, bool allowFetch, int32_t index,
                             KOBAssetImageCache* cache = nullptr);
// Sets the outputs to the inputs; true when the accessor has the file, or,
// for a ".texture" path, its ".texture.txt" source.
bool KOBFindThumbnailFile(CXAutoReference<HolvarAssetAccessor>& outAccessor,
                          const CXAutoReference<HolvarAssetAccessor>& accessor, const CXString& path,
                          CXString& outPath);
// The image cache's finder of local pictures: KOBGetAssetThumbnail without
// fetching.
bool KOBFindLocalThumbnail(const KUID& kuid, int32_t size, int32_t index, CXAutoReference<HolvarAssetAccessor>& accessor,
                           CXString& path);
