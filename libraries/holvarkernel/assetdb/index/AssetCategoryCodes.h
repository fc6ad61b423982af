#pragma once

#include "containers/TagContainer.h"

#include <string>
#include <string_view>

class KUIDSet;

// The category codes of an asset's configuration, from two built-in tables:
// table A by "category-class" (and kind), table B by kind and type list.
std::string BuildCategoryCodes(const TagContainer& config);

// The two tables and the build version rules behind BuildCategoryCodes.
class AssetCategoryCodes
{
public:
    // Table A's codes for a kind and class; "" when no row matches.
    static std::string ClassCodes(std::string_view kind, std::string_view categoryClass);
    // Table B's codes for a kind and type list; "" when no row matches.
    static std::string KindCodes(std::string_view kind, std::string_view types);
    // The kind of the first table B row whose codes the list contains.
    static std::string KindOfCodes(std::string_view codes);
    // "holvar-build" + 0.005 in [1, 100), else 2.0 for scripted or meshed
    // assets, else 1.3.
    static float BuildVersion(const TagContainer& config);
    // Integer part of version x 100 + 0.005, the form compared with; past the
    // range of hundredths the nearest end of it, not a number 0.
    static int32_t BuildHundredths(float version);
};
