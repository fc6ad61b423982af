/*
 * Checks how ReplicationMessageQueue packs records into size-limited buffers and how
 * ReplicationMessageReader takes them apart again. The first test works on the queue alone and
 * compares buffer sizes. The second sends through RecordingSender, which keeps the peer name and
 * message, and passes that message to a reader. A hand-built message then shows what the reader
 * does with a wrong length.
 */
#include "containers/BCSRawData.h"
#include "replication/ReplicationMessageQueue.h"
#include "replication/ReplicationWire.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingSender : public ReplicationMessageSender
{
public:
    int32_t SendToPeer(const Zel::PString& peer, TagContainer& message) override
    {
        peers.push_back(peer.TextOrEmpty());
        messages.push_back(message);
        return 0;
    }
    std::vector<std::string> peers;
    std::vector<TagContainer> messages;
};

} // namespace

// A record costs its payload plus 8 header bytes, and one that would take the buffer past 1197
// opens a new one. 600 and 581 give 608 + 589 = 1197 and share a buffer; with 589 the sum is 1205,
// so they split.
TEST(ReplicationBuffers, BuffersSplitAtTheServicesLimitHeadersIncluded)
{
    struct Case
    {
        std::vector<uint32_t> payloads;
        std::vector<uint64_t> buffers;
    };
    const Case cases[] = {
        {{600, 600}, {608, 608}},
        {{600, 589}, {608, 597}},
        {{600, 581}, {1197}},
        {{1189}, {1197}},
        {{100, 100, 100}, {324}},
    };
    const std::vector<uint8_t> zeros(2000, 0);
    for (const Case& c : cases) {
        ReplicationMessageQueue queue(Zel::PString("peer"), nullptr, 1);
        for (uint32_t n : c.payloads)
            EXPECT_TRUE(queue.AppendRecord(7, zeros.data(), n));
        ASSERT_EQ(queue.CountBuffers(), c.buffers.size());
        for (size_t i = 0; i < c.buffers.size(); ++i) {
            EXPECT_EQ(queue.BufferSize(i), c.buffers[i]);
            EXPECT_LE(queue.BufferSize(i), 1197u);
        }
    }
    // A record that no message can carry is refused; nothing goes with a limit of 0.
    ReplicationMessageQueue limited(Zel::PString("peer"), nullptr, 1);
    // 1190 + 8 is 1198, one byte over, and the refusal must not leave an empty buffer behind.
    EXPECT_FALSE(limited.AppendRecord(1, zeros.data(), 1190));
    EXPECT_EQ(limited.CountBuffers(), 0u);
    ReplicationMessageQueue closed(Zel::PString("peer"), nullptr, 2);
    EXPECT_FALSE(closed.AppendRecord(1, zeros.data(), 1));
    ReplicationMessageQueue open(Zel::PString("peer"), nullptr, 0);
    EXPECT_TRUE(open.AppendRecord(1, zeros.data(), 2000));
}

TEST(ReplicationBuffers, SentMessagesReadBackRecordByRecord)
{
    RecordingSender sender;
    ReplicationMessageQueue queue(Zel::PString("Alice"), &sender, 1);
    // Sending from an empty queue returns 0 and must not reach the sender.
    EXPECT_EQ(queue.SendFirst(), 0u);
    EXPECT_TRUE(sender.messages.empty());
    const uint8_t payload[3] = {1, 2, 3};
    queue.AppendRecord(5, payload, 3);
    // A null pointer is valid with length 0; the record still costs its 8-byte header.
    queue.AppendRecord(6, nullptr, 0);
    EXPECT_EQ(queue.TotalSize(), 8u + 3 + 8);
    EXPECT_EQ(queue.FreeSpace(), 1197u - 19);
    EXPECT_EQ(queue.SendFirst(), 19u);
    ASSERT_EQ(sender.messages.size(), 1u);
    EXPECT_EQ(sender.peers[0], "Alice");
    ReplicationMessageReader reader(sender.messages[0]);
    uint32_t type = 0;
    BCSRawDataPtr data;
    ASSERT_TRUE(reader.ReadRecord(type, data));
    EXPECT_EQ(type, 5u);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetLength(), 3u);
    EXPECT_EQ(data->GetBytes()[2], 3);
    ASSERT_TRUE(reader.ReadRecord(type, data));
    EXPECT_EQ(type, 6u);
    EXPECT_FALSE(data) << "a record of length 0";
    EXPECT_FALSE(reader.ReadRecord(type, data));

    // A last record that claims more than remains.
    std::vector<uint8_t> bytes;
    ReplicationWire::PutU32(bytes, 9);
    ReplicationWire::PutU32(bytes, 1);
    bytes.push_back(42);
    ReplicationWire::PutU32(bytes, 9);
    // Claims 50 bytes where one remains: the read fails, but the record before it has already been
    // delivered intact.
    ReplicationWire::PutU32(bytes, 50);
    bytes.push_back(1);
    TagContainer message = TagContainer::MakeNew();
    message.SetRawData(TagContainer::MakeTagName("data"), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
    ReplicationMessageReader cut(message);
    ASSERT_TRUE(cut.ReadRecord(type, data));
    EXPECT_EQ(data->GetBytes()[0], 42);
    EXPECT_FALSE(cut.ReadRecord(type, data));
}
