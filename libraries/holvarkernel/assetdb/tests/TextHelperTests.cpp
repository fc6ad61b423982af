/*
 * Pins down the results of the free text helpers and of the conversions between tag containers,
 * KUID sets and KUID lists. The tests share no fixture and pass literal inputs straight to the
 * helpers, with emphasis on null, empty, malformed and non-ASCII input, because callers depend on
 * the exact fallback value. The last test chains its steps: one container is collected into sets,
 * and a list is written to a container and read back.
 */
#include "helpers/KOBKUIDLists.h"
#include "helpers/KOBTextHelpers.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"
#include "text/CXTextBuilder.h"

#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies the view into a std::string so that comparisons go by content and failures print readable
// text.
std::string S(const CXString& s)
{
    return std::string(s.View());
}

// Backslashes become slashes and ASCII letters are lowered. The flag decides about leading
// slashes: true keeps all three of them, false strips them. The two bytes of the UTF-8 letter pass
// through unchanged while the X after them is folded.
TEST(TextHelpers, CanonicalPath)
{
    EXPECT_EQ(S(KOBCanonicalPath("\\Foo\\Bar.TXT", false)), "foo/bar.txt");
    EXPECT_EQ(S(KOBCanonicalPath("//\\Foo", true)), "///foo");
    EXPECT_EQ(S(KOBCanonicalPath("//\\Foo", false)), "foo");
    EXPECT_EQ(S(KOBCanonicalPath(nullptr, false)), "");
    EXPECT_EQ(S(KOBCanonicalPath("\xC3\x84X", false)), "\xC3\x84x");
}

// The count must equal the full length of the tag name: "kinds" is one too long and "kin" one too
// short, so neither a longer nor a shorter text passes as "kind".
TEST(TextHelpers, TagNamesAndCountedTexts)
{
    EXPECT_TRUE(comptagstr("KIND", 4, "kind"));
    EXPECT_FALSE(comptagstr("kinds", 5, "kind"));
    EXPECT_FALSE(comptagstr("kin", 3, "kind"));
    EXPECT_FALSE(comptagstr(nullptr, 0, "kind"));
    // Has to exist before the next call, since it counts the message logged when the name to
    // compare with is null.
    EngineLogCapture log;
    EXPECT_FALSE(comptagstr("kind", 4, nullptr));
    EXPECT_EQ(log.Count("comptagstr> null str"), 1u);
    EXPECT_TRUE(EqualsNoCaseCounted("AbC", 3, "aBc", 3));
    EXPECT_FALSE(EqualsNoCaseCounted("AbC", 3, "aBc", 2));
}

TEST(TextHelpers, Wildcards)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool prefix;
        bool match;
    };
    const Case cases[] = {
        {"Track01", "TRACK??", false, true}, {"Track012", "TRACK??", false, false}, {"Track012", "TRACK??", true, true},
        {"Tr", "TRACK??", true, false},      {"anything", "", false, true},         {"anything", nullptr, false, true},
        {nullptr, "a", false, false},        {"a.b", "a?b", false, true},           {"a-b", "a_b", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcardNoCase(c.text, c.pattern, c.prefix), c.match)
            << (c.text ? c.text : "null") << " " << (c.pattern ? c.pattern : "null");
}

TEST(TextHelpers, SafeFileNames)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Outer spaces are trimmed and inner ones kept. Separators and dots each become one
    // underscore, so the four characters between x and y give four underscores and no
    // parent-folder step survives. A name with nothing left becomes "Untitled".
    const Case cases[] = {
        {"  name  ", "name"}, {"a/b:c", "a_b_c"}, {"***", "___"},         {"", "Untitled"},
        {"   ", "Untitled"},  {"..", "__"},       {"x\\..\\y", "x____y"}, {"ok-1_2 z", "ok-1_2 z"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MakeSafeFileName(c.in).Text(), c.out) << c.in;
}

