#pragma once

#include <cstdint>

// A growable byte buffer with a cursor, in which compiled libraries are written
// and from which they are read. Failures are sticky flags, never exceptions: a
// writer tests FlagNoStorage once at the end, a reader tests FlagReadPastEnd
// after reading a structure. Multi-byte values are little-endian and unaligned.
class GSByteBuffer
{
public:
    static constexpr uint32_t FlagNoStorage = 1;   // storage could not be obtained
    static constexpr uint32_t FlagReadPastEnd = 2; // read or seek beyond the valid bytes
    static constexpr uint32_t FlagSeekBeforeStart = 4;

    GSByteBuffer() = default;
    ~GSByteBuffer() { Free(); }
    GSByteBuffer(const GSByteBuffer&) = delete;
    GSByteBuffer& operator=(const GSByteBuffer&) = delete;

    // Storage of growStep bytes; cursor, size and flags 0.
    void Init(uint32_t growStep);
    void Reinit(uint32_t growStep)
    {
        Free();
        Init(growStep);
    }
    // Fresh storage of the grow step; the buffer is emptied.
    void Reallocate() { Reinit(m_growStep); }
    void Free();

    // Makes bytes [0, end) valid, growing by end + growStep when needed.
    void EnsureSize(uint32_t end);

    void WriteU8(uint8_t value) { WriteBytes(&value, 1); }
    void WriteU16(uint16_t value) { WriteBytes(&value, 2); }
    void WriteU32(uint32_t value) { WriteBytes(&value, 4); }
    void WriteF32(float value) { WriteBytes(&value, 4); }
    bool WriteBytes(const void* source, uint32_t length);
    void WriteBuffer(const GSByteBuffer& other) { WriteBytes(other.Data(), other.Size()); }

    // A short read sets FlagReadPastEnd, leaves the destination and the cursor.
    uint16_t ReadU16();
    uint32_t ReadU32();
    bool ReadBytes(void* destination, uint32_t length);

    // Each returns the old cursor. Out of range: a flag, the cursor stays.
    uint32_t Seek(uint32_t position);
    uint32_t Skip(int64_t delta);
    // Makes room for length bytes and steps over them (filled in later).
    uint32_t Reserve(uint32_t length);
    uint32_t Align(bool fill, uint8_t fillByte, uint32_t alignment);

    uint32_t Flags() const { return m_flags; }
    uint32_t Position() const { return m_position; }
    uint32_t Size() const { return m_size; }
    uint32_t Capacity() const { return m_capacity; }
    const uint8_t* Data() const { return m_data; }
    uint8_t* Data() { return m_data; }

private:
    uint32_t m_flags = 0;
    uint32_t m_growStep = 0;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    void* m_raw = nullptr;
};
