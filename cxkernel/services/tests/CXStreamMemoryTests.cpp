#include "datanode/CXMemoryTextReader.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "streams/CXStreamSubfile.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(seed + i * 31);
    return bytes;
}

TEST(CXStreamStaticBuffer, ReadsStopAtTheValidBytes)
{
    uint8_t block[16];
    std::memset(block, 0xAB, sizeof block);
    CXStreamStaticBuffer stream;
    EXPECT_EQ(stream.GetFlags(), 0x09Fu);
    stream.Attach(block, 16, 10);
    EXPECT_TRUE(stream.IsOpen());
    uint8_t buffer[12];
    EXPECT_EQ(stream.ReadBytes(buffer, 12), 10u);
    EXPECT_EQ(stream.GetError(), CXResultEndOfData);
    EXPECT_TRUE(stream.GetFlags() & CXStreamEndReached);
    EXPECT_EQ(stream.GetSize(), 10u);
}

TEST(CXStreamStaticBuffer, WritesStopAtTheCapacity)
{
    uint8_t block[16] = {};
    const auto bytes = Pattern(20, 1);
    CXStreamStaticBuffer stream;
    stream.Attach(block, 16, 0);
    EXPECT_EQ(stream.Write(bytes.data(), 20), 16u);
    EXPECT_EQ(stream.GetError(), CXResultEndOfData);
    EXPECT_EQ(stream.GetSize(), 16u);
    EXPECT_EQ(std::memcmp(block, bytes.data(), 16), 0);

    EXPECT_EQ(stream.Seek(100, 0), 16);
    uint8_t b;
    EXPECT_EQ(stream.ReadBytes(&b, 1), 0u);
    EXPECT_EQ(stream.Seek(-1, 0), 0);
    EXPECT_EQ(stream.GetError(), CXResultInvalidArgument);
}

TEST(CXStreamStaticBuffer, SwitchingBetweenWritingAndReadingKeepsTheSize)
{
    CXStreamStaticBuffer stream;
    ASSERT_TRUE(stream.AttachNew(64, 0));
    const auto first = Pattern(40, 3);
    stream.Write(first.data(), 40);
    stream.Seek(10, 0); // inside the written part, through the window
    stream.Write("XYZ", 3);
    EXPECT_EQ(stream.GetSize(), 40u);

    stream.Seek(0, 0);
    std::vector<uint8_t> back(40);
    EXPECT_EQ(stream.ReadBytes(back.data(), 40), 40u);
    auto expected = first;
    std::memcpy(expected.data() + 10, "XYZ", 3);
    EXPECT_EQ(back, expected);

    stream.Write("tail", 4); // appends after a read
    EXPECT_EQ(stream.GetSize(), 44u);
    uint8_t b;
    EXPECT_EQ(stream.ReadBytes(&b, 1), 0u);
    stream.Seek(40, 0);
    char tail[4];
    EXPECT_EQ(stream.ReadBytes(tail, 4), 4u);
    EXPECT_EQ(std::memcmp(tail, "tail", 4), 0);
}

TEST(CXStreamStaticBuffer, StringsAreReadOnlyAndBuildersWritable)
{
    CXStreamStaticBuffer stream;
    {
        CXString text("abc");
        stream.AttachString(text);
    }
    stream.WriteByte('z');
    EXPECT_EQ(stream.GetError(), CXResultFailed);
    char back[3];
    EXPECT_EQ(stream.ReadBytes(back, 3), 3u) << "the stream keeps the string's bytes alive";
    EXPECT_EQ(std::memcmp(back, "abc", 3), 0);

    CXTextBuilder builder = CXTextBuilder::InitFromText("hello");
    stream.AttachTextBuilder(builder);
    EXPECT_FALSE(stream.HasFailed());
    stream.Write("J", 1);
    EXPECT_EQ(builder.View(), "Jello");
    EXPECT_EQ(stream.Write("123456", 6), 4u);

    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0u);
}

TEST(CXStreamDynamicBuffer, GrowsInSteps)
{
    CXStreamDynamicBuffer stream;
    EXPECT_EQ(stream.GetFlags(), 0x19Fu);
    stream.WriteByte(1);
    EXPECT_EQ(stream.GetReserved(), 4097u);
    EXPECT_EQ(stream.GetAllocated(), 8192u);

    stream.Reserve(100000); // step about half of the need, rounded to 4 KiB
    EXPECT_EQ(stream.GetAllocated(), (100000u / 49152u + 1) * 49152u);
    EXPECT_EQ(stream.GetSize(), 1u);
}

