/*
 * Feeds the same bytes to the two overloads of ReadPaddedString, one over a memory buffer and one
 * over a stream, and compares success, text and bytes consumed. The first word of the input is a
 * header: bit 30 marks UTF-16 and the low bits give the length in bytes.
 */
#include "ChunkFileTestSupport.h"
#include "chunks/ChunkFile.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

using namespace chunktest;

namespace {

struct StringRead
{
    bool whole;
    std::string text;
    // Counts the four header bytes as well as the text.
    uint32_t consumed;
};

StringRead ReadFromStream(const Bytes& bytes)
{
    CXStreamStaticBuffer stream;
    // The cast is there because Data() is const here; the helper only reads through the stream.
    stream.Attach(const_cast<uint8_t*>(bytes.Data().data()), bytes.Size(), bytes.Size());
    StringRead r;
    r.whole = chunkfile::ReadPaddedString(stream, r.text);
    r.consumed = uint32_t(stream.GetPosition());
    return r;
}

StringRead Read(const Bytes& bytes)
{
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.Data().data(), uint32_t(bytes.Size()));
    StringRead r;
    r.whole = chunkfile::ReadPaddedString(buffer, r.text);
    r.consumed = buffer.Position();
    return r;
}

} // namespace

TEST(ChunkString, TheStringFormsAndTheirConsumedBytes)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool whole;
        std::string text;
        uint32_t consumed;
    };
    Bytes empty, wideEmpty, narrow, wide, oddWide, pastEnd, wideAsBit31, noHeader;
    noHeader.Raw({1, 2, 3});
    // The 'x' here and in the next cases lies beyond the string, so reading too far would show in
    // the consumed count.
    empty.U32(0xFFFFFFFFu).Raw({'x'});
    wideEmpty.U32(0x40000000u).Raw({'x'});
    narrow.Str("Body").Raw({'x'});
    wide.U32(0x40000000u | 4).Raw({'h', 0, 0xE9, 0}).Raw({'x'});
    // Five bytes hold two whole units and one spare: the text is "hi", yet all five are consumed,
    // 9 with the header.
    oddWide.U32(0x40000000u | 5).Raw({'h', 0, 'i', 0, 'z'});
    pastEnd.U32(10).Raw({'a', 'b', 'c'});
    // Bit 31 is not a flag, so the length is over two billion; the two bytes present are returned
    // and the read fails.
    wideAsBit31.U32(0x80000002u).Raw({'a', 'b'});
    const Case cases[] = {
        {"0xFFFFFFFF", empty, true, "", 4},
        {"UTF-16 of length 0", wideEmpty, true, "", 4},
        {"narrow", narrow, true, "Body", 8},
        {"UTF-16 to the ANSI page", wide, true, "h\xE9", 8},
        {"odd last byte ignored", oddWide, true, "hi", 9},
        {"length past the end: clamped and failed", pastEnd, false, "abc", 7},
        {"bit 31 is length", wideAsBit31, false, "ab", 6},
        {"no room for the header: nothing read", noHeader, false, "", 0},
    };
    for (const Case& c : cases) {
        const StringRead r = Read(c.bytes);
        EXPECT_EQ(r.whole, c.whole) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(r.consumed, c.consumed) << c.what;
        // The stream form reads the same texts; a missing header reads nothing.
        const StringRead s = ReadFromStream(c.bytes);
        EXPECT_EQ(s.whole, c.whole) << "stream: " << c.what;
        EXPECT_EQ(s.text, c.text) << "stream: " << c.what;
        // With fewer than four bytes the stream's final position is left unchecked.
        if (c.bytes.Size() >= 4) {
            EXPECT_EQ(s.consumed, c.consumed) << "stream: " << c.what;
        }
    }
}

TEST(ChunkString, ALongUTF16StringGivesItsFirst1023UnitsAndConsumes2046Bytes)
{
    Bytes b;
    // 3000 bytes are 1500 units; the read stops after 1023 of them, leaving 954 bytes unread.
    b.U32(0x40000000u | 3000);
    for (int i = 0; i < 1500; ++i)
        b.U16(uint16_t('a' + i % 26));
    for (const StringRead& r : {Read(b), ReadFromStream(b)}) {
        EXPECT_TRUE(r.whole);
        EXPECT_EQ(r.text.size(), 1023u);
        EXPECT_EQ(r.text.substr(0, 3), "abc");
        EXPECT_EQ(r.consumed, 4u + 2046u);
    }
}

TEST(ChunkString, AStreamStringClaimingGigabytesReadsOnlyWhatIsThere)
{
    Bytes b;
    // Bit 30 is clear, so this is a narrow string with a claimed length of 1,073,741,823 bytes, of
    // which two exist.
    b.U32(0x3FFFFFFFu).Raw({'a', 'b'});
    const StringRead r = ReadFromStream(b);
    EXPECT_FALSE(r.whole);
    EXPECT_EQ(r.text, "ab");
}
