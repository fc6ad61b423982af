/*
 * Lays fixed byte orders over a cache file's raw Write and Read and builds the program key record
 * from them. Writing and reading a key take the same steps in the same order, so the two must
 * change together. A failed read comes back as false through each layer, and an output is assigned
 * after its whole value has arrived.
 */
#include "ProgramBinaryRecord.h"

#include <cstring>

namespace E2 {

bool ProgramKey::operator==(const ProgramKey& other) const
{
    for (int32_t i = 0; i < kValueCount; ++i)
        if (values[i] != other.values[i])
            return false;
    return true;
}

void ShaderCacheFile::WriteU32BE(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    Write(b, 4);
}

void ShaderCacheFile::WriteU32LE(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Write(b, 4);
}

void ShaderCacheFile::WriteU64BE(uint64_t value)
{
    // High half first: 0x0000000100000002 goes out as the words 1 and 2, and ReadU64BE depends on
    // that order.
    WriteU32BE(uint32_t(value >> 32));
    WriteU32BE(uint32_t(value));
}

bool ShaderCacheFile::ReadU32BE(uint32_t& value)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    return true;
}

bool ShaderCacheFile::ReadU32LE(uint32_t& value)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    value = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]);
    return true;
}

bool ShaderCacheFile::ReadU64BE(uint64_t& value)
{
    uint32_t high = 0;
    uint32_t low = 0;
    if (!ReadU32BE(high) || !ReadU32BE(low))
        return false;
    value = uint64_t(high) << 32 | low;
    return true;
}

void MemoryShaderCacheFile::Write(const void* data, size_t size)
{
    // Overwrites in place and grows just for the part past the end: 4 bytes written at position 4
    // of 6 make the array 8 long.
    if (m_at + size > m_bytes.size())
        m_bytes.resize(m_at + size);
    std::memcpy(m_bytes.data() + m_at, data, size);
    m_at += size;
}

bool MemoryShaderCacheFile::Read(void* data, size_t size)
{
    // Nothing is copied and the position stays put on a short read; the error then holds until
    // Rewind.
    if (size > RemainingBytes()) {
        m_error = true;
        return false;
    }
    std::memcpy(data, m_bytes.data() + m_at, size);
    m_at += size;
    return true;
}

void WriteProgramKey(ShaderCacheFile& file, const ProgramKey& key)
{
    file.WriteU32BE(kProgramKeyTag);
    file.WriteU32BE(uint32_t(sizeof(key.values)));
    for (int32_t pair = 0; pair < ProgramKey::kValueCount / 2; ++pair) {
        file.WriteU64BE(key.values[pair * 2]);
        // The second value of a pair only while the file is sound.
        if (!file.HasError())
            file.WriteU64BE(key.values[pair * 2 + 1]);
    }
    file.WriteU32BE(kProgramKeyClose);
}

bool ReadProgramKey(ShaderCacheFile& file, ProgramKey& key)
{
    uint32_t tag = 0;
    uint32_t size = 0;
    if (!file.ReadU32BE(tag) || tag != kProgramKeyTag || !file.ReadU32BE(size) || size != sizeof(key.values))
        return false;
    // Filled apart from the caller's key, which stays untouched when a late value or the closing
    // word fails.
    ProgramKey read;
    for (uint64_t& value : read.values)
        if (!file.ReadU64BE(value))
            return false;
    uint32_t close = 0;
    if (!file.ReadU32BE(close) || close != kProgramKeyClose)
        return false;
    key = read;
    return true;
}

} // namespace E2
