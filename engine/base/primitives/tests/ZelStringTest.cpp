/*
 * Checks a copy-on-write string: copies share one counted block, and a change first gives the
 * changed string a block of its own unless it already has one that fits. A shared empty
 * representation stands for no text; it has capacity 0 and its count doesn't move, while an
 * explicitly empty text may own a private block. The cases cover the capacity rule, edits whose
 * source lies inside the string, the two comparison families, bounded copying, tokens, searches,
 * wide-text conversion and counting across threads.
 */
#include "text/ZelString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "text/ZelPString.h"

using Zel::String;

namespace {

TEST(ZelStringTest, ConstructionAndCapacityRule)
{
    struct Case
    {
        uint32_t length;
        uint32_t capacity;
    };
    // The expected values equal length + 2 rounded up to a multiple of 16: 14 gives 16, 15 gives
    // 17 and so 32, and 1000 gives 1002 and so 1008.
    const Case cases[] = {{0, 16}, {1, 16}, {14, 16}, {15, 32}, {30, 32}, {31, 48}, {1000, 1008}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(String::CapacityFor(c.length), c.capacity);
        const String s(std::string(c.length, 'q').c_str());
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.Capacity(), c.capacity);
        EXPECT_EQ(s.Text()[c.length], '\0');
        EXPECT_EQ(s.RefCount(), 1);
    }

    // The cast selects the const char* constructor, as a bare nullptr could also match the
    // char16_t one. A null pointer gives the shared empty string, while "" below gets a block of
    // its own.
    const String null(static_cast<const char*>(nullptr));
    EXPECT_TRUE(null.IsSharedEmpty());
    EXPECT_EQ(null.Capacity(), 0u);
    const String explicitEmpty("");
    EXPECT_FALSE(explicitEmpty.IsSharedEmpty());
    EXPECT_EQ(explicitEmpty.Capacity(), 16u);
    EXPECT_EQ(explicitEmpty.Length(), 0u);

    EXPECT_STREQ(String("abcdef", 3).Text(), "abc");
    EXPECT_STREQ(String("abcdef", -1).Text(), "abcdef");
    EXPECT_TRUE(String(nullptr, 5).IsSharedEmpty());
    EXPECT_STREQ(String::Filled(3, '*').Text(), "***");
    EXPECT_TRUE(String::Filled(0, '*').IsSharedEmpty());
    EXPECT_TRUE(String(Zel::PString()).IsSharedEmpty());
    EXPECT_STREQ(String(Zel::PString("interned")).Text(), "interned");
}

TEST(ZelStringTest, SharedEmptyIsNeverCountedOrFreed)
{
    const String a;
    EXPECT_EQ(a.Capacity(), 0u);
    {
        std::vector<String> copies(1000, a);
        for (const String& c : copies)
            EXPECT_EQ(c.Text(), a.Text());
    }
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(a.Text(), reinterpret_cast<const char*>(String::EmptyRep() + 2));

    String s("text");
    s.Clear();
    EXPECT_TRUE(s.IsSharedEmpty());
    EXPECT_EQ(s.Text(), a.Text());
    String moved("moved text");
    String target(std::move(moved));
    EXPECT_TRUE(moved.IsSharedEmpty());
    EXPECT_STREQ(target.Text(), "moved text");
    target = std::move(moved);
    EXPECT_TRUE(target.IsSharedEmpty());
    EXPECT_STREQ(a.Text(), "");
}

