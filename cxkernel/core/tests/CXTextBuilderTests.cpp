/*
 * Exercises a growable text builder that starts in a 512-byte inline buffer and moves to heap
 * memory sized in 4 KiB steps. Text is put in through the append, format, splice and split calls
 * and read back by length, so bytes after a NUL are compared too. Tables of cases pin down
 * clipping, malformed UTF-8 and missing separators, and further checks cover growth, refused
 * requests and the hand-over to a shared string. The text tag lookup is a global hook, which its
 * test installs and then removes.
 */
#include "text/CXTextBuilder.h"

#include "text/CXSharedBuffer.h"
#include "text/CXString.h"
#include "text/CXStringVector.h"
#include "text/ZelString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Bytes(const CXTextBuilder& b)
{
    return std::string(b.View());
}

// Passes the size along, so texts with a NUL inside arrive whole.
CXTextBuilder From(const std::string& s)
{
    return CXTextBuilder::InitFromBytes(s.data(), s.size());
}

// The two arguments of Reserve add up to the need, and the capacity must stay strictly above it. A
// need of 511 fits in 512, while 512 grows the buffer.
TEST(CXTextBuilder, StartsInlineAndGrowsInFourKiBSteps)
{
    CXTextBuilder b;
    EXPECT_EQ(b.Capacity(), 512u);
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_TRUE(b.IsInline());
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(b.Reserve(0, 511));
    EXPECT_TRUE(b.IsInline());
    EXPECT_TRUE(b.Reserve(0, 512)); // a need equal to the capacity grows
    EXPECT_FALSE(b.IsInline());
    EXPECT_EQ(b.Capacity(), 4096u);

    // Doubling, rounded to 4 KiB, or straight to the rounded need when larger.
    EXPECT_TRUE(b.Reserve(4096));
    EXPECT_EQ(b.Capacity(), 8192u);
    EXPECT_TRUE(b.Reserve(8192));
    EXPECT_EQ(b.Capacity(), 16384u);
    // Doubling 16384 gives only 32768, below the need, so the need itself is rounded up: 10 * 4096
    // = 40960.
    EXPECT_TRUE(b.Reserve(40000));
    EXPECT_EQ(b.Capacity(), 40960u);
}

// A text append also counts a terminator: 510 + 1 = 511 still fits, 511 + 1 = 512 does not. A
// pushed character counts only itself, so a push at length 510 stays inline and one at length 511
// grows.
TEST(CXTextBuilder, InlineBufferHoldsUpTo510AppendedOr511PushedBytes)
{
    const std::string t510(510, 'a');
    CXTextBuilder a;
    a.AppendText(t510.c_str());
    EXPECT_TRUE(a.IsInline());
    a.AppendChar('b');
    EXPECT_TRUE(a.IsInline());
    a.AppendChar('c');
    EXPECT_FALSE(a.IsInline());
    EXPECT_EQ(a.Capacity(), 4096u);
    EXPECT_EQ(Bytes(a), t510 + "bc");

    const std::string t511(511, 'x');
    CXTextBuilder b;
    b.AppendText(t511.c_str());
    EXPECT_FALSE(b.IsInline());
    EXPECT_EQ(b.Capacity(), 4096u);
    EXPECT_EQ(Bytes(b), t511);

    CXTextBuilder c;
    for (int i = 0; i < 511; ++i)
        c.AppendChar(static_cast<char>('0' + i % 10));
    EXPECT_TRUE(c.IsInline());
    c.AppendChar('!');
    EXPECT_FALSE(c.IsInline());
    EXPECT_EQ(c.Length(), 512u);
    EXPECT_EQ(c.Data()[511], '!');
    // Byte 510 was the last one written inline ('0' + 510 % 10 is '0'), so this shows that the
    // move to the heap kept it.
    EXPECT_EQ(c.Data()[510], '0');
}

TEST(CXTextBuilder, LongAppendsKeepEveryByte)
{
    CXTextBuilder b;
    std::string want;
    for (int i = 0; i < 5000; ++i) {
        const std::string piece = "item" + std::to_string(i) + ";";
        b.AppendText(piece.c_str());
        want += piece;
        // A length strictly below the capacity leaves room for the terminator that Text() relies
        // on. The pieces add up to 43890 bytes, so the loop passes through several growths.
        ASSERT_LT(b.Length(), b.Capacity());
    }
    EXPECT_EQ(Bytes(b), want);
    EXPECT_STREQ(b.Text(), want.c_str());
    EXPECT_EQ(b.ToCXString().View(), want);
}

