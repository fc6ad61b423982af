/*
 * Writes and reads bytes at one shared cursor over storage that grows on demand. Writes, Reserve
 * and Align all obtain room through EnsureSize, while reads and seeks are bounded by the valid
 * size rather than the capacity. Errors gather in flags that stay set until Init or Free, and a
 * storage failure makes later writes fail as well.
 */
#include "pools/GSByteBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Storage is 4-byte aligned inside a raw block with three spare bytes.
uint8_t* AlignedData(void* raw)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    // Rounding skips at most 3 bytes, which the allocations add: 0x1001 becomes 0x1004. The raw
    // pointer must be kept, as only it can be passed to free.
    return reinterpret_cast<uint8_t*>((at + 3) & ~uintptr_t(3));
}

} // namespace

// Does not free storage already held; Reinit calls Free first for that reason.
void GSByteBuffer::Init(uint32_t growStep)
{
    m_growStep = growStep;
    m_position = 0;
    m_size = 0;
    m_flags = 0;
    m_raw = std::malloc(size_t(growStep) + 3);
    if (!m_raw) {
        m_capacity = 0;
        m_data = nullptr;
        m_flags |= FlagNoStorage;
        return;
    }
    m_data = AlignedData(m_raw);
    m_capacity = growStep;
}

void GSByteBuffer::Free()
{
    std::free(m_raw);
    m_raw = nullptr;
    m_data = nullptr;
    m_flags = 0;
    m_growStep = 0;
    m_position = 0;
    m_size = 0;
    m_capacity = 0;
}

void GSByteBuffer::EnsureSize(uint32_t end)
{
    if (!m_raw) {
        m_flags |= FlagNoStorage;
        return;
    }
    // Grows even when end equals the capacity: with a step and capacity of 16, end 16 asks for 32
    // bytes, and end 32 then asks for 64.
    if (end >= m_capacity) {
        // At least the grow step, and at least the storage already held, so a
        // buffer written a little at a time is copied a bounded number of times.
        const uint64_t want = uint64_t(end) + (m_growStep > m_capacity ? m_growStep : m_capacity);
        if (want > 0xFFFFFFFFu) {
            m_flags |= FlagNoStorage;
            return;
        }
        // The old storage is released only after the copy, so a failed allocation leaves the
        // contents intact. Bytes beyond the copied ones are not initialised.
        void* raw = std::malloc(size_t(want) + 3);
        if (!raw) {
            m_flags |= FlagNoStorage;
            return;
        }
        uint8_t* data = AlignedData(raw);
        if (m_size)
            std::memcpy(data, m_data, m_size);
        std::free(m_raw);
        m_raw = raw;
        m_data = data;
        m_capacity = uint32_t(want);
    }
    // The size never shrinks here, so overwriting earlier bytes keeps what follows.
    if (end >= m_size)
        m_size = end;
}

bool GSByteBuffer::WriteBytes(const void* source, uint32_t length)
{
    if (uint64_t(m_position) + length > 0xFFFFFFFFu) {
        m_flags |= FlagNoStorage;
        return false;
    }
    EnsureSize(m_position + length);
    if (m_flags & FlagNoStorage)
        return false;
    // A zero length may come with a null source, as when WriteBuffer appends a buffer without
    // storage.
    if (length)
        std::memcpy(m_data + m_position, source, length);
    m_position += length;
    return true;
}

bool GSByteBuffer::ReadBytes(void* destination, uint32_t length)
{
    // Testing the cursor first keeps the subtraction from wrapping. With size 10 and cursor 8, a
    // read of 4 finds only 2 bytes and copies none.
    if (m_position > m_size || m_size - m_position < length) {
        m_flags |= FlagReadPastEnd;
        return false;
    }
    if (length)
        std::memcpy(destination, m_data + m_position, length);
    m_position += length;
    return true;
}

// A failed read returns 0, which only the flag tells apart from a stored 0.
uint16_t GSByteBuffer::ReadU16()
{
    uint16_t value = 0;
    ReadBytes(&value, 2);
    return value;
}

uint32_t GSByteBuffer::ReadU32()
{
    uint32_t value = 0;
    ReadBytes(&value, 4);
    return value;
}

uint32_t GSByteBuffer::Seek(uint32_t position)
{
    const uint32_t old = m_position;
    // A position equal to the size is valid: it is where appending continues.
    if (position > m_size)
        m_flags |= FlagReadPastEnd;
    else
        m_position = position;
    return old;
}

uint32_t GSByteBuffer::Skip(int64_t delta)
{
    const uint32_t old = m_position;
    if (delta < 0 && uint64_t(-delta) > m_position) {
        m_flags |= FlagSeekBeforeStart;
        return old;
    }
    const int64_t target = int64_t(m_position) + delta;
    if (target > int64_t(m_size)) {
        m_flags |= FlagReadPastEnd;
        return old;
    }
    m_position = uint32_t(target);
    return old;
}

// The returned cursor lets the caller Seek back and fill the gap. It is also returned on failure,
// so only the flags show whether room was made.
uint32_t GSByteBuffer::Reserve(uint32_t length)
{
    const uint32_t old = m_position;
    if (uint64_t(m_position) + length > 0xFFFFFFFFu) {
        m_flags |= FlagNoStorage;
        return old;
    }
    EnsureSize(m_position + length);
    if (!(m_flags & FlagNoStorage))
        m_position += length;
    return old;
}

// Aligns the offset within the buffer, not the memory address: cursor 5 at alignment 4 moves to 8.
// Without fill, the skipped bytes keep whatever they held.
uint32_t GSByteBuffer::Align(bool fill, uint8_t fillByte, uint32_t alignment)
{
    const uint32_t old = m_position;
    if (alignment < 2)
        return old;
    if (uint64_t(m_position) + alignment > 0xFFFFFFFFu) {
        m_flags |= FlagNoStorage;
        return old;
    }
    // Room up to the aligned cursor only, so a buffer that ends aligned has no
    // stray bytes behind it.
    const uint32_t aligned = (m_position + alignment - 1) / alignment * alignment;
    EnsureSize(aligned);
    if (m_flags & FlagNoStorage)
        return old;
    if (fill && aligned > m_position)
        std::memset(m_data + m_position, fillByte, aligned - m_position);
    m_position = aligned;
    return old;
}
