/*
 * Checks the two ways replication records are made smaller: a string table that replaces repeated
 * texts by an index, and payload compression. Host and client tables are kept in step just by the
 * client reading what the host wrote, in the same order. The payload tests pack and unpack byte
 * vectors and then damage the packed form to see that unpacking fails.
 */
#include "replication/ReplicationRecords.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace replicationrecordstests {

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& s)
{
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetSize());
}

// Texts get their indexes in the order they are first written, from 0. "text 300" has index 300,
// sent high byte first as 1 and 44, since 1 * 256 + 44 = 300.
TEST(ReplicationStringTable, KnownTextsTravelAsTwoBytesAndTheClientFollows)
{
    ReplicationStringTable host(true), client(false);
    CXStreamDynamicBuffer stream;
    for (int i = 0; i <= 300; ++i)
        ASSERT_TRUE(host.WriteString(stream, "text " + std::to_string(i), 1.0));
    const size_t before = size_t(stream.GetSize());
    ASSERT_TRUE(host.WriteString(stream, "text 300", 2.0));
    const std::vector<uint8_t> all = Bytes(stream);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + std::ptrdiff_t(before), all.end()), (std::vector<uint8_t>{1, 44}));

    // The client learns the table from the same bytes, so it must read from the start; skipping a
    // new text would leave it without that index.
    stream.Seek(0, 0);
    std::string text;
    for (int i = 0; i <= 300; ++i) {
        ASSERT_TRUE(client.ReadString(stream, text));
        EXPECT_EQ(text, "text " + std::to_string(i));
    }
    ASSERT_TRUE(client.ReadString(stream, text));
    EXPECT_EQ(text, "text 300");

    // Roles are fixed; an index the client never got fails.
    EXPECT_FALSE(client.WriteString(stream, "x", 3.0));
    EXPECT_FALSE(host.ReadString(stream, text));
    CXStreamDynamicBuffer unknown;
    // Index 1 * 256 + 200 = 456, while the client knows just 0 to 300.
    unknown.WriteByte(1).WriteByte(200);
    unknown.Seek(0, 0);
    EXPECT_FALSE(client.ReadString(unknown, text));
    CXStreamDynamicBuffer cut;
    // 255 announces a new entry, but the index and text that should follow are absent.
    cut.WriteByte(255);
    cut.Seek(0, 0);
    EXPECT_FALSE(client.ReadString(cut, text));
}

TEST(ReplicationStringTable, AFullTableReplacesTheHighestEntryNotUsedNow)
{
    ReplicationStringTable host(true);
    CXStreamDynamicBuffer stream;
    for (uint32_t i = 0; i < ReplicationStringTable::kMaxEntries; ++i)
        host.WriteString(stream, "t" + std::to_string(i), 1.0);
    // Used again now: 511 is busy, so 510 makes way.
    host.WriteString(stream, "t511", 2.0);
    // A separate stream, so that its first byte is the start of the new entry.
    CXStreamDynamicBuffer next;
    host.WriteString(next, "fresh", 2.0);
    const std::vector<uint8_t> bytes = Bytes(next);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 255);
    // In a new entry the index is stored low byte first, unlike in the two-byte form: 510 is 0xFE,
    // 0x01.
    EXPECT_EQ(uint32_t(bytes[1] | bytes[2] << 8), 510u);
    EXPECT_EQ(host.Size(), ReplicationStringTable::kMaxEntries);
}

TEST(ReplicationPayload, OnlyLongPayloadsThatShrinkAreCompressed)
{
    const struct
    {
        std::vector<uint8_t> payload;
        bool compressed;
    } cases[] = {
        {std::vector<uint8_t>(100, 0), false}, // not above 100 bytes
        {std::vector<uint8_t>(101, 0), true},  // shrinks well
        {std::vector<uint8_t>(5000, 7), true},
    };
    for (const auto& c : cases) {
        bool compressed = false;
        const std::vector<uint8_t> packed = ReplicationPayload::Pack(c.payload, compressed);
        EXPECT_EQ(compressed, c.compressed) << c.payload.size();
        if (compressed) {
            EXPECT_LT(packed.size(), c.payload.size());
        }
        std::vector<uint8_t> back;
        ASSERT_TRUE(ReplicationPayload::Unpack(packed.data(), packed.size(), compressed, back));
        EXPECT_EQ(back, c.payload);
    }
    // Bytes that do not compress stay as they are.
    std::mt19937 random(3);
    // 101 bytes is long enough to be tried, so only the failure to shrink keeps it uncompressed.
    // The fixed seed gives the same noise in each run.
    std::vector<uint8_t> noise(101);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    // Starts as true so that Pack has to clear it.
    bool compressed = true;
    EXPECT_EQ(ReplicationPayload::Pack(noise, compressed), noise);
    EXPECT_FALSE(compressed);

    // A compressed payload that does not expand to its announced length fails.
    std::vector<uint8_t> packed = ReplicationPayload::Pack(std::vector<uint8_t>(5000, 7), compressed);
    std::vector<uint8_t> back;
    // The packed form begins with the unpacked length, low byte first. 5000 is 0x1388, so changing
    // 0x88 to 0x10 gives 0x1310, which is 4880.
    packed[0] = 0x10; // announces 4880 bytes
    EXPECT_FALSE(ReplicationPayload::Unpack(packed.data(), packed.size(), true, back));
    // Three bytes cannot even hold the four-byte length.
    EXPECT_FALSE(ReplicationPayload::Unpack(packed.data(), 3, true, back));
    // Announces 2147483647 bytes with only four bytes of data behind it.
    const uint8_t huge[8] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    EXPECT_FALSE(ReplicationPayload::Unpack(huge, sizeof huge, true, back));
}

} // namespace replicationrecordstests
