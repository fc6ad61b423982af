/*
 * Checks the text helpers of the asset API: matching, merging and normalising of token lists, kind
 * and category tables, obsoleted KUIDs, asset names and builds, and log messages with fields.
 * Nearly all of it is table driven, with inputs and expected texts side by side. Tests that depend
 * on interface text install their own tag lookup and put the previous one back at the end, since
 * the lookup is shared by the whole process.
 */
#include "assetapi/KOBListPatterns.h"

#include "containers/TagContainer.h"
#include "filters/KOBMatchListFilter.h"
#include "kuid/KUIDSet.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const CXString& s)
{
    return std::string(s.View());
}

bool UntitledText(const char* tag, CXTextBuilder& text)
{
    // Returning false leaves the builder untouched and reports the tag as unknown. The tag must
    // not be null, as a string_view is built from it.
    if (std::string_view(tag) != "$cm_general_untitled")
        return false;
    text.AssignText("Untitled");
    return true;
}

} // namespace

TEST(KOBListPatterns, PatternsAndFiltersOverLists)
{
    struct Case
    {
        const char* list;
        const char* pattern;
        bool pattern_holds;
    };
    // A pattern is one whole token, so "T" does not match "TR", and a leading minus asks for the
    // token to be absent. Only the semicolon splits the list: "a|b" is a single token, and the
    // empty token in "a;;b" does no harm.
    const Case patterns[] = {
        {"TR;TV;LOCO", "TV", true},   {"TR;TV;LOCO", "T", false},  {"TR;TV;LOCO", "TVX", false},
        {"TR;TV;LOCO", "-FL", true},  {"TR;TV;LOCO", "-TV", false}, {"a|b", "b", false},
        {"a;;b", "b", true},          {"", "a", false},            {"TR;TV", "", false},
    };
    for (const Case& c : patterns)
        EXPECT_EQ(KOBMatchListPattern(c.list, c.pattern), c.pattern_holds) << c.list << " / " << c.pattern;

    // A bar separates alternatives, and within one of them all terms must hold. "TR;-LOCO|SY"
    // fails on a list with TR and LOCO but no SY; with TV as the second alternative it holds. An
    // empty alternative matches anything, so "" and "|XX" pass, although the empty pattern above
    // does not.
    const Case filters[] = {
        {"TR;TV;LOCO", "TR;-LOCO|SY", false},
        {"TR;TV;LOCO", "TR;-LOCO|TV", true},
        {"TR;TV;LOCO", "", true},
        {"TR;TV;LOCO", "|XX", true},
        {"SY;SCEN", "SY;-FL;-FA;-BD;-PP;-VE", true},
        {"SY;FL", "SY;-FL;-FA;-BD;-PP;-VE", false},
        {"ACHC", "ACHG|ACHC", true},
    };
    for (const Case& c : filters)
        EXPECT_EQ(KOBMatchListFilter(c.list, c.pattern), c.pattern_holds) << c.list << " / " << c.pattern;
}

