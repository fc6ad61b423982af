/*
 * Checks the CXStream base class and its copy helpers through three kinds of stream: a dynamic
 * buffer, a static buffer, and VectorStream, which has no window and so sends each transfer to
 * ReadRaw() and SeekRaw(). Typical tests write records, seek back to the start and read them
 * again, or attach prepared bytes and read those. Errors stay recorded on the stream until
 * cleared, so several tests check the error and the position as well as the data. Tests that
 * provoke logged errors hold a LogCapture while they run.
 */
#include "events/CXGenericEvent.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/CXString.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A stream without a window: every transfer is raw, served from a byte vector.
class VectorStream : public CXStream
{
public:
    VectorStream(std::vector<uint8_t> bytes, uint32_t flags) : CXStream(flags), m_bytes(std::move(bytes)) {}

    uint64_t GetSize() override { return m_bytes.size(); }
    int seekRawCalls = 0;

protected:
    // Uses the base class's m_windowOffset as the read position and advances it by what was
    // copied. A request for 8 bytes from a 3 byte vector copies 3, returns 3 and records the end.
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        const uint64_t left = m_bytes.size() - uint64_t(m_windowOffset);
        const uint64_t count = n < left ? n : left;
        if (count > 0)
            std::memcpy(buffer, m_bytes.data() + m_windowOffset, count);
        m_windowOffset += int64_t(count);
        // Both marks are needed: the error tells the caller why the count is short, and the flag
        // records that the end was reached. A read that ends exactly at the last byte sets
        // neither.
        if (count < n) {
            SetError(CXResultEndOfData);
            m_flags |= CXStreamEndReached;
        }
        return count;
    }
    // Accepts every position unchecked, so SeekRules sees exactly the value the base class
    // computed.
    int64_t SeekRaw(int64_t position) override
    {
        ++seekRawCalls;
        m_windowOffset = position;
        return position;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// The size must not exceed what the stream holds, since the bytes are copied straight from its
// memory.
std::vector<uint8_t> Bytes(const CXStreamDynamicBuffer& stream, uint64_t size)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + size);
}

// Writes one record of every typed kind, then reads it back from the start.
void RoundTrip(CXStream& stream)
{
    // The longest text allowed, so the limit itself must pass without an error.
    const std::string longText(CXStreamMaxStringLength, 'q');
    // The zero in the middle shows that texts are stored by length and not cut at the first NUL.
    const char withNul[] = {'a', 0, 'b'};
    const uint8_t raw[] = {0, 1, 2, 0xFE, 0xFF};

    // The inner call runs first and returns the stream, so the integer is stored before the float.
    // The reads below nest in the same way to keep that order.
    StreamWriteFloat(StreamWriteInt32(stream, -123456789), 3.25f);
    stream.WriteU64(0x0123456789ABCDEFull).WriteU32BE(0xCAFEBABEu).WriteByte(0x7F);
    stream.WriteString("hello", 5).WriteString("", 0).WriteString(CXString(withNul, 3));
    stream.WriteString(longText.data(), longText.size());
    stream.Write(raw, sizeof raw);
    ASSERT_FALSE(stream.HasFailed());

    ASSERT_EQ(stream.Seek(0, 0), 0);
    int32_t i = 0;
    float f = 0;
    uint64_t u64 = 0;
    uint32_t be = 0;
    uint8_t byte = 0;
    StreamReadFloat(StreamReadInt32(stream, i), f);
    stream.ReadU64(u64).ReadU32BE(be);
    EXPECT_EQ(stream.ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(i, -123456789);
    EXPECT_EQ(f, 3.25f);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);
    EXPECT_EQ(be, 0xCAFEBABEu);
    EXPECT_EQ(byte, 0x7F);

    // The old content of the second string shows that reading an empty text clears its
    // destination.
    CXString hello, empty("stale"), nul, longRead;
    stream.ReadString(hello).ReadString(empty).ReadString(nul).ReadString(longRead);
    EXPECT_TRUE(hello.EqualsText("hello"));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(nul.Equals(CXString(withNul, 3)));
    EXPECT_EQ(longRead.View(), longText);

    uint8_t back[sizeof raw] = {};
    EXPECT_EQ(stream.ReadBytes(back, sizeof back), sizeof raw);
    EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);
    EXPECT_FALSE(stream.HasFailed());
    // Nothing may be left over, also for the static buffer, whose 70000 byte block is larger than
    // the record: the size counts written bytes, not capacity.
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
}

