/*
 * Checks the conversions of text between code pages inside its own buffer, and the separate steps
 * to and from UTF-16. An in-place call answers 0 on success, the size needed including the
 * terminator when the buffer is too small, and -1 on failure. The tests fill a buffer with marker
 * bytes and text, convert it and compare the bytes left behind, in some cases after converting
 * back.
 */
#include "text/CXCodePage.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A buffer of the given size holding text and its terminator, the rest
// filled with a marker byte so that stray writes show.
std::vector<char> Buffer(const std::string& text, size_t size)
{
    std::vector<char> buffer(size, '#');
    // One byte more than the text is copied to include the terminator; a text that does not fit is
    // cut and left without one.
    std::memcpy(buffer.data(), text.c_str(), std::min(size, text.size() + 1));
    return buffer;
}

TEST(CXCodePage, ANSIToUTF8)
{
    struct Case
    {
        std::string ansi;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 5", "\xE2\x82\xAC 5"}, // euro sign
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"\x9F", "\xC5\xB8"}, // Y with diaeresis
        {"\x81", "\xC2\x81"}, // undefined byte keeps its value
        {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer = Buffer(c.ansi, 64);
        ASSERT_EQ(ConvertANSIToUTF8InPlace(buffer.data(), int32_t(buffer.size())), 0) << testing::PrintToString(c.ansi);
        EXPECT_EQ(std::string(buffer.data()), c.utf8);

        // And back again.
        ASSERT_EQ(ConvertUTF8ToCodePageInPlace(buffer.data(), int32_t(buffer.size()), CXCodePage::kWindows1252), 0);
        EXPECT_EQ(std::string(buffer.data()), c.ansi);
    }
}

TEST(CXCodePage, EveryWindows1252ByteRoundTrips)
{
    std::string all;
    // Zero is left out because it would end the text. The 255 bytes need at most 127 + 128 * 3 + 1
    // = 512 in UTF-8, well within the buffer.
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    std::vector<char> buffer = Buffer(all, 1024);
    ASSERT_EQ(ConvertCodePageInPlace(buffer.data(), 1024, 1252, CXCodePage::kUTF8), 0);
    ASSERT_EQ(ConvertCodePageInPlace(buffer.data(), 1024, CXCodePage::kUTF8, CXCodePage::kANSI), 0);
    EXPECT_EQ(std::string(buffer.data()), all);
}

TEST(CXCodePage, UTF8ToWindows1252)
{
    struct Case
    {
        std::string utf8;
        std::string ansi;
    };
    // A valid character missing from the page costs one '?' however many bytes it had, so the
    // four-byte one gives a single mark. In the encoded surrogate each of the three invalid bytes
    // gives its own.
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC", "\x80"},
        {"\xC4\x80", "?"},           // A with macron: not in the page
        {"\xF0\x9F\x98\x80!", "?!"}, // a supplementary character is one '?'
        {"\xE4\xB8\xAD\xE6\x96\x87", "??"},
        {"a\xFF"
         "b",
         "a?b"},                 // invalid UTF-8
        {"\xED\xA0\x80", "???"}, // an encoded surrogate is invalid here
        {"\xC3", "?"},           // cut sequence
    };
    for (const Case& c : cases) {
        std::vector<char> buffer = Buffer(c.utf8, 32);
        ASSERT_EQ(ConvertUTF8ToCodePageInPlace(buffer.data(), 32, CXCodePage::kANSI), 0)
            << testing::PrintToString(c.utf8);
        EXPECT_EQ(std::string(buffer.data()), c.ansi) << testing::PrintToString(c.utf8);
    }
}

TEST(CXCodePage, InvalidUTF8ToUTF8BecomesReplacementCharacters)
{
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it.
    std::vector<char> buffer = Buffer("a\x80"
                                      "b\xF0\x9F\x98\x80",
                                      32);
    // Converting UTF-8 to itself still checks the text: the stray 0x80 becomes EF BF BD, while the
    // valid four-byte character is kept.
    ASSERT_EQ(ConvertCodePageInPlace(buffer.data(), 32, CXCodePage::kUTF8, CXCodePage::kUTF8), 0);
    EXPECT_EQ(std::string(buffer.data()), "a\xEF\xBF\xBD"
                                          "b\xF0\x9F\x98\x80");
}

