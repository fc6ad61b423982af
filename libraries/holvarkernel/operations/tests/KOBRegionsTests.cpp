/*
 * Checks how eras and regions are read from an asset's config and how region names and codes map
 * to each other. The config tests parse short texts into a tag container and compare the semicolon
 * list that comes out. The name test needs the interface text folder to be set first and resets it
 * at the end.
 */
#include "dbtasks/KOBRegions.h"

#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TagContainer Config(const std::string& text)
{
    TagContainer config = TagContainer::MakeNew();
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. A text
    // that fails to parse is reported, and the test goes on with the container as it is.
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

TEST(KOBRegions, ErasAreDecadesOfTwoOrFourDigits)
{
    struct Case
    {
        const char* config;
        const char* eras;
    };
    // A malformed value is skipped but an empty one ends the list: "19x0" still lets "1990S"
    // through as "1990", while "" at index 0 hides the "1990" after it.
    const Case cases[] = {
        {"category-era-0 \"1950s\"\ncategory-era-1 \" 60s \"\ncategory-era-2 \"1970's\"\n", "1950;60"},
        {"category-era-0 \"1980\"\ncategory-era-2 \"1990\"\n", "1980"}, // stops at the first gap
        {"category-era-0 \"\"\ncategory-era-1 \"1990\"\n", ""},
        {"category-era-0 \"19x0\"\ncategory-era-1 \"1990S\"\n", "1990"},
        {"category-era \"1950s;1960s\"\ncategory-era-0 \"1900\"\n", "1950s;1960s"}, // the list as it stands
        {"kind \"scenery\"\n", ""},
    };
    for (const Case& c : cases) {
        std::string list = "stale";
        KOBGetAssetEras(Config(c.config), list);
        EXPECT_EQ(list, c.eras) << c.config;
    }
}

TEST(KOBRegions, RegionsComeAsCodesFromNamesAndLegacyForms)
{
    struct Case
    {
        const char* config;
        const char* regions;
    };
    // A filled "category-region" wins over the numbered tags, and those over the old "region" and
    // "origin". "TO" becomes "00" at build 2.4 but is kept at 2.5. A "region" that gives no code,
    // such as a KUID, falls through to "origin".
    const Case cases[] = {
        {"category-region-0 \"Australia\"\ncategory-region-1 \"UK\"\n", "AU;UK"},
        {"category-region-0 \"THIRD_PARTY_USA\"\ncategory-region-1 \"US\"\ncategory-region-2 \"Atlantis\"\n", "US"},
        {"category-region-0 \"TO\"\nholvar-build 2.4\n", "00"},
        {"category-region-0 \"TO\"\nholvar-build 2.5\n", "TO"},
        {"category-region \"DE;CH\"\ncategory-region-0 \"FR\"\n", "DE;CH"},
        {"region \"<kuid:1:2>\"\norigin \"Britain\"\n", "UK"},
        {"region \"swiss_alps\"\norigin \"Britain\"\n", "CH"},
        {"kind \"scenery\"\n", ""},
    };
    for (const Case& c : cases) {
        std::string list = "stale";
        // The output comes first here, but second in KOBGetAssetEras.
        KOBGetAssetRegions(list, Config(c.config));
        EXPECT_EQ(list, c.regions) << c.config;
    }
}

TEST(KOBRegions, NamesAndCodesMapBothWays)
{
    InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
    struct Case
    {
        const char* name;
        const char* code;
    };
    // The two directions are not mirror images: "Great Britain" gives "GB", while "GB" itself
    // gives "UK". An unknown name empties the output.
    const Case cases[] = {
        {"swiss_alps", "CH"}, {"Great Britain", "GB"}, {"GB", "UK"}, {"generic", "00"}, {"Nowhere", ""},
    };
    for (const Case& c : cases) {
        std::string code = "stale";
        KOBFindRegionCodeByName(c.name, code);
        EXPECT_EQ(code, c.code) << c.name;
    }
    // KOBRegionTokenToCode adds to the list it is given, so one string collects all three calls.
    // Blanks around a token are ignored and the unknown "zz" adds nothing.
    std::string list;
    KOBRegionTokenToCode("  DE ", list);
    KOBRegionTokenToCode("Germany", list); // the same code is not added twice
    KOBRegionTokenToCode("zz", list);
    EXPECT_EQ(list, "DE");

    EXPECT_EQ(std::string(KOBGetRegionName("US").View()), "United States");
    EXPECT_EQ(std::string(KOBGetRegionName("USA").View()), "United States"); // its first two letters
    EXPECT_EQ(std::string(KOBGetRegionName("ZZ").View()), "Custom region");
    EXPECT_EQ(std::string(KOBGetRegionName("U").View()), "Custom region");

    std::vector<CXString> names;
    KOBGetAllRegionNames(names);
    ASSERT_EQ(names.size(), 245u); // the countries and "Generic"
    EXPECT_EQ(std::string(names.front().View()), "Andorra");
    // Placed after the countries, not sorted in among them.
    EXPECT_EQ(std::string(names.back().View()), "Generic");
    EXPECT_EQ(std::string(KOBRegionTagName(3).TextOrEmpty()), "category-region-3");
    EXPECT_EQ(std::string(KOBEraTagName(12).TextOrEmpty()), "category-era-12");
    InterfaceTextDB::SetFolder(CXString());
}

} // namespace
