/*
 * Feeds tables of text to the number parsers, the integer and number checks and the cursor
 * scanners, mostly at the edges of each type's range. The parsers take a fallback that they return
 * for text they refuse, so each table uses a fallback that no valid row expects. The scanners have
 * no fallback: they report failure, set the value to zero and leave the cursor where it was.
 */
#include "text/CXNumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

TEST(CXNumberText, ParseInt32)
{
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    const int32_t def = 77;
    // The negative side reaches one further than the positive, so -2147483648 is read but
    // 2147483648 gives the fallback instead of wrapping. Empty text and a lone "-" read as 0 here,
    // whereas the 64-bit parsers return the fallback for empty text.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", def},
        {"-2147483649", def},
        {"99999999999999999999999", def},
        {"", 0},
        {"-", 0},
        {"12a", def},
        {"+1", def},
        {" 1", def},
        {"1 ", def},
        {"--1", def},
        {"1.5", def},
        {nullptr, def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXParseInt32(c.text, def), c.expected) << (c.text ? c.text : "(null)");
}

TEST(CXNumberText, ParseInt64)
{
    struct Case
    {
        const char* text;
        int64_t expected;
    };
    const int64_t def = -5;
    // 9223372036854775808 is valid only with a minus sign. 18446744073709551616 is 2 to the power
    // 64, which would wrap to 0 in a plain 64-bit sum, so the overflow has to be noticed while the
    // digits are being added.
    const Case cases[] = {
        {"9223372036854775807", kI64Max},
        {"-9223372036854775808", kI64Min},
        {"9223372036854775808", def},
        {"-9223372036854775809", def},
        {"18446744073709551616", def},
        {"123", 123},
        {"-0", 0},
        {"", def},
        {"-", def},
        {"12a", def},
        {"1e5", def},
        {nullptr, def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXParseInt64(c.text, def), c.expected) << (c.text ? c.text : "(null)");
}

TEST(CXNumberText, ParseUInt64)
{
    struct Case
    {
        const char* text;
        uint64_t expected;
    };
    const uint64_t def = 3;
    // The long run of zeros before the 1 is accepted, so overflow is judged by value and not by
    // length. A minus sign is refused outright and does not wrap round to a large number.
    const Case cases[] = {
        {"18446744073709551615", kU64Max},
        {"18446744073709551616", def},
        {"99999999999999999999", def},
        {"0", 0},
        {"00000000000000000000000000001", 1},
        {"-1", def},
        {"+1", def},
        {"", def},
        {"1x", def},
        {nullptr, def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXParseUInt64(c.text, def), c.expected) << (c.text ? c.text : "(null)");
}

TEST(CXNumberText, ParseDouble)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const double def = 99.25;
    // Either side of the point may be empty, but not both: ".5" and "1." are read, "." is not.
    // Exponents, leading spaces, "inf" and "nan" are refused, although the C library's strtod
    // takes them.
    const Case cases[] = {
        {"-1.5", -1.5}, {"0.125", 0.125}, {".5", 0.5},  {"1.", 1.0}, {"-.25", -0.25}, {"42", 42.0},
        {"1e5", def},   {"1.2.3", def},   {".", def},   {"-", def},  {"", def},       {"-.", def},
        {"1,5", def},   {"inf", def},     {"nan", def}, {" 1", def}, {nullptr, def},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CXParseDouble(c.text, def), c.expected) << (c.text ? c.text : "(null)");
}

TEST(CXNumberText, ParseDoubleOutOfRangeGivesInfinityOrZero)
{
    // A digit run far beyond the largest double.
    std::string huge(400, '9');
    // Too large is not the same as malformed: the result is infinity with the text's sign, and the
    // fallback of -7 is not used.
    EXPECT_EQ(CXParseDouble(huge.c_str(), -7.0), std::numeric_limits<double>::infinity());
    std::string negative = "-" + huge;
    EXPECT_EQ(CXParseDouble(negative.c_str(), -7.0), -std::numeric_limits<double>::infinity());
    // Far below the smallest one.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(CXParseDouble(tiny.c_str(), -7.0), 0.0);
    // Negative and positive zero compare equal, so this does not check the sign of the zero.
    EXPECT_EQ(CXParseDouble(("-" + tiny).c_str(), -7.0), 0.0);
    // Long but representable.
    std::string many(300, '9');
    // 300 nines is just under 1e300, inside a double's limit of about 1.8e308, so length alone
    // must not turn it into infinity.
    EXPECT_GT(CXParseDouble(many.c_str(), -7.0), 1e299);
}

TEST(CXNumberText, NumberTextRoundTrips)
{
    // Values written out with the usual conversions read back unchanged.
    const int64_t ints[] = {0, 1, -1, 2147483647, kI64Max, kI64Min, 1234567890123};
    for (int64_t v : ints) {
        const std::string text = std::to_string(v);
        EXPECT_EQ(CXParseInt64(text.c_str(), 17), v) << text;
    }
    const double doubles[] = {0.0, -1.5, 3.0625, 123456.75, -0.001953125};
    for (double v : doubles) {
        char text[64];
        // Fixed notation is needed because the parser refuses exponents. 17 decimals are enough to
        // write these values exactly: the longest fraction, 0.001953125, has 9.
        std::snprintf(text, sizeof text, "%.17f", v);
        EXPECT_DOUBLE_EQ(CXParseDouble(text, 17.0), v) << text;
    }
}

TEST(CXNumberText, StringIsInteger)
{
    struct Case
    {
        const char* text;
        bool strict;
        bool loose;
    };
    // The flag allows leading zeros, and zero itself counts as one: "0" and "042" pass only when
    // it is set. Neither mode accepts text without a digit.
    const Case cases[] = {
        {"42", true, true}, {"-42", true, true}, {"042", false, true},  {"0", false, true},   {"-0", false, true},
        {"", false, false}, {"-", false, false}, {"1.0", false, false}, {"4a", false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CXStringIsInteger(c.text, false), c.strict) << (c.text ? c.text : "(null)");
        EXPECT_EQ(CXStringIsInteger(c.text, true), c.loose) << (c.text ? c.text : "(null)");
    }
}

TEST(CXNumberText, TextIsNumber)
{
    struct Case
    {
        const char* text;
        bool strict;
        bool loose;
    };
    // The strict form refuses a leading zero and a zero or bare point at the end of a fraction, so
    // "0.5" and "1.50" fail while ".5" and "10" pass. The loose form accepts ".", for which
    // CXParseDouble returns its fallback, so passing this check does not promise a parsed value.
    const Case cases[] = {
        {"12", true, true},    {"-3.25", true, true},   {"10", true, true},    {"0", false, true},
        {"0.5", false, true},  {"1.", false, true},     {"1.50", false, true}, {"1.0", false, true},
        {"-0.5", false, true}, {".5", true, true},      {".", false, true},    {"", false, false},
        {"-", false, false},   {"1.2.3", false, false}, {"1e5", false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CXTextIsNumber(c.text, false), c.strict) << (c.text ? c.text : "(null)");
        EXPECT_EQ(CXTextIsNumber(c.text, true), c.loose) << (c.text ? c.text : "(null)");
    }
}

TEST(CXNumberText, ScanInt32)
{
    struct Case
    {
        const char* text;
        bool ok;
        int32_t value;
        // How far the cursor moves: 2 for "12,34", stopping on the comma, and 0 on failure, even
        // for "-x" where the sign has already been looked at.
        int advanced;
    };
    const Case cases[] = {
        {"12,34", true, 12, 2},
        {"-7x", true, -7, 2},
        {"2147483647", true, 2147483647, 10},
        {"-2147483648;", true, std::numeric_limits<int32_t>::min(), 11},
        {"2147483648", false, 0, 0},
        {"-x", false, 0, 0},
        {",1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        // Starts at a value no row expects, so the failing rows show that it is overwritten with
        // 0.
        int32_t value = 55;
        EXPECT_EQ(CXScanInt32(cursor, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(cursor - c.text, c.advanced) << c.text;
    }

    // Scanning a list field by field.
    const char* cursor = "3,-14,15";
    int32_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(CXScanInt32(cursor, a));
    // The scanner stops on the separator and does not consume it, so the caller has to step over
    // it before the next field.
    ASSERT_EQ(*cursor++, ',');
    ASSERT_TRUE(CXScanInt32(cursor, b));
    ASSERT_EQ(*cursor++, ',');
    ASSERT_TRUE(CXScanInt32(cursor, c));
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -14);
    EXPECT_EQ(c, 15);

    const char* null = nullptr;
    int32_t value = 9;
    EXPECT_FALSE(CXScanInt32(null, value));
    EXPECT_EQ(value, 0);
}

TEST(CXNumberText, ScanInt64)
{
    const char* text = "-9223372036854775808 next";
    const char* cursor = text;
    int64_t value = 0;
    ASSERT_TRUE(CXScanInt64(cursor, value));
    EXPECT_EQ(value, kI64Min);
    // A minus sign and 19 digits make 20 characters; the scan ends at the space.
    EXPECT_EQ(cursor - text, 20);

    const char* over = "9223372036854775808";
    cursor = over;
    EXPECT_FALSE(CXScanInt64(cursor, value));
    EXPECT_EQ(cursor, over);
    // The value still held the minimum from the scan above, so 0 here shows that a failed scan
    // clears it.
    EXPECT_EQ(value, 0);
}

} // namespace
