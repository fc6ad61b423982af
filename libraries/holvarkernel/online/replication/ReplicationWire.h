#pragma once

#include "replication/ReplicationNode.h"

#include "containers/TagContainer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CXStream;

// The byte forms replication peers exchange, little-endian. A text is a u32
// count n = length + 1, the bytes and a 0 byte; a writer cuts a text above
// 65535 bytes, a reader skips a larger count and fails. A container is a
// whole binary configuration file.
namespace ReplicationWire {
constexpr uint32_t kLongestText = 65535;

void PutU8(std::vector<uint8_t>& bytes, uint8_t value);
void PutU32(std::vector<uint8_t>& bytes, uint32_t value);
void PutI32(std::vector<uint8_t>& bytes, int32_t value);
void PutI16(std::vector<uint8_t>& bytes, int16_t value);
void PutF32(std::vector<uint8_t>& bytes, float value);
void PutF64(std::vector<uint8_t>& bytes, double value);
void PutID(std::vector<uint8_t>& bytes, const ReplicationID& id);
// False when the text was cut.
bool PutText(std::vector<uint8_t>& bytes, const std::string& text);
void PutContainer(std::vector<uint8_t>& bytes, const TagContainer& container);
void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
// The bytes of a memory stream from its start to its end.
void PutStream(std::vector<uint8_t>& bytes, CXStream& stream);
} // namespace ReplicationWire

// Reads outside bytes without ever passing their end: a read cut short yields
// zeros (the null id, the empty text) and marks the reader as failed.
class ReplicationReader
{
public:
    ReplicationReader(const uint8_t* data, size_t length) : m_data(data), m_length(data ? length : 0) {}

    uint8_t U8();
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    int16_t I16();
    float F32();
    double F64();
    ReplicationID ID();
    bool Text(std::string& text);
    bool Container(TagContainer& container);
    // n bytes in place, or null (and failed) when fewer remain.
    const uint8_t* Take(size_t n);

    size_t Left() const { return m_length - m_position; }
    size_t Position() const { return m_position; }
    const uint8_t* Here() const { return m_data + m_position; }
    void SetPosition(size_t position) { m_position = position < m_length ? position : m_length; }
    bool Failed() const { return m_failed; }

private:
    bool Read(void* out, size_t n);

    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
    bool m_failed = false;
};

// A world position as peers send it: 16 bytes, cell x and y (i16) and x, y,
// z (f32, metres inside the 720 m cell), normalised by the world first.
struct ReplicationCoordinate
{
    int16_t cellX = 0;
    int16_t cellY = 0;
    float x = 0, y = 0, z = 0;
    bool normalised = true;
    bool operator==(const ReplicationCoordinate&) const = default;
};

// A client's status report (message 6): what its player looks at.
struct ReplicationStatusReport
{
    std::string name;
    uint32_t cameraMode = 0;
    int32_t targetId = -1;
    ReplicationCoordinate camera;
    ReplicationCoordinate target;
    ReplicationID focus;
    bool operator==(const ReplicationStatusReport&) const = default;
};

namespace ReplicationWire {
void PutStatusReport(std::vector<uint8_t>& bytes, const ReplicationStatusReport& report);
bool ReadStatusReport(ReplicationReader& reader, ReplicationStatusReport& report);
} // namespace ReplicationWire