TEST(CXCodePage, TooSmallBufferReportsNeededSizeAndKeepsText)
{
    // "caf\xE9\x80" needs 3 + 2 + 3 bytes and a terminator in UTF-8.
    const std::string ansi = "caf\xE9\x80";
    std::vector<char> buffer = Buffer(ansi, 8);
    const std::vector<char> before = buffer;
    EXPECT_EQ(ConvertANSIToUTF8InPlace(buffer.data(), 8), 9);
    // The whole buffer is compared, so the marker bytes behind the text must be untouched as well.
    EXPECT_EQ(buffer, before);

    buffer = Buffer(ansi, 9);
    EXPECT_EQ(ConvertANSIToUTF8InPlace(buffer.data(), 9), 0);
    // Nine bytes are compared, to show that the terminator sits in the last byte of an exact fit.
    EXPECT_EQ(std::string(buffer.data(), 9), std::string("caf\xC3\xA9\xE2\x82\xAC", 8) + '\0');
}

TEST(CXCodePage, Failures)
{
    LogCapture log;

    EXPECT_EQ(ConvertANSIToUTF8InPlace(nullptr, 10), -1);
    char one = 'x';
    // With a size of 0 or less not even a terminator may be written, so the character must
    // survive.
    EXPECT_EQ(ConvertANSIToUTF8InPlace(&one, 0), -1);
    EXPECT_EQ(one, 'x');
    EXPECT_EQ(ConvertANSIToUTF8InPlace(&one, -4), -1);
    EXPECT_EQ(one, 'x');

    // No terminator within the buffer: the text is emptied.
    char unterminated[4] = {'a', 'b', '\xE9', 'd'};
    EXPECT_EQ(ConvertANSIToUTF8InPlace(unterminated, 4), -1);
    EXPECT_EQ(unterminated[0], '\0');
    // Only the first byte is overwritten to empty the text; the rest stays as it was.
    EXPECT_EQ(unterminated[1], 'b');

    // An unknown code page leaves the text ASCII-only.
    std::vector<char> buffer = Buffer("na\xEFve \x80", 16);
    EXPECT_EQ(ConvertCodePageInPlace(buffer.data(), 16, 1252, 932), -1);
    // Each byte above 127 becomes one '?', whether the unknown page is the target, as here, or the
    // source, as below.
    EXPECT_EQ(std::string(buffer.data()), "na?ve ?");
    buffer = Buffer("x\xE9", 16);
    EXPECT_EQ(ConvertCodePageInPlace(buffer.data(), 16, 437, CXCodePage::kUTF8), -1);
    EXPECT_EQ(std::string(buffer.data()), "x?");

    const auto lines = log.Take();
    // The calls with a null buffer or a bad size log nothing; the three lines come from the
    // unterminated text and the two unknown pages.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "ConvertCodePageInPlace> Text not terminated within its buffer.");
    EXPECT_EQ(lines[1].text, "ConvertCodePageInPlace> Cannot convert from code page 1252 to 932.");
}

TEST(CXCodePage, UTF16Steps)
{
    std::u16string wide;
    ASSERT_TRUE(CXCodePage::ToUTF16("\xF0\x9F\x98\x80", 4, CXCodePage::kUTF8, wide));
    // This one character takes two UTF-16 units, and both must be passed on for the way back to
    // give the same four bytes.
    EXPECT_EQ(wide, u"\U0001F600");
    std::string narrow;
    ASSERT_TRUE(CXCodePage::FromUTF16(wide.data(), wide.size(), CXCodePage::kUTF8, narrow));
    EXPECT_EQ(narrow, "\xF0\x9F\x98\x80");

    // A lone surrogate cannot be written as UTF-8.
    const char16_t lone[] = {u'a', 0xDC00, u'b'};
    // The call still succeeds: the surrogate is replaced and its neighbours are kept.
    ASSERT_TRUE(CXCodePage::FromUTF16(lone, 3, CXCodePage::kUTF8, narrow));
    EXPECT_EQ(narrow, "a\xEF\xBF\xBD"
                      "b");

    EXPECT_FALSE(CXCodePage::ToUTF16("a", 1, 932, wide));
    EXPECT_FALSE(CXCodePage::FromUTF16(u"a", 1, 932, narrow));
    EXPECT_TRUE(CXCodePage::IsKnown(CXCodePage::kANSI));
    EXPECT_FALSE(CXCodePage::IsKnown(20127));
}

} // namespace
