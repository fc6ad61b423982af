/*
 * Feeds short byte strings from memory to a text reader and compares what comes back as
 * characters, lines, words, tokens and integers. Input keeps the bytes, the stream and the reader
 * together, and ReadAllChars drains what is left. The reader can hold a look-ahead character
 * between calls, so several tests switch from one kind of read to another on the same reader to
 * show that no character is lost or paired wrongly. The last test turns to writing, over a growing
 * stream, no stream and a stream that is too small.
 */
#include "config/TextStreamReader.h"

#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A reader over a copy of the given bytes.
class Input
{
public:
    // The stream is attached to the member copy, because it works on a bare pointer and sizes. An
    // Input must stay where it was built: the reader refers to m_stream by address.
    explicit Input(std::string text) : m_text(std::move(text))
    {
        m_stream.Attach(m_text.data(), m_text.size(), m_text.size());
        reader.Attach(&m_stream);
    }
    TextStreamReader reader;

private:
    std::string m_text;
    CXStreamStaticBuffer m_stream;
};

std::string ReadAllChars(TextStreamReader& reader)
{
    std::string out;
    // Starting from 'x' makes the check after the loop prove that the failing read itself stored
    // 0, even when the input is empty.
    char c = 'x';
    while (reader.ReadChar(c))
        out += c;
    EXPECT_EQ(c, 0);
    return out;
}

TEST(TextStreamReader, LineEndsReadAsOneCR)
{
    struct Case
    {
        std::string input;
        std::string expected;
    };
    // CR LF and LF CR each count as one line end, while two equal characters count as two. So
    // "\r\n\n\r" splits into two pairs and gives two CRs, and "\n\n" gives two as well.
    const Case cases[] = {
        {"a\r\nb\n\nz", "a\rb\r\rz"},
        {"a\rb", "a\rb"},
        {"a\nb", "a\rb"},
        {"a\n\rb", "a\rb"},
        {"a\r\rb", "a\r\rb"},
        {"a\r\n\r\nb", "a\r\rb"},
        {"a\r\n\n\rb", "a\r\rb"},
        {"\r\n", "\r"},
        {"x\r\ny\r", "x\ry\r"}, // the look-ahead meets the end and still gives the CR
        {"", ""},
    };
    for (const Case& c : cases) {
        Input in(c.input);
        EXPECT_EQ(ReadAllChars(in.reader), c.expected) << "input of " << c.input.size() << " bytes";
        // Reading again after the end must fail again; a look-ahead kept from the last line end
        // must not reappear.
        char again = 'x';
        EXPECT_FALSE(in.reader.ReadChar(again));
    }
}

TEST(TextStreamReader, LinesIncludingALastLineWithoutEnd)
{
    Input in("first\r\n\r\nthird\nlast");
    CXTextBuilder line;
    // The empty second line still returns true, so an empty result alone does not mean the end.
    // "last" has no line end and is returned as a full line.
    const char* expected[] = {"first", "", "third", "last"};
    for (const char* text : expected) {
        ASSERT_TRUE(in.reader.ReadLine(line));
        EXPECT_EQ(line.View(), text);
    }
    EXPECT_FALSE(in.reader.ReadLine(line));
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_FALSE(in.reader.ReadLine(line));
}

TEST(TextStreamReader, WordsReportTheEnd)
{
    Input in("  hello world\tand\r\nmore");
    CXTextBuilder word;
    std::string words;
    int calls = 0;
    // The limit of 100 calls ends the loop if ReadWord never reports the end of the input.
    while (in.reader.ReadWord(word) && ++calls < 100)
        words += std::string(word.View()) + "|";
    EXPECT_EQ(words, "hello|world|and|more|");
    EXPECT_FALSE(in.reader.ReadWord(word));

    Input blank("   ");
    EXPECT_FALSE(blank.reader.ReadWord(word));
}

