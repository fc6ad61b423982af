#include "text/CXTextCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(CXTextCompare, CompareNaturalTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int32_t expected;
    };
    const Case cases[] = {
        {"file2", "file10", -1},
        {"file10", "file2", 1},
        {"FILE2", "file2", 0},
        {"-5", "-3", -1},
        {"-3", "-5", 1},
        {"-10", "-9", -1},
        {"-2", "3", -1},
        {"3", "-2", 1},
        {"9", "a", -1}, // a digit sorts before a letter
        {"a", "9", 1},
        {"007", "7", 0},
        {"a007b", "a7c", -1},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"", "a", -1},
        {nullptr, "", 0},
        {"x", nullptr, 1},
        {"Zebra", "apple", 1},
        {"caf\xC3\xA9", "cafe", 1}, // U+00E9 after 'e'
        {"caf\xC3\xA9", "caf\xC3\xA9", 0},
        {"\xC3\xA9", "z", 1},
        {"\xFF", "?", 0}, // an invalid byte reads as '?'
        {"\xFF"
         "b",
         "?a", 1},
        {"\xE2\x82", "?", 1}, // a cut sequence reads as two characters
        {"v1.9", "v1.10", -1},
        {"x-1", "x-2", 1}, // a dash inside a name negates the next number too
        {"-a", "-b", -1},  // negation applies only to numbers
        {"18446744073709551615", "18446744073709551614", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXCompareNatural(c.a, c.b), c.expected) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
}

TEST(CXTextCompare, CompareNaturalSortsNames)
{
    std::vector<std::string> names = {"track10", "Track2", "track1", "station", "-4", "-12", "3", "track2b"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return CXCompareNatural(x.c_str(), y.c_str()) < 0; });
    const std::vector<std::string> expected = {"-12", "-4", "3", "station", "track1", "Track2", "track2b", "track10"};
    EXPECT_EQ(names, expected);
}

TEST(CXTextCompare, EqualsNoCase)
{
    EXPECT_TRUE(CXTextEqualsNoCase("Hello", "hELLO"));
    EXPECT_FALSE(CXTextEqualsNoCase("Hello", "Hell"));
    EXPECT_FALSE(CXTextEqualsNoCase("Hell", "Hello"));
    EXPECT_TRUE(CXTextEqualsNoCase(nullptr, ""));
    EXPECT_FALSE(CXTextEqualsNoCase(nullptr, "a"));
    // Only ASCII letters fold.
    EXPECT_FALSE(CXTextEqualsNoCase("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(CXTextEqualsNoCase("[", "{"));
}

TEST(CXTextCompare, FindText)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int32_t start;
        int32_t exact;
        int32_t noCase;
    };
    const Case cases[] = {
        {"abcabc", "bc", 2, 4, 4}, {"abcabc", "bc", 0, 1, 1},  {"abcabc", "bc", 5, -1, -1}, {"ABC", "bc", 0, -1, 1},
        {"abc", "abc", 0, 0, 0},   {"abc", "abcd", 0, -1, -1}, {"abc", "", 0, -1, -1},      {"abc", nullptr, 0, -1, -1},
        {nullptr, "a", 0, -1, -1}, {"abc", "c", 3, -1, -1}, // start at the terminator
        {"abc", "c", 4, -1, -1},                            // start past the text
        {"abc", "c", -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CXFindTextFrom(c.text, c.pattern, c.start), c.exact);
        EXPECT_EQ(CXFindTextNoCaseFrom(c.text, c.pattern, c.start), c.noCase);
    }
}

TEST(CXTextCompare, LongestMatch)
{
    EXPECT_EQ(CXTextLongestMatch("xxABCx", "abcd"), 3);
    EXPECT_EQ(CXTextLongestMatch("abcd", "abcd"), 4);
    EXPECT_EQ(CXTextLongestMatch("ab", "abcd"), 2);
    EXPECT_EQ(CXTextLongestMatch("zzz", "abcd"), 0);
    EXPECT_EQ(CXTextLongestMatch("", "abcd"), 0);
    EXPECT_EQ(CXTextLongestMatch("abc", ""), 0);
    EXPECT_EQ(CXTextLongestMatch(nullptr, "a"), 0);
    EXPECT_EQ(CXTextLongestMatch("aXabcaB", "ABc"), 3);
}

} // namespace
