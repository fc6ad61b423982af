#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What category code lists translate into. The kind and legacy-code tables
// are the index's (AssetCategoryCodes, which fills records from them); the
// display name and word tables live here. Rows are constant, searched in
// order, and end with a row whose texts are empty.
struct KOBCategoryNameRow
{
    const char* categoryFilter; // a list filter; empty matches every list
    const char* name;
    int32_t priority;
};

extern const KOBCategoryNameRow KOBCategoryDisplayNameTable[];
extern const KOBCategoryNameRow KOBCategoryWordTable[];

// The category of a kind (any letter case) and type text; empty when none.
std::string KOBGetCategoryForKind(std::string_view kind, std::string_view type);
// The kind of the first row whose category matches the list; empty when none.
std::string KOBGetKindForCategory(std::string_view categoryList);
// The category of a legacy two- or three-letter code (case ignored; an
// empty kind matches every row); empty when none.
std::string KOBGetCategoryForLegacyClass(std::string_view kind, std::string_view legacyCode);
// The highest-priority matching row's name, the first on ties; "Misc" when
// no row matches.
const char* KOBGetCategoryDisplayName(std::string_view categoryList);
// The same over the word table ("misc" for every list without a better row).
const char* KOBGetCategoryWord(std::string_view categoryList);
