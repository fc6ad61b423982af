#pragma once

#include <cstdint>

#include "text/ZelString.h"

class CXStream;

namespace Zel {

// A named byte block with a read cursor, the source of the image readers.
// Every read is bounded by the block: a single value past the end reads as 0
// and leaves the cursor; a block read that would pass the end is skipped
// without moving the cursor.
class MemoryBuffer
{
public:
    // Streams of this size or more are refused.
    static constexpr uint64_t MaxStreamBytes = 0x4000001;

    MemoryBuffer() = default;
    ~MemoryBuffer() { Clear(); }
    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;

    // Frees owned bytes; empty afterwards, name included.
    void Clear();
    // Reads the whole stream into an owned block. False (buffer unchanged)
    // for an empty stream, one of 64 MiB + 1 or more, or a short read.
    bool LoadFromStream(CXStream& stream);
    // Refers to the caller's bytes, which must outlive the buffer's use.
    bool Wrap(const void* bytes, uint32_t length);
    // whence 0: from the start, 1: from the cursor, 2: back from the end.
    // Never before the start; the position may pass the end. Returns the position.
    uint32_t Seek(int64_t offset, int32_t whence);

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    // False, cursor unchanged, when fewer than length bytes remain.
    bool ReadBlock(void* destination, uint32_t length);
    // Pointer to length bytes at the cursor, advanced past them; null (cursor
    // unchanged) when fewer remain.
    const uint8_t* Take(uint32_t length);

    const uint8_t* Base() const { return m_base; }
    // The next byte to read, or null at or past the end.
    const uint8_t* Cursor() const { return Remaining() ? m_base + m_position : nullptr; }
    uint32_t Size() const { return m_size; }
    uint32_t Position() const { return uint32_t(m_position); }
    // Bytes between the cursor and the end (0 when the cursor is past it).
    uint32_t Remaining() const;
    bool OwnsBytes() const { return m_ownsBytes; }

    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }

private:
    const uint8_t* m_base = nullptr;
    uint64_t m_position = 0; // kept as an offset: it may pass the end
    uint32_t m_size = 0;
    bool m_ownsBytes = false;
    String m_name;
};

} // namespace Zel
