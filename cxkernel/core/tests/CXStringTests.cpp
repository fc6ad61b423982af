/*
 * Exercises a reference-counted string handle and the shared block behind it, checking both the
 * text and the raw count. A handle points to one block or is null for the empty string; copies add
 * a reference, and the last release runs the free handler registered for the block's kind. That
 * handler table is process-wide, so the test that swaps the string handler puts the standard one
 * back. Two tests let threads work on one handle and check the final counts only after joining
 * them, when the numbers must be exact again.
 */
#include "text/CXString.h"

#include "text/CXSharedBuffer.h"
#include "text/ZelPString.h"
#include "text/ZelString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A null handle has no block and gives 0. A held block cannot read 0, since a single reference
// already adds 256.
uint64_t Header(const CXString& s)
{
    return s.Buffer() ? s.Buffer()->HeaderWord() : 0;
}

// Goes through View, which carries the length, so a NUL inside the text survives into the
// std::string.
std::string Bytes(const CXString& s)
{
    return std::string(s.View());
}

// Zero lengths, null input, an empty range and empty substrings must all end in a null handle
// rather than a block of length 0. Text() still has to return a readable "" for it.
TEST(CXString, NullHandleIsTheEmptyString)
{
    const CXString made[] = {CXString(),
                             CXString::Make("abc", 0),
                             CXString::InitFromText(""),
                             CXString::InitFromText(nullptr),
                             CXString::InitFromRange("ab", "ab"),
                             CXString("x").Left(0),
                             CXString("x").AfterIndex(0)};
    for (const CXString& s : made) {
        EXPECT_EQ(s.Buffer(), nullptr);
        EXPECT_STREQ(s.Text(), "");
        EXPECT_EQ(s.Length(), 0u);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_TRUE(s.EqualsText(""));
        EXPECT_FALSE(s.EqualsText("a"));
        EXPECT_TRUE(s.Equals(CXString()));
    }
}

// The low byte of the header holds the kind and the rest the count. With kind 2, one handle reads
// 1 * 256 + 2 = 258, two read 514, three 770 and four 1026.
TEST(CXString, HeaderWordCountsReferencesInStepsOf256)
{
    CXString s("hello");
    // A borrowed pointer that adds no reference; it stays valid only while some handle still holds
    // the block.
    const CXSharedBuffer* block = s.Buffer();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Header(s), 258u);
    EXPECT_EQ(block->Kind(), kCXStringBufferKind);
    EXPECT_EQ(block->length, 5u);
    // Capacity counts the terminator: 5 bytes of text plus the NUL checked below make 6.
    EXPECT_EQ(block->capacity, 6u);
    EXPECT_EQ(block->Text()[5], '\0');
    {
        CXString copy(s);
        EXPECT_EQ(copy.Buffer(), block);
        EXPECT_EQ(Header(s), 514u);
        CXString second;
        second = copy;
        EXPECT_EQ(Header(s), 770u);
        EXPECT_EQ(block->ReferenceCount(), 3u);
        // Adds a reference to the same block instead of copying the text, so 770 becomes 1026. A
        // null handle comes back null.
        const CXString shared = CXString::ShareUnshared(s);
        EXPECT_EQ(shared.Buffer(), block);
        EXPECT_EQ(Header(s), 1026u);
        EXPECT_EQ(CXString::ShareUnshared(CXString()).Buffer(), nullptr);
    }
    // The three inner handles have ended: 1026 - 3 * 256 = 258.
    EXPECT_EQ(Header(s), 258u);

    const CXString& self = s; // through a reference: the compiler would flag a plain s = s
    s = self;                 // self-assignment keeps the buffer alive and its count
    EXPECT_EQ(s.Buffer(), block);
    EXPECT_EQ(Header(s), 258u);
    // Moving a handle onto itself must not drop its only reference, or the text compared below
    // would already be freed.
    s.MoveAssign(s);
    EXPECT_EQ(s.Buffer(), block);
    EXPECT_TRUE(s.EqualsText("hello"));
}