TEST(CXTextBuilder, ReserveRefusedForOverflowLeavesTheText)
{
    CXTextBuilder b = CXTextBuilder::InitFromText("keep");
    // Both sums wrap around 64 bits: UINT64_MAX + 1 would come out as 0 and look like a tiny need.
    // The request must be refused before text or capacity changes.
    EXPECT_FALSE(b.Reserve(UINT64_MAX, 1));
    EXPECT_FALSE(b.Reserve(2, UINT64_MAX - 1));
    // No 64-bit capacity can be strictly above this length, so it is refused as well.
    EXPECT_FALSE(b.SetLength(UINT64_MAX));
    EXPECT_EQ(Bytes(b), "keep");
    EXPECT_EQ(b.Capacity(), 512u);
}

TEST(CXTextBuilder, SetLengthZeroFillsNewBytes)
{
    CXTextBuilder b = CXTextBuilder::InitFromText("ab");
    // Growing from 2 to 6000 also leaves the inline buffer, so the 5998 new bytes must be cleared
    // in the new memory and the old two carried over.
    ASSERT_TRUE(b.SetLength(6000));
    EXPECT_EQ(b.Length(), 6000u);
    EXPECT_EQ(b.Data()[0], 'a');
    EXPECT_EQ(std::string(b.Data() + 2, 5998), std::string(5998, '\0'));
    ASSERT_TRUE(b.SetLength(1));
    EXPECT_EQ(Bytes(b), "a");
}

TEST(CXTextBuilder, Formatting)
{
    CXTextBuilder b;
    EXPECT_TRUE(b.AppendFormat("%d:%s:%04x", -12, "ok", 0xbeef));
    EXPECT_EQ(Bytes(b), "-12:ok:beef");
    EXPECT_TRUE(b.AppendFormat("%c", '!'));
    EXPECT_EQ(Bytes(b), "-12:ok:beef!");
    EXPECT_TRUE(b.SetFormat("%s", "again"));
    EXPECT_EQ(Bytes(b), "again");
    EXPECT_TRUE(b.SetFormat("%s", ""));
    EXPECT_TRUE(b.IsEmpty());

    // A result far larger than the inline buffer: one growth to the rounded need.
    const std::string big(10000, 'q');
    CXTextBuilder c;
    EXPECT_TRUE(c.AppendFormat("%s", big.c_str()));
    EXPECT_EQ(c.Length(), 10000u);
    // A need just over 10000 rounds up to 3 * 4096 = 12288. Repeated doubling would have gone
    // through 8192 to 16384, so the number tells the two ways apart.
    EXPECT_EQ(c.Capacity(), 12288u);
    EXPECT_EQ(Bytes(c), big);
    EXPECT_TRUE(c.AppendFormat("<%05d>", 3));
    EXPECT_EQ(Bytes(c), big + "<00003>");
}

TEST(CXTextBuilder, FormatterErrorAppendsNothingAndEnds)
{
    // In the C locale a non-ASCII wide character cannot be converted: the
    // formatter fails with a negative count, which no growth can mend.
    CXTextBuilder b = CXTextBuilder::InitFromText("kept");
    // Depends on the program still running in the C locale; under a UTF-8 locale this character
    // would convert.
    EXPECT_FALSE(b.AppendFormat("%ls", L"\u00e9"));
    EXPECT_EQ(Bytes(b), "kept");
    // Allows for one growth step at most, so a loop that kept enlarging the buffer after the error
    // would fail here.
    EXPECT_LT(b.Capacity(), 8192u);
}

TEST(CXTextBuilder, AppendUTF8)
{
    struct Case
    {
        uint32_t codePoint;
        std::string bytes;
    };
    // The values sit on both sides of the limits where the encoding gets longer, such as 0x7F with
    // one byte and 0x80 with two. The surrogate 0xD800 is encoded like an ordinary three-byte
    // value, not refused.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0xD800, "\xED\xA0\x80"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        CXTextBuilder b;
        EXPECT_TRUE(b.AppendUTF8(c.codePoint));
        EXPECT_EQ(Bytes(b), c.bytes) << std::hex << c.codePoint;
    }
    CXTextBuilder b;
    // One past the highest code point is refused, and nothing may be appended.
    EXPECT_FALSE(b.AppendUTF8(0x110000));
    EXPECT_TRUE(b.IsEmpty());
}