TEST(CXStreamDynamicBuffer, ReadBackAndAppend)
{
    CXStreamDynamicBuffer stream;
    const auto bytes = Pattern(100, 9);
    stream.Write(bytes.data(), 100);
    EXPECT_EQ(stream.Seek(0, 0), 0);
    std::vector<uint8_t> back(100);
    EXPECT_EQ(stream.ReadBytes(back.data(), 100), 100u);
    EXPECT_EQ(back, bytes);
    stream.Write("end", 3);
    EXPECT_EQ(stream.GetSize(), 103u);
    EXPECT_EQ(std::memcmp(stream.GetData() + 100, "end", 3), 0);
}

TEST(CXStreamDynamicBuffer, SeekPastTheSize)
{
    CXStreamDynamicBuffer stream;
    stream.Write("0123456789", 10);
    EXPECT_EQ(stream.Seek(50, 0), 50);
    EXPECT_EQ(stream.GetPosition(), 10);
    EXPECT_EQ(stream.GetError(), CXResultEndOfData);
    EXPECT_EQ(stream.Seek(-5, 0), 0);
    EXPECT_EQ(stream.GetError(), CXResultInvalidArgument);
}

TEST(CXStreamDynamicBuffer, RandomWritesSeeksAndReadsMatchAModel)
{
    std::mt19937 random(7);
    CXStreamDynamicBuffer stream;
    std::vector<uint8_t> model;
    size_t position = 0;
    for (int step = 0; step < 2000; ++step) {
        const int action = int(random() % 3);
        if (action == 0) {
            const auto bytes = Pattern(random() % 9000, uint8_t(step));
            ASSERT_EQ(stream.Write(bytes.data(), bytes.size()), bytes.size());
            if (model.size() < position + bytes.size())
                model.resize(position + bytes.size());
            if (!bytes.empty())
                std::memcpy(model.data() + position, bytes.data(), bytes.size());
            position += bytes.size();
        } else if (action == 1) {
            position = model.empty() ? 0 : random() % (model.size() + 1);
            ASSERT_EQ(stream.Seek(int64_t(position), 0), int64_t(position));
        } else {
            const size_t want = random() % 5000;
            std::vector<uint8_t> back(want);
            const size_t expected = std::min(want, model.size() - position);
            ASSERT_EQ(stream.ReadBytes(back.data(), want), expected);
            if (expected > 0) {
                ASSERT_EQ(std::memcmp(back.data(), model.data() + position, expected), 0);
            }
            position += expected;
        }
        ASSERT_EQ(stream.GetPosition(), int64_t(position));
        ASSERT_EQ(stream.GetSize(), model.size());
    }
}

TEST(CXStreamDynamicBuffer, ResetKeepsTheAllocation)
{
    CXStreamDynamicBuffer stream;
    stream.Write("abc", 3);
    stream.Seek(10, 0);
    ASSERT_TRUE(stream.HasFailed());
    const uint64_t allocated = stream.GetAllocated();
    stream.Reset();
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_EQ(stream.GetAllocated(), allocated);
    stream.Write("xy", 2);
    EXPECT_EQ(stream.GetSize(), 2u);
}

class CXStreamSubfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bytes = Pattern(200, 5);
        parent.Attach(bytes.data(), bytes.size(), bytes.size());
        parent.Seek(100, 0);
        range.Open(parent, 8);
    }
    std::vector<uint8_t> bytes;
    CXStreamStaticBuffer parent;
    CXStreamSubfile range;
};

TEST_F(CXStreamSubfileTest, ReadsStopAtTheRangeEnd)
{
    EXPECT_EQ(range.GetFlags(), 0x03Fu);
    EXPECT_EQ(range.GetSize(), 8u);
    uint8_t buffer[10] = {};
    EXPECT_EQ(range.ReadBytes(buffer, 10), 8u);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 100, 8), 0);
    EXPECT_EQ(range.GetError(), CXResultEndOfData);
    EXPECT_TRUE(range.GetFlags() & CXStreamEndReached);
    range.Close();
    EXPECT_EQ(parent.GetPosition(), 108);
}