TEST(KOBListPatterns, NormaliseKeepsTheTrailingSeparator)
{
    // A run of separators becomes one semicolon, and a leading run is dropped. A trailing run is
    // kept as one: "(UK)" ends in a bracket and gives "uk;", while "a;B" ends in a letter and gets
    // none.
    const std::pair<const char*, const char*> cases[] = {
        {"Steam, Loco (UK)", "steam;loco;uk;"},
        {" lead", "lead"},
        {"a;B", "a;b"},
        {"\"Quoted\"  'Words'", "quoted;words;"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [in, out] : cases) {
        CXTextBuilder builder;
        // Shows that the result replaces the builder's content and is not added to it.
        builder.AssignText("left over");
        KOBNormaliseTagList(in, builder);
        EXPECT_EQ(std::string(builder.View()), out) << (in ? in : "(null)");
    }
}

TEST(KOBListPatterns, MergesAndDifferences)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* merged;
        const char* difference;
    };
    // Merging keeps the first list's order and adds only new tokens: "b;c" with "a;b" gives
    // "b;c;a". A bar ends the list, so the "c" of "a;;b|c" is not merged.
    const Case cases[] = {
        {"b;c", "a;b", "b;c;a", "c"},
        {"", "a;;b|c", "a;b", ""},
        {"x", "", "x", "x"},
        {"a;b;c", "b", "a;b;c", "a;c"},
    };
    for (const Case& c : cases) {
        CXTextBuilder merged;
        KOBMergeLists(c.first, c.second, merged);
        EXPECT_EQ(std::string(merged.View()), c.merged) << c.first << " + " << c.second;
        CXTextBuilder difference;
        KOBListDifference(c.first, c.second, difference);
        EXPECT_EQ(std::string(difference.View()), c.difference) << c.first << " - " << c.second;
    }
    CXTextBuilder prefixed;
    // The prefix is put on the second list's tokens before they are compared, so "WS" meets the
    // "?WS" already there and only "?WA" is new.
    KOBMergePrefixedList("?WS", "WS;WA", "?", prefixed);
    EXPECT_EQ(std::string(prefixed.View()), "?WS;?WA");
}

TEST(KOBListPatterns, FirstTokens)
{
    CXTextBuilder builder;
    // The same builder is used throughout, because a separator is written only between tokens. An
    // empty first token, an empty list or null adds neither text nor separator.
    KOBAppendFirstToken("one;two", builder);
    EXPECT_EQ(std::string(builder.View()), "one");
    KOBAppendFirstToken("|skip", builder);
    KOBAppendFirstToken(";skip", builder);
    KOBAppendFirstToken("", builder);
    KOBAppendFirstToken(nullptr, builder);
    EXPECT_EQ(std::string(builder.View()), "one");
    KOBAppendFirstToken("three|four", builder);
    EXPECT_EQ(std::string(builder.View()), "one;three");
    EXPECT_EQ(Text(KOBFirstListToken("TR;TV")), "TR");
    EXPECT_EQ(Text(KOBFirstListToken("a|b")), "a");
    EXPECT_EQ(Text(KOBFirstListToken("")), "");
}

TEST(KOBListPatterns, KindAndLegacyCategoryTables)
{
    struct Case
    {
        const char* kind;
        const char* list;
        const char* kindClass;
    };
    // The list refines the kind: a bridge with "tunnels" becomes TUN, otherwise BRG. The case of
    // the kind does not matter, and an unknown kind gives an empty text.
    const Case kinds[] = {
        {"bridge", "road;tunnels", "SPLN;TUN"}, {"bridge", "road", "SPLN;BRG"}, {"bridge", "", "SPLN;BRG"},
        {"Traincar", "locomotive", "TR;TV;LOCO"}, {"traincar", "", "TR;TV"}, {"nosuchkind", "", ""},
    };
    for (const Case& c : kinds)
        EXPECT_EQ(Text(KOBLookupKindClass(c.kind, c.list)), c.kindClass) << c.kind << " / " << c.list;

    EXPECT_EQ(Text(KOBTranslateLegacyCategory("", "TR")), "TK;RLS");
    // The same old code depends on the kind: "AS" has a class for a traincar but none for scenery.
    // Its case is ignored.
    EXPECT_EQ(Text(KOBTranslateLegacyCategory("traincar", "AS")), "TR;TV;TDR");
    EXPECT_EQ(Text(KOBTranslateLegacyCategory("traincar", "as")), "TR;TV;TDR");
    EXPECT_EQ(Text(KOBTranslateLegacyCategory("scenery", "AS")), "");
    EXPECT_EQ(Text(KOBFindKindForClass("FIXD;SWT")), "fixedtrack");
    EXPECT_EQ(Text(KOBFindKindForClass("NOPE")), "");
}

