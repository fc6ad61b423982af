/*
 * Packs typed records for one peer into size-limited buffers and sends each buffer as one message;
 * the reader takes such a message apart again. Records join the newest buffer at the back and
 * SendFirst takes the oldest from the front, so they leave in the order they were accepted. The
 * service mode given at construction fixes the limit for the queue's life. Writer and reader share
 * one layout and must change together.
 */
#include "replication/ReplicationMessageQueue.h"

#include "containers/BCSRawData.h"
#include "system/VoskLog.h"

#include <cstdio>
#include <limits>
#include <vector>

ReplicationMessageQueue::ReplicationMessageQueue(Zel::PString peer, ReplicationMessageSender* sender, int32_t serviceMode)
    : m_peer(std::move(peer)), m_sender(sender), m_maximum(MaximumForMode(serviceMode))
{
}

uint32_t ReplicationMessageQueue::MaximumForMode(int32_t serviceMode)
{
    switch (serviceMode) {
    case 0:
        return std::numeric_limits<uint32_t>::max();
    case 1:
        return kModeOnePayload;
    default:
        return 0;
    }
}

bool ReplicationMessageQueue::Append(uint32_t type, CXStream& source)
{
    const int64_t end = source.GetPosition();
    if (end < 0 || end > int64_t(std::numeric_limits<uint32_t>::max()))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    source.Seek(0, 0);
    const uint64_t got = bytes.empty() ? 0 : source.ReadBytes(bytes.data(), bytes.size());
    // Puts the position back where the caller had it, since the read started from the beginning.
    source.Seek(end, 0);
    return got == bytes.size() && AppendRecord(type, bytes.data(), uint32_t(bytes.size()));
}

bool ReplicationMessageQueue::AppendRecord(uint32_t type, const void* bytes, uint32_t length)
{
    // The header counts: a buffer of one record never exceeds the limit.
    const uint64_t record = uint64_t(kHeaderBytes) + length;
    // In mode 1 the largest payload is 1189 bytes, as the 8 header bytes bring it to 1197; with a
    // limit of 0 even an empty record is refused.
    if (record > m_maximum) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "ReplicationMessageQueue::AppendRecord> a record of %u bytes exceeds the message limit of %u",
                      length, m_maximum);
        VoskLog::LogToCurrent(2, text);
        return false;
    }
    // Only the last buffer is tried, which keeps the order. With 1000 bytes in it, a payload of
    // 200 would make 1208, over 1197, so a new buffer starts.
    if (m_buffers.empty() || m_buffers.back()->GetSize() + record > m_maximum)
        m_buffers.push_back(std::make_unique<CXStreamDynamicBuffer>());
    CXStreamDynamicBuffer& buffer = *m_buffers.back();
    buffer.Write(&type, 4);
    buffer.Write(&length, 4);
    if (length)
        buffer.Write(bytes, length);
    return true;
}

uint64_t ReplicationMessageQueue::TotalSize() const
{
    uint64_t total = 0;
    for (const auto& b : m_buffers)
        total += b->GetSize();
    return total;
}

uint64_t ReplicationMessageQueue::FreeSpace() const
{
    const uint64_t total = TotalSize();
    // All waiting buffers count against the limit of one message: 1000 and 300 bytes in mode 1
    // give 0, though the last buffer still has room.
    return total >= m_maximum ? 0 : m_maximum - total;
}

uint64_t ReplicationMessageQueue::BufferSize(size_t index) const
{
    return index < m_buffers.size() ? m_buffers[index]->GetSize() : 0;
}

uint64_t ReplicationMessageQueue::SendFirst()
{
    if (m_buffers.empty())
        return 0;
    std::unique_ptr<CXStreamDynamicBuffer> first = std::move(m_buffers.front());
    m_buffers.pop_front();
    const uint64_t size = first->GetSize();
    TagContainer message = TagContainer::MakeNew();
    message.SetRawData(TagContainer::MakeTagName("data"), BCSRawData::CreateCopy(first->GetData(), size));
    if (m_sender)
        m_sender->SendToPeer(m_peer, message);
    return size;
}

ReplicationMessageReader::ReplicationMessageReader(const TagContainer& message)
    : m_data(message.GetDataBlock(TagContainer::MakeTagName("data")))
{
    if (m_data)
        m_stream.Attach(const_cast<uint8_t*>(m_data->GetBytes()), m_data->GetLength(), m_data->GetLength());
}

bool ReplicationMessageReader::ReadRecord(uint32_t& type, BCSRawDataPtr& payload)
{
    if (!m_data || m_stream.GetBytesLeft() == 0)
        return false;
    uint32_t length = 0;
    type = 0;
    if (m_stream.ReadBytes(&type, 4) != 4)
        type = 0;
    if (m_stream.ReadBytes(&length, 4) != 4)
        length = 0;
    // Checked before the vector is sized, so a false length cannot allocate more than the message
    // holds. The header is already consumed, so a caller must stop at the first false.
    if (length > m_stream.GetBytesLeft())
        return false;
    if (length == 0) {
        payload = BCSRawDataPtr();
        return true;
    }
    std::vector<uint8_t> bytes(length);
    m_stream.ReadBytes(bytes.data(), length);
    payload = BCSRawData::CreateCopy(bytes.data(), length);
    return true;
}
