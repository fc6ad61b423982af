#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CXStream;
struct GSOnlineMessage;

// A message the messaging service delivered for an asset that had no
// OnlineAccess object yet: its target asset, the text the service put there
// (the sender's user name), the body, and the sender's format version and
// flag (whether its copy of the asset was locally modified). Version 0 is a
// plain message without version information.
struct GSOnlineStoredMessage
{
    KUID target;
    Zel::PString text;
    TagContainer soup;
    uint32_t version = 0;
    uint8_t flag = 0;
};

// The messages kept for absent clients, in the order they came, and their
// file form ("oa_messages.dat"): u32 format 1, u32 count, then per message
// the target KUID (content id, packed word), the text (u32 length + 1, the
// bytes, a 0 byte), the body as a binary container ("BCS$"), u32 version and
// u8 flag, all little-endian. Not locked: the online classes call it under
// their lock.
class GSOnlineStoredMessages
{
public:
    static constexpr uint32_t kFormat = 1;

    enum class ReadResult
    {
        Read,
        // Another format: the messages are kept as they were.
        OtherFormat,
        // Cut short or malformed: nothing is taken, the messages are kept.
        Damaged,
    };

    void Add(GSOnlineStoredMessage message);
    // Takes out every message for the asset's user and content id (any
    // version), in order.
    std::vector<GSOnlineStoredMessage> TakeFor(const KUID& asset);
    size_t Count() const { return m_messages.size(); }
    const std::vector<GSOnlineStoredMessage>& Messages() const { return m_messages; }
    void Clear() { m_messages.clear(); }

    void Write(CXStream& stream) const;
    // The whole stream must be one file of the format; format 1 replaces the
    // messages with those read.
    ReadResult Read(CXStream& stream);

    // The message as a client receives it.
    static std::unique_ptr<GSOnlineMessage> ToMessage(const GSOnlineStoredMessage& stored);

private:
    std::vector<GSOnlineStoredMessage> m_messages;
};
