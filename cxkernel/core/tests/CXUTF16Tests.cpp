#include "text/CXUTF16.h"

#include "text/CXString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string Units(const CXString& s)
{
    std::u16string units(CXString::UTF16Length(s), u'\0');
    std::memcpy(units.data(), s.Text(), 2 * units.size());
    return units;
}

CXString Wide(const std::u16string& units)
{
    return CXString::FromWideUnits(units.data(), units.size());
}

TEST(CXUTF16, EncodeLayout)
{
    EXPECT_EQ(CXString::EncodeUTF16("").Buffer(), nullptr);
    EXPECT_EQ(CXString::EncodeUTF16(nullptr).Buffer(), nullptr);

    const CXString a = CXString::EncodeUTF16("A");
    ASSERT_EQ(a.Length(), 3u);
    EXPECT_EQ(std::string(a.Text(), 4), std::string("A\0\0\0", 4));
    EXPECT_EQ(CXString::UTF16Length(a), 1u);
    EXPECT_EQ(std::u16string(a.WideText()), u"A");
}

TEST(CXUTF16, RoundTripsThroughUTF8)
{
    struct Case
    {
        std::string utf8;
        std::u16string units;
        std::string back;
    };
    const Case cases[] = {
        {"plain", u"plain", "plain"},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"k\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBE",
         {u'k', 0xE9, 0x20AC, 0xDBFF, 0xDFFE},
         "k\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBE"},
        // 0x10FFFF is refused by the kernel's decoder: a '?' for each byte.
        {"k\xF4\x8F\xBF\xBF", u"k????", "k????"},
        // One '?' per invalid byte on the way in.
        {"a\xFF\xFE"
         "b",
         u"a??b", "a??b"},
        {"\xF0\x9F\x98", u"???", "???"},
        {"\xED\xA0\x80", u"???", "???"},
    };
    for (const Case& c : cases) {
        const CXString encoded = CXString::EncodeUTF16Bytes(c.utf8.data(), c.utf8.size());
        EXPECT_EQ(encoded.Length(), 2 * c.units.size() + 1) << c.utf8;
        EXPECT_EQ(Units(encoded), c.units) << c.utf8;
        EXPECT_EQ(encoded.Text()[encoded.Length() - 1], '\0');
        EXPECT_EQ(std::string(CXString::DecodeUTF16(encoded).View()), c.back) << c.utf8;
    }
}

