/*
 * Checks the text class that keeps short strings inline and longer ones on the heap: replacement,
 * growth, copying, and assignment from its own buffer. Null arguments count as empty text
 * throughout.
 */
#include "text/FixedString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FixedStringTest, ReplaceAllCases)
{
    struct Case
    {
        const char* text;
        const char* field;
        const char* replacement;
        const char* expect;
        uint32_t count;
    };
    // Matches are counted from left to right without overlap, and an empty or null field matches
    // nothing, so the text stays as it was.
    const Case cases[] = {
        {"copied %count% of %count%", "%count%", "12", "copied 12 of 12", 2},
        {"aaa", "a", "aa", "aaaaaa", 3}, // replacement holding the field is not rescanned
        {"abc", "", "x", "abc", 0},
        {"abc", nullptr, "x", "abc", 0},
        {"abc", "d", "x", "abc", 0},
        {"abab", "ab", "", "", 2},
        {"abab", "ab", nullptr, "", 2},
        {"", "a", "b", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FixedString s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.field, c.replacement), c.count);
        EXPECT_STREQ(s.Text(), c.expect);
        EXPECT_EQ(s.Length(), std::strlen(c.expect));
    }
}

TEST(FixedStringTest, GrowsFromInlineToHeap)
{
    // 511 characters still fit inline; doubling each one gives 1022 and forces the move to the
    // heap in the middle of a replacement.
    FixedString s(std::string(511, 'x').c_str());
    EXPECT_FALSE(s.OnHeap());
    EXPECT_EQ(s.ReplaceAll("x", "yz"), 511u);
    EXPECT_TRUE(s.OnHeap());
    std::string expect;
    for (int i = 0; i < 511; ++i)
        expect += "yz";
    EXPECT_EQ(std::string(s.Text()), expect);
    FixedString copy(s);
    EXPECT_STREQ(copy.Text(), s.Text());
    copy.Append("!");
    EXPECT_EQ(copy.Length(), s.Length() + 1);
}

TEST(FixedStringTest, ReplaceAllFormatAndSelfAssign)
{
    FixedString s("%d of %d files");
    EXPECT_EQ(s.ReplaceAllFormat("%d", "%d", 42), 2u);
    EXPECT_STREQ(s.Text(), "42 of 42 files");
    // The source lies inside the string's own buffer, here at the second "42", so the text must
    // survive being overwritten by itself.
    s.Assign(s.Text() + 6);
    EXPECT_STREQ(s.Text(), "42 files");
    s.Append(s.Text());
    EXPECT_STREQ(s.Text(), "42 files42 files");
    s.Assign(nullptr);
    EXPECT_STREQ(s.Text(), "");
}

} // namespace