TEST(CXStream, TypedValuesRoundTripThroughBothMemoryKinds)
{
    CXStreamDynamicBuffer dynamic;
    RoundTrip(dynamic);

    CXStreamStaticBuffer fixed;
    ASSERT_TRUE(fixed.AttachNew(70000, 0));
    RoundTrip(fixed);
}

TEST(CXStream, StoredForms)
{
    CXStreamDynamicBuffer stream;
    stream.WriteU32BE(0x12345678u);
    StreamWriteInt32(stream, 0x01020304);
    stream.WriteString("ab", 2).WriteString("", 0);
    // WriteU32BE() puts the high byte first, while the 32-bit integer and the text length are
    // stored low byte first. The length counts the closing NUL: "ab" is stored as 3, 'a', 'b', 0,
    // and the empty text as 1, 0. That makes 4 + 4 + 7 + 5 = 20 bytes.
    const std::vector<uint8_t> expected = {0x12, 0x34, 0x56, 0x78, 0x04, 0x03, 0x02, 0x01, 3, 0,
                                           0,    0,    'a',  'b',  0,    1,    0,    0,    0, 0};
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_EQ(Bytes(stream, expected.size()), expected);
}

TEST(CXStream, LongestWrittenTextIsReadBackAndLongerIsCut)
{
    LogCapture log;
    CXStreamDynamicBuffer stream;
    const std::string text(70000, 'x');
    stream.WriteString(text.data(), text.size());
    EXPECT_EQ(stream.GetError(), CXResultLimitExceeded);
    // A four byte length, the 65535 characters that were kept and the NUL. The length field read
    // back below is therefore 65536, not 65535 and not the original 70000.
    EXPECT_EQ(stream.GetSize(), 4u + 65535u + 1u);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].text.rfind("CXStream::WriteString> ", 0), 0u);

    stream.ClearError();
    stream.Seek(0, 0);
    uint32_t field = 0;
    stream.ReadBytes(&field, 4);
    EXPECT_EQ(field, 65536u);
    stream.Seek(0, 0);
    CXString back;
    stream.ReadString(back);
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_EQ(back.View(), text.substr(0, 65535));
}

TEST(CXStream, OversizedFieldIsSkippedAsBadFormat)
{
    LogCapture log;
    CXStreamDynamicBuffer stream;
    const uint32_t field = 70000;
    stream.Write(&field, 4);
    const std::vector<uint8_t> filler(field, 'z');
    stream.Write(filler.data(), filler.size());
    stream.WriteString("next", 4);
    stream.Seek(0, 0);

    CXString text("kept");
    // The length is too large to be a text, but its 70000 bytes are still skipped, which leaves
    // the position at the next record. The error is not cleared before the second ReadString(), so
    // a recorded bad format does not stop later reads.
    stream.ReadString(text);
    EXPECT_EQ(stream.GetError(), CXResultBadFormat);
    EXPECT_TRUE(text.EqualsText("kept"));
    EXPECT_EQ(stream.GetPosition(), 4 + 70000);
    stream.ReadString(text);
    EXPECT_TRUE(text.EqualsText("next"));
    EXPECT_FALSE(log.Take().empty());
}

TEST(CXStream, EmptyTextClearsAndConsumesFiveBytes)
{
    CXStreamDynamicBuffer stream;
    stream.WriteString("", 0).WriteByte(0x55);
    stream.Seek(0, 0);
    CXString text("old");
    stream.ReadString(text);
    EXPECT_TRUE(text.IsEmpty());
    // Four bytes of length and the NUL.
    EXPECT_EQ(stream.GetPosition(), 5);
    EXPECT_FALSE(stream.HasFailed());
}