TEST(CXUTF16, DecodeGivesOneQuestionMarkPerRunOfBadUnits)
{
    struct Case
    {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {{0x0041, 0xDC00, 0xDC01, 0x0042}, "A?B"},
        {{0xD800, 0x0041}, "?A"}, // a lone high surrogate does not swallow what follows
        {{0x0041, 0xD800}, "A?"},
        {{0xDC00, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80"},
        {{0xD83D, 0xDE00, 0xDFFF, 0xDBFF, 0x0020}, "\xF0\x9F\x98\x80? "},
        {{0xE9}, "\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(CXString::DecodeUTF16(Wide(c.units)).View()), c.utf8);
    EXPECT_EQ(CXString::DecodeUTF16(CXString()).Buffer(), nullptr);
}

TEST(CXUTF16, SingleCharacterCodec)
{
    uint32_t codePoint;
    uint32_t used;
    const char16_t high[] = {0xD800};
    EXPECT_FALSE(CXDecodeUTF16Char(high, 1, codePoint, used));
    EXPECT_EQ(codePoint, uint32_t('?'));
    EXPECT_EQ(used, 0u);
    const char16_t pair[] = {0xD800, 0xDC41};
    ASSERT_TRUE(CXDecodeUTF16Char(pair, 2, codePoint, used));
    EXPECT_EQ(codePoint, 0x10041u);
    EXPECT_EQ(used, 2u);
    const char16_t bad[] = {0xD800, 0x0041};
    EXPECT_FALSE(CXDecodeUTF16Char(bad, 2, codePoint, used));
    const char16_t low[] = {0xDC00, 0xDC00};
    EXPECT_FALSE(CXDecodeUTF16Char(low, 2, codePoint, used));
    const char16_t bmp[] = {0xFFFD};
    ASSERT_TRUE(CXDecodeUTF16Char(bmp, 1, codePoint, used));
    EXPECT_EQ(codePoint, 0xFFFDu);
    EXPECT_FALSE(CXDecodeUTF16Char(bmp, 0, codePoint, used));
    EXPECT_FALSE(CXDecodeUTF16Char(nullptr, 1, codePoint, used));

    char16_t out[2] = {0, 0};
    EXPECT_EQ(CXEncodeUTF16Char(out, 1, 0x10000), 0u);
    EXPECT_EQ(CXEncodeUTF16Char(out, 2, 0xDFFF), 0u);
    EXPECT_EQ(CXEncodeUTF16Char(out, 2, 0x110000), 0u);
    EXPECT_EQ(CXEncodeUTF16Char(out, 0, 'a'), 0u);
    EXPECT_EQ(CXEncodeUTF16Char(nullptr, 2, 'a'), 0u);
    EXPECT_EQ(CXEncodeUTF16Char(out, 1, 0xFFFF), 1u);
    EXPECT_EQ(out[0], 0xFFFF);
    ASSERT_EQ(CXEncodeUTF16Char(out, 2, 0x1F600), 2u);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);

    uint32_t units;
    EXPECT_TRUE(CXUTF16SequenceLength(0xD83D, units));
    EXPECT_EQ(units, 2u);
    EXPECT_FALSE(CXUTF16SequenceLength(0xDC00, units));
    EXPECT_EQ(units, 1u);
    EXPECT_TRUE(CXUTF16SequenceLength(u'A', units));
    EXPECT_EQ(units, 1u);
}

TEST(CXUTF16, ConvertIntoACallerBuffer)
{
    struct Case
    {
        std::string utf8;
        uint64_t room;
        std::u16string want;
    };
    const Case cases[] = {
        {"\x41\xFF\x42", 8, u"A?B"},
        {"abcdef", 3, u"abc"},
        {"\xF0\x9F\x98\x80", 1, u"?"}, // a pair that does not fit
        {"a\xF0\x9F\x98\x80", 2, u"a?"},
        {"a\xF0\x9F\x98\x80"
         "b",
         3,
         {u'a', 0xD83D, 0xDE00}},
        {"", 4, u""},
        {"xyz", 0, u""},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> buffer(c.room + 1, u'#');
        const uint64_t written = CXConvertUTF8ToUTF16(buffer.data(), c.room, c.utf8.data(), c.utf8.size());
        EXPECT_EQ(std::u16string(buffer.data(), written), c.want) << c.utf8;
        EXPECT_EQ(buffer[c.room], u'#') << c.utf8; // nothing past the room
    }
    EXPECT_EQ(CXConvertUTF8ToUTF16(nullptr, 4, "abc", 3), 0u);
}

TEST(CXUTF16, WideTextCopiesAndAppends)
{
    const CXString copied = CXString::FromWideText(u"h\u00e9\xD800");
    EXPECT_EQ(copied.Length(), 7u); // copied unchecked
    EXPECT_EQ(Units(copied), std::u16string(u"h\u00e9\xD800"));
    EXPECT_EQ(CXString::FromWideText(u"").Buffer(), nullptr);
    EXPECT_EQ(CXString::FromWideText(nullptr).Buffer(), nullptr);
    EXPECT_EQ(std::u16string(CXString().WideText()), u"");

    CXString s;
    CXString::AppendUTF16CodePoint(s, 'a');
    EXPECT_EQ(s.Length(), 3u);
    CXString::AppendUTF16CodePoint(s, 0x1F600);
    CXString::AppendUTF16CodePoint(s, 0xD800); // refused: nothing appended
    CXString::AppendUTF16CodePoint(s, 0x110000);
    EXPECT_EQ(Units(s), (std::u16string{u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(s.Length(), 7u);

    CXString::AppendWideText(s, u"xy\xDC00z");
    EXPECT_EQ(Units(s), (std::u16string{u'a', 0xD83D, 0xDE00, u'x', u'y'}));
    CXString::AppendWideText(s, u"\U0001F601!");
    EXPECT_EQ(std::string(CXString::DecodeUTF16(s).View()), "a\xF0\x9F\x98\x80xy\xF0\x9F\x98\x81!");
    EXPECT_EQ(std::u16string(s.WideText()), (std::u16string{u'a', 0xD83D, 0xDE00, u'x', u'y', 0xD83D, 0xDE01, u'!'}));
}

} // namespace
