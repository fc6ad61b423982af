/*
 * Turns the name of a field type into its number by searching a fixed table. The first lookup
 * interns the table's texts in table order, so a position found among the interned names also
 * gives the code in the table. Later lookups compare against those names, and a null name and an
 * unmatched one get different codes.
 */
#include "AssetFieldTypes.h"

#include <cstddef>
#include <iterator>

namespace assetfields {

struct Entry
{
    const char* text;
    int32_t code;
};

// "vector3" and "rgb" share code 6, so a row's position is not its code: "vector4" is in row 8 but
// has code 7.
constexpr Entry kNames[] = {
    {"float", 0},         {"int", 1},           {"string", 2},        {"string-token", 3}, {"bool", 4},
    {"vector2", 5},       {"vector3", 6},       {"rgb", 6},           {"vector4", 7},      {"vector5", 8},
    {"vector6", 9},       {"floatlist", 10},    {"combobox", 11},     {"intcombobox", 12}, {"listbox", 13},
    {"doublestring", 14}, {"kuid", 15},         {"filepath", 16},     {"filepathedit", 17}, {"stringkuid", 18},
    {"kuidbrowser", 19},  {"stringkuidbrowser", 20},
};

// Interned once, on first use.
struct Interned
{
    Zel::PString names[std::size(kNames)];
    Interned()
    {
        for (size_t i = 0; i < std::size(kNames); ++i)
            names[i] = Zel::PString(kNames[i].text);
    }
};

const Interned& Names()
{
    // A function-local static is built on the first call, once even when threads race for it, and
    // so does not depend on the start-up order of other globals.
    static const Interned interned;
    return interned;
}

} // namespace assetfields

int32_t AssetFieldTypeFromName(const Zel::PString& name)
{
    // Tested before the search so that a missing name yields 21, not the 22 of an unmatched one.
    if (name.IsNull())
        return kAssetFieldTypeNoName;
    const assetfields::Interned& interned = assetfields::Names();
    for (size_t i = 0; i < std::size(assetfields::kNames); ++i)
        if (interned.names[i] == name)
            return assetfields::kNames[i].code;
    return kAssetFieldTypeUnknown;
}

const Zel::PString& AssetFieldTypeTag()
{
    static const Zel::PString tag("type");
    return tag;
}
