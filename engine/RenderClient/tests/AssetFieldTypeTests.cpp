/*
 * Checks, row by row from a table, which numeric code a field type's name gives, then what a
 * default-constructed string gives and the text of the type tag.
 */
#include "assetfields/AssetFieldTypes.h"

#include <gtest/gtest.h>

namespace assetfieldtests {

TEST(AssetFieldTypes, NamesMapToTheirCodes)
{
    // "vector3" and "rgb" both expect 6, so a code does not lead back to a single name.
    const struct
    {
        const char* name;
        int32_t code;
    } cases[] = {
        {"float", 0},         {"int", 1},          {"string", 2},        {"string-token", 3}, {"bool", 4},
        {"vector2", 5},       {"vector3", 6},      {"rgb", 6},           {"vector4", 7},      {"vector5", 8},
        {"vector6", 9},       {"floatlist", 10},   {"combobox", 11},     {"intcombobox", 12}, {"listbox", 13},
        {"doublestring", 14}, {"kuid", 15},        {"filepath", 16},     {"filepathedit", 17}, {"stringkuid", 18},
        {"kuidbrowser", 19},  {"stringkuidbrowser", 20},
        // Exact text only: another case, a near name and the empty name are unknown.
        {"Bool", 22},         {"FLOAT", 22},       {"vector", 22},       {"", 22},            {"kuid ", 22},
    };
    // A mismatch does not stop the loop, and the quotes in the message make a trailing blank
    // visible.
    for (const auto& c : cases)
        EXPECT_EQ(AssetFieldTypeFromName(Zel::PString(c.name)), c.code) << '"' << c.name << '"';
    EXPECT_EQ(AssetFieldTypeFromName(Zel::PString()), kAssetFieldTypeNoName);
    EXPECT_EQ(std::string(AssetFieldTypeTag().TextOrEmpty()), "type");
}

} // namespace assetfieldtests
