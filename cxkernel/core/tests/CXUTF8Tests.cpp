/*
 * Checks the UTF-8 helpers one character at a time: decoding against a table of byte strings,
 * encoding followed by decoding, and the classing of single bytes. The decoder takes a pointer, a
 * byte limit and two output references, and the table fixes those outputs for refused input as
 * well as for accepted input. The round trip passes the encoder's byte count back as the decoder's
 * limit, so the two must agree on length as well as on value.
 */
#include "text/CXUTF8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXUTF8, DecodeTable)
{
    struct Case
    {
        // A std::string rather than a C string, because some cases hold a NUL byte that must count
        // towards the size.
        std::string bytes;
        bool ok;
        uint32_t codePoint;
        uint32_t used;
    };
    // The accepted rows sit at the edges where the sequence length changes: 0x7FF still takes two
    // bytes, 0x800 takes three, 0x10000 takes four. For C3 A9 the value is (0x03 << 6) | 0x29 =
    // 0xE9, and the text after it is not counted. A refused row expects '?' with 0 bytes used. The
    // literal C3 followed by "A" is split because A is a hex digit and would otherwise join the
    // escape.
    const Case cases[] = {
        {"A", true, 'A', 1},
        {std::string("\0", 1), true, 0, 1},
        {"\xC2\x80", true, 0x80, 2},
        {"\xDF\xBF", true, 0x7FF, 2},
        {"\xE0\xA0\x80", true, 0x800, 3},
        {"\xEF\xBF\xBF", true, 0xFFFF, 3},
        {"\xF0\x90\x80\x80", true, 0x10000, 4},
        {"\xF4\x8F\xBF\xBE", true, 0x10FFFE, 4},
        {"\xF4\x8F\xBF\xBF", false, '?', 0},
        {"\xC3\xA9rest", true, 0xE9, 2},
        // Refused: bytes that cannot start a sequence, bad continuations,
        // surrogates, values past 0x10FFFF and overlong forms.
        {"\xC0\x80", false, '?', 0},
        {"\xC1\xBF", false, '?', 0},
        {"\x80", false, '?', 0},
        {"\xBF", false, '?', 0},
        {"\xF5\x80\x80\x80", false, '?', 0},
        {"\xFF", false, '?', 0},
        {"\xF4\x90\x80\x80", false, '?', 0},
        {"\xED\xA0\x80", false, '?', 0},
        {"\xED\xBF\xBF", false, '?', 0},
        {"\xE0\x80\xAF", false, '?', 0},
        {"\xE0\x80\x80", false, '?', 0},
        {"\xF0\x80\x80\xAF", false, '?', 0},
        {"\xF0\x8F\xBF\xBF", false, '?', 0},
        {"\xC3", false, '?', 0},
        {"\xC3"
         "A",
         false, '?', 0},
        {"\xE2\x82", false, '?', 0},
        {std::string("\xE2\x82\0", 3), false, '?', 0},
    };
    for (const Case& c : cases) {
        // No row expects 1 or 9, so a decoder that left its outputs untouched would fail here.
        uint32_t codePoint = 1;
        uint32_t used = 9;
        EXPECT_EQ(CXDecodeUTF8Char(c.bytes.data(), c.bytes.size(), codePoint, used), c.ok) << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
        EXPECT_EQ(used, c.used) << c.bytes;
    }
    uint32_t codePoint;
    uint32_t used;
    EXPECT_FALSE(CXDecodeUTF8Char("A", 0, codePoint, used));
    EXPECT_FALSE(CXDecodeUTF8Char(nullptr, 4, codePoint, used));
    // A sequence cut by the byte limit fails even when the bytes go on.
    EXPECT_FALSE(CXDecodeUTF8Char("\xE2\x82\xAC", 2, codePoint, used));
}

TEST(CXUTF8, EncoderAndDecoderAgreeOnEveryScalarValue)
{
    // Values below 0x1000 are tried one by one, then every 37th. As 37 is odd, the low six bits,
    // which fill the last byte, still run through all their 64 values.
    for (uint32_t cp = 0; cp < 0x10FFFF; cp += (cp < 0x1000 ? 1 : 37)) {
        // The decoder refuses surrogates, so they have no round trip to check.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        char bytes[4];
        const uint32_t n = CXEncodeUTF8Char(cp, bytes);
        uint32_t back;
        uint32_t used;
        ASSERT_TRUE(CXDecodeUTF8Char(bytes, n, back, used)) << std::hex << cp;
        ASSERT_EQ(back, cp);
        ASSERT_EQ(used, n);
    }
    char bytes[4];
    EXPECT_EQ(CXEncodeUTF8Char(0x110000, bytes), 0u);
}

TEST(CXUTF8, LeadAndSequenceTests)
{
    struct Case
    {
        uint8_t byte;
        bool ok;
        // Also checked on refusal, where it is 1: a caller that steps by this length still moves
        // on past a bad byte.
        uint32_t length;
        bool lead;
        bool continuation;
    };
    const Case cases[] = {
        {0x00, true, 1, true, false},   {0x7F, true, 1, true, false},   {0x80, false, 1, false, true},
        {0xBF, false, 1, false, true},  {0xC1, false, 1, false, false}, {0xC2, true, 2, true, false},
        {0xDF, true, 2, true, false},   {0xE0, true, 3, true, false},   {0xEF, true, 3, true, false},
        {0xF0, true, 4, true, false},   {0xF4, true, 4, true, false},   {0xF5, false, 1, false, false},
        {0xFF, false, 1, false, false},
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_EQ(CXUTF8LeadLength(c.byte, length), c.ok) << int(c.byte);
        EXPECT_EQ(length, c.length) << int(c.byte);
        EXPECT_EQ(CXUTF8IsLead(c.byte), c.lead) << int(c.byte);
        EXPECT_EQ(CXUTF8IsContinuation(c.byte), c.continuation) << int(c.byte);
    }

    EXPECT_EQ(CXUTF8SequenceLength("\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(CXUTF8SequenceLength("\xC3\xA9"), 2u);
    EXPECT_EQ(CXUTF8SequenceLength("a"), 1u);
    EXPECT_EQ(CXUTF8SequenceLength("\xFF"), 1u);
    // The terminator ends a cut sequence; nothing after it is read.
    EXPECT_EQ(CXUTF8SequenceLength("\xF0\x9F"), 1u);
    // Empty text gives 1, not 0, so a caller must test for the terminator before stepping by the
    // result.
    EXPECT_EQ(CXUTF8SequenceLength(""), 1u);
}

} // namespace
