#pragma once

#include "methods/DrawMethodRegistry.h"
#include "methods/ProgramDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace E2 {

class FileAbstractor;

// The render server's own files (shader cache, prebuild list): integers
// big-endian unless said otherwise; a string is a 32-bit little-endian
// count (length + 1), the bytes and a zero byte.
constexpr uint32_t kCacheFileMagic = 0xFDD013A9u;
constexpr uint32_t kCacheFileVersion = 3;
constexpr uint32_t kCacheBlockMagic = 0x389B7FA9u;
constexpr uint32_t kCacheEntryMagic = 0x3978AB9Fu;
constexpr uint32_t kCacheEntryLead = 0x11111111u;
constexpr uint32_t kCacheEntryTrailA = 0xEEEEEEEEu;
constexpr uint32_t kCacheEntryTrailB = 0xFFFFFFFFu;
constexpr uint32_t kDescriptionMagic = 0xC0BA17E5u;
constexpr uint32_t kDescriptionVersion = 248;
constexpr uint32_t kDescriptionEnd = 0x3F45E81Au;
constexpr uint32_t kPrebuildMagic = 0xDF0D319Au;
constexpr uint32_t kPrebuildRecordMagic = 0x9387BAF9u;
// Texts are cut to this; a count above it is refused.
constexpr uint32_t kMaxStoredText = 65535;
constexpr size_t kMaxPrebuildListBytes = 16u << 20;

// The server's shadow options now, as a program description stores them.
DrawMethodOptions DrawMethodOptionsNow();
// Whether a program stored with `stored` may be drawn under `current` for
// a draw-method kind with these shadow roles.
bool IsCompatible(const DrawMethodOptions& stored, const DrawMethodOptions& current,
                  const DrawMethodRegistry::ShadowRoles& roles);

// A whole file of at most `limit` bytes; false when it does not open or is
// larger.
bool ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit);

// Reads the stored forms from bytes in memory; every read is bounded by
// what is left and fails (reading nothing) past it.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool U32BE(uint32_t& value);
    bool String(std::string& text);
    size_t Remaining() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The shader cache file through a file stream: reads bounded by the bytes
// the file has left, a failed flag that sticks, and the stored forms.
class CacheFileStream
{
public:
    explicit CacheFileStream(FileAbstractor& file);
    FileAbstractor& File() { return m_file; }
    bool Failed() const { return m_failed; }
    uint64_t Size() const { return m_size; }
    uint64_t Tell() const;
    bool Seek(uint64_t position);
    uint64_t Remaining() const;

    bool Read(void* data, size_t size);
    bool U32BE(uint32_t& value);
    bool U64LE(uint64_t& value);
    // A count of 0 or 1 is the empty text; above 65536 is refused.
    bool String(std::string& text);
    void Write(const void* data, size_t size);
    void PutU32BE(uint32_t value);
    void PutU64LE(uint64_t value);
    void PutString(const std::string& text);

private:
    FileAbstractor& m_file;
    uint64_t m_size = 0;
    bool m_failed = false;
};

// The stored program description (magic, version 248, three names, the
// options, end marker); the digests travel with the back end's data.
void WriteProgramDescription(CacheFileStream& out, const ProgramDescription& description);
// False unless magic, version and end marker match.
bool ReadProgramDescription(CacheFileStream& in, ProgramDescription& description);

} // namespace E2