TEST(TextHelpers, Extensions)
{
    EXPECT_TRUE(KOBHasExtension("a/config.TXT", "txt"));
    EXPECT_TRUE(KOBHasExtension("a/config.txt", ".txt"));
    EXPECT_FALSE(KOBHasExtension("a/configtxt", "txt"));
    // Without a dot the name has no extension, even if it equals the one asked for.
    EXPECT_FALSE(KOBHasExtension("txt", "txt"));

    // The second argument is read and written. Null means search the name, and the text after the
    // last dot is returned; a given extension is used instead, with its leading dot skipped. On
    // failure the cursor ends up as an empty text, not null.
    const char* cursor = nullptr;
    EXPECT_TRUE(NextExtension("mesh.lm.txt", cursor));
    EXPECT_STREQ(cursor, "txt");
    const char* given = ".chump";
    EXPECT_TRUE(NextExtension("x", given));
    EXPECT_STREQ(given, "chump");
    const char* none = nullptr;
    EXPECT_FALSE(NextExtension("noext", none));
    EXPECT_STREQ(none, "");
    const char* leading = nullptr;
    EXPECT_TRUE(NextExtension(".hidden", leading));
    EXPECT_STREQ(leading, "hidden");
}

TEST(TextHelpers, FindTextNoCase)
{
    // Both start with wrong values, so the first call passes only if it writes the two outputs
    // itself.
    uint64_t length = 99;
    bool atStart = true;
    FindTextNoCase("Hello World", "WORLD", length, atStart);
    EXPECT_EQ(length, 5u);
    EXPECT_FALSE(atStart);
    FindTextNoCase("Hello World", "hello", length, atStart);
    EXPECT_EQ(length, 5u);
    EXPECT_TRUE(atStart);
    FindTextNoCase("Hello World", "worms", length, atStart);
    // With no full match, the length of the longest partial one is reported: "wor" of "worms" is
    // found in "World", giving 3. A caller must compare the length with that of its search text to
    // know whether it was found.
    EXPECT_EQ(length, 3u);
    EXPECT_FALSE(atStart);
    FindTextNoCase(nullptr, "x", length, atStart);
    EXPECT_EQ(length, 0u);
}

