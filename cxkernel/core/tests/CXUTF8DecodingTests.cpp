#include "text/CXUTF8Decoding.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXUTF8Decoding, GetUTF8CharTable)
{
    struct Case
    {
        std::string bytes;
        uint32_t codePoint; // 63 for an invalid sequence
        uint32_t consumed;
    };
    const Case cases[] = {
        {"A", 'A', 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xC3\xA9", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xED\xA0\x80", 0xD800, 3}, // encoded surrogates pass this check
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xE0\x9F\xBF", 63, 1},     // overlong
        {"\xF0\x8F\xBF\xBF", 63, 1}, // overlong
        {"\xF4\x90\x80\x80", 63, 1}, // above U+10FFFF
        {"\xC1\xBF", 63, 1},         // lead below 0xC2
        {"\xC0\x80", 63, 1},
        {"\x80", 63, 1}, // stray continuation
        {"\xBF", 63, 1},
        {"\xF5\x80\x80\x80", 63, 1},
        {"\xF8\x88\x80\x80\x80", 63, 1}, // five-byte form
        {"\xFC\x84\x80\x80\x80\x80", 63, 1},
        {"\xFF", 63, 1},
        {"\xC3\x41", 63, 1}, // second byte not a continuation
        {"\xE2\x82\x41", 63, 1},
        {"\xF0\x90\x80\x41", 63, 1},
    };
    for (const Case& c : cases) {
        LogCapture log;
        uint32_t consumed = 99;
        EXPECT_EQ(GetUTF8Char(c.bytes.data(), int32_t(c.bytes.size()), &consumed), c.codePoint)
            << testing::PrintToString(c.bytes);
        EXPECT_EQ(consumed, c.consumed) << testing::PrintToString(c.bytes);
        const auto lines = log.Take();
        if (c.codePoint == 63) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, 3);
            EXPECT_EQ(lines[0].text,
                      "GetUTF8Char> Bad UTF8 char encountered " + std::to_string(uint8_t(c.bytes[0])) + ".");
        } else {
            EXPECT_TRUE(lines.empty());
        }

        uint32_t length = 0;
        EXPECT_EQ(IsLegalUTF8Char(c.bytes.data(), int32_t(c.bytes.size()), &length), c.codePoint != 63);
        if (c.codePoint != 63) {
            EXPECT_EQ(length, c.consumed);
        }
    }
}

TEST(CXUTF8Decoding, ShortInputIsInvalid)
{
    LogCapture log;
    uint32_t consumed = 0;
    // A three-byte lead with only two bytes available.
    EXPECT_EQ(GetUTF8Char("\xE2\x82\xAC", 2, &consumed), 63u);
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(log.Take().size(), 1u);

    // Nothing to read: '?' without a log line, and no crash on null.
    EXPECT_EQ(GetUTF8Char("A", 0, &consumed), 63u);
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(GetUTF8Char(nullptr, 4, nullptr), 63u);
    EXPECT_EQ(GetUTF8Char("A", -3, nullptr), 63u);
    EXPECT_TRUE(log.Take().empty());

    EXPECT_FALSE(IsLegalUTF8Char(nullptr, 1, nullptr));
    EXPECT_FALSE(IsLegalUTF8Char("\xC3\xA9", 1, nullptr));
    EXPECT_TRUE(IsLegalUTF8Char("\xC3\xA9", 2, nullptr));
}

TEST(CXUTF8Decoding, CountUTF8Chars)
{
    LogCapture log;
    // Two legal characters around one stray continuation byte.
    const std::string text = "\xC3\xA9\x80\xE2\x82\xAC";
    EXPECT_EQ(CountUTF8Chars(text.data(), int32_t(text.size())), 3u);
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "GetUTF8Char> Bad UTF8 char encountered 128.");

    // A sequence cut by the length counts its lead and its continuations one
    // by one.
    EXPECT_EQ(CountUTF8Chars(text.data(), 5), 4u);
    EXPECT_EQ(log.Take().size(), 3u);

    EXPECT_EQ(CountUTF8Chars("abc", 3), 3u);
    EXPECT_EQ(CountUTF8Chars("", 0), 0u);
    EXPECT_EQ(CountUTF8Chars(nullptr, 10), 0u);
    EXPECT_EQ(CountUTF8Chars("abc", -1), 0u);
    // NUL bytes inside the length are characters too.
    EXPECT_EQ(CountUTF8Chars("a\0b", 3), 3u);
    EXPECT_TRUE(log.Take().empty());
}

TEST(CXUTF8Decoding, IsLegalUTF8String)
{
    struct Case
    {
        std::string text;
        int32_t maxLength;
        bool legal;
    };
    const Case cases[] = {
        {"plain text", 100, true},
        {"caf\xC3\xA9", 100, true},
        {"\xF0\x9F\x98\x80 smile", 100, true},
        {"caf\xC3", 100, false},
        {"caf\xC3\xA9", 4, false},               // the limit cuts the last character
        {"ok\xFF", 2, true},                     // the bad byte lies past the limit
        {std::string("ok\0\xFF", 4), 100, true}, // and past the first NUL
        {"\xE0\x80\x80", 100, false},
        {"", 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLegalUTF8String(c.text.c_str(), c.maxLength), c.legal) << testing::PrintToString(c.text);
    EXPECT_TRUE(IsLegalUTF8String(nullptr, 10));
}

} // namespace
