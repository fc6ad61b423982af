/*
 * Appends numbers, ids, texts, containers and status reports to a byte vector and reads them back
 * from a borrowed byte range. A message is built front to back; a number known only later is
 * written over its placeholder with PatchU32. On the reading side all methods share one position
 * and one failed flag. A read past the end sets the flag and moves to the end, so a caller may
 * read a whole record and test Failed() once.
 */
#include "replication/ReplicationWire.h"

#include "files/TDBBinaryFile.h"
#include "files/TagDatabaseFile.h"
#include "streams/CXStream.h"
#include "streams/CXStreamStaticBuffer.h"

#include <cstring>

namespace ReplicationWire {

namespace {
// Copies the value's bytes as they lie in memory, so the result is little-endian on a
// little-endian machine. memcpy avoids any alignment demand on the vector's storage.
template <typename T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}
} // namespace

void PutU8(std::vector<uint8_t>& bytes, uint8_t value) { bytes.push_back(value); }
void PutU32(std::vector<uint8_t>& bytes, uint32_t value) { Put(bytes, value); }
void PutI32(std::vector<uint8_t>& bytes, int32_t value) { Put(bytes, value); }
void PutI16(std::vector<uint8_t>& bytes, int16_t value) { Put(bytes, value); }
void PutF32(std::vector<uint8_t>& bytes, float value) { Put(bytes, value); }
void PutF64(std::vector<uint8_t>& bytes, double value) { Put(bytes, value); }

void PutID(std::vector<uint8_t>& bytes, const ReplicationID& id)
{
    PutU8(bytes, id.idClass);
    PutU32(bytes, id.number);
    PutU8(bytes, id.sub);
}

bool PutText(std::vector<uint8_t>& bytes, const std::string& text)
{
    // "abc" is sent as the count 4, three letters and a 0 byte. A cut text has the count 65536,
    // the largest that ReplicationReader::Text accepts.
    const size_t length = text.size() > kLongestText ? kLongestText : text.size();
    PutU32(bytes, uint32_t(length) + 1);
    bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
    bytes.push_back(0);
    return length == text.size();
}

void PutContainer(std::vector<uint8_t>& bytes, const TagContainer& container)
{
    std::vector<uint8_t> file;
    // The reader measures a container by its file header, so an unassigned one is sent as a new
    // container rather than as no bytes.
    if (container.IsAssigned()) {
        TagDatabaseFile::WriteBinaryToBuffer(container, file);
    } else {
        TagDatabaseFile::WriteBinaryToBuffer(TagContainer::MakeNew(), file);
    }
    bytes.insert(bytes.end(), file.begin(), file.end());
}

void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // A patch that would pass the end is ignored: offset 4 needs at least 8 bytes.
    if (offset + 4 <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, 4);
}

void PutStream(std::vector<uint8_t>& bytes, CXStream& stream)
{
    const uint64_t size = stream.GetSize();
    if (size == 0)
        return;
    const size_t at = bytes.size();
    // Room is made for the reported size and then trimmed to what was read, so a short read leaves
    // no filler bytes in the message.
    bytes.resize(at + size_t(size));
    stream.Seek(0, 0);
    const uint64_t got = stream.ReadBytes(bytes.data() + at, size);
    bytes.resize(at + size_t(got));
}

void PutStatusReport(std::vector<uint8_t>& bytes, const ReplicationStatusReport& report)
{
    PutText(bytes, report.name);
    PutU32(bytes, report.cameraMode);
    PutI32(bytes, report.targetId);
    // Camera first, then target, as ReadStatusReport expects. The normalised flag is not sent.
    for (const ReplicationCoordinate* c : {&report.camera, &report.target}) {
        PutI16(bytes, c->cellX);
        PutI16(bytes, c->cellY);
        PutF32(bytes, c->x);
        PutF32(bytes, c->y);
        PutF32(bytes, c->z);
    }
    PutID(bytes, report.focus);
}