TEST(CXTextBuilder, CharacterAwareOperations)
{
    struct Case
    {
        std::string text;
        uint64_t chars;
        uint32_t first;
        std::string afterDrop;
    };
    // Each malformed byte counts as one character, and FirstChar gives 0 for a malformed start as
    // well as for empty text. Dropping removes the first byte and the continuation bytes after it:
    // "\xE2\x82x" counts 3 characters, yet one drop leaves just "x".
    const Case cases[] = {
        {"", 0, 0, ""},
        {"abc", 3, 'a', "bc"},
        {"\x41\xFF\xC3\xA9", 3, 'A', "\xFF\xC3\xA9"},
        {"\xC3\xA9x", 2, 0xE9, "x"},
        {"\xF0\x9F\x98\x80!", 2, 0x1F600, "!"},
        {"\x80\x80\x41", 3, 0, "\x41"},
        {"\xC3", 1, 0, ""},
        {"\xE2\x82x", 3, 0, "x"},
        {std::string("a\0b", 3), 3, 'a', std::string("\0b", 2)},
    };
    for (const Case& c : cases) {
        CXTextBuilder b = From(c.text);
        EXPECT_EQ(b.CountChars(), c.chars) << c.text;
        EXPECT_EQ(b.FirstChar(), c.first) << c.text;
        b.DropFirstChar();
        EXPECT_EQ(Bytes(b), c.afterDrop) << c.text;
    }
}

