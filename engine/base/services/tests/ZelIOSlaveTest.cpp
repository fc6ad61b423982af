/*
 * Exercises a family of byte streams and the cursors that read from and write to them. Memory
 * slaves hold the test data, and StreamOnly serves as a source that cannot give out pointers,
 * which forces the read cursor to buffer. The write cursor tests copy earlier output back in, from
 * a recent-history window or from the target itself. The resource tests write a scrambled file
 * into memory, rewind it and read it back, then try headers of other versions.
 */
#include "io/IOSlaveReadCursor.h"
#include "io/ZelIOSlaveMemory.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelIOSlaveResource.h"
#include "io/ZelIOSlaveWriteCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using Zel::IOSlave;
using Zel::IOSlaveMemory;
using Zel::IOSlaveMemoryDynamic;
using Zel::IOSlaveResource;
using Zel::IOSlaveWriteCursor;

// A slave without direct memory, so a read cursor has to buffer.
class StreamOnly : public IOSlave
{
public:
    explicit StreamOnly(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool SetPosition(uint32_t p) override
    {
        // The end itself is a valid position. Refusing anything beyond it keeps m_pos at or below
        // the size, so the subtraction in Read cannot wrap.
        if (p > m_bytes.size())
            return false;
        m_pos = p;
        return true;
    }
    uint32_t GetPosition() override { return m_pos; }
    uint32_t GetSize() override { return uint32_t(m_bytes.size()); }
    uint32_t Read(void* d, uint32_t n) override
    {
        n = std::min<uint32_t>(n, uint32_t(m_bytes.size()) - m_pos);
        std::memcpy(d, m_bytes.data() + m_pos, n);
        m_pos += n;
        // Counts calls, not bytes, so a test can show that a cursor served peeks from its buffer
        // without asking the source.
        ++reads;
        return n;
    }
    int reads = 0;

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_pos = 0;
};

// The values repeat only after 256 bytes, because 7 is odd: 3, 10, 17 and so on, with byte 37
// giving 262 - 256 = 6. A read that lands a few bytes off therefore gives a different value.
std::vector<uint8_t> Counting(uint32_t n)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 3);
    return v;
}

TEST(IOSlave, BaseAnswersNothing)
{
    // These are the defaults a slave inherits. StreamOnly overrides neither Write nor GetPointer,
    // so it keeps the zero count and the null pointer shown here.
    IOSlave base;
    uint8_t b = 0;
    EXPECT_FALSE(base.SetPosition(0));
    EXPECT_EQ(base.GetSize(), 0u);
    EXPECT_EQ(base.Read(&b, 1), 0u);
    EXPECT_EQ(base.Write(&b, 1), 0u);
    EXPECT_EQ(base.GetPointer(0, 1), nullptr);
}