TEST(TextStreamReader, TokensLeaveTheNextCharacter)
{
    Input in(" ,12ab34");
    CXTextBuilder token;
    // The second argument lists the characters to collect, the third those to skip first. Here "
    // ,": skipped, "12" collected, and 'a' stays in the reader for the ReadChar below.
    EXPECT_TRUE(in.reader.ReadToken(token, "0123456789", " ,"));
    EXPECT_EQ(token.View(), "12");
    char c = 0;
    EXPECT_TRUE(in.reader.ReadChar(c));
    EXPECT_EQ(c, 'a');
    EXPECT_TRUE(in.reader.ReadToken(token, "ab", ""));
    EXPECT_EQ(token.View(), "b");
    // A token cut off by the end of the input still succeeds; the call after it, with nothing
    // left, fails and empties the builder.
    EXPECT_TRUE(in.reader.ReadToken(token, "0123456789", ""));
    EXPECT_EQ(token.View(), "34");
    EXPECT_FALSE(in.reader.ReadToken(token, "0123456789", ""));
    EXPECT_TRUE(token.IsEmpty());
}

TEST(TextStreamReader, TokenLeftAtALineEndKeepsBothLineEnds)
{
    CXTextBuilder token;
    Input in("1\r\n\n2");
    EXPECT_TRUE(in.reader.ReadToken(token, "0123456789", ""));
    EXPECT_EQ(token.View(), "1");
    // The token stopped at the CR without using it up, so CR LF still pairs into one CR and the
    // second LF gives its own.
    EXPECT_EQ(ReadAllChars(in.reader), "\r\r2");

    // After a pair the reader looks ahead; a line end left by a token must
    // still not pair with the next one.
    Input paired("a\r\nb\n\n2");
    char c = 0;
    for (char expected : {'a', '\r', 'b'}) {
        EXPECT_TRUE(paired.reader.ReadChar(c));
        EXPECT_EQ(c, expected);
    }
    // No character matches "x", yet the call succeeds with an empty token because input remains.
    EXPECT_TRUE(paired.reader.ReadToken(token, "x", ""));
    EXPECT_TRUE(token.IsEmpty());
    EXPECT_EQ(ReadAllChars(paired.reader), "\r\r2");
}

TEST(TextStreamReader, Integers)
{
    struct Case
    {
        const char* input;
        bool ok;
        int32_t value;
        char next;
    };
    // A failed read stores 0 over the starting 99. "-5" fails with the '-' still unread, while
    // "2147483648" is one too large and its digits are used up. A next of 0 means the end, since
    // ReadChar stores 0 there.
    const Case cases[] = {
        {"  42x", true, 42, 'x'},    {"\t007", true, 7, 0},
        {"-5", false, 0, '-'},       {"2147483647 ", true, 2147483647, ' '},
        {"2147483648", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        Input in(c.input);
        int32_t value = 99;
        EXPECT_EQ(in.reader.ReadInt(value), c.ok) << c.input;
        EXPECT_EQ(value, c.value) << c.input;
        char next = 0;
        in.reader.ReadChar(next);
        EXPECT_EQ(next, c.next) << c.input;
    }
    Input big("4294967295 4294967296");
    uint32_t u = 1;
    EXPECT_TRUE(big.reader.ReadUInt(u));
    EXPECT_EQ(u, 4294967295u);
    // 4294967296 is 2^32, which would wrap to 0 in 32 bits, so the false result is what tells
    // overflow from a real 0.
    EXPECT_FALSE(big.reader.ReadUInt(u));
    EXPECT_EQ(u, 0u);
}

TEST(TextStreamReader, Writers)
{
    CXStreamDynamicBuffer out;
    TextStreamReader writer(&out);
    EXPECT_TRUE(writer.WriteString(CXString("ab")));
    EXPECT_TRUE(writer.WriteString(CXString()));
    EXPECT_TRUE(writer.WriteLine(CXString("cd")));
    EXPECT_TRUE(writer.WriteFormat("%d-%s", 5, "x"));
    const std::string big(3000, 'y');
    EXPECT_TRUE(writer.WriteFormat("%s", big.c_str()));
    // The 9 bytes are "ab" (2), the empty string (0), "cd" with CR LF (4) and "5-x" (3).
    ASSERT_EQ(out.GetSize(), 9u + big.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), 9), "abcd\r\n5-x");

    TextStreamReader none;
    EXPECT_FALSE(none.WriteFormat("%d", 1));
    EXPECT_FALSE(none.WriteLine(CXString("x")));
    char c;
    EXPECT_FALSE(none.ReadChar(c));

    uint8_t block[4];
    CXStreamStaticBuffer full;
    // Room for 4 bytes with none used: "abc" and its CR LF need 5, so the line cannot be written
    // whole.
    full.Attach(block, 4, 0);
    TextStreamReader cut(&full);
    EXPECT_FALSE(cut.WriteLine(CXString("abc")));
}

} // namespace
