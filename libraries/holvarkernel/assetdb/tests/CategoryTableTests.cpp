/*
 * Checks the category lookups against tables of expected answers: kind and type to codes, codes
 * back to a kind, legacy class codes to current ones, and codes to a display name or a word.
 */
#include "filters/KOBCategoryTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CategoryTables, KindsAndTypes)
{
    struct Case
    {
        const char* kind;
        const char* type;
        const char* codes;
    };
    // The type refines the kind: "road;tunnels" turns a bridge into TUN where "road" leaves it at
    // BRG. The kind's case does not matter, and an unknown kind gives an empty text.
    const Case cases[] = {
        {"bridge", "road;tunnels", "SPLN;TUN"},   {"bridge", "road", "SPLN;BRG"},       {"Bridge", "", "SPLN;BRG"},
        {"traincar", "locomotive", "TR;TV;LOCO"}, {"traincar", "tender", "TR;TV;TEND"}, {"traincar", "boxcar", "TR;TV"},
        {"library", "anything", "SLIB"},          {"scenery", "trackside", "TO"},       {"no-such-kind", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBGetCategoryForKind(c.kind, c.type), c.codes) << c.kind << " " << c.type;
    EXPECT_EQ(KOBGetKindForCategory("SLIB;ACHU"), "library");
    EXPECT_EQ(KOBGetKindForCategory("TR;TV;LOCO"), "traincar");
    EXPECT_EQ(KOBGetKindForCategory("ZZZZ"), "");
}

TEST(CategoryTables, LegacyCodes)
{
    struct Case
    {
        const char* kind;
        const char* code;
        const char* codes;
    };
    // The kind can change the answer or rule it out: TR gives track codes for a bridge and nothing
    // for a spline.
    const Case cases[] = {
        {"traincar", "as", "TR;TV;TDR"},
        {"", "AS", "TR;TV;TDR"},
        {"track", "TR", "TK;RLS"},
        {"procedural-track", "TR", "TK;RLS"},
        {"bridge", "tr", "TK;RLS"},
        {"spline", "TR", ""},
        {"", "FO", "FL;SCEN"},
        {"texture-group", "JO", "TX;NEV;TXGRP"},
        {"", "JO", "TX;NEV"},
        {"scenery", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBGetCategoryForLegacyClass(c.kind, c.code), c.codes) << c.kind << " " << c.code;
}

TEST(CategoryTables, DisplayNamesAndWordsByPriority)
{
    // Position in the list does not decide: BRG wins over TK although it stands second.
    EXPECT_STREQ(KOBGetCategoryDisplayName("TK;BRG"), "Bridge");
    EXPECT_STREQ(KOBGetCategoryDisplayName("TK"), "Track");
    EXPECT_STREQ(KOBGetCategoryDisplayName("TX;ENV;GRND"), "TextureEnv");
    EXPECT_STREQ(KOBGetCategoryDisplayName("BD;IND;ACTV;FIXD"), "Industry");
    EXPECT_STREQ(KOBGetCategoryDisplayName("QQ"), "Misc");
    EXPECT_STREQ(KOBGetCategoryWord("QQ"), "misc");
    EXPECT_STREQ(KOBGetCategoryWord("TX;ENV"), "textureenv");
    EXPECT_STREQ(KOBGetCategoryWord("TR;TV;LOCO"), "train");
    EXPECT_STREQ(KOBGetCategoryWord(""), "misc");
}

} // namespace