TEST(KOBListPatterns, ObsoletionFamilies)
{
    // Builds a config whose "obsolete-table" has the keys "0", "1" and so on. The entries are set
    // through `table` but `config` is returned, so the two must share their contents.
    auto tableOf = [](const std::vector<KUID>& kuids) {
        TagContainer config = TagContainer::MakeNew();
        TagContainer table = config.GetOrAddSoup(TagContainer::MakeTagName("obsolete-table"));
        for (size_t i = 0; i < kuids.size(); ++i)
            table.SetKUID(TagContainer::MakeTagName(std::to_string(i).c_str()), kuids[i]);
        return config;
    };
    // The upper bound is exclusive: 3 inserts versions 0 to 2, and 128 inserts 0 to 127.
    auto versionsOf = [](KUIDSet& set, int32_t u, int32_t n, int32_t upTo) {
        for (int32_t v = 0; v < upTo; ++v)
            set.Insert(KUID(u, n, v));
    };
    struct Case
    {
        const char* name;
        KUID self;
        std::vector<KUID> table;
        KUIDSet expected;
    };
    std::vector<Case> cases;
    {
        // Its own KUID at version 3 gives only versions 0 to 2, even though it is also listed in
        // the table. The other asset of user 5 gives all 128, and the one of user 7 is dropped: 3
        // + 128 = 131.
        Case c{"own author only, all versions of others", KUID(5, 10, 3), {KUID(5, 10, 0), KUID(5, 20, 1), KUID(7, 1, 0)}, {}};
        versionsOf(c.expected, 5, 10, 3);
        versionsOf(c.expected, 5, 20, 128);
        cases.push_back(c);
    }
    {
        // Nobody's entries are dropped here. The one of user 7 gives 128 versions, but the one
        // with a negative user gives just itself, for 129 in all. Version 127 of the asset itself
        // adds no earlier ones.
        Case c{"negative user keeps every author, no own versions", KUID(-3, 10, 127), {KUID(7, 1, 2), KUID(-9, 4, 127)}, {}};
        versionsOf(c.expected, 7, 1, 128);
        c.expected.Insert(KUID(-9, 4, 127));
        cases.push_back(c);
    }
    {
        Case c{"version 0 with an empty table", KUID(5, 10, 0), {}, {}};
        cases.push_back(c);
    }
    for (Case& c : cases) {
        KUIDSet out;
        out.Insert(KUID(99, 99, 0)); // cleared first
        KOBGetObsoletedKUIDs(c.self, tableOf(c.table), out);
        // The sizes are compared first so that a failure shows numbers, where the set comparison
        // can only say false.
        EXPECT_EQ(out.Size(), c.expected.Size()) << c.name;
        EXPECT_TRUE(out == c.expected) << c.name;
    }
}

