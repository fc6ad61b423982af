/*
 * Pins down the table of regions: how codes are stored, the order of the rows, and the lookups by
 * name and by code. Row numbers are written out here, so inserting or moving a row breaks these
 * tests. The rows are shared and writable, so a test that changes one must put it back.
 */
#include "system/RegionTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(RegionTable, CodesAreStoredAsTwoCharactersAndSpaces)
{
    const RegionTableEntry* andorra = RegionTable::Entry(0);
    ASSERT_NE(andorra, nullptr);
    // The second letter comes first in memory: 'D', 'A', then two spaces. CodeText turns that
    // round to "AD".
    const uint8_t bytes[4] = {0x44, 0x41, 0x20, 0x20};
    EXPECT_EQ(std::memcmp(&andorra->code, bytes, 4), 0);
    EXPECT_STREQ(andorra->name.Text(), "Andorra");
    EXPECT_TRUE(andorra->displayName.IsEmpty());
    char text[3];
    RegionTable::CodeText(andorra->code, text);
    EXPECT_STREQ(text, "AD");

    EXPECT_EQ(RegionTable::Entry(-1), nullptr);
    EXPECT_EQ(RegionTable::Entry(RegionTable::Count), nullptr);
    ASSERT_NE(RegionTable::Entry(263), nullptr);
    EXPECT_STREQ(RegionTable::Entry(263)->name.Text(), "ESP");
}

TEST(RegionTable, Order)
{
    // Alphabetical by code from AD to ZW, except that CF comes before CD.
    std::string previous;
    std::set<std::string> codes;
    for (int32_t i = 0; i < RegionTable::GenericRow; ++i) {
        char text[3];
        RegionTable::CodeText(RegionTable::Entry(i)->code, text);
        const std::string code = text;
        EXPECT_TRUE(codes.insert(code).second) << code;
        if (code == "CD") {
            EXPECT_EQ(previous, "CF");
        } else if (code != "CF" && previous != "CF") {
            // The first row passes because the empty string sorts before "AD". CF itself is not
            // compared; the row after CD is compared with CD again.
            EXPECT_LT(previous, code) << i;
        }
        previous = code;
    }
    EXPECT_EQ(previous, "ZW");
    EXPECT_EQ(RegionTable::Entry(RegionTable::GenericRow)->code, RegionTable::MakeCode('0', '0'));
    EXPECT_STREQ(RegionTable::Entry(RegionTable::GenericRow)->name.Text(), "Generic");
    EXPECT_EQ(RegionTable::SelectableCount, 245);
}

TEST(RegionTable, Lookups)
{
    struct Case
    {
        const char* name;
        int32_t row;
        const char* code;
    };
    // Names match without regard to case. Rows past 244 hold alternative names, which may repeat a
    // code: "britain" is row 249, while the code UK leads to row 223.
    const Case names[] = {
        {"britain", 249, "UK"},      {"BRITAIN", 249, "UK"},      {"RSA", 261, "RU"},
        {"Great Britain", 75, "GB"}, {"great britain", 75, "GB"}, {"THIRD_PARTY_usa", 246, "US"},
        {"Generic", 244, "00"},      {"Atlantis", -1, nullptr},   {"", -1, nullptr},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        const int32_t row = RegionTable::FindName(c.name);
        EXPECT_EQ(row, c.row);
        // A name that is not found has no row to read a code from, since Entry gives null for -1.
        if (row < 0)
            continue;
        char text[3];
        RegionTable::CodeText(RegionTable::Entry(row)->code, text);
        EXPECT_STREQ(text, c.code);
    }
    EXPECT_EQ(RegionTable::FindName(nullptr), -1);

    // The country row comes before the alternative names with its code.
    EXPECT_EQ(RegionTable::FindCode(RegionTable::MakeCode('U', 'K')), 223);
    EXPECT_STREQ(RegionTable::Entry(223)->name.Text(), "United Kingdom");
    EXPECT_EQ(RegionTable::FindCode(RegionTable::MakeCode('U', 'S')), 225);
    EXPECT_EQ(RegionTable::FindCode(RegionTable::MakeCode('Q', 'Q')), -1);
}

TEST(RegionTable, DisplayNameCacheIsKept)
{
    RegionTableEntry* e = RegionTable::Entry(RegionTable::FindName("Japan"));
    ASSERT_NE(e, nullptr);
    // Written through the row found by name and read through the row found by code, so both
    // lookups must lead to the same stored entry, not to a copy.
    e->displayName = "Nippon";
    EXPECT_STREQ(RegionTable::Entry(RegionTable::FindCode(RegionTable::MakeCode('J', 'P')))->displayName.Text(),
                 "Nippon");
    e->displayName.Clear();
}