// Every proper prefix of a record reads as end of data: zero values, the
// destination untouched, no read past what the stream holds.
TEST(CXStream, TruncatedInputGivesEndOfData)
{
    LogCapture log;
    CXStreamDynamicBuffer writer;
    writer.WriteString("truncated text", 14);
    const std::vector<uint8_t> record = Bytes(writer, writer.GetSize());

    // The record has 4 + 14 + 1 = 19 bytes. Cuts 0 to 3 break off inside the length, cuts 4 to 18
    // inside the text, and the last of these lacks nothing but the NUL.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        std::vector<uint8_t> prefix(record.begin(), record.begin() + cut);
        CXStreamStaticBuffer stream;
        stream.Attach(prefix.data(), prefix.size(), prefix.size());
        CXString text("untouched");
        stream.ReadString(text);
        EXPECT_TRUE(text.EqualsText("untouched")) << "cut at " << cut;
        EXPECT_EQ(stream.GetError(), CXResultEndOfData) << "cut at " << cut;
        EXPECT_LE(uint64_t(stream.GetPosition()), prefix.size());
    }

    const uint8_t three[] = {0x12, 0x34, 0x56};
    // Three bytes are too few for any of the four kinds. Each value starts as 1, so a zero
    // afterwards proves that the failed read wrote it.
    for (int kind = 0; kind < 4; ++kind) {
        CXStreamStaticBuffer stream;
        stream.Attach(const_cast<uint8_t*>(three), 3, 3);
        uint64_t value = 1;
        if (kind == 0) {
            uint32_t v = 1;
            stream.ReadU32BE(v);
            value = v;
        } else if (kind == 1) {
            int32_t v = 1;
            StreamReadInt32(stream, v);
            value = uint64_t(v);
        } else if (kind == 2) {
            stream.ReadU64(value);
        } else {
            float v = 1;
            StreamReadFloat(stream, v);
            // Reduced to 0 or 1 so that the float can share the check below.
            value = v == 0.0f ? 0 : 1;
        }
        EXPECT_EQ(value, 0u) << "kind " << kind;
        EXPECT_EQ(stream.GetError(), CXResultEndOfData);
        EXPECT_FALSE(stream.IsReadable());
    }
}

TEST(CXStream, OversizedFieldInTruncatedInputIsBadFormat)
{
    LogCapture log;
    // Low byte first, 0x00011170 is 70000. Four of those bytes follow, so the skip runs out at
    // position 8, yet the error must stay bad format and not become end of data.
    uint8_t bytes[8] = {0x70, 0x11, 0x01, 0x00, 'a', 'b', 'c', 'd'}; // field 70000
    CXStreamStaticBuffer stream;
    stream.Attach(bytes, sizeof bytes, sizeof bytes);
    CXString text("untouched");
    stream.ReadString(text);
    EXPECT_EQ(stream.GetError(), CXResultBadFormat);
    EXPECT_TRUE(text.EqualsText("untouched"));
    EXPECT_EQ(stream.GetPosition(), 8);
}