TEST(ZelStringTest, ChangesCopyASharedRepresentationFirst)
{
    using Edit = std::function<void(String&)>;
    struct Case
    {
        const char* name;
        Edit edit;
        const char* after;
    };
    // Traced on "base-text": Insert at 2 splits "ba" from "se-text", Erase(4, 1) takes out the
    // dash, RemoveChars drops each e and the dash, and TakeToken leaves its delimiter in front.
    // Reserve changes no text but must still leave the shared block.
    const Case cases[] = {
        {"Insert", [](String& s) { s.Insert(2, "XY"); }, "baXYse-text"},
        {"InsertFill", [](String& s) { s.InsertFill(0, 2, '-'); }, "--base-text"},
        {"AppendPString", [](String& s) { s.AppendPString(Zel::PString("!")); }, "base-text!"},
        {"AppendFormat", [](String& s) { s.AppendFormat("%d", 42); }, "base-text42"},
        {"Format", [](String& s) { s.Format("%s", "other"); }, "other"},
        {"Erase", [](String& s) { s.Erase(4, 1); }, "basetext"},
        {"Truncate", [](String& s) { s.Truncate(4); }, "base"},
        {"RemoveChars", [](String& s) { s.RemoveChars("e-"); }, "bastxt"},
        {"SetLength", [](String& s) { s.SetLength(2); }, "ba"},
        {"TakeToken", [](String& s) { s.TakeToken("-"); }, "-text"},
        {"AssignText", [](String& s) { s.AssignText("new"); }, "new"},
        {"Reserve", [](String& s) { s.Reserve(200, true); }, "base-text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String original("base-text");
        String copy(original);
        EXPECT_EQ(original.RefCount(), 2);
        EXPECT_EQ(copy.Text(), original.Text());
        c.edit(copy);
        EXPECT_STREQ(copy.Text(), c.after);
        EXPECT_STREQ(original.Text(), "base-text");
        EXPECT_EQ(original.Length(), 9u);
        EXPECT_EQ(original.RefCount(), 1);
        EXPECT_EQ(copy.RefCount(), 1);
    }
}

TEST(ZelStringTest, PrivateChangesStayInPlaceWhileTheyFit)
{
    String s("abc");
    const char* before = s.Text();
    s.Insert(3, "def");
    EXPECT_EQ(s.Text(), before);
    s.Reserve(10, true);
    EXPECT_EQ(s.Text(), before);
    s.Insert(0, "0123456789"); // 16 characters need capacity 32
    EXPECT_STREQ(s.Text(), "0123456789abcdef");
    EXPECT_EQ(s.Capacity(), 32u);
    s.Erase(0, 10);
    EXPECT_EQ(s.Capacity(), 32u) << "a shorter text keeps its block";
    // s is not shared and 8 is less than it has, so the block stays. Once shared holds the block
    // too, the same call has to allocate: it takes exactly 8 without rounding, and false lets the
    // text go.
    s.Reserve(8, false);
    EXPECT_EQ(s.Capacity(), 32u);
    String shared(s);
    s.Reserve(8, false);
    EXPECT_EQ(s.Capacity(), 8u);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_STREQ(shared.Text(), "abcdef");

    String grow;
    grow.SetLength(5);
    EXPECT_EQ(grow.Length(), 5u);
    EXPECT_EQ(grow.Capacity(), 16u);
    EXPECT_EQ(grow.Text()[5], '\0');
}

TEST(ZelStringTest, AssignmentsAndTheirNullCases)
{
    String s("start");
    s.AssignTextN("abcdef", 2);
    EXPECT_STREQ(s.Text(), "ab");
    // A length of -1 measures the text and the last argument then caps it; -1 there means no cap.
    s.AssignTextN("abcdef", -1, 4);
    EXPECT_STREQ(s.Text(), "abcd");
    s.AssignTextN("abcdef", -1, -1);
    EXPECT_STREQ(s.Text(), "abcdef");
    s.AssignTextN(nullptr, 3);
    EXPECT_TRUE(s.IsSharedEmpty());
    s.AssignTextMax("abcdef", 3);
    EXPECT_STREQ(s.Text(), "abc");
    s.AssignTextMax(nullptr, 3);
    EXPECT_EQ(s.Length(), 0u);
    s.AssignText(nullptr);
    EXPECT_TRUE(s.IsSharedEmpty());
    // Assigning a null PString gives a private empty block, whereas constructing from one gave the
    // shared empty string.
    s.AssignPString(Zel::PString());
    EXPECT_FALSE(s.IsSharedEmpty());
    EXPECT_EQ(s.Capacity(), 16u);
    s.AssignPString(Zel::PString("pooled"));
    EXPECT_STREQ(s.Text(), "pooled");

    // Texts taken from the string itself.
    s = "0123456789";
    // Source and destination overlap, so the bytes must be moved in an order that reads each
    // before it is overwritten.
    s.AssignText(s.Text() + 4);
    EXPECT_STREQ(s.Text(), "456789");
    // The source is the text being shifted: "456" + "456789" + "789" must use the characters as
    // they were before the gap opened.
    s.Insert(3, s.Text());
    EXPECT_STREQ(s.Text(), "456456789789");
    String big(std::string(40, 'x').c_str());
    big.Insert(0, big.Text() + 30); // grows: the source block must outlive the copy
    EXPECT_EQ(big.Length(), 50u);
    const String& alias = s;
    s = alias;
    EXPECT_STREQ(s.Text(), "456456789789");
}

TEST(ZelStringTest, ComparesInBothFamilies)
{
    const String shared;
    const String privateEmpty("");
    const String menu("menu");
    const String Menu("Menu");
    const String menus("menus");

    struct Case
    {
        const String* a;
        const String* b;
        int32_t three;
        int32_t noCase;
        int32_t sign;
    };
    // Shared empty sorts below private empty although both read as "". The signed family gives 2
    // when a string with its own block meets the shared empty one, and -1, 0 or 1 elsewhere in
    // this table.
    const Case cases[] = {
        {&shared, &menu, String::Less, String::Less, -1},
        {&shared, &shared, String::Equal, String::Equal, 0},
        {&shared, &privateEmpty, String::Less, String::Less, -1},
        {&privateEmpty, &shared, String::Greater, String::Greater, 2},
        {&menu, &shared, String::Greater, String::Greater, 2},
        {&menu, &menu, String::Equal, String::Equal, 0},
        {&menu, &Menu, String::Greater, String::Equal, 1},
        {&Menu, &menu, String::Less, String::Equal, -1},
        {&menu, &menus, String::Less, String::Less, -1},
        {&menus, &Menu, String::Greater, String::Greater, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a->Text()) + "/" + c.b->Text());
        EXPECT_EQ(c.a->Compare(*c.b), c.three);
        EXPECT_EQ(c.a->CompareNoCase(*c.b), c.noCase);
        EXPECT_EQ(c.a->CompareSigned(*c.b), c.sign);
        // A bare pointer doesn't carry the shared-empty state: shared against itself is Equal,
        // while shared.CompareText("") below is Less.
        if (!c.b->IsSharedEmpty()) {
            EXPECT_EQ(c.a->CompareText(c.b->Text()), c.three);
            EXPECT_EQ(c.a->CompareTextSigned(c.b->Text()), c.sign);
        }
    }

    EXPECT_EQ(shared.CompareText("menu"), String::Less);
    EXPECT_EQ(shared.CompareTextSigned("menu"), -1);
    EXPECT_EQ(shared.CompareText(nullptr), String::Equal);
    EXPECT_EQ(shared.CompareTextSigned(nullptr), 0);
    EXPECT_EQ(shared.CompareText(""), String::Less);
    EXPECT_EQ(menu.CompareText(nullptr), String::Greater);
    EXPECT_EQ(menu.CompareTextSigned(nullptr), 2);
    EXPECT_EQ(menu.CompareTextNoCase("MENU"), String::Equal);
    EXPECT_EQ(menu.CompareTextNoCaseSigned("MENU"), 0);
    // Case folding decides this: 'm' comes before 'n', though the raw bytes 109 and 78 would give
    // the opposite sign.
    EXPECT_LT(menu.CompareTextNoCaseSigned("N"), 0);
    EXPECT_GT(menu.CompareTextSigned("Menu"), 0);
    // Bytes compare unsigned: a UTF-8 lead byte sorts after ASCII.
    EXPECT_EQ(String("\xC3\xA9").CompareText("z"), String::Greater);
}

