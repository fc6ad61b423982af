/*
 * Checks target platform lists, curve tables and data signatures against fixed expected results.
 * Inputs come from containers built in code or from text read through TagDatabaseFile, so the
 * latter also depend on how that reader takes names and values. A two-dimensional table is a
 * container whose tags are curves, so its tests reuse the Curve helper. The tests share no state,
 * but within one test a table may be loaded several times.
 */
#include "tables/CurveTable1D.h"
#include "tables/CurveTable2D.h"
#include "tables/DataSignature.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "tables/TargetPlatformList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::vector<std::string> Words(const TargetPlatformList& list)
{
    std::vector<std::string> words;
    for (const auto& w : list.GetWords())
        words.push_back(w.TextOrEmpty());
    return words;
}

TEST(TargetPlatformList, ParseAndDefaults)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> words;
    };
    // The rows fix these rules: words are trimmed and lower-cased, "etc" becomes "etc1", repeats
    // stay, empty entries at the front are skipped, and an empty entry after a word ends the list,
    // which is why "etc" is lost in "desktop; ;etc". Missing words are then added at the end:
    // "ios;desktop" names no texture format and gets "dxtc", while "android" alone gets none.
    // "holvarkids" keeps "holvar" from being added.
    const Case cases[] = {
        {nullptr, {"desktop", "dxtc", "holvar"}},
        {"", {"desktop", "dxtc", "holvar"}},
        {"iOS; PVRTC", {"ios", "pvrtc", "holvar"}},
        {"android", {"android", "holvar"}},
        {"desktop;;S3TC", {"desktop", "dxtc", "holvar"}},
        {"desktop; ;etc", {"desktop", "dxtc", "holvar"}},
        {"ios;etc", {"ios", "etc1", "holvar"}},
        {"HolvarKids;ios", {"holvarkids", "ios", "pvrtc"}},
        {"ios;desktop", {"ios", "desktop", "dxtc", "holvar"}},
        {";;Holvar;DXTC", {"holvar", "dxtc", "desktop"}},
        {"Holvar; DXTC", {"holvar", "dxtc", "desktop"}},
        {"desktop;desktop;Custom Word ", {"desktop", "desktop", "custom word", "dxtc", "holvar"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Words(TargetPlatformList::Parse(c.text)), c.words) << (c.text ? c.text : "(null)");
    // The same three words as parsing an empty text gives, but in another order, and the
    // comparison minds the order.
    EXPECT_EQ(Words(TargetPlatformList::GetDefault()), (std::vector<std::string>{"holvar", "dxtc", "desktop"}));
}

TEST(TargetPlatformList, Queries)
{
    TargetPlatformList list;
    list.Append(Zel::PString("ios"));
    list.Append(Zel::PString("desktop"));
    EXPECT_STREQ(list.GetPlatform().Text(), "ios");
    EXPECT_STREQ(list.ToText().Text(), "ios; desktop");
    EXPECT_TRUE(list.Contains("IOS"));
    EXPECT_FALSE(list.Contains("pvrtc"));
    EXPECT_TRUE(TargetPlatformList().GetPlatform().IsNull());
    EXPECT_TRUE(TargetPlatformList().ToText().IsEmpty());

    // Read from a configuration's tag.
    TagContainer config;
    // 31 is the text's length without its NUL, so it has to change together with the literal.
    TagDatabaseFile::ReadTextFromMemory(config, "target-platform \"android; ETC\"\n", 31, nullptr, false);
    const TargetPlatformList declared = TargetPlatformList::Parse(config.GetString("target-platform").Text());
    EXPECT_EQ(Words(declared), (std::vector<std::string>{"android", "etc1", "holvar"}));
    EXPECT_STREQ(declared.GetPlatform().Text(), "android");

    TargetPlatformList copy;
    copy.Append(Zel::PString("old"));
    copy.Assign(declared);
    EXPECT_EQ(Words(copy), Words(declared));
    TargetPlatformList copied = declared;
    EXPECT_EQ(Words(copied), Words(declared));
}

// The x values are given as tag names, so "5" and "5.0" are different tags and make two points at
// one x.
TagContainer Curve(std::initializer_list<std::pair<const char*, float>> points)
{
    TagContainer c = TagContainer::MakeNew();
    for (const auto& p : points)
        c.SetFloat(p.first, p.second);
    return c;
}

TEST(CurveTable1D, InterpolatesAndClamps)
{
    CurveTable1D table;
    table.LoadFromSoup(Curve({{"0", 1}, {"10", 3}}));
    EXPECT_FLOAT_EQ(table.Evaluate(5), 2);
    EXPECT_FLOAT_EQ(table.Evaluate(-5), 1);
    EXPECT_FLOAT_EQ(table.Evaluate(20), 3);

    table.LoadFromSoup(Curve({{"0", 1}, {"10", 3}, {"20", 0}}));
    EXPECT_FLOAT_EQ(table.Evaluate(15), 1.5f);
    EXPECT_FLOAT_EQ(table.Evaluate(10), 3);

    // Loading drops the earlier points: if they stayed, x 3 would lie between (0, 1) and (10, 3)
    // and give 1.6 instead of 0.
    table.LoadFromSoup(TagContainer());
    EXPECT_FLOAT_EQ(table.Evaluate(3), 0);
    table.LoadFromSoup(Curve({{"4", 7}}));
    EXPECT_FLOAT_EQ(table.Evaluate(-100), 7);
    EXPECT_FLOAT_EQ(table.Evaluate(100), 7);

    // Equal neighbouring x: the neighbour's y, and the first point's when x meets them
    // too (never a number that is not one, which would run on into the physics).
    table.LoadFromSoup(Curve({{"5", 1}, {"5.0", 2}}));
    EXPECT_FLOAT_EQ(table.Evaluate(6), 2);
    EXPECT_FLOAT_EQ(table.Evaluate(4), 1);
    EXPECT_FLOAT_EQ(table.Evaluate(5), 1);

    // Names read as their leading number; values come from text as well.
    TagContainer text;
    // 22 is the byte count of the three lines. "x" has no leading number and counts as 0, and
    // "2e1" is read with its exponent as 20.
    TagDatabaseFile::ReadTextFromMemory(text, "-1.5mph 2\nx 9\n2e1 \"4\"\n", 22, nullptr, false);
    table.LoadFromSoup(text);
    ASSERT_EQ(table.GetPoints().size(), 3u);
    EXPECT_FLOAT_EQ(table.GetPoints()[0].x, -1.5f);
    EXPECT_FLOAT_EQ(table.GetPoints()[1].x, 0.0f);
    EXPECT_FLOAT_EQ(table.GetPoints()[2].x, 20.0f);
    EXPECT_FLOAT_EQ(table.GetPoints()[2].y, 4.0f);
}

TEST(CurveTable1D, PointsBeyondAFloatsRangeAreLeftOut)
{
    // Each text holds the points at x 0 (y 300), 10 (250) and 40 (60) and one
    // that is not a finite float, in x, in y or in both.
    const std::string huge(60, '5');
    // A 1 followed by sixty 5s is about 1.6e60, beyond the largest float of about 3.4e38. The last
    // text has no such point: the others must give the same curve as it does.
    const std::string texts[] = {
        "0 300\n10 250\n20 1" + huge + "\n40 60\n",
        "0 300\n10 250\n20 -1" + huge + "\n40 60\n",
        "0 300\n10 250\n1" + huge + " 7\n40 60\n",
        "0 300\n-1" + huge + " 7\n10 250\n40 60\n",
        "0 300\n10 250\n1" + huge + " 1" + huge + "\n40 60\n",
        "0 300\n10 250\n40 60\n",
    };
    for (const std::string& text : texts) {
        TagContainer soup;
        TagDatabaseFile::ReadTextFromMemory(soup, text.c_str(), text.size(), nullptr, false);
        CurveTable1D table;
        table.LoadFromSoup(soup);
        ASSERT_EQ(table.GetPoints().size(), 3u) << text;
        EXPECT_FLOAT_EQ(table.GetPoints()[2].x, 40.0f) << text;
        // 25 is halfway between 10 and 40, so y is (250 + 60) / 2 = 155; a point kept at x 20
        // would change this.
        EXPECT_FLOAT_EQ(table.Evaluate(25.0f), 155.0f) << text;
        for (float x : {-1e30f, 0.0f, 15.0f, 39.0f, 1e30f})
            EXPECT_TRUE(std::isfinite(table.Evaluate(x))) << text << " at " << x;
    }
    // A curve under a key beyond a float's range is left out of a table of curves.
    const std::string text = "0\n{\n0 2\n10 2\n}\n1" + huge + "\n{\n0 9\n}\n100\n{\n0 4\n10 4\n}\n";
    TagContainer soup;
    TagDatabaseFile::ReadTextFromMemory(soup, text.c_str(), text.size(), nullptr, false);
    CurveTable2D table;
    table.LoadFromSoup(soup);
    // Key 50 is halfway between the curves at 0 and 100, giving 3. At key 1e30 the curve at 100
    // must still be the last one, so 4 and not 9.
    EXPECT_FLOAT_EQ(table.Evaluate(5.0f, 50.0f), 3.0f);
    EXPECT_FLOAT_EQ(table.Evaluate(5.0f, 1e30f), 4.0f);
}

TEST(CurveTable2D, InterpolatesBetweenCurves)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetSoup("0", Curve({{"0", 2}, {"10", 2}}));
    c.SetSoup("100", Curve({{"0", 4}, {"10", 4}}));
    CurveTable2D table;
    table.LoadFromSoup(c);
    // The second argument picks between the curves, the first runs along them: 2 + (4 - 2) * 25 /
    // 100 = 2.5. Keys outside 0 to 100 take the nearest curve.
    EXPECT_FLOAT_EQ(table.Evaluate(5, 25), 2.5f);
    EXPECT_FLOAT_EQ(table.Evaluate(5, -10), 2);
    EXPECT_FLOAT_EQ(table.Evaluate(5, 200), 4);

    c.SetInt("200", 1); // not a container: an empty curve
    table.LoadFromSoup(c);
    // The empty curve evaluates to 0 but still takes part, so halfway between 4 and 0 is 2.
    EXPECT_FLOAT_EQ(table.Evaluate(5, 150), 2);

    // Two curves under one key: the first holds at that key.
    TagContainer twice = TagContainer::MakeNew();
    twice.SetSoup("8", Curve({{"0", 3}, {"10", 3}}));
    twice.SetSoup("8.0", Curve({{"0", 6}, {"10", 6}}));
    CurveTable2D same;
    same.LoadFromSoup(twice);
    EXPECT_FLOAT_EQ(same.Evaluate(5, 8), 3);
    EXPECT_FLOAT_EQ(same.Evaluate(5, 9), 6);

    CurveTable2D empty;
    EXPECT_FLOAT_EQ(empty.Evaluate(1, 1), 0);
    TagContainer one = TagContainer::MakeNew();
    one.SetSoup("7", Curve({{"0", 0}, {"10", 10}}));
    empty.LoadFromSoup(one);
    EXPECT_FLOAT_EQ(empty.Evaluate(4, 1000), 4);
}