TEST(TextHelpers, CaseFolding)
{
    EXPECT_EQ(FoldCase('Q'), 'q');
    // '[' directly follows 'Z' in ASCII, so this guards the upper end of the folded range.
    EXPECT_EQ(FoldCase('['), '[');
    EXPECT_EQ(FoldCase(0xC4), 0xC4);
    char buffer[8] = "ABC";
    EXPECT_TRUE(FoldBufferCase(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    // No room for a terminator: the call reports false, folds what it can and overwrites the last
    // character with a zero, so the C is lost but the buffer ends properly.
    char full[3] = {'A', 'B', 'C'};
    EXPECT_FALSE(FoldBufferCase(full, 3));
    EXPECT_EQ(full[0], 'a');
    EXPECT_EQ(full[2], '\0');
    CXString string("MiXed");
    // A copy made before the folding must keep its text, so folding may not write into storage
    // that the two strings share.
    const CXString shared = string;
    EXPECT_TRUE(FoldStringCase(string));
    EXPECT_EQ(S(string), "mixed");
    EXPECT_EQ(S(shared), "MiXed");
    CXTextBuilder builder = CXTextBuilder::InitFromText("UPPER");
    EXPECT_TRUE(FoldTextBuilder(builder));
    EXPECT_EQ(builder.View(), "upper");
}

// One bad character makes the whole number 0 instead of keeping the valid start, so "12a" isn't 12
// and a leading plus sign is refused too. A caller can't tell such a result from a real zero. Zero
// also counts as a power of two here and rounds up to itself.
TEST(TextHelpers, DecimalsAndPowersOfTwo)
{
    auto i = [](const char* t) { return ParseDecimalInt(t, std::strlen(t)); };
    auto f = [](const char* t) { return ParseDecimalFloat(t, std::strlen(t)); };
    EXPECT_EQ(i("123"), 123);
    EXPECT_EQ(i("-45"), -45);
    EXPECT_EQ(i("12a"), 0);
    EXPECT_EQ(i("+1"), 0);
    EXPECT_FLOAT_EQ(f("-1.25"), -1.25f);
    EXPECT_FLOAT_EQ(f("3"), 3.0f);
    EXPECT_FLOAT_EQ(f("1.2.3"), 0.0f);
    EXPECT_FLOAT_EQ(f("1,5"), 0.0f);
    EXPECT_EQ(RoundUpToPowerOfTwo(0), 0u);
    EXPECT_EQ(RoundUpToPowerOfTwo(1), 1u);
    EXPECT_EQ(RoundUpToPowerOfTwo(5), 8u);
    EXPECT_EQ(RoundUpToPowerOfTwo(1024), 1024u);
    EXPECT_TRUE(IsPowerOfTwo(0));
    EXPECT_TRUE(IsPowerOfTwo(64));
    EXPECT_FALSE(IsPowerOfTwo(65));
}

TEST(TextHelpers, ReplaceFirstAndFreeSpace)
{
    CXTextBuilder builder = CXTextBuilder::InitFromText("a-$X-$X");
    EXPECT_TRUE(ReplaceFirst(builder, "$X", "one"));
    EXPECT_EQ(builder.View(), "a-one-$X");
    EXPECT_TRUE(ReplaceFirstFormat(builder, "$X", "%d", 42));
    EXPECT_EQ(builder.View(), "a-one-42");
    // Both markers have been replaced by now, so nothing is found and the result is false.
    EXPECT_FALSE(ReplaceFirst(builder, "$X", "none"));
    EXPECT_GT(GetFreeDiskSpace(CXString("/")), 0u);
    EXPECT_EQ(GetFreeDiskSpace(CXString("/no/such/folder/here")), 0u);
}

TEST(KUIDLists, ContainersAndListsConvertBothWays)
{
    // Holds a KUID tag, a bracketed text, a bare "5:6", a null KUID and a nested container, so
    // that the two collectors give different answers.
    TagContainer container = TagContainer::MakeNew();
    container.SetKUID(TagContainer::MakeTagName("a"), KUID(1, 2, 0));
    container.SetString(TagContainer::MakeTagName("b"), Zel::PString("<kuid:3:4>"));
    container.SetString(TagContainer::MakeTagName("c"), Zel::PString("5:6"));
    container.SetKUID(TagContainer::MakeTagName("d"), KUID::Null());
    TagContainer child = TagContainer::MakeNew();
    child.SetString(TagContainer::MakeTagName("x"), Zel::PString("<kuid2:7:8:1>"));
    child.SetString(TagContainer::MakeTagName("y"), Zel::PString("9:9"));
    container.SetSoup(TagContainer::MakeTagName("e"), child);

    // The plain collector stays on the top level and also accepts the bare "5:6".
    KUIDSet lenient;
    CollectKUIDTags(container, lenient);
    EXPECT_EQ(std::vector<KUID>(lenient.begin(), lenient.end()),
              (std::vector<KUID>{KUID(1, 2, 0), KUID(3, 4, 0), KUID(5, 6, 0)}));
    // The recursive one enters the nested container but accepts only the bracketed form, so "5:6"
    // and "9:9" are left out. Both skip the null KUID.
    KUIDSet strict;
    CollectKUIDTagsRecursive(container, strict);
    EXPECT_EQ(std::vector<KUID>(strict.begin(), strict.end()),
              (std::vector<KUID>{KUID(1, 2, 0), KUID(3, 4, 0), KUID(7, 8, 1)}));

    // Four additions leave two entries, because the duplicate and the null KUID are dropped.
    // Unlike a set, the list keeps insertion order, so 2:2 stays ahead of 1:1 and becomes tag "0"
    // in the container.
    KUIDBlockList list;
    AddKUIDToList(KUID(2, 2, 0), list);
    AddKUIDToList(KUID(2, 2, 0), list);
    AddKUIDToList(KUID::Null(), list);
    AddKUIDToList(KUID(1, 1, 0), list);
    EXPECT_EQ(list.Size(), 2u);
    TagContainer out;
    KUIDListToContainer(out, list);
    EXPECT_EQ(out.GetTagCount(), 2u);
    EXPECT_EQ(out.GetAsKUID(TagContainer::MakeTagName("0"), KUID::Null()), KUID(2, 2, 0));
    EXPECT_EQ(out.GetAsKUID(TagContainer::MakeTagName("1"), KUID::Null()), KUID(1, 1, 0));
    KUIDBlockList back;
    CollectKUIDsFromContainer(out, back);
    EXPECT_EQ(back.Size(), 2u);
    EXPECT_EQ(back.At(0), KUID(2, 2, 0));

    TagContainer fromSet;
    KUIDSetToContainer(fromSet, strict);
    // Tags are numbered from zero in set order, so "2" names the third and last KUID.
    EXPECT_EQ(fromSet.GetAsKUID(TagContainer::MakeTagName("2"), KUID::Null()), KUID(7, 8, 1));
}

} // namespace