// The last release of a string finds its free function through this table, so the string kind's
// slot must hold the standard handler, here with context 0.
TEST(CXString, TheStringKindIsRegisteredAndFreesItsBlocks)
{
    CXString s("x");
    CXSharedBufferKind* table = CXSharedBufferKindTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[kCXStringBufferKind].handler, &CXStringFreeBlock);
    EXPECT_EQ(table[kCXStringBufferKind].context, 0u);
}

// Records the call and the slot it came with, then passes the block on to CXStringFreeBlock,
// because the handler is what gives the memory back.
struct KindProbe
{
    static inline std::atomic<int> calls{0};
    static inline CXSharedBufferKind* slot = nullptr;
    static void Handler(CXSharedBufferKind* s, CXSharedBuffer* block)
    {
        ++calls;
        slot = s;
        CXStringFreeBlock(s, block);
    }
};

TEST(CXString, ReleaseCallsTheHandlerOfTheBlocksKindWithItsSlot)
{
    // The low byte picks the slot: 0x107 is 256 + 7, so the context 42 turns up in table[7].
    CXSharedBufferRegisterKind(0x107, 42, &KindProbe::Handler); // slot 7
    CXSharedBufferKind* table = CXSharedBufferKindTable();
    ASSERT_EQ(table[7].context, 42u);

    CXSharedBuffer* block = CXSharedBuffer::Allocate(1, 2);
    // A raw block gets its header by hand, one reference plus kind 7, and needs it before Release,
    // which finds the handler by kind. Retain makes the count two, the first Release leaves one
    // and the second reaches zero.
    block->header = kCXSharedBufferReference | 7;
    CXSharedBuffer::Retain(block);
    CXSharedBuffer::Release(block);
    EXPECT_EQ(KindProbe::calls, 0);
    CXSharedBuffer::Release(block);
    EXPECT_EQ(KindProbe::calls, 1);
    // The handler gets the address of the table entry itself, not of a copy, so it can read the
    // context stored there.
    EXPECT_EQ(KindProbe::slot, &table[7]);
}

// Counts the frees of one watched block while standing in for the string
// kind's handler.
struct FreeWatch
{
    // Matched by address alone, so other strings freed while the watch is installed are not
    // counted. Neither field is atomic, which suits the single-threaded test that uses them.
    static inline const CXSharedBuffer* watched = nullptr;
    static inline int frees = 0;
    static void Handler(CXSharedBufferKind* slot, CXSharedBuffer* block)
    {
        if (block == watched)
            ++frees;
        CXStringFreeBlock(slot, block);
    }
    // Installing and restoring follow the object's lifetime, because this slot serves the strings
    // of the whole process and must not keep the counting handler after the test.
    FreeWatch() { CXSharedBufferRegisterKind(kCXStringBufferKind, 0, &Handler); }
    ~FreeWatch() { CXSharedBufferRegisterKind(kCXStringBufferKind, 0, &CXStringFreeBlock); }
};

