/*
 * Keeps the messages of absent clients in one vector and turns that vector into bytes and back.
 * Write and Read have to walk the same fields in the same order, since a record carries no field
 * tags. Add and TakeFor keep the order of arrival, and ToMessage copies a stored record into the
 * form a client receives. Read replaces the list only after the whole stream has proved well
 * formed.
 */
#include "online/GSOnlineStoredMessages.h"

#include "online/GSOnlineEndpoint.h"

#include "files/TagDatabaseFile.h"
#include "streams/CXStream.h"
#include "text/CXString.h"

#include <utility>

namespace {

// Target, an empty text, the smallest container, version and flag.
constexpr uint64_t kSmallestRecord = 8 + 4 + 16 + 4 + 1;

bool SameAsset(const KUID& a, const KUID& b)
{
    return a.userId == b.userId && a.contentId == b.contentId;
}

void WriteWord(CXStream& stream, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.Write(bytes, 4);
}

bool ReadWord(CXStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (stream.ReadBytes(bytes, 4) != 4)
        return false;
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}

// A negative position or one past the end counts as nothing left, which keeps the unsigned
// subtraction from wrapping round to a huge number.
uint64_t Remaining(CXStream& stream)
{
    const uint64_t size = stream.GetSize();
    const int64_t position = stream.GetPosition();
    return position >= 0 && uint64_t(position) <= size ? size - uint64_t(position) : 0;
}

} // namespace

void GSOnlineStoredMessages::Add(GSOnlineStoredMessage message)
{
    m_messages.push_back(std::move(message));
}

std::vector<GSOnlineStoredMessage> GSOnlineStoredMessages::TakeFor(const KUID& asset)
{
    std::vector<GSOnlineStoredMessage> taken;
    std::vector<GSOnlineStoredMessage> kept;
    // Each message is moved to one of the two lists in turn, so both keep the order of arrival;
    // the version plays no part in the match.
    for (GSOnlineStoredMessage& message : m_messages)
        (SameAsset(message.target, asset) ? taken : kept).push_back(std::move(message));
    m_messages.swap(kept);
    return taken;
}

void GSOnlineStoredMessages::Write(CXStream& stream) const
{
    WriteWord(stream, kFormat);
    WriteWord(stream, uint32_t(m_messages.size()));
    for (const GSOnlineStoredMessage& message : m_messages) {
        WriteKUIDToStream(stream, message.target);
        stream.WriteString(message.text.TextOrEmpty(), message.text.Length());
        TagDatabaseFile::WriteBinary(message.soup, stream);
        WriteWord(stream, message.version);
        stream.Write(&message.flag, 1);
    }
}

GSOnlineStoredMessages::ReadResult GSOnlineStoredMessages::Read(CXStream& stream)
{
    uint32_t format = 0;
    uint32_t count = 0;
    if (!ReadWord(stream, format))
        return ReadResult::Damaged;
    if (format != kFormat)
        return ReadResult::OtherFormat;
    // Bounds the count before the loop runs on it: a record takes at least 33 bytes, so with 98
    // bytes left at most 2 fit and a count of 3 is refused.
    if (!ReadWord(stream, count) || uint64_t(count) > Remaining(stream) / kSmallestRecord)
        return ReadResult::Damaged;
    std::vector<GSOnlineStoredMessage> read;
    for (uint32_t i = 0; i < count; ++i) {
        GSOnlineStoredMessage message;
        message.target = ReadKUIDFromStream(stream);
        CXString text;
        stream.ReadString(text);
        // The text's failure is tested first; the chain then reads body, version and flag in file
        // order and stops at the first that falls short.
        if (stream.HasFailed() || !TagDatabaseFile::ReadBinary(message.soup, stream) ||
            !ReadWord(stream, message.version) || stream.ReadBytes(&message.flag, 1) != 1 || stream.HasFailed())
            return ReadResult::Damaged;
        message.text = Zel::PString(text.Text());
        read.push_back(std::move(message));
    }
    // Bytes after the last message: not a file this writer made.
    if (Remaining(stream) != 0)
        return ReadResult::Damaged;
    m_messages.swap(read);
    return ReadResult::Read;
}

std::unique_ptr<GSOnlineMessage> GSOnlineStoredMessages::ToMessage(const GSOnlineStoredMessage& stored)
{
    auto message = std::make_unique<GSOnlineMessage>();
    message->sender = stored.text;
    message->soup = stored.soup;
    message->asset = stored.target;
    message->versioned = stored.version != 0;
    message->senderLocallyModified = stored.flag != 0;
    return message;
}