TEST(DataSignature, Examples)
{
    const uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(DataSignature::OfBytes(four, 4), (DataSignature{0, 0}));
    const uint32_t words[2] = {1, 3};
    const DataSignature eight = DataSignature::OfBytes(words, 8);
    // The 10 works out word by word: 1 doubles to 2, adding 3 gives 5, and 5 doubles to 10. The 8
    // is the number of bytes covered.
    EXPECT_EQ(eight, (DataSignature{10, 8}));
    EXPECT_STREQ(eight.ToText().Text(), "8:10");
    const uint8_t zeros[8] = {};
    // Zero words mix to 0, which is replaced by 1.
    EXPECT_EQ(DataSignature::OfBytes(zeros, 8), (DataSignature{1, 8}));
    const uint8_t six[6] = {1, 0, 0, 0, 9, 9};
    // Just the whole word counts: 1 doubles to 2, and the two trailing 9s change neither value nor
    // size.
    EXPECT_EQ(DataSignature::OfBytes(six, 6), (DataSignature{2, 4}));

    // Not a rotation: bit 31 lands on bit 1, bit 30 on bit 0.
    const uint32_t high[2] = {0x80000000u, 0};
    EXPECT_EQ(DataSignature::OfBytes(high, 8).value, 0x00000004u);
    const uint32_t top[2] = {0xC0000000u, 0};
    // 0xC0000000 gives 0x80000003, whose bits 31 and 0 both land on bit 1: 6.
    EXPECT_EQ(DataSignature::OfBytes(top, 8).value, 6u);

    DataSignature sum;
    DataSignature copy = DataSignature::Combine(sum, DataSignature{8, 8});
    EXPECT_EQ(sum, (DataSignature{8, 8}));
    EXPECT_EQ(copy, sum);
    DataSignature wrap{0xFFFFFFFFu, 4};
    DataSignature::Combine(wrap, DataSignature{1, 4});
    // 0xFFFFFFFF + 1 wraps to 0, which again becomes 1; the sizes add up to 8.
    EXPECT_EQ(wrap, (DataSignature{1, 8}));
    DataSignature kept{5, 8};
    DataSignature::Combine(kept, DataSignature::OfBytes(four, 4));
    EXPECT_EQ(kept, (DataSignature{5, 8}));

    // The text has the size first and the value as a signed number, so a value with its top bit
    // set comes out negative.
    EXPECT_STREQ((DataSignature{0x80000000u, 4}).ToText().Text(), "4:-2147483648");
}

} // namespace
