#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace E2 {

// The shader cache's name for one program: 192 bytes, twelve pairs of
// 64-bit values. Two keys are equal when all 24 values are.
struct ProgramKey
{
    static constexpr int32_t kValueCount = 24;
    uint64_t values[kValueCount] = {};
    bool operator==(const ProgramKey& other) const;
    bool operator!=(const ProgramKey& other) const { return !(*this == other); }
};

// A cache file as the programs see it: bytes written or read at the current
// position. Read answers false (and reads nothing) when fewer bytes remain
// than asked for; the file then reports an error.
class ShaderCacheFile
{
public:
    virtual ~ShaderCacheFile() = default;
    virtual void Write(const void* data, size_t size) = 0;
    virtual bool Read(void* data, size_t size) = 0;
    virtual bool HasError() const = 0;
    // The bytes after the current position: a length read from the file is
    // never trusted beyond them.
    virtual uint64_t RemainingBytes() const = 0;

    // Big-endian and little-endian words.
    void WriteU32BE(uint32_t value);
    void WriteU32LE(uint32_t value);
    void WriteU64BE(uint64_t value);
    bool ReadU32BE(uint32_t& value);
    bool ReadU32LE(uint32_t& value);
    bool ReadU64BE(uint64_t& value);
};

// A cache file in memory (also what a disk cache reads whole before it
// hands a record on).
class MemoryShaderCacheFile : public ShaderCacheFile
{
public:
    MemoryShaderCacheFile() = default;
    explicit MemoryShaderCacheFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void Write(const void* data, size_t size) override;
    bool Read(void* data, size_t size) override;
    bool HasError() const override { return m_error; }
    uint64_t RemainingBytes() const override { return m_at < m_bytes.size() ? m_bytes.size() - m_at : 0; }
    void Rewind()
    {
        m_at = 0;
        m_error = false;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_error = false;
};

// The program key record, 204 bytes: the tag B7 C0 EA 15, the payload size
// 192 (big-endian), the 24 values big-endian pair by pair, the closing
// bytes 48 3F 15 EA.
constexpr uint32_t kProgramKeyTag = 0xB7C0EA15u;
constexpr uint32_t kProgramKeyClose = 0x483F15EAu;
constexpr size_t kProgramKeyRecordSize = 204;
void WriteProgramKey(ShaderCacheFile& file, const ProgramKey& key);
// False when a word or value is missing or a tag, the size or the closing
// word is wrong.
bool ReadProgramKey(ShaderCacheFile& file, ProgramKey& key);

} // namespace E2