TEST(KOBListPatterns, TrimAssetNames)
{
    CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup(&UntitledText);
    // Blanks outside the quotes are removed but those inside are kept, as " inner " shows. If
    // nothing is left, the untitled text is used. Curly quotes count both as three UTF-8 bytes and
    // as the single bytes 0x93 and 0x94.
    const std::pair<const char*, const char*> cases[] = {
        {"   ", "Untitled"},
        {"  \"Word\"  ", "Word"},
        {"\"\"", "Untitled"},
        {"'a b'", "a b"},
        {"\" inner \"", " inner "},
        {"\xE2\x80\x9CSmart\xE2\x80\x9D", "Smart"},
        {"\x93x\x94", "x"},
        {"plain", "plain"},
        {nullptr, "Untitled"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Text(KOBTrimAssetName(in)), out) << (in ? in : "(null)");
    CXTextBuilder::SetTextTagLookup(previous);

    // The result is the number of bytes the quote takes at the start of the text: 1 for a plain
    // one, 3 for a UTF-8 curly one, 0 if there is none.
    EXPECT_EQ(KOBQuoteLength("\"", 1), 1);
    EXPECT_EQ(KOBQuoteLength("", 0), 0);
    EXPECT_EQ(KOBQuoteLength("\x93\x80", 2), 0); // neighbour not below 0x80
    EXPECT_EQ(KOBQuoteLength("\xE2\x80\x98z", 4), 3);
}

#include "assetapi/KOBAssetInfo.h"

TEST(KOBAssetNames, NamesAndBuildsFromConfigs)
{
    struct Case
    {
        const char* build; // null: no "holvar-build" tag
        const char* name;
        const char* extra; // one more tag set to 1
        const char* expectedName;
        float expectedBuild;
    };
    // Spaces become underscores at build 2.5 but not at 2.9. Without a usable build tag the result
    // is 1.3, or 2.0 when there is a "mesh-table". The build of 150 is refused as a result, yet
    // the name keeps its space, unlike the one with no tag.
    const Case cases[] = {
        {"2.5", "Old Shed", nullptr, "Old_Shed", 2.505f},
        {"3.5", "New Shed", nullptr, "New Shed", 3.505f},
        {"2.9", "Edge Shed", nullptr, "Edge Shed", 2.905f},
        {nullptr, "No Build", nullptr, "No_Build", 1.3f},
        {nullptr, "Meshy", "mesh-table", "Meshy", 2.0f},
        {"150", "Too New", nullptr, "Too New", 1.3f},
        {"4", "  \"Quoted\"  ", nullptr, "Quoted", 4.005f},
    };
    for (const Case& c : cases) {
        TagContainer config = TagContainer::MakeNew();
        // Left out altogether when null, since a missing tag is a case of its own.
        if (c.build)
            config.SetFloat(TagContainer::MakeTagName("holvar-build"), std::stof(c.build));
        config.SetString(TagContainer::MakeTagName("name"), Zel::PString(c.name));
        if (c.extra)
            config.SetInt(TagContainer::MakeTagName(c.extra), 1);
        EXPECT_EQ(Text(KOBGetAssetNameFromConfig(config)), c.expectedName) << c.name;
        // Builds are floats, so they are compared with a margin, one well below the 0.005 by which
        // 2.5 turns into 2.505.
        EXPECT_NEAR(KOBGetBuildFromConfig(config), c.expectedBuild, 1e-4) << c.name;
    }
    // "username" comes before "name".
    TagContainer both = TagContainer::MakeNew();
    both.SetFloat(TagContainer::MakeTagName("holvar-build"), 3.0f);
    both.SetString(TagContainer::MakeTagName("name"), Zel::PString("plain"));
    both.SetString(TagContainer::MakeTagName("username"), Zel::PString("chosen"));
    EXPECT_EQ(Text(KOBGetAssetNameFromConfig(both)), "chosen");
}

#include "assetapi/KOBAssetMessages.h"

TEST(KOBAssetMessages, FieldsFilledFromTheParameterSoup)
{
    CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup([](const char* tag, CXTextBuilder& text) {
        if (std::string_view(tag) != "$kob_cloned")
            return false;
        text.AssignText("Cloned $(OLD_KUID) as $(NEW_KUID); $(OLD_KUID) again, $(OTHER) stays");
        return true;
    });
    // The keys are in lower case while the fields in the text are in upper case, so the match must
    // bridge the two.
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("old_kuid"), Zel::PString("<kuid:1:2>"));
    parameters.SetString(TagContainer::MakeTagName("new_kuid"), Zel::PString("<kuid:1:3>"));
    CXTextBuilder out;
    KOBFormatLogText(out, "$kob_cloned", parameters);
    EXPECT_EQ(std::string(out.View()), "Cloned <kuid:1:2> as <kuid:1:3>; <kuid:1:2> again, $(OTHER) stays");
    // Reuses the filled builder to show that it is overwritten. A tag without a text comes out as
    // the tag itself.
    KOBFormatLogText(out, "$not_in_table", parameters);
    EXPECT_EQ(std::string(out.View()), "$not_in_table");
    CXTextBuilder::SetTextTagLookup(previous);
}