TEST(CXTextBuilder, MidAndEraseRange)
{
    const CXTextBuilder five = CXTextBuilder::InitFromText("abcde");
    struct Case
    {
        int32_t start, end;
        const char* want;
    };
    // The end is exclusive and -1 means the end of the text. A negative start becomes 0, so -4..2
    // gives "ab". A start at or past the end gives empty text.
    const Case cases[] = {
        {2, -1, "cde"}, {3, 3, ""}, {-4, 2, "ab"}, {1, 99, "bcde"}, {4, 2, ""}, {0, 5, "abcde"}, {7, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(five.Mid(c.start, c.end)), c.want) << c.start << ".." << c.end;

    CXTextBuilder b = five;
    b.EraseRange(1, 3);
    EXPECT_EQ(Bytes(b), "ade");
    // By now the text is "ade", so the range is clipped to its last byte. The reversed range that
    // follows changes nothing.
    b.EraseRange(2, 100);
    EXPECT_EQ(Bytes(b), "ad");
    b.EraseRange(2, 1);
    EXPECT_EQ(Bytes(b), "ad");
    EXPECT_EQ(Bytes(five), "abcde");
}

TEST(CXTextBuilder, Splice)
{
    struct Case
    {
        uint64_t position, count;
        const char* source;
        const char* want;
    };
    // A count past the end is clipped, so 2 and 99 replace "cde". Position 5 equals the length and
    // appends, while position 6 lies outside and changes nothing. An empty source just deletes.
    const Case cases[] = {
        {1, 2, "XYZ", "aXYZde"}, {1, 3, "X", "aXe"},   {0, 0, "<", "<abcde"}, {5, 0, ">", "abcde>"},
        {2, 99, "!", "ab!"},     {6, 0, "?", "abcde"}, {1, 2, "", "ade"},     {0, 5, "vwxyz", "vwxyz"},
    };
    for (const Case& c : cases) {
        CXTextBuilder b = CXTextBuilder::InitFromText("abcde");
        b.Splice(c.position, c.count, c.source, std::char_traits<char>::length(c.source));
        EXPECT_EQ(Bytes(b), c.want) << c.position << "," << c.count << "," << c.source;
    }
    CXTextBuilder b = CXTextBuilder::InitFromText("abcde");
    b.Splice(0, 1, b.Data() + 2, 2); // a source inside the builder changes nothing
    EXPECT_EQ(Bytes(b), "abcde");
    b.Splice(0, 1, nullptr, 2);
    EXPECT_EQ(Bytes(b), "abcde");

    // Growth past the inline buffer keeps the tail.
    const std::string big(600, 'z');
    // The 'c' gives way to 600 bytes, making 604 in all, so "de" has to survive both the shift and
    // the move to the heap.
    b.Splice(2, 1, big.data(), big.size());
    EXPECT_EQ(Bytes(b), "ab" + big + "de");
}

TEST(CXTextBuilder, TrimmingAndCase)
{
    struct Case
    {
        const char* in;
        const char* left;
        const char* right;
    };
    // Space, tab, CR and LF are trimmed. A vertical tab is not, although the C isspace would count
    // it.
    const Case cases[] = {
        {" \t\r\nx y \n", "x y \n", " \t\r\nx y"},
        {"", "", ""},
        {"  ", "", ""},
        {"x", "x", "x"},
        {"\vx\v", "\vx\v", "\vx\v"},
    };
    for (const Case& c : cases) {
        CXTextBuilder l = CXTextBuilder::InitFromText(c.in);
        l.TrimLeft();
        EXPECT_EQ(Bytes(l), c.left);
        CXTextBuilder r = CXTextBuilder::InitFromText(c.in);
        r.TrimRight();
        EXPECT_EQ(Bytes(r), c.right);
    }
    CXTextBuilder b = CXTextBuilder::InitFromText("Ab\xC3\x89z");
    b.ToUpperAscii();
    EXPECT_EQ(Bytes(b), "AB\xC3\x89Z");
    b.ToLowerAscii();
    EXPECT_EQ(Bytes(b), "ab\xC3\x89z");
}

TEST(CXTextBuilder, SplitAtCharAndText)
{
    struct Case
    {
        std::string text;
        uint32_t separator;
        bool found;
        std::string head, tail;
    };
    // The separator is a code point, so 0xE9 matches the two bytes C3 A9 and both are left out. A
    // value that cannot be encoded is never found. The search ends at a NUL, so the comma in
    // "a\0,b" is missed, while the one in "a,\0b" is found and the tail keeps its NUL.
    const Case cases[] = {
        {"a,b", ',', true, "a", "b"},
        {"abc", ',', false, "abc", ""},
        {",x", ',', true, "", "x"},
        {"x,", ',', true, "x", ""},
        {"", ',', false, "", ""},
        {"k\xC3\xA9v", 0xE9, true, "k", "v"},
        {"a,b", 0x110000, false, "a,b", ""},
        {std::string("a\0,b", 4), ',', false, std::string("a\0,b", 4), ""},
        {std::string("a,\0b", 4), ',', true, "a", std::string("\0b", 2)},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text to show that they are overwritten even when no
        // separator is found; then the head gets the whole text and the tail is empty.
        CXTextBuilder head = CXTextBuilder::InitFromText("stale");
        CXTextBuilder tail = CXTextBuilder::InitFromText("stale");
        EXPECT_EQ(CXTextBuilder::SplitAtChar(From(c.text), c.separator, head, tail), c.found) << c.text;
        EXPECT_EQ(Bytes(head), c.head) << c.text;
        EXPECT_EQ(Bytes(tail), c.tail) << c.text;
    }

    struct TextCase
    {
        std::string text;
        const char* separator;
        bool found;
        std::string head, tail;
    };
    // An empty separator matches at position 0 of a non-empty text, but not in an empty one.
    // Unlike the split at a character, this search goes on past a NUL. The split is at the first
    // match, so later separators stay in the tail.
    const TextCase textCases[] = {
        {"key = value", " = ", true, "key", "value"},
        {"abc", "", true, "", "abc"},
        {"", "", false, "", ""},
        {"abc", "zz", false, "abc", ""},
        {std::string("a\0--b", 5), "--", true, std::string("a\0", 2), "b"},
        {"a--b--c", "--", true, "a", "b--c"},
    };
    for (const TextCase& c : textCases) {
        CXTextBuilder head, tail;
        EXPECT_EQ(CXTextBuilder::SplitAtText(From(c.text), c.separator, head, tail), c.found) << c.text;
        EXPECT_EQ(Bytes(head), c.head) << c.text;
        EXPECT_EQ(Bytes(tail), c.tail) << c.text;
    }

    // A heap-sized text splits as well.
    const std::string big(3000, 'w');
    CXTextBuilder head, tail;
    EXPECT_TRUE(CXTextBuilder::SplitAtChar(From(big + "|" + big), '|', head, tail));
    EXPECT_EQ(Bytes(head), big);
    EXPECT_EQ(Bytes(tail), big);
}

TEST(CXTextBuilder, SplitAll)
{
    struct Case
    {
        std::string text;
        uint32_t separator;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept at the front and in the middle, but a trailing separator adds none:
    // "a,b," gives two pieces and "," gives one empty piece. Behind a NUL nothing is split, so the
    // last piece keeps its comma.
    const Case cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"a,b,", ',', {"a", "b"}},
        {",a", ',', {"", "a"}},
        {"", ',', {}},
        {",", ',', {""}},
        {"one", ',', {"one"}},
        {"x\xC3\xA9y\xC3\xA9z", 0xE9, {"x", "y", "z"}},
        {std::string("a,b\0,c", 6), ',', {"a", std::string("b\0,c", 4)}},
    };
    for (const Case& c : cases) {
        CXStringVector out;
        CXTextBuilder::SplitAll(From(c.text), c.separator, out);
        std::vector<std::string> got;
        for (const CXString& s : out)
            got.push_back(std::string(s.View()));
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

TEST(CXTextBuilder, CopiesMovesAndConversions)
{
    const std::string big(2000, 'h');
    CXTextBuilder heap = From(big);
    CXTextBuilder copy(heap);
    EXPECT_NE(copy.Data(), heap.Data());
    copy.AppendChar('!');
    EXPECT_EQ(Bytes(heap), big);
    CXTextBuilder moved(std::move(copy));
    EXPECT_EQ(Bytes(moved), big + "!");
    // A moved-from builder must be usable again: empty and back on its inline buffer, with no
    // claim on the heap memory it gave away.
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy.IsInline());

    CXTextBuilder small = CXTextBuilder::InitFromText("small");
    // Inline text lives inside the object, so a move has to copy the bytes; pointing at the old
    // object's buffer would leave a dangling pointer.
    CXTextBuilder movedSmall(std::move(small));
    EXPECT_TRUE(movedSmall.IsInline());
    EXPECT_EQ(Bytes(movedSmall), "small");
    // Covers the change of storage in both directions: first heap text moves into an inline
    // builder, then a short inline one replaces it.
    movedSmall = std::move(moved);
    EXPECT_EQ(Bytes(movedSmall), big + "!");
    movedSmall = CXTextBuilder::InitFromText("back");
    EXPECT_EQ(Bytes(movedSmall), "back");

    // Appending a builder to itself, across the growth out of the inline buffer.
    CXTextBuilder self = From(std::string(300, 's'));
    // 300 + 300 bytes exceed the inline 512, so the buffer moves in the middle of the append. The
    // source is that same buffer and must still be read correctly afterwards.
    self.AppendBuilder(self);
    EXPECT_EQ(Bytes(self), std::string(600, 's'));
    self.Assign(self);
    EXPECT_EQ(self.Length(), 600u);

    const CXString withNul("a\0b", 3);
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromCXString(withNul)), std::string("a\0b", 3));
    // This form reads the string as C text and stops at the NUL, whereas InitFromCXString keeps
    // all 3 bytes.
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromCXStringText(withNul)), "a");
    EXPECT_TRUE(CXTextBuilder::InitFromCXString(CXString()).IsEmpty());
    CXTextBuilder assigned = CXTextBuilder::InitFromText("x");
    EXPECT_TRUE(assigned.AssignCXString(withNul));
    EXPECT_EQ(assigned.Length(), 3u);
    assigned.AssignText(nullptr);
    EXPECT_TRUE(assigned.IsEmpty());

    EXPECT_TRUE(CXTextBuilder::InitFromZelString(Zel::String()).IsEmpty());
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromZelString(Zel::String("zel"))), "zel");

    EXPECT_EQ(CXTextBuilder().ToCXString().Buffer(), nullptr);
    const CXString made = CXTextBuilder::InitFromText("made").ToCXString();
    // A fresh block with exactly one reference: 256 plus the string kind 2.
    EXPECT_EQ(made.Buffer()->HeaderWord(), 258u);
    EXPECT_TRUE(made.EqualsText("made"));

    EXPECT_EQ(Bytes(CXTextBuilder::ConcatText(CXTextBuilder::InitFromText("a"), "b")), "ab");
    EXPECT_EQ(Bytes(CXTextBuilder::ConcatCXString(CXTextBuilder::InitFromText("a"), withNul)), std::string("aa\0b", 4));
    EXPECT_EQ(Bytes(CXTextBuilder::ConcatBuilder(From("x"), From("y"))), "xy");
}