bool ReadStatusReport(ReplicationReader& reader, ReplicationStatusReport& report)
{
    // The result is not tested: a count of 0 just gives an empty name and reading goes on, while
    // other faults stay in the reader's flag until the end.
    reader.Text(report.name);
    report.cameraMode = reader.U32();
    report.targetId = reader.I32();
    for (ReplicationCoordinate* c : {&report.camera, &report.target}) {
        c->cellX = reader.I16();
        c->cellY = reader.I16();
        c->x = reader.F32();
        c->y = reader.F32();
        c->z = reader.F32();
        c->normalised = true;
    }
    report.focus = reader.ID();
    return !reader.Failed();
}

} // namespace ReplicationWire

bool ReplicationReader::Read(void* out, size_t n)
{
    // Moving to the end makes later reads fail too, so no field is taken from the wrong offset
    // after a short one.
    if (Left() < n) {
        std::memset(out, 0, n);
        m_position = m_length;
        m_failed = true;
        return false;
    }
    std::memcpy(out, m_data + m_position, n);
    m_position += n;
    return true;
}

uint8_t ReplicationReader::U8()
{
    uint8_t v;
    Read(&v, 1);
    return v;
}

uint32_t ReplicationReader::U32()
{
    uint32_t v;
    Read(&v, 4);
    return v;
}

int16_t ReplicationReader::I16()
{
    int16_t v;
    Read(&v, 2);
    return v;
}

float ReplicationReader::F32()
{
    float v;
    Read(&v, 4);
    return v;
}

double ReplicationReader::F64()
{
    double v;
    Read(&v, 8);
    return v;
}

ReplicationID ReplicationReader::ID()
{
    uint8_t raw[6];
    // Taken field by field, because the six bytes on the wire carry no padding between class,
    // number and sub.
    if (!Read(raw, 6))
        return {};
    ReplicationID id;
    id.idClass = raw[0];
    std::memcpy(&id.number, raw + 1, 4);
    id.sub = raw[5];
    return id;
}

bool ReplicationReader::Text(std::string& text)
{
    text.clear();
    const uint32_t count = U32();
    if (m_failed || count == 0)
        return false;
    if (count > ReplicationWire::kLongestText + 1) {
        // The oversized text is stepped over where its bytes are present, so the position lands on
        // the next field although the reader has failed.
        SetPosition(Left() < count ? m_length : m_position + count);
        m_failed = true;
        return false;
    }
    const uint8_t* bytes = Take(count);
    if (!bytes)
        return false;
    text.assign(reinterpret_cast<const char*>(bytes), count - 1);
    return true;
}

bool ReplicationReader::Container(TagContainer& container)
{
    // The file's header gives its body length: the file alone is parsed.
    constexpr size_t kHeader = TDBBinaryFile::kHeaderSize;
    if (Left() < kHeader) {
        m_failed = true;
        m_position = m_length;
        return false;
    }
    uint32_t body = 0;
    std::memcpy(&body, Here() + TDBBinaryFile::kBodyLengthOffset, 4);
    // Subtracting is sound here because the header is known to fit; the untrusted body length is
    // never part of a sum before it is checked.
    if (Left() - kHeader < body) {
        m_failed = true;
        m_position = m_length;
        return false;
    }
    CXStreamStaticBuffer stream;
    stream.Attach(const_cast<uint8_t*>(Here()), kHeader + body, kHeader + body);
    TagContainer read;
    const bool ok = TagDatabaseFile::ReadBinary(read, stream);
    // The position passes the whole file even when parsing fails.
    m_position += kHeader + body;
    if (!ok) {
        m_failed = true;
        return false;
    }
    // The caller's container changes only on success.
    container = read.IsAssigned() ? read : TagContainer::MakeNew();
    return true;
}

// The pointer leads into the reader's own range, so it is good only as long as those bytes are.
const uint8_t* ReplicationReader::Take(size_t n)
{
    if (Left() < n) {
        m_position = m_length;
        m_failed = true;
        return nullptr;
    }
    const uint8_t* at = m_data + m_position;
    m_position += n;
    return at;
}
