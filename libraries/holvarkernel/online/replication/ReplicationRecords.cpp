/*
 * Shortens replicated data in two ways: repeated texts become table indexes, and larger payloads
 * are compressed. The host's table chooses each index and the client's table copies that choice,
 * so the client must read the strings in the order they were written. Pack and Unpack are a pair
 * joined by the compressed flag, which has to travel with the bytes because they do not show their
 * own form.
 */
#include "replication/ReplicationRecords.h"

#include "compression/ZelLZSSCompress.h"

#include <cstring>

namespace replicationrecords {

// The reader's limit on one uncompressed payload: a peer cannot make it
// allocate more for a record than a message can carry.
constexpr uint32_t kMaxUncompressed = 16u << 20;

} // namespace replicationrecords

bool ReplicationStringTable::WriteString(CXStream& stream, const std::string& text, double now)
{
    if (!m_host)
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].text == text && m_entries[i].lastUse >= 0) {
            // The index stays below 512, so the high byte is 0 or 1 and cannot be taken for the
            // 255 marker. Index 300 goes out as 1, 44.
            stream.WriteByte(uint8_t(i >> 8)).WriteByte(uint8_t(i & 255));
            m_entries[i].lastUse = now;
            return true;
        }
    }
    size_t index = m_entries.size();
    if (index >= kMaxEntries) {
        index = 0;
        for (size_t i = m_entries.size(); i-- > 0;) {
            // Entries already used at this same time are kept; if that is all of them, index 0 is
            // replaced.
            if (m_entries[i].lastUse < now) {
                index = i;
                break;
            }
        }
    } else {
        m_entries.emplace_back();
    }
    m_entries[index] = Entry{text, now};
    const uint16_t word = uint16_t(index);
    stream.WriteByte(kNewEntry);
    stream.Write(&word, 2);
    stream.WriteString(text.data(), text.size());
    return true;
}

bool ReplicationStringTable::ReadString(CXStream& stream, std::string& text)
{
    if (m_host)
        return false;
    uint8_t first = 0;
    if (stream.ReadBytes(&first, 1) != 1)
        return false;
    if (first == kNewEntry) {
        uint16_t index = 0;
        if (stream.ReadBytes(&index, 2) != 2 || index >= kMaxEntries)
            return false;
        CXString read;
        stream.ReadString(read);
        if (stream.GetError() != CXResultOK)
            return false;
        // An index past the end grows the table, and the skipped entries hold empty text until
        // they are written. The bound above keeps it at 512 entries.
        if (m_entries.size() <= index)
            m_entries.resize(size_t(index) + 1);
        m_entries[index].text = read.Text() ? read.Text() : "";
        m_entries[index].lastUse = 0;
        text = m_entries[index].text;
        return true;
    }
    uint8_t second = 0;
    if (stream.ReadBytes(&second, 1) != 1)
        return false;
    const size_t index = size_t(first) << 8 | second;
    if (index >= m_entries.size())
        return false;
    text = m_entries[index].text;
    return true;
}

std::vector<uint8_t> ReplicationPayload::Pack(const std::vector<uint8_t>& payload, bool& compressed)
{
    compressed = false;
    if (payload.size() <= kCompressAbove)
        return payload;
    std::vector<uint8_t> out(payload.size());
    // The output starts 4 bytes in and is limited to match, leaving room for the length in front.
    const uint32_t size = LZSSCompressMemory(out.data() + 4, uint32_t(payload.size() - 4), payload.data(),
                                             uint32_t(payload.size()), Zel::LZSSCompress::kDefaultLevel);
    // For a 200-byte payload, 196 compressed bytes make 200 with the length and the plain form is
    // sent; 195 make 199 and are used.
    if (size == 0 || size + 4 >= payload.size())
        return payload;
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(out.data(), &length, 4);
    out.resize(size_t(size) + 4);
    compressed = true;
    return out;
}

bool ReplicationPayload::Unpack(const uint8_t* bytes, size_t length, bool compressed, std::vector<uint8_t>& payload)
{
    if (!compressed) {
        payload.assign(bytes, bytes + length);
        return true;
    }
    if (length < 4)
        return false;
    uint32_t expected = 0;
    std::memcpy(&expected, bytes, 4);
    // The announced length comes from the peer, so it is bounded before the resize allocates it.
    if (expected == 0 || expected > replicationrecords::kMaxUncompressed)
        return false;
    payload.resize(expected);
    const uint32_t produced = LZSSDecompressMemory(payload.data(), expected, bytes + 4, uint32_t(length - 4));
    // On false the output has already been resized and must not be used.
    return produced == expected;
}