// A lookup returns true after appending its text, and false without touching the builder when it
// does not know the tag. The leading '$' is part of the key.
bool TableOfOneTag(const char* tag, CXTextBuilder& text)
{
    if (std::string(tag) != "$cm_lowspace_open")
        return false;
    text.AppendText("open for editing");
    return true;
}

TEST(CXTextBuilder, TextTagsAreLocalisedOrKeptAsWritten)
{
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromTextTag("$cm_lowspace_open")), "$cm_lowspace_open");
    // Setting a lookup returns the previous one, which is null at this point.
    EXPECT_EQ(CXTextBuilder::SetTextTagLookup(&TableOfOneTag), nullptr);
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromTextTag("$cm_lowspace_open")), "open for editing");
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromTextTag("$cm_lowspace_commit")), "$cm_lowspace_commit");
    EXPECT_TRUE(CXTextBuilder::InitFromTextTag(nullptr).IsEmpty());
    // The hook is shared by all builders, so it is taken out again. The returned pointer confirms
    // that it was this test's own.
    EXPECT_EQ(CXTextBuilder::SetTextTagLookup(nullptr), &TableOfOneTag);
    EXPECT_EQ(Bytes(CXTextBuilder::InitFromTextTag("$cm_lowspace_open")), "$cm_lowspace_open");
}

} // namespace