TEST(CXStream, SeekRules)
{
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    VectorStream stream(bytes, 0x01F);

    // The second argument picks the origin: 0 is the start, 1 the current position, 2 the end. So
    // 10 + 5 gives 15 and 32 - 2 gives 30. Any other origin returns 0 and leaves the position
    // where it was.
    EXPECT_EQ(stream.Seek(10, 0), 10);
    EXPECT_EQ(stream.Seek(5, 1), 15);
    EXPECT_EQ(stream.Seek(-2, 2), 30);
    EXPECT_EQ(stream.Seek(7, 3), 0);
    EXPECT_EQ(stream.GetPosition(), 30);

    uint8_t buffer[4];
    // From position 30 of 32, two bytes are left. The short read makes the stream unreadable until
    // a seek.
    EXPECT_EQ(stream.ReadBytes(buffer, 4), 2u);
    EXPECT_EQ(buffer[0], 30);
    EXPECT_FALSE(stream.IsReadable());
    stream.Seek(0, 0);
    EXPECT_TRUE(stream.IsReadable());

    // Offsets at the ends of the range saturate instead of wrapping.
    stream.Seek(30, 0);
    EXPECT_EQ(stream.Seek(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(stream.Seek(INT64_MAX, 2), INT64_MAX);
    EXPECT_EQ(stream.Seek(INT64_MAX, 1), INT64_MAX);
    stream.Seek(30, 0);
    // The lowest position is INT64_MIN + 1. The limit applies to the sum, not to the offset: from
    // position 30 the same offset gives INT64_MIN + 30, which is in range and kept exactly.
    EXPECT_EQ(stream.Seek(INT64_MIN, 0), INT64_MIN + 1);
    stream.Seek(30, 0);
    EXPECT_EQ(stream.Seek(INT64_MIN, 1), INT64_MIN + 30);
    EXPECT_EQ(stream.Seek(3, 0), 3);
    EXPECT_EQ(stream.ReadBytes(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 3);
}

// Counts the seeks that reach the raw level and forwards them unchanged, so a test can tell
// whether a seek was settled inside the window.
class CountingStaticBuffer : public CXStreamStaticBuffer
{
public:
    int seekRawCalls = 0;

protected:
    int64_t SeekRaw(int64_t position) override
    {
        ++seekRawCalls;
        return CXStreamStaticBuffer::SeekRaw(position);
    }
};

TEST(CXStream, WindowSeeksStayInsideTheWindow)
{
    uint8_t bytes[16] = {};
    CountingStaticBuffer stream;
    stream.Attach(bytes, 16, 16);
    EXPECT_EQ(stream.Seek(4, 0), 4); // inside the valid bytes of the write window
    EXPECT_EQ(stream.Seek(0, 1), 4);
    EXPECT_EQ(stream.seekRawCalls, 0) << "the current position needs no device";
    uint8_t b;
    stream.ReadBytes(&b, 1); // enters read mode: the window now covers 16 readable bytes
    // The position just past the last byte still counts as inside the window, and so does the way
    // back to 0.
    EXPECT_EQ(stream.Seek(16, 0), 16);
    EXPECT_EQ(stream.Seek(-16, 1), 0);
    EXPECT_EQ(stream.seekRawCalls, 0);
    EXPECT_EQ(stream.Seek(-1, 1), 0) << "below the block is refused by the raw seek";
    EXPECT_EQ(stream.GetError(), CXResultInvalidArgument);
}

TEST(CXStream, BaseOperationsAreNotHandled)
{
    // With these flags the stream does not offer its size, although GetSize() is overridden, so
    // GetBytesLeft() gives 0 and records an error.
    VectorStream tcpLike({1, 2, 3}, 0x003);
    EXPECT_EQ(tcpLike.GetBytesLeft(), 0u);
    EXPECT_EQ(tcpLike.GetError(), CXResultNotHandled);

    // VectorStream overrides no write or close operation, so the base class answers both.
    VectorStream readOnly({1, 2, 3}, 0x01F);
    EXPECT_EQ(readOnly.Write("x", 1), 0u);
    EXPECT_EQ(readOnly.GetError(), CXResultNotHandled);
    EXPECT_EQ(readOnly.Close(), CXResultNotHandled);
    EXPECT_EQ(readOnly.GetBytesLeft(), 3u);
}

TEST(CXStream, CopyBytesAcrossChunks)
{
    std::vector<uint8_t> bytes(40000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    CXStreamStaticBuffer source;
    source.Attach(bytes.data(), bytes.size(), bytes.size());
    CXStreamDynamicBuffer destination;
    EXPECT_EQ(CXStreamCopyBytes(destination, source, 39999), CXResultOK);
    ASSERT_EQ(destination.GetSize(), 39999u);
    EXPECT_EQ(std::memcmp(destination.GetData(), bytes.data(), 39999), 0);
    // One byte is left after the first copy. It is still delivered before the end is reported,
    // which brings the destination to 40000.
    EXPECT_EQ(CXStreamCopyBytes(destination, source, 5), CXResultEndOfData);
    EXPECT_EQ(destination.GetSize(), 40000u);

    // A destination that fills up ends the copy with its own error.
    source.Seek(0, 0);
    CXStreamStaticBuffer small;
    ASSERT_TRUE(small.AttachNew(100, 0));
    EXPECT_EQ(CXStreamCopyBytes(small, source, 1000), CXResultEndOfData);
    EXPECT_EQ(small.GetSize(), 100u);
}

TEST(CXStream, CopyAllWithAndWithoutKnownSize)
{
    std::vector<uint8_t> bytes(50000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);

    // Unknown size: copy until the source ends; its end is the result.
    VectorStream unsized(bytes, 0x003);
    CXStreamDynamicBuffer all;
    // End of data is the normal outcome here, not a loss: without a known size the copy can stop
    // only when the source runs out.
    EXPECT_EQ(CXStreamCopyAll(all, unsized), CXResultEndOfData);
    ASSERT_EQ(all.GetSize(), bytes.size());
    EXPECT_EQ(std::memcmp(all.GetData(), bytes.data(), bytes.size()), 0);

    // Known size: exactly the bytes left, taken from the source's window.
    CXStreamStaticBuffer sized;
    sized.Attach(bytes.data(), bytes.size(), bytes.size());
    sized.Seek(1000, 0);
    CXStreamDynamicBuffer rest;
    EXPECT_EQ(CXStreamCopyAll(rest, sized), CXResultOK);
    ASSERT_EQ(rest.GetSize(), bytes.size() - 1000);
    EXPECT_EQ(std::memcmp(rest.GetData(), bytes.data() + 1000, rest.GetSize()), 0);
}

TEST(CXStream, CopyToMemory)
{
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CXStreamStaticBuffer source;
    source.Attach(bytes, 8, 8);
    source.Seek(3, 0);
    // Copies from the current position to the end, 8 - 3 = 5 bytes, and hands the copy back
    // positioned at its start.
    auto copy = source.CopyToMemory();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetSize(), 5u);
    EXPECT_EQ(copy->GetPosition(), 0);
    EXPECT_FALSE(copy->HasFailed());
    uint8_t back[5];
    EXPECT_EQ(copy->ReadBytes(back, 5), 5u);
    EXPECT_EQ(std::memcmp(back, bytes + 3, 5), 0);

    VectorStream unknown({1, 2, 3}, 0x003);
    // An unknown size still yields a stream and not null. It is empty and carries the error
    // itself.
    auto empty = unknown.CopyToMemory();
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(empty->GetError(), CXResultEndOfData);

    source.Seek(0, 0);
    auto part = CXStreamCopyToMemory(source, 6);
    EXPECT_EQ(part->GetSize(), 6u);
    // The source moves on by the bytes taken.
    EXPECT_EQ(source.GetPosition(), 6);
}

} // namespace

TEST(CXStream, EventsFollowReadabilityAndFailure)
{
    VectorStream stream({1, 2, 3}, CXStreamCanRead | CXStreamCanSeek | CXStreamHasSize | CXStreamOpen);
    // Kind 1 follows readability and kind 3 failure, while 7 gives an event that is already
    // signalled. The caller owns the events, and as they are declared after the stream they are
    // destroyed before it.
    std::unique_ptr<CXGenericEvent> readable(stream.CreateEvent(1));
    std::unique_ptr<CXGenericEvent> failed(stream.CreateEvent(3));
    std::unique_ptr<CXGenericEvent> other(stream.CreateEvent(7));
    ASSERT_TRUE(readable && failed && other);
    EXPECT_TRUE(readable->Test());
    EXPECT_FALSE(failed->Test());
    EXPECT_TRUE(other->Test());

    uint8_t bytes[8];
    EXPECT_EQ(stream.ReadBytes(bytes, sizeof bytes), 3u); // stops short
    // The same event objects are asked again after each change, so they must follow the stream's
    // present state and not the one at their creation.
    EXPECT_FALSE(readable->Test());
    stream.Seek(0, 0);
    EXPECT_TRUE(readable->Test());

    stream.SetError(CXResultBadFormat);
    EXPECT_TRUE(failed->Test());
}