TEST(ZelStringTest, FormattingIsBoundedIntoFixedBuffers)
{
    String s;
    EXPECT_EQ(s.Format("%s=%d", "speed", 80), 8);
    EXPECT_STREQ(s.Text(), "speed=80");
    EXPECT_EQ(s.AppendFormat(" %s", "km/h"), 5);
    EXPECT_STREQ(s.Text(), "speed=80 km/h");
    // Both arguments point into s itself, so the old text must last until the result is built: 13
    // + 1 + 13 = 27.
    EXPECT_EQ(s.Format("%s|%s", s.Text(), s.Text()), 27);
    EXPECT_STREQ(s.Text(), "speed=80 km/h|speed=80 km/h");
    EXPECT_EQ(s.Format("%s", ""), 0);
    EXPECT_TRUE(s.IsSharedEmpty());
    EXPECT_EQ(s.AppendFormat("%s", ""), 0);
    EXPECT_TRUE(s.IsSharedEmpty());
    EXPECT_EQ(s.Format("%*d", 5000, 1), 5000); // past the inline attempt
    EXPECT_EQ(s.Length(), 5000u);
    EXPECT_EQ(s.Text()[4999], '1');

    const String abcdef("abcdef");
    char buf[8] = "zzzzzzz";
    struct Case
    {
        uint32_t size;
        int32_t result;
        const char* text;
    };
    // size includes the terminator: 4 stores three characters and a NUL, and 7 is the smallest
    // that holds all six. The result is the number of characters stored.
    const Case cases[] = {{1, 0, ""}, {4, 3, "abc"}, {6, 5, "abcde"}, {7, 6, "abcdef"}, {8, 6, "abcdef"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(abcdef.CopyTo(buf, c.size), c.result);
        EXPECT_STREQ(buf, c.text);
    }
    buf[0] = 'q';
    EXPECT_EQ(abcdef.CopyTo(buf, 0), -1);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(String().CopyTo(buf, 8), 0);
    EXPECT_STREQ(buf, "");
}

TEST(ZelStringTest, Tokens)
{
    String s("  alpha beta");
    // Leading delimiters are skipped, and the one that ends the token stays in the text, to be
    // skipped by the next call.
    EXPECT_STREQ(s.TakeToken(" ").Text(), "alpha");
    EXPECT_STREQ(s.Text(), " beta");
    EXPECT_STREQ(s.TakeToken(" ").Text(), "beta");
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_TRUE(s.TakeToken(" ").IsSharedEmpty());

    String log("Log:::engine: warn :");
    std::vector<std::string> fields;
    // The shared empty result ends the loop. After "Log" the rest is ":::engine: warn :", so a run
    // of delimiters yields no empty fields, and the final ":" yields no token.
    for (String t = log.TakeToken(":"); !t.IsSharedEmpty(); t = log.TakeToken(":"))
        fields.emplace_back(t.Text());
    EXPECT_EQ(fields, (std::vector<std::string>{"Log", "engine", " warn "}));

    String whole("word");
    EXPECT_STREQ(whole.TakeToken(nullptr).Text(), "word");
    EXPECT_EQ(whole.Length(), 0u);
    String onlyDelims(",,,");
    EXPECT_TRUE(onlyDelims.TakeToken(",").IsSharedEmpty());
    EXPECT_EQ(onlyDelims.Length(), 0u);
}

TEST(ZelStringTest, EditsAndSearches)
{
    String s("abcdef");
    // Position 7 lies beyond the 6 characters, so the edit is ignored; inserting at exactly the
    // length appends.
    s.Insert(7, "x");
    s.Insert(0, "");
    s.InsertFill(7, 2, 'x');
    s.Erase(6, 1);
    s.Erase(0, 0);
    EXPECT_STREQ(s.Text(), "abcdef");
    s.Erase(4, 99);
    EXPECT_STREQ(s.Text(), "abcd");
    s.Truncate(10);
    EXPECT_STREQ(s.Text(), "abcd");

    const String base("base");
    const String joined = base.ConcatText("/x").ConcatString(String("/y"));
    EXPECT_STREQ(joined.Text(), "base/x/y");
    EXPECT_STREQ(base.Text(), "base");
    EXPECT_STREQ(base.ConcatString(base).Text(), "basebase");

    const String path("routes/main/track.cfg");
    EXPECT_EQ(path.FindChar('/'), 6u);
    EXPECT_EQ(path.FindChar('/', 7), 11u);
    EXPECT_EQ(path.FindChar('#'), String::NotFound);
    EXPECT_EQ(path.FindChar('r', 100), String::NotFound);
    EXPECT_EQ(path.FindText("main"), 7u);
    EXPECT_EQ(path.FindText("main", 8), String::NotFound);
    EXPECT_EQ(path.FindText(nullptr), String::NotFound);
    // The terminator is not part of the searched text, and an empty string doesn't match even an
    // empty pattern.
    EXPECT_EQ(String().FindChar('\0'), String::NotFound);
    EXPECT_EQ(String().FindText(""), String::NotFound);

    struct NoCase
    {
        const char* buffer;
        uint32_t length;
        uint32_t offset;
        const char* pattern;
        uint32_t expect;
    };
    // The result counts from the start of the buffer, not from the offset. Offset 7 starts behind
    // the W at 6, and an empty or null pattern matches at the offset itself.
    const NoCase cases[] = {
        {"Hello World", 11, 0, "WORLD", 6},
        {"Hello World", 11, 7, "world", String::NotFound},
        {"Hello World", 5, 0, "world", String::NotFound}, // only the given length is searched
        {"Hello", 5, 3, "", 3},
        {"Hello", 5, 2, nullptr, 2},
        {nullptr, 5, 0, "x", String::NotFound},
        {"Hello", 5, 9, "l", String::NotFound},
    };
    for (const NoCase& c : cases)
        EXPECT_EQ(CXFindTextNoCase(c.buffer, c.length, c.offset, c.pattern), c.expect) << c.pattern;
    EXPECT_EQ(FindCharNoCase("Signal", 'G', 0), 2);
    // A miss is -1 here, not String::NotFound, and a null text or a start past the end is a miss
    // too.
    EXPECT_EQ(FindCharNoCase("Signal", 's', 1), -1);
    EXPECT_EQ(FindCharNoCase("Signal", 's', 99), -1);
    EXPECT_EQ(FindCharNoCase(nullptr, 's', 0), -1);
}

TEST(ZelStringTest, WideTextConversion)
{
    String s;
    // 0xD83D and 0xDE82 form one surrogate pair, U+1F682, which becomes the four bytes F0 9F 9A
    // 82; 0x00F6 becomes C3 B6.
    const char16_t text[] = {u'K', 0x00F6, u'l', u'n', u' ', 0xD83D, 0xDE82, 0};
    EXPECT_TRUE(s.AssignWide(text));
    EXPECT_STREQ(s.Text(), "K\xC3\xB6ln \xF0\x9F\x9A\x82");
    EXPECT_TRUE(s.AssignWide(text, 1));
    EXPECT_STREQ(s.Text(), "K");
    // A low surrogate without its high one fails the whole conversion, and the 'a' before it is
    // dropped too.
    const char16_t bad[] = {u'a', 0xDC00, 0};
    EXPECT_FALSE(s.AssignWide(bad));
    EXPECT_TRUE(s.IsSharedEmpty());
    EXPECT_STREQ(String(text).Text(), "K\xC3\xB6ln \xF0\x9F\x9A\x82");
    EXPECT_TRUE(String(bad).IsSharedEmpty());

    EXPECT_STREQ(String::FromWideString(text, 4).Text(), "K\xC3\xB6ln");
    EXPECT_TRUE(String::FromWideString(text, 0).IsSharedEmpty());
    EXPECT_TRUE(String::FromWideString(bad, 2).IsSharedEmpty());

    // Long enough to leave the local buffer.
    const std::u16string longWide(3000, char16_t(0x00E9));
    // U+00E9 takes two bytes, so 3000 units give 6000; -1 measures up to the terminator.
    EXPECT_TRUE(s.AssignWide(longWide.c_str(), -1));
    EXPECT_EQ(s.Length(), 6000u);
}

TEST(ZelStringTest, ConcurrentCopiesKeepTheCount)
{
    const String shared("shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                String copy(shared);
                String other;
                other = copy;
                if (i % 100 == 0)
                    copy.Insert(0, "x"); // private copy; the shared block is never written
            }
        });
    for (std::thread& t : threads)
        t.join();
    // The threads' copies are all gone after the joins. Updates that weren't atomic could lose
    // steps and leave a count other than 1.
    EXPECT_EQ(shared.RefCount(), 1);
    EXPECT_STREQ(shared.Text(), "shared between threads");
}

} // namespace
