#pragma once

#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <deque>
#include <memory>

// Where a peer's batched replication records go: the online group's message
// to the peer (a container whose raw-data tag "data" holds the buffer).
class ReplicationMessageSender
{
public:
    virtual ~ReplicationMessageSender() = default;
    virtual int32_t SendToPeer(const Zel::PString& peer, TagContainer& message) = 0;
};

// The records bound for one peer, batched into messages the online service
// accepts. A record is {type u32, length u32, payload}; records follow one
// another in a buffer, and a buffer, header bytes included, never exceeds the
// service's payload limit (none in service mode 0, 1197 bytes in mode 1;
// every other mode sends nothing). A record that cannot fit one message is
// refused with a log line.
//
// The replication manager's thread; no lock.
class ReplicationMessageQueue
{
public:
    static constexpr uint32_t kHeaderBytes = 8;
    static constexpr uint32_t kModeOnePayload = 1197;

    ReplicationMessageQueue(Zel::PString peer, ReplicationMessageSender* sender, int32_t serviceMode);
    ReplicationMessageQueue(const ReplicationMessageQueue&) = delete;
    ReplicationMessageQueue& operator=(const ReplicationMessageQueue&) = delete;

    // The bytes of the stream from its start to its position, as one record.
    bool Append(uint32_t type, CXStream& source);
    bool AppendRecord(uint32_t type, const void* bytes, uint32_t length);
    uint64_t TotalSize() const;
    uint64_t FreeSpace() const;
    size_t CountBuffers() const { return m_buffers.size(); }
    uint64_t BufferSize(size_t index) const;
    uint32_t GetMaximum() const { return m_maximum; }
    // Sends the oldest buffer; the bytes sent, 0 when nothing waits.
    uint64_t SendFirst();

    static uint32_t MaximumForMode(int32_t serviceMode);

private:
    Zel::PString m_peer;
    ReplicationMessageSender* m_sender;
    uint32_t m_maximum;
    std::deque<std::unique_ptr<CXStreamDynamicBuffer>> m_buffers;
};

// The records of one received message, read back in order. A record that
// claims more bytes than remain ends the reading.
class ReplicationMessageReader
{
public:
    explicit ReplicationMessageReader(const TagContainer& message);
    // False when no record remains or the next one is cut short.
    bool ReadRecord(uint32_t& type, BCSRawDataPtr& payload);

private:
    BCSRawDataPtr m_data;
    CXStreamStaticBuffer m_stream;
};