// Reserving adds references in one step, adopting turns one of them into a handle, and releasing
// gives back the rest. With 5 reserved and 3 adopted the count goes from 1 to 6, stays 6 while
// handles are made, and falls to 4 when 2 are returned.
TEST(CXString, ReservedSharesCountAsReferencesUntilHandedOutOrGivenBack)
{
    struct Case
    {
        uint64_t reserved;
        uint64_t adopted;
        // The source handle goes before the adopted ones.
        bool sourceFirst;
    };
    // The table covers none, some and all of the reservation adopted, with the source ending first
    // or last. The 300 takes the count past what one byte could hold.
    const Case cases[] = {{1, 0, false}, {1, 1, false}, {1, 1, true},   {5, 3, false},
                          {5, 5, true},  {64, 0, true}, {64, 63, true}, {300, 17, false}};
    FreeWatch watch;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reserved << " reserved, " << c.adopted << " adopted");
        // Held by pointer so that the test can end the source at a chosen moment, before or after
        // the adopted handles.
        auto source = std::make_unique<CXString>("abc");
        const CXSharedBuffer* block = source->Buffer();
        FreeWatch::watched = block;
        // Reset for each case, since a new block may get the address of one freed earlier.
        FreeWatch::frees = 0;
        CXString::ReserveShares(*source, c.reserved);
        EXPECT_EQ(block->ReferenceCount(), 1 + c.reserved);
        std::vector<CXString> handed;
        for (uint64_t i = 0; i < c.adopted; ++i)
            handed.push_back(CXString::AdoptReserved(*source));
        // Handing out touches no count.
        EXPECT_EQ(block->ReferenceCount(), 1 + c.reserved);
        for (const CXString& h : handed) {
            EXPECT_EQ(h.Buffer(), block);
            EXPECT_TRUE(h.EqualsText("abc"));
        }
        // Adopted must not exceed reserved: the subtraction is unsigned, and each adopted handle
        // later releases one reference, so the two parts together have to equal the reservation.
        CXString::ReleaseReserved(*source, c.reserved - c.adopted);
        EXPECT_EQ(block->ReferenceCount(), 1 + c.adopted);
        if (c.sourceFirst) {
            source.reset();
            // With nothing adopted the source held the last reference and its end frees the block.
            // Otherwise the adopted handles keep the block alive.
            EXPECT_EQ(FreeWatch::frees, c.adopted ? 0 : 1);
            if (c.adopted) {
                EXPECT_EQ(block->ReferenceCount(), c.adopted);
                EXPECT_TRUE(handed.back().EqualsText("abc"));
            }
            handed.clear();
        } else {
            handed.clear();
            EXPECT_EQ(block->ReferenceCount(), 1u);
            EXPECT_EQ(FreeWatch::frees, 0);
            source.reset();
        }
        EXPECT_EQ(FreeWatch::frees, 1);
    }
    FreeWatch::watched = nullptr;
    // The null handle reserves, adopts and gives back nothing.
    CXString::ReserveShares(CXString(), 10);
    EXPECT_EQ(CXString::AdoptReserved(CXString()).Buffer(), nullptr);
    CXString::ReleaseReserved(CXString(), 3);
}

