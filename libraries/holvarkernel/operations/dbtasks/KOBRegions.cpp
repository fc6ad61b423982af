/*
 * Reads the eras and regions of an asset from its configuration and turns region codes into
 * display names and names into codes. The asset readers try the newest tag form first and fall
 * back to numbered or older single tags; region tokens from the fallbacks pass through
 * KOBRegionTokenToCode. Lookups go to the shared RegionTable, whose display names are filled in on
 * demand under one lock.
 */
#include "dbtasks/KOBRegions.h"

#include "index/AssetCategoryCodes.h"
#include "index/KOBCodeList.h"
#include "strings/InterfaceTextDB.h"
#include "system/RegionTable.h"

#include <strings.h>

#include <cstdio>
#include <mutex>

namespace {

// Display names, made on first use under one lock (the table leaves their
// cache to its users).
std::mutex g_namesLock;

// The lock covers the test, the filling and the copy handed back, so no caller reads a name while
// another thread writes it. The row must be a valid index of the table.
CXString DisplayName(int32_t row)
{
    const std::lock_guard<std::mutex> hold(g_namesLock);
    RegionTableEntry* entry = RegionTable::Entry(row);
    if (entry->displayName.Length() == 0) {
        char code[3];
        RegionTable::CodeText(entry->code, code);
        char key[32];
        // A row with the code "GB" gives the key "$region_name_gb": the letters are lowered below
        // because the text keys are in lower case.
        std::snprintf(key, sizeof key, "$region_name_%c%c", code[0], code[1]);
        for (char* c = key; *c; ++c)
            if (*c >= 'A' && *c <= 'Z')
                *c = char(*c - 'A' + 'a');
        const Zel::PString text = InterfaceTextDB::GetString(key, false);
        entry->displayName = Zel::String(text.Length() > 0 ? text.TextOrEmpty() : entry->name.Text());
    }
    return CXString(entry->displayName.Text());
}

// The row of a code of the selectable table (countries and "Generic"), or -1.
int32_t RowOfCode(const char* code)
{
    // Reads two characters, so callers check the length first. Rows from SelectableCount on do not
    // count as codes here, though a name lookup can still land on them.
    const int32_t row = RegionTable::FindCode(RegionTable::MakeCode(code[0], code[1]));
    return row >= 0 && row < RegionTable::SelectableCount ? row : -1;
}

// A tag that is present but empty still returns true, which lets an empty "category-era" or
// "category-region" end the search with an empty list. The text is untouched when the tag is
// missing.
bool TagText(const TagContainer& config, const Zel::PString& tag, std::string& text)
{
    if (!config.HasTag(tag))
        return false;
    text = config.GetString(tag).TextOrEmpty();
    return true;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    // Only spaces are cut, not tabs; the early return above keeps an all-blank text away from this
    // arithmetic.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

Zel::PString KOBEraTagName(int32_t i)
{
    return TagContainer::MakeTagName(("category-era-" + std::to_string(i)).c_str());
}

Zel::PString KOBRegionTagName(int32_t i)
{
    return TagContainer::MakeTagName(("category-region-" + std::to_string(i)).c_str());
}

void KOBGetAssetEras(const TagContainer& config, std::string& list)
{
    list.clear();
    if (TagText(config, TagContainer::MakeTagName("category-era"), list))
        return;
    for (int32_t i = 0;; ++i) {
        std::string era;
        if (!TagText(config, KOBEraTagName(i), era) || era.empty())
            return;
        era = Trimmed(era);
        // " 1980s " becomes "1980" and "50s" becomes "50". A value such as "195" is left out, but
        // the loop goes on to the next number.
        if (!era.empty() && (era.back() == 's' || era.back() == 'S'))
            era.pop_back();
        const bool digits = era.find_first_not_of("0123456789") == std::string::npos;
        if ((era.size() == 2 || era.size() == 4) && digits) {
            if (!list.empty())
                list += ';';
            list += era;
        }
    }
}

void KOBRegionTokenToCode(const std::string& token, std::string& list)
{
    const std::string trimmed = Trimmed(token);
    if (trimmed.size() == 2 && RowOfCode(trimmed.c_str()) >= 0) {
        KOBCodeList::AddTokens(list, trimmed);
        return;
    }
    std::string code;
    // A two-letter token that is no selectable code also gets here and is tried as a name.
    KOBFindRegionCodeByName(trimmed, code);
    if (!code.empty())
        KOBCodeList::AddTokens(list, code);
}

void KOBGetAssetRegions(std::string& list, const TagContainer& config)
{
    list.clear();
    if (TagText(config, TagContainer::MakeTagName("category-region"), list))
        return;
    std::string text;
    // The presence of number 0 alone selects this form; even if it yields no code, "region" and
    // "origin" are not consulted.
    if (config.HasTag(KOBRegionTagName(0))) {
        for (int32_t i = 0;; ++i) {
            if (!TagText(config, KOBRegionTagName(i), text) || text.empty())
                break;
            KOBRegionTokenToCode(text, list);
        }
        // The comparison is with the whole list, so "to" or "TO" is replaced while a list with a
        // second code stays as it is.
        if (AssetCategoryCodes::BuildHundredths(AssetCategoryCodes::BuildVersion(config)) < 250 &&
            strcasecmp(list.c_str(), "to") == 0)
            list = "00";
        return;
    }
    for (const char* tag : {"region", "origin"}) {
        if (TagText(config, TagContainer::MakeTagName(tag), text)) {
            // A value starting with '<' is a KUID, so the next tag is tried. Any other value ends
            // the search, even one that matches no region.
            if (!text.empty() && text[0] == '<')
                continue;
            KOBRegionTokenToCode(text, list);
            return;
        }
    }
}

void KOBFindRegionCodeByName(const std::string& name, std::string& code)
{
    code.clear();
    const int32_t row = RegionTable::FindName(name.c_str());
    if (row < 0)
        return;
    char text[3];
    RegionTable::CodeText(RegionTable::Entry(row)->code, text);
    code = text;
}

CXString KOBGetRegionName(const std::string& code)
{
    // Only the first two characters count, so a list such as "gb;us" shows the name of its first
    // code.
    const int32_t row = code.size() >= 2 ? RowOfCode(code.c_str()) : -1;
    if (row < 0)
        return CXString(InterfaceTextDB::GetString("$region_name_custom", true).TextOrEmpty());
    return DisplayName(row);
}

void KOBGetAllRegionNames(std::vector<CXString>& names)
{
    names.clear();
    for (int32_t row = 0; row < RegionTable::SelectableCount; ++row) {
        const CXString name = DisplayName(row);
        bool seen = false;
        // Compares the shown texts, not the codes, so two rows with the same display name give one
        // entry.
        for (const CXString& earlier : names)
            seen = seen || earlier == name;
        if (!seen)
            names.push_back(name);
    }
}
