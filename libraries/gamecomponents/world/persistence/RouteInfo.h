#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class MarrowinSpec;

// The loaded route's descriptive record: what its "config.txt" says of it,
// with the configuration itself kept in memory between loads and saves.
struct RouteInfo
{
    CXString name;
    CXString description;
    int32_t workingScale = 1;
    int32_t workingUnits = 0;
    TagContainer config;
    KUID water = KUID::Null();
    CXString thumbnailKey;
    // The route's thumbnail picture (32-bit pixels, row-major).
    int32_t thumbnailWidth = 0;
    int32_t thumbnailHeight = 0;
    std::vector<uint32_t> thumbnailPixels;
    bool thumbnailChanged = false;
    SpecReference regionSpec;
    KUID region = KUID::Null();

    // Empty texts, a configuration holding only "category-region" "00" and
    // "category-era" "2010s", null KUIDs, no picture, no region spec.
    void Reset();
    // Copies the spec's name, description, working scale and units, a deep
    // copy of its configuration, its water and region.
    void FillFromSpec(const MarrowinSpec& spec);
};
