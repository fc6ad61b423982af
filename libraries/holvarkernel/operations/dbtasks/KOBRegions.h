#pragma once

#include "containers/TagContainer.h"
#include "text/CXString.h"

#include <string>
#include <vector>

// The regions (two-letter country codes, "00" for none in particular) and
// eras (decades, "50" or "1950") an asset belongs to, from any of the forms
// its configuration may state them in, as ';'-separated lists; and the
// process-wide region table that shows their names and maps names back to
// codes (legacy names such as "Swiss_Alps" or "THIRD_PARTY_UK" included).
//
// The table is the engine's `RegionTable`. Display names are made once per
// row under a lock, from "$region_name_<code>" of the interface texts or the
// English name.

// "category-era" as it stands; else every valid "category-era-%d" up to the
// first missing or empty one: blanks trimmed, one trailing "s" dropped, kept
// only when 2 or 4 digits remain.
void KOBGetAssetEras(const TagContainer& config, std::string& list);
// "category-region" as it stands; else the codes of "category-region-%d" (a
// list of just "to" in an asset built before 2.50 becomes "00"); else the
// code of "region", or of "origin", unless it is a KUID.
void KOBGetAssetRegions(std::string& list, const TagContainer& config);
// A code of the table as it stands, else the code of the name; nothing added
// for a token that is neither.
void KOBRegionTokenToCode(const std::string& token, std::string& list);
// The code of the first row whose name matches in any letter case; empty when none.
void KOBFindRegionCodeByName(const std::string& name, std::string& code);
// The display name of the code that starts the text; "$region_name_custom"
// for one the table does not hold.
CXString KOBGetRegionName(const std::string& code);
// The display names of the countries and "Generic", in table order, each once.
void KOBGetAllRegionNames(std::vector<CXString>& names);
// "category-era-%d" and "category-region-%d".
Zel::PString KOBEraTagName(int32_t i);
Zel::PString KOBRegionTagName(int32_t i);
