#pragma once

#include "containers/TagContainer.h"
#include "text/CXString.h"

// The region and era lists of an asset, from its configuration: the list
// tag when there is one ("category-region", "category-era"), else the
// numbered tags of the older forms, one region or era each.
class AssetCategoryLists
{
public:
    // "category-region" as it stands; else the upper-cased "category-region-%d"
    // values up to the first missing or empty one (a list of just "TO" in an
    // asset built before 2.50 means every region, "00"); else "region" or
    // "origin", upper-cased, unless it is a KUID.
    static CXString Regions(const TagContainer& config);
    // "category-era" as it stands; else the "category-era-%d" values up to the
    // first missing or empty one, each a decade ending in 's' ("1950s").
    static CXString Eras(const TagContainer& config);
};