TEST_F(CXStreamSubfileTest, NeverLeavesTheRange)
{
    uint8_t b = 0;
    EXPECT_EQ(range.ReadBytes(&b, 1), 1u);
    EXPECT_EQ(b, bytes[100]);
    parent.Seek(0, 0); // someone moved the parent meanwhile
    EXPECT_EQ(range.ReadBytes(&b, 1), 1u);
    EXPECT_EQ(b, bytes[101]);

    EXPECT_EQ(range.Seek(6, 0), 6);
    EXPECT_FALSE(range.GetFlags() & CXStreamEndReached);
    EXPECT_EQ(range.Seek(50, 0), 50);
    EXPECT_TRUE(range.GetFlags() & CXStreamEndReached);
    EXPECT_EQ(range.ReadBytes(&b, 1), 0u);
    EXPECT_EQ(range.Seek(-1, 0), 0);
    EXPECT_EQ(range.GetError(), CXResultInvalidArgument);

    // Writes are cut at the range end as well; the bytes after it stay.
    const std::vector<uint8_t> before = bytes;
    range.Seek(4, 0);
    const auto fill = Pattern(20, 99);
    EXPECT_EQ(range.Write(fill.data(), 20), 4u);
    EXPECT_EQ(std::memcmp(bytes.data() + 104, fill.data(), 4), 0);
    EXPECT_TRUE(std::equal(bytes.begin() + 108, bytes.end(), before.begin() + 108));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 104, before.begin()));
}

TEST_F(CXStreamSubfileTest, RangesAndSeeksPastTheLastPositionSaturate)
{
    CXStreamSubfile huge;
    huge.Open(parent, UINT64_MAX);
    EXPECT_EQ(huge.GetSize(), uint64_t(INT64_MAX - 100));
    uint8_t buffer[4] = {};
    EXPECT_EQ(huge.ReadBytes(buffer, 4), 4u);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 100, 4), 0);
    huge.Seek(INT64_MAX, 0);
    EXPECT_EQ(huge.ReadBytes(buffer, 1), 0u);
    huge.Close();
    EXPECT_EQ(parent.GetPosition(), 200) << "the parent stops at its own end";
}

TEST_F(CXStreamSubfileTest, ParentFailuresMoveToTheRange)
{
    CXStreamStaticBuffer shortParent;
    shortParent.Attach(bytes.data(), 104, 104);
    shortParent.Seek(100, 0);
    CXStreamSubfile cut;
    cut.Open(shortParent, 8);
    uint8_t buffer[8];
    EXPECT_EQ(cut.ReadBytes(buffer, 8), 4u);
    EXPECT_EQ(cut.GetError(), CXResultEndOfData);
    EXPECT_FALSE(shortParent.HasFailed());
}

TEST(CXStreamSubfile, DetachedRangeIsInTheWrongState)
{
    CXStreamSubfile range;
    uint8_t b;
    EXPECT_EQ(range.ReadBytes(&b, 1), 0u);
    EXPECT_EQ(range.GetError(), CXResultWrongState);
    EXPECT_EQ(range.Write(&b, 1), 0u);
    EXPECT_EQ(range.Seek(1, 0), 0);
    EXPECT_EQ(range.Flush(), CXResultWrongState);
}

TEST(CXStreamSubfile, DestructionLeavesTheParentAfterTheRange)
{
    CXStreamDynamicBuffer parent;
    const auto bytes = Pattern(64, 1);
    parent.Write(bytes.data(), bytes.size());
    parent.Seek(16, 0);
    {
        CXStreamSubfile range;
        range.Open(parent, 32);
        CXString text("kept");
        range.ReadString(text); // the pattern's length field runs past the range
        EXPECT_TRUE(range.HasFailed());
        EXPECT_TRUE(text.EqualsText("kept"));
    }
    EXPECT_EQ(parent.GetPosition(), 48);
}

TEST(CXMemoryTextReader, ReadsBuildersAndStrings)
{
    CXTextBuilder builder = CXTextBuilder::InitFromText("one\r\ntwo");
    CXMemoryTextReader reader;
    reader.InitFromTextBuilder(builder);
    CXTextBuilder line;
    EXPECT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line.View(), "one");
    EXPECT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line.View(), "two");
    EXPECT_FALSE(reader.ReadLine(line));

    reader.InitFromString(CXString("7 8"));
    int32_t a = 0, b = 0;
    EXPECT_TRUE(reader.ReadInt(a));
    EXPECT_TRUE(reader.ReadInt(b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_TRUE(reader.GetBuffer().IsReadOnly());
}

} // namespace