TEST(CXString, ReservedSharesGivenBackByThreadsWhileOthersCopy)
{
    // Each thread reserves its own block of references to one text, hands
    // some out, copies the text in the ordinary way and gives the rest back:
    // when all are done the count is the source's alone.
    CXString source("shared text");
    const CXSharedBuffer* block = source.Buffer();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&source] {
            // Each round balances out: of 8 reserved references, 5 go when the vector ends and 3
            // are given back, while the copy adds and drops one of its own. The source's reference
            // keeps the count above zero, so no round can free the block under another thread.
            for (int round = 0; round < 2000; ++round) {
                CXString::ReserveShares(source, 8);
                std::vector<CXString> mine;
                for (int i = 0; i < 5; ++i)
                    mine.push_back(CXString::AdoptReserved(source));
                CXString copy(mine.front());
                CXString::ReleaseReserved(source, 3);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(block->ReferenceCount(), 1u);
}

TEST(CXString, BytesWithNulInsideKeepTheirLength)
{
    // The length is passed because the bytes hold a NUL, at which a plain C text would end.
    const CXString s("a\0b", 3);
    EXPECT_EQ(s.Length(), 3u);
    // EqualsText sees the bytes up to the first NUL, while Equals compares the length and all
    // bytes, so a difference behind the NUL still counts.
    EXPECT_TRUE(s.EqualsText("a"));
    EXPECT_FALSE(s.Equals(CXString("a")));
    EXPECT_TRUE(s.Equals(CXString("a\0b", 3)));
    EXPECT_FALSE(s.Equals(CXString("a\0c", 3)));
}

TEST(CXString, Comparisons)
{
    const CXString abc("abc");
    EXPECT_TRUE(abc.EqualsTextNoCase("ABC"));
    EXPECT_TRUE(CXString("MiXeD").EqualsTextNoCase("mixed"));
    EXPECT_FALSE(abc.EqualsTextNoCase("abd"));
    EXPECT_FALSE(abc.EqualsTextNoCase("ab"));
    // Null text compares as empty text, and so equals the null handle.
    EXPECT_TRUE(CXString().EqualsTextNoCase(nullptr));
    EXPECT_TRUE(abc.NotEqualsText("abd"));

    EXPECT_TRUE(abc.StartsWith("ab"));
    EXPECT_TRUE(abc.StartsWith(""));
    EXPECT_TRUE(abc.StartsWith(CXString()));
    EXPECT_FALSE(abc.StartsWith("abcd"));
    EXPECT_FALSE(CXString().StartsWith("a"));

    // FindChar gives a byte index or -1, and its second argument is where the search starts. From
    // 1 the 'a' at 0 is missed, and a start past the end finds nothing. The search does not stop
    // at a NUL.
    EXPECT_EQ(abc.FindChar('c'), 2);
    EXPECT_EQ(abc.FindChar('a', 1), -1);
    EXPECT_EQ(abc.FindChar('b', 100), -1);
    EXPECT_EQ(CXString("a\0b", 3).FindChar('b'), 2);
}

TEST(CXString, LessIsUnsignedByteOrder)
{
    EXPECT_TRUE(CXString().Less(CXString("a")));
    EXPECT_FALSE(CXString("a").Less(CXString()));
    EXPECT_TRUE(CXString("a").Less(CXString("b")));
    EXPECT_TRUE(CXString("ab").Less(CXString("b")));
    EXPECT_TRUE(CXString("a").Less(CXString("ab")));
    // As an unsigned byte 0xE9 is 233 and sorts after 'z' at 122. Compared as signed char it would
    // be -23 and come first.
    EXPECT_TRUE(CXString("z").Less(CXString("\xE9t\xE9")));
    // Equal strings must not be less than each other; the std::set below relies on such a strict
    // order to recognise duplicates.
    EXPECT_FALSE(CXString("a").Less(CXString("a")));

    std::set<CXString> names{CXString("beta"), CXString("\xE9"), CXString("alpha"), CXString()};
    std::vector<std::string> order;
    for (const CXString& s : names)
        order.push_back(Bytes(s));
    EXPECT_EQ(order, (std::vector<std::string>{"", "alpha", "beta", "\xE9"}));
}

TEST(CXString, SubstringsShareOrCopy)
{
    const CXString s("hello");
    {
        // An end past the text is clipped, and a range that covers the whole string shares the
        // block instead of copying it.
        const CXString whole = s.Substring(0, s.Length() + 10);
        EXPECT_EQ(whole.Buffer(), s.Buffer());
        EXPECT_EQ(Header(s), 514u);
    }
    struct Case
    {
        CXString got;
        const char* want;
    };
    // The second number is an exclusive end: Substring(1, 3) takes bytes 1 and 2. AfterIndex(1)
    // starts at byte 2. Negative counts give the empty string, and counts that are too large are
    // clipped to the text.
    const Case cases[] = {
        {s.Substring(1, 3), "el"},   {s.Substring(3, 3), ""},  {s.Substring(4, 2), ""},
        {s.Substring(2, 99), "llo"}, {s.Left(0), ""},          {s.Left(-3), ""},
        {s.Left(2), "he"},           {s.Left(50), "hello"},    {s.Right(-5), ""},
        {s.Right(3), "llo"},         {s.Right(5), "hello"},    {s.AfterIndex(-1), "hello"},
        {s.AfterIndex(-7), "hello"}, {s.AfterIndex(1), "llo"}, {s.AfterIndex(4), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(c.got), c.want);
    EXPECT_EQ(s.Left(50).Buffer(), s.Buffer());
    EXPECT_EQ(s.Right(9).Buffer(), s.Buffer());
    // AfterIndex(-1) makes a buffer of its own.
    EXPECT_NE(s.AfterIndex(-1).Buffer(), s.Buffer());
    EXPECT_EQ(s.Left(0).Buffer(), nullptr);
}

TEST(CXString, EraseRange)
{
    struct Case
    {
        int32_t from, to;
        const char* want;
    };
    // Ranges are half-open and clipped to the text: -2..2 acts as 0..2 and leaves "llo", and 3..99
    // leaves "hel". Reversed, empty or past-the-end ranges change nothing.
    const Case cases[] = {
        {0, 5, ""},     {-3, 9, ""},    {2, 1, "hello"}, {5, 9, "hello"}, {1, 3, "hlo"},
        {-2, 2, "llo"}, {3, 99, "hel"}, {0, 1, "ello"},  {4, 4, "hello"},
    };
    for (const Case& c : cases) {
        CXString s("hello");
        // This second handle makes the block shared, so the erase has to give s a buffer of its
        // own.
        CXString other(s);
        s.EraseRange(c.from, c.to);
        EXPECT_EQ(Bytes(s), c.want) << c.from << ".." << c.to;
        EXPECT_TRUE(other.EqualsText("hello")); // a shared buffer is never edited in place
    }
}

TEST(CXString, HexBothWays)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    };
    // Blanks, tabs, line ends and commas are skipped even between the digits of a pair: "\t0\n1\r
    // ,2" joins 0 and 1 and drops the odd 2. Another character empties the whole result, as the
    // NUL after a complete 0a shows. That literal is split so that the octal escape does not
    // swallow the next 0.
    const Case cases[] = {
        {"0a 0B,ff", "\x0a\x0b\xff"},
        {"0x12", ""},
        {"abc", "\xab"},
        {"\t0\n1\r ,2", "\x01"},
        {std::string("0a\0"
                     "0b",
                     5),
         ""},
        {"", ""},
        {"zz", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(CXString::FromHex(CXString(c.text.data(), c.text.size()))), c.bytes) << c.text;

    CXString hex;
    hex.AssignHex("\x00\xab", 2);
    EXPECT_EQ(Bytes(hex), "00ab");
    hex.AssignHex("x", 0);
    EXPECT_TRUE(hex.IsEmpty());
    // Covers all 256 byte values: they become 512 digits, and decoding must return the same bytes,
    // NUL included.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    hex.AssignHex(all.data(), all.size());
    EXPECT_EQ(hex.Length(), 512u);
    EXPECT_EQ(Bytes(CXString::FromHex(hex)), all);
}

TEST(CXString, ConcatenationAndFormatting)
{
    const CXString a("ab");
    EXPECT_EQ(Bytes(CXString::ConcatString(a, CXString("cd"))), "abcd");
    EXPECT_EQ(Bytes(CXString::Concat(a, nullptr)), "ab");
    EXPECT_EQ(Bytes(CXString::ConcatTextFirst("x", a)), "xab");
    EXPECT_EQ(CXString::ConcatString(CXString(), CXString()).Buffer(), nullptr);
    EXPECT_EQ(Bytes(CXString::ConcatString(CXString("a\0", 2), CXString("b"))), std::string("a\0b", 3));

    EXPECT_EQ(Bytes(CXString::Format("%s-%d-%.2f", "x", 42, 1.5)), "x-42-1.50");
    // An empty formatted result becomes the null handle, not a block of length 0.
    EXPECT_EQ(CXString::Format("%s", "").Buffer(), nullptr);
    CXString s("old");
    // The width pads the 7 with 599 zeros, so the digit at index 599 shows that a long result is
    // not cut short.
    s.SetFormat("%0600d", 7);
    EXPECT_EQ(s.Length(), 600u);
    EXPECT_EQ(s.Text()[599], '7');

    EXPECT_EQ(CXStringCRLF.Length(), 2u);
    EXPECT_TRUE(CXStringCRLF.EqualsText("\r\n"));
}

TEST(CXString, AppendTextLeavesSharersAlone)
{
    CXString path;
    // Appending null or empty text to a null handle must not allocate a block.
    path.AppendText(nullptr);
    path.AppendText("");
    EXPECT_EQ(path.Buffer(), nullptr);
    path.AppendText("Q8M Games");
    const CXString shared(path);
    path.AppendText("/Vosk");
    EXPECT_EQ(Bytes(path), "Q8M Games/Vosk");
    EXPECT_EQ(Bytes(shared), "Q8M Games");
    // Text is appended at Length(), not at the first NUL, so the 'b' behind the NUL is kept.
    CXString withNul("a\0b", 3);
    withNul.AppendText("c");
    EXPECT_EQ(Bytes(withNul), std::string("a\0bc", 4));
}

TEST(CXString, CaseHelpers)
{
    // The bytes C3 89 form one non-ASCII letter. Lowering touches ASCII letters only, so both
    // bytes must come through unchanged.
    CXString s("MiXeD \xC3\x89 Text");
    CXString shared(s);
    s.ToLowerAscii();
    EXPECT_EQ(Bytes(s), "mixed \xC3\x89 text");
    EXPECT_EQ(Bytes(shared), "MiXeD \xC3\x89 Text");
    CXString none;
    none.ToLowerAscii();
    EXPECT_EQ(none.Buffer(), nullptr);
    EXPECT_EQ(Bytes(CXString::ToLowerCopy(shared)), "mixed \xC3\x89 text");

    struct Case
    {
        const char* in;
        const char* want;
    };
    // Only an ASCII letter in first place is raised, and later ASCII letters are lowered: "1ABC"
    // gives "1abc". Malformed leading bytes are dropped, and the letter behind them is not raised,
    // so the sixth case gives "zed".
    const Case cases[] = {
        {"hello WORLD", "Hello world"},
        {"Hello", "Hello"},
        {"", ""},
        {"1ABC", "1abc"},
        {"\xC3\xA9T\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xFF\x80zED", "zed"},
        {"x", "X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(CXString::Capitalize(CXString(c.in))), c.want) << c.in;
}

TEST(CXString, ReplaceLineEnds)
{
    const CXString crlf("\r\n");
    struct Case
    {
        const char* in;
        // Held by reference, so the strings used here are declared before the table and must
        // outlive it.
        const CXString& with;
        const char* want;
    };
    const CXString bar("|");
    const CXString none;
    // A CR and LF next to each other count as one line end in either order, while two equal
    // characters count as two. Thus "\n\r" becomes one bar and "\r\r" two. A null replacement
    // removes the line ends.
    const Case cases[] = {
        {"x\r\ny\n\nz", crlf, "x\r\ny\r\n\r\nz"},
        {"a\n\rb\rc\r\rd", bar, "a|b|c||d"},
        {"\n", bar, "|"},
        {"a\nb", none, "ab"},
        {"plain", bar, "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(CXString::ReplaceLineEnds(CXString(c.in), c.with)), c.want) << c.in;
}

TEST(CXString, MakeFromHeapTextTakesTheArray)
{
    char* text = new char[8];
    // Seven written bytes and the literal's own terminator fill the 8 bytes of the array.
    std::memcpy(text, "abc\0\0\0\0", 8);
    // The array passes to the string, so the test must not delete it. Capacity 8 instead of 4
    // matches the array that was handed in.
    const CXString s = CXString::MakeFromHeapText(text, 8, 3);
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_EQ(s.Buffer()->capacity, 8u);

    // Length 0 frees the array (the leak checker watches this) and gives null.
    EXPECT_EQ(CXString::MakeFromHeapText(new char[4], 4, 0).Buffer(), nullptr);

    // A capacity too small for the text and its NUL still gives a terminated text.
    char* small = new char[2];
    small[0] = 'x';
    small[1] = 'y';
    // Two bytes and a NUL need 3, one more than the array has, so the terminator cannot come from
    // the array as given.
    const CXString t = CXString::MakeFromHeapText(small, 2, 2);
    EXPECT_EQ(t.Length(), 2u);
    EXPECT_EQ(Bytes(t), "xy");
    EXPECT_EQ(t.Text()[2], '\0');
}

TEST(CXString, OutParameterAndCheckedForms)
{
    CXString out("old");
    CXString::MakeFromText(out, "new");
    EXPECT_TRUE(out.EqualsText("new"));
    CXString::MakeFromText(out, nullptr);
    EXPECT_EQ(out.Buffer(), nullptr);

    const CXString src("s");
    const CXString checked = CXString::InitCopyChecked(src);
    // The checked copy shares the source's block rather than duplicating the text.
    EXPECT_EQ(checked.Buffer(), src.Buffer());
    CXString bytes;
    bytes.AssignBytes("q\0r", 3);
    EXPECT_EQ(bytes.Length(), 3u);
    bytes.AssignBytes("q", 0);
    EXPECT_EQ(bytes.Buffer(), nullptr);
}

// Several threads copy one shared variable while others assign it: every copy
// sees one of the two texts whole, and the counts come back to where they began.
TEST(CXString, CountsSurviveConcurrentCopiesAndAssignments)
{
    const CXString a("first text");
    const CXString b("second, longer text");
    CXString shared(a);
    // The starting counts: a is held by itself and by shared, b only by itself.
    ASSERT_EQ(Header(a), 514u);
    ASSERT_EQ(Header(b), 258u);

    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Even threads assign and odd ones copy. The alternating texts make writers
                // release the very block a reader may be copying, so a copy must secure its
                // reference before that block can go.
                if (t % 2 == 0) {
                    shared = (i % 2 == 0) ? b : a;
                } else {
                    const CXString copy(shared);
                    if (!copy.Equals(a) && !copy.Equals(b))
                        ++bad;
                    CXString later;
                    later = copy;
                    CXString moved(std::move(later));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bad, 0);
    // Which text was assigned last depends on timing, so shared has to let go before both counts
    // can be expected at 258.
    shared.Clear();
    EXPECT_EQ(Header(a), 258u);
    EXPECT_EQ(Header(b), 258u);
}

// Empty text maps to a null handle on one side and to "" on the other. The targets start with old
// text, so a conversion that ignored empty input would be noticed.
TEST(CXString, EngineStringConversions)
{
    const Zel::String engine = CXString("engine text").ToZelString();
    EXPECT_STREQ(engine.Text(), "engine text");
    EXPECT_STREQ(CXString().ToZelString().Text(), "");

    CXString s("stale");
    s.AssignFromZelString(Zel::String());
    EXPECT_EQ(s.Buffer(), nullptr);
    s.AssignFromZelString(Zel::String("from engine"));
    EXPECT_TRUE(s.EqualsText("from engine"));

    Zel::String target("old");
    target.AssignFromCXString(CXString("replaced"));
    EXPECT_STREQ(target.Text(), "replaced");
    target.AssignFromCXString(CXString());
    EXPECT_STREQ(target.Text(), "");

    const Zel::PString interned = CXString("tracks/main/line").ToPString();
    EXPECT_STREQ(interned.Text(), "tracks/main/line");
    EXPECT_EQ(interned, Zel::PString("tracks/main/line")); // one entry per text
    EXPECT_STREQ(CXString().ToPString().TextOrEmpty(), "");

    CXString back("stale");
    back.AssignFromPString(interned);
    EXPECT_TRUE(back.EqualsText("tracks/main/line"));
    back.AssignFromPString(Zel::PString());
    EXPECT_EQ(back.Buffer(), nullptr);

    Zel::PString p("before");
    p.AssignFromCXString(CXString("tracks/main/line"));
    EXPECT_EQ(p, interned);
    p.AssignFromCXString(CXString());
    EXPECT_STREQ(p.TextOrEmpty(), "");
}

} // namespace
