/*
 * Translates category code lists into display names and words, and kinds or legacy codes into
 * categories and back. Both name look-ups run the same scan over a constant table, where priority
 * decides first and row order second. The kind and legacy look-ups are passed on to
 * AssetCategoryCodes.
 */
#include "filters/KOBCategoryTables.h"

#include "filters/KOBMatchListFilter.h"
#include "index/AssetCategoryCodes.h"

// Row order matters only between equal priorities. A list that matches both "TK" and "TK;BRG" is a
// "Bridge", since 1 beats 0 although the row stands later; "TR;CMP" ties with "TR" at 0 and wins
// by standing first.
const KOBCategoryNameRow KOBCategoryDisplayNameTable[] = {
    {"IND;ACTV", "Industry", 0},
    {"SWT;FIXD", "Fixed Track", 0},
    {"BD", "Building", 0},
    {"HT", "HTML", 0},
    {"PP", "People", 0},
    {"CMP;MESH", "Mesh", 0},
    {"CN", "Consist", 0},
    {"CS", "ControlSet", 0},
    {"CY", "Commodity", 0},
    {"TC", "TestTrack Test", 0},
    {"RD", "Road", 0},
    {"RT", "Route", 0},
    {"RU", "Rule", 0},
    {"SC", "Scenario", 0},
    {"SQ", "Script", 0},
    {"SS", "Session", 0},
    {"SS;TUT", "Tutorial", 0},
    {"SS;ARCD", "Arcade Session", 0},
    {"TP", "Topology", 0},
    {"TX;ENV", "TextureEnv", 1},
    {"TX", "TextureNonEnv", 0},
    {"FA", "Fauna", 0},
    {"FL", "Flora", 0},
    {"TK", "Track", 0},
    {"TK;BRG", "Bridge", 1},
    {"TK;SPL", "Spline", 1},
    {"TK;TUN", "Tunnel", 1},
    {"TO", "Track Object", 0},
    {"VE", "Vehicle", 0},
    {"SD", "Sound", 0},
    {"DR", "Driver", 0},
    {"REGN", "Region", 0},
    {"SPLN", "Spline", 0},
    {"SY", "Scenery", 0},
    {"TR;CMP", "Train Component", 0},
    {"TR;CMP;ESPC", "Train Engine", 0},
    {"TR", "Train", 0},
    {"MS", "Misc", 0},
    {"FIXD", "Fixed Track", 0},
    {"", "", 0},
};

const KOBCategoryNameRow KOBCategoryWordTable[] = {
    {"BD", "building", 0},
    {"SQ", "script", 0},
    {"HT", "html", 0},
    {"PP", "people", 0},
    {"CMP;MESH", "mesh", 0},
    {"CY", "commodity", 0},
    {"RD", "road", 0},
    {"RT", "route", 0},
    {"RU", "rule", 0},
    {"RLTM", "rule", 0},
    {"SC", "scenario", 0},
    {"SS", "session", 0},
    {"SS;TUT", "session", 0},
    {"SS;ARCD", "session", 0},
    {"TP", "topology", 0},
    {"TX;ENV", "textureenv", 1},
    {"TX", "texturenonenv", 0},
    {"TK", "track", 0},
    {"TO", "trackobjects", 0},
    {"VE", "vehicle", 0},
    {"SD", "sound", 0},
    {"FA", "fauna", 0},
    {"FL", "flora", 0},
    {"DR", "driver", 0},
    {"TR", "train", 0},
    {"SY", "scenery", 0},
    {"MS", "misc", 0},
    // Every list matches the empty filter: the word of last resort.
    {"", "misc", -1},
    {"", "", 0},
};

namespace {

// Both texts must be empty to end the scan: the word table's last-resort row has an empty filter
// but a name, and must still be searched.
bool IsEndRow(const KOBCategoryNameRow& row)
{
    return !*row.categoryFilter && !*row.name;
}

const char* BestName(const KOBCategoryNameRow* table, std::string_view list, const char* none)
{
    const KOBCategoryNameRow* best = nullptr;
    for (const KOBCategoryNameRow* row = table; !IsEndRow(*row); ++row) {
        // The strict comparison keeps the earlier row on a tie. It also lets a row of priority 0
        // displace nothing but the -1 row, so "misc" gives way to every other matching word.
        if (KOBMatchListFilter(list, row->categoryFilter) && (!best || row->priority > best->priority))
            best = row;
    }
    return best ? best->name : none;
}

} // namespace

std::string KOBGetCategoryForKind(std::string_view kind, std::string_view type)
{
    // Lowered in a copy and for ASCII letters only, so the result does not depend on the locale;
    // the type text is passed on as given.
    std::string lower(kind);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return AssetCategoryCodes::KindCodes(lower, type);
}

std::string KOBGetKindForCategory(std::string_view categoryList)
{
    return AssetCategoryCodes::KindOfCodes(categoryList);
}

std::string KOBGetCategoryForLegacyClass(std::string_view kind, std::string_view legacyCode)
{
    return AssetCategoryCodes::ClassCodes(kind, legacyCode);
}

const char* KOBGetCategoryDisplayName(std::string_view categoryList)
{
    // This table has no row that matches every list, so the fallback is what an unlisted category
    // gets.
    return BestName(KOBCategoryDisplayNameTable, categoryList, "Misc");
}

const char* KOBGetCategoryWord(std::string_view categoryList)
{
    return BestName(KOBCategoryWordTable, categoryList, "misc");
}