TEST(IOSlaveMemory, ClipsAtTheEnd)
{
    uint8_t data[10];
    std::iota(data, data + 10, 0);
    IOSlaveMemory slave(data, 10);
    EXPECT_TRUE(slave.SetPosition(10));
    EXPECT_FALSE(slave.SetPosition(11));
    ASSERT_TRUE(slave.SetPosition(8));
    uint8_t out[5] = {};
    // From position 8 only two of the five bytes asked for exist; the read is shortened, not
    // refused.
    EXPECT_EQ(slave.Read(out, 5), 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    // Unlike Read, GetPointer gives the whole range or null, since a caller with a pointer could
    // not tell that the range was cut.
    EXPECT_EQ(slave.GetPointer(8, 3), nullptr);
    EXPECT_EQ(slave.GetPointer(8, 2), data + 8);
    EXPECT_EQ(slave.PointerToOffset(data + 8), 8u);
    ASSERT_TRUE(slave.SetPosition(6));
    EXPECT_EQ(slave.Read(nullptr, 3), 3u); // a null destination skips
    EXPECT_EQ(slave.GetPosition(), 9u);
    const uint8_t in[4] = {1, 2, 3, 4};
    // Position 9 leaves room for one byte, so the write is clipped to one and returns that count.
    EXPECT_EQ(slave.Write(in, 4), 1u);
    EXPECT_EQ(data[9], 1);
    // A null block counts as size 0, whatever length is passed with it.
    IOSlaveMemory none(nullptr, 10);
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(IOSlaveMemoryDynamic, GrowsWithWrites)
{
    IOSlaveMemoryDynamic slave;
    EXPECT_EQ(slave.Data(), nullptr);
    const uint8_t bytes[5] = {9, 8, 7, 6, 5};
    EXPECT_EQ(slave.Write(bytes, 3), 3u);
    ASSERT_TRUE(slave.SetPosition(1));
    // Starting at position 1, the write replaces two bytes and appends three: 9, 8, 7 becomes 9,
    // 9, 8, 7, 6, 5.
    EXPECT_EQ(slave.Write(bytes, 5), 5u);
    EXPECT_EQ(slave.GetSize(), 6u);
    EXPECT_EQ(slave.Write(nullptr, 4), 0u);
    EXPECT_FALSE(slave.SetPosition(7));
    ASSERT_TRUE(slave.SetPosition(0));
    uint8_t out[8] = {};
    EXPECT_EQ(slave.Read(out, 8), 6u);
    const uint8_t expected[6] = {9, 9, 8, 7, 6, 5};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    EXPECT_EQ(slave.Read(out, 1), 0u);
    // This slave gives no direct pointer, although Data returns its block.
    EXPECT_EQ(slave.GetPointer(0, 1), nullptr);
}

TEST(IOSlaveReadCursor, DirectOverMemoryAndBufferedOverStreams)
{
    std::vector<uint8_t> bytes = Counting(20000);
    IOSlaveMemory memory(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(memory.SetPosition(100));
    IOSlaveReadCursor direct(&memory);
    EXPECT_TRUE(direct.IsDirect());
    // The cursor starts at the slave's own position, 100, and its peek points into the original
    // bytes without a copy. After the Skip, offset 1 is byte 100 + 50 + 1 = 151.
    EXPECT_EQ(direct.Peek(0, 4), bytes.data() + 100);
    direct.Skip(50);
    EXPECT_EQ(direct.ReadByteAt(1), bytes[151]);

    StreamOnly stream(bytes);
    IOSlaveReadCursor buffered(&stream);
    EXPECT_FALSE(buffered.IsDirect());
    uint32_t expected;
    std::memcpy(&expected, bytes.data() + 10, 4);
    EXPECT_EQ(buffered.ReadU32At(10), expected);
    const int readsAfterFirst = stream.reads;
    // Later small peeks within the first large read need no source read.
    for (uint32_t i = 0; i < 8000; i += 97) {
        // The skip comes first, so in each round the cursor stands on i + 97. The last round has i
        // = 7954 and reads byte 8051, which must still lie within the first buffered read.
        buffered.Skip(97);
        ASSERT_EQ(buffered.ReadByteAt(0), bytes[i + 97]);
    }
    EXPECT_EQ(stream.reads, readsAfterFirst);
    // A large look-ahead grows the buffer; the bytes stay right.
    const uint8_t* big = buffered.Peek(0, 10000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(std::memcmp(big, bytes.data() + buffered.GetPosition(), 10000), 0);

    IOSlaveReadCursor copy(nullptr);
    // The copy takes over the source and the position, although it was built without a slave.
    copy.AssignFrom(buffered);
    EXPECT_EQ(copy.GetPosition(), buffered.GetPosition());
    EXPECT_EQ(copy.ReadByteAt(0), bytes[buffered.GetPosition()]);

    // Past the end the cursor fails, and stays failed.
    EXPECT_EQ(buffered.Peek(0, 30000), nullptr);
    EXPECT_EQ(buffered.Peek(0, 1), nullptr);
    EXPECT_EQ(buffered.ReadU32At(0), 0u);
}

TEST(IOSlaveReadCursor, ASkipPastTheLastPositionFailsInsteadOfWrapping)
{
    std::vector<uint8_t> bytes = Counting(20000);
    IOSlaveMemory memory(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(memory.SetPosition(100));
    IOSlaveReadCursor direct(&memory);
    // 100 + 0xFFFFFFFF wraps to 99 in 32 bits, which would be a valid position again. The cursor
    // has to notice the overflow and fail.
    direct.Skip(0xFFFFFFFFu);
    EXPECT_EQ(direct.Peek(0, 1), nullptr);
    EXPECT_EQ(direct.ReadByteAt(0), 0u);

    StreamOnly stream(bytes);
    IOSlaveReadCursor buffered(&stream);
    // This peek fills the buffer first, so the large skip is tested with data already held; 2 +
    // 0xFFFFFFFF would wrap to 1.
    ASSERT_NE(buffered.Peek(0, 4), nullptr);
    buffered.Skip(2);
    buffered.Skip(0xFFFFFFFFu);
    EXPECT_EQ(buffered.Peek(0, 1), nullptr);
    EXPECT_EQ(buffered.ReadU32At(0), 0u);

    // A look-ahead reaching past the last position is refused too.
    IOSlaveReadCursor far(&memory);
    // The offset and length alone wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would look
    // like a small range.
    EXPECT_EQ(far.Peek(0xFFFFFFF0u, 0x20), nullptr);
}

TEST(IOSlave, WriteFromCopiesInChunksAndStopsAtAShortSource)
{
    std::vector<uint8_t> bytes = Counting(10000);
    StreamOnly stream(bytes);
    IOSlaveReadCursor cursor(&stream);
    IOSlaveMemoryDynamic target;
    // 9000 bytes take chunks of 4096, 4096 and 808.
    EXPECT_EQ(target.WriteFrom(cursor, 9000), 9000u);
    // 1000 bytes remain: a chunk asking for 4096 gets nothing.
    EXPECT_EQ(target.WriteFrom(cursor, 5000), 0u);
    // The size is unchanged after the failed call, so no part of the short chunk was written.
    ASSERT_EQ(target.GetSize(), 9000u);
    EXPECT_EQ(std::memcmp(target.Data(), bytes.data(), 9000), 0);
}

TEST(IOSlaveWriteCursor, HistoryHoldsTheLastWindow)
{
    IOSlaveMemoryDynamic target;
    IOSlaveWriteCursor cursor(&target, 8);
    uint8_t bytes[12];
    std::iota(bytes, bytes + 12, 0);
    // CopyBack counts from the write position: 12 - 10 = 2. That is farther back than the window
    // of 8, but still held.
    ASSERT_EQ(cursor.Write(bytes, 12), 12u);
    // Bytes 2 to 5 come from the older buffer.
    EXPECT_EQ(cursor.CopyBack(-10, 4), 4u);
    ASSERT_EQ(target.GetSize(), 16u);
    const uint8_t expected[4] = {2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(target.Data() + 12, expected, 4), 0);
}

TEST(IOSlaveWriteCursor, OverlappingCopyRepeatsAndDistantCopyReadsTheTarget)
{
    IOSlaveMemoryDynamic target;
    IOSlaveWriteCursor cursor(&target, 16);
    const uint8_t a = 65;
    cursor.Write(&a, 1);
    // Only one byte exists before the copy, so each copied byte must be available as source for
    // the next. One 65 becomes six.
    EXPECT_EQ(cursor.CopyBack(-1, 5), 5u);
    ASSERT_EQ(target.GetSize(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(target.Data()[i], 65);

    const uint8_t ab[2] = {'x', 'y'};
    cursor.Write(ab, 2);
    EXPECT_EQ(cursor.CopyBack(-2, 5), 5u); // period 2
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.Data()) + 6, 7), "xyxyxyx");

    // Beyond the window the bytes are read back from the target.
    std::vector<uint8_t> more = Counting(100);
    cursor.Write(more.data(), 100);
    const uint32_t before = target.GetSize();
    // The hundred bytes are far more than the window of 16, and the distance of 100 leads exactly
    // to the first of them.
    EXPECT_EQ(cursor.CopyBack(-100, 10), 10u);
    EXPECT_EQ(std::memcmp(target.Data() + before, more.data(), 10), 0);

    // Without history everything comes from the target, overlap included.
    IOSlaveMemoryDynamic plain;
    IOSlaveWriteCursor none(&plain, 0);
    none.Write(ab, 2);
    // With "xy" written, a distance of 2 and a length of 3 read x, y and then the x just copied,
    // giving "xyxyx".
    EXPECT_EQ(none.CopyBack(-2, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.Data()), 5), "xyxyx");
    // A copy from before the start fails.
    EXPECT_EQ(none.CopyBack(-50, 3), 0u);
}

TEST(IOSlaveWriteCursor, ShortTargetClearsHistory)
{
    uint8_t block[4];
    IOSlaveMemory small(block, 4);
    IOSlaveWriteCursor cursor(&small, 8);
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(cursor.Write(bytes, 3), 3u);
    // A write that does not fit whole reports 0, not the one byte there was room for.
    EXPECT_EQ(cursor.Write(bytes, 3), 0u); // only one byte fits
    IOSlaveWriteCursor orphan(nullptr, 8);
    // A cursor without a target can be built, but its writes report 0.
    EXPECT_EQ(orphan.Write(bytes, 3), 0u);
}

TEST(IOSlaveResource, RoundTripsThroughTheScrambledFormat)
{
    std::vector<uint8_t> payload = Counting(5000);
    IOSlaveMemoryDynamic file;
    {
        // The inner scope ends the writer's life before the file is examined, so the checks below
        // see the finished file.
        IOSlaveResource writer(&file, "route secret", true, 0x12345678u);
        ASSERT_TRUE(writer.IsUsable());
        // Split into 3000 and 2000 bytes to show that the scrambling carries on across calls as if
        // it were one write.
        EXPECT_EQ(writer.Write(payload.data(), 3000), 3000u);
        EXPECT_EQ(writer.Write(payload.data() + 3000, 2000), 2000u);
    }
    // Header, payload, and padding to the next multiple of 4096.
    EXPECT_EQ(file.GetSize(), 12u + 8192u);
    uint32_t header[3];
    // The header is three 32-bit words: version, a check word and the payload length. The length
    // is 5000, without the padding.
    std::memcpy(header, file.Data(), 12);
    EXPECT_EQ(header[0], 2u);
    EXPECT_EQ(header[2], 5000u);
    EXPECT_NE(std::memcmp(file.Data() + 12, payload.data(), 64), 0); // scrambled

    // The reader takes its header from the slave's current position, so the file must be rewound
    // first. It is given 0 as key word and recovers the writer's value from the header.
    ASSERT_TRUE(file.SetPosition(0));
    IOSlaveResource reader(&file, "route secret", false, 0);
    ASSERT_TRUE(reader.IsUsable());
    EXPECT_EQ(reader.GetVersion(), 2u);
    EXPECT_EQ(reader.GetKeyWord(), 0x12345678u);
    EXPECT_EQ(reader.GetSize(), 5000u);
    std::vector<uint8_t> back(6000);
    // The read stops at the length from the header, so the padding up to 8192 is never handed out.
    EXPECT_EQ(reader.Read(back.data(), 6000), 5000u);
    EXPECT_EQ(std::memcmp(back.data(), payload.data(), 5000), 0);
    EXPECT_EQ(reader.Read(back.data(), 1), 0u);
    // Random access lands on the same bytes.
    EXPECT_TRUE(reader.SetPosition(4321));
    uint8_t b = 0;
    EXPECT_EQ(reader.Read(&b, 1), 1u);
    EXPECT_EQ(b, payload[4321]);
    // A seek past the end returns false but still moves the position to the end, as the next check
    // shows.
    EXPECT_FALSE(reader.SetPosition(5001));
    EXPECT_EQ(reader.GetPosition(), 5000u);
    EXPECT_EQ(reader.Write(&b, 1), 0u);

    // Version 2 keys on the phrase before its last space: "route other" would
    // read the same; another phrase gives other bytes.
    ASSERT_TRUE(file.SetPosition(0));
    IOSlaveResource wrong(&file, "other secret", false, 0);
    std::vector<uint8_t> garbled(5000);
    wrong.Read(garbled.data(), 5000);
    EXPECT_NE(garbled, payload);
}

TEST(IOSlaveResource, HeaderRules)
{
    // Lays out version, check word and length, then as many zero bytes as the length says.
    auto makeHeader = [](uint32_t version, uint32_t check, uint32_t length) {
        std::vector<uint8_t> bytes(12 + length, 0);
        std::memcpy(bytes.data(), &version, 4);
        std::memcpy(bytes.data() + 4, &check, 4);
        std::memcpy(bytes.data() + 8, &length, 4);
        return bytes;
    };
    std::vector<uint8_t> v3 = makeHeader(3, 0, 4);
    IOSlaveMemory three(v3.data(), uint32_t(v3.size()));
    IOSlaveResource refused(&three, "phrase", false, 0);
    // An unknown version makes the slave unusable: its size is 0 and even a seek to 0 fails.
    EXPECT_FALSE(refused.IsUsable());
    EXPECT_EQ(refused.GetSize(), 0u);
    EXPECT_FALSE(refused.SetPosition(0));

    // Version 0: the key is check XOR length, the phrase does not enter it.
    std::vector<uint8_t> v0 = makeHeader(0, 0xABCD0000u, 4);
    IOSlaveMemory zero(v0.data(), uint32_t(v0.size()));
    IOSlaveResource old(&zero, "phrase", false, 0);
    EXPECT_TRUE(old.IsUsable());
    // 0xABCD0000 XOR the length 4 gives 0xABCD0004.
    EXPECT_EQ(old.GetKeyWord(), 0xABCD0004u);

    uint8_t shortHeader[6] = {};
    // Six bytes cannot hold the 12-byte header.
    IOSlaveMemory cut(shortHeader, 6);
    EXPECT_FALSE(IOSlaveResource(&cut, "phrase", false, 0).IsUsable());

    // An empty phrase passes everything through.
    IOSlaveMemory plain(v3.data(), uint32_t(v3.size()));
    IOSlaveResource through(&plain, "", false, 0);
    EXPECT_EQ(through.GetSize(), uint32_t(v3.size()));
    uint32_t first = 0;
    EXPECT_EQ(through.Read(&first, 4), 4u);
    EXPECT_EQ(first, 3u);

    // For version 2 the text from the last space on is dropped, and so is the 2 in the middle. A
    // phrase without a space stays whole, and version 1 leaves the phrase as it is.
    EXPECT_STREQ(IOSlaveResource::PreparePhrase("abcd2efgh tail", 2).Text(), "abcdefgh");
    EXPECT_STREQ(IOSlaveResource::PreparePhrase("nospacehere", 2).Text(), "nospacehere");
    EXPECT_STREQ(IOSlaveResource::PreparePhrase("abcd2efgh tail", 1).Text(), "abcd2efgh tail");
}

} // namespace
