#pragma once

#include "streams/CXStream.h"

#include <cstdint>
#include <string>
#include <vector>

// The string dictionary of replicated node data: texts that repeat (signal
// states, names) go as two bytes once the peer has them. The host keeps one
// table per peer and writes; a client keeps one and reads. At most 512
// entries; when full, the highest index not used at this time is replaced.
//
// The replication manager's thread; no lock.
class ReplicationStringTable
{
public:
    static constexpr uint32_t kMaxEntries = 512;
    static constexpr uint8_t kNewEntry = 255;

    explicit ReplicationStringTable(bool host) : m_host(host) {}

    // Host only: two bytes (index high, low) for a known text; 255, the index
    // (u16) and the text for a new one. False on a client.
    bool WriteString(CXStream& stream, const std::string& text, double now);
    // Client only: false on the host, for an index beyond the table, or when
    // the stream fails.
    bool ReadString(CXStream& stream, std::string& text);

    size_t Size() const { return m_entries.size(); }

private:
    struct Entry
    {
        std::string text;
        double lastUse = -1;
    };
    bool m_host;
    std::vector<Entry> m_entries;
};

// A record payload as peers send it: above 100 bytes it is compressed when
// that saves more than the 4-byte length it then carries in front.
namespace ReplicationPayload {
constexpr uint32_t kCompressAbove = 100;
// The payload to send; compressed tells which form it is.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& payload, bool& compressed);
// The payload back; false (logged by the caller) when the compressed form
// does not expand to its announced length.
bool Unpack(const uint8_t* bytes, size_t length, bool compressed, std::vector<uint8_t>& payload);
} // namespace ReplicationPayload
