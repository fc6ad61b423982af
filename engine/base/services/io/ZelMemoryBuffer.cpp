/*
 * Keeps one block of bytes, owned or borrowed, and a cursor that the reads move forward.
 * LoadFromStream and Wrap replace the block and put the cursor at 0. The reads ask Remaining
 * before they touch the bytes, which is why Seek may leave the cursor past the end. Multi-byte
 * values come out in the machine's own byte order.
 */
#include "io/ZelMemoryBuffer.h"

#include <cstring>
#include <new>

#include "streams/CXStream.h"

namespace Zel {

void MemoryBuffer::Clear()
{
    if (m_ownsBytes)
        delete[] m_base;
    m_position = 0;
    m_base = nullptr;
    m_size = 0;
    m_ownsBytes = false;
    m_name.Clear();
}

bool MemoryBuffer::LoadFromStream(CXStream& stream)
{
    const uint64_t size = stream.GetSize();
    if (size == 0 || size >= MaxStreamBytes)
        return false;
    uint8_t* bytes = new (std::nothrow) uint8_t[size];
    if (!bytes)
        return false;
    if (stream.ReadBytes(bytes, size) != size) {
        delete[] bytes;
        return false;
    }
    // The old block goes only now, after the read succeeded, so the failures above leave it in
    // place.
    Clear();
    m_base = bytes;
    m_position = 0;
    m_size = uint32_t(size);
    m_ownsBytes = true;
    return true;
}

bool MemoryBuffer::Wrap(const void* bytes, uint32_t length)
{
    // Unlike a failed load, a refused Wrap has already emptied the buffer.
    Clear();
    if (length == 0 || !bytes)
        return false;
    m_base = static_cast<const uint8_t*>(bytes);
    m_position = 0;
    m_size = length;
    return true;
}

uint32_t MemoryBuffer::Seek(int64_t offset, int32_t whence)
{
    int64_t position = int64_t(m_position);
    switch (whence) {
    case 0:
        position = offset;
        break;
    case 1:
        position += offset;
        break;
    case 2:
        // The offset counts backwards: size 100 and offset 10 give 90, and a negative offset lands
        // past the end.
        position = int64_t(m_size) - offset;
        break;
    default:
        break;
    }
    if (position < 0 || (whence == 0 && offset < 0))
        position = 0;
    if (position > 0xFFFFFFFFll)
        position = 0xFFFFFFFFll;
    m_position = uint64_t(position);
    return uint32_t(position);
}

uint32_t MemoryBuffer::Remaining() const
{
    return m_position >= m_size ? 0 : uint32_t(m_size - m_position);
}

uint8_t MemoryBuffer::ReadU8()
{
    if (Remaining() < 1)
        return 0;
    return m_base[m_position++];
}

uint16_t MemoryBuffer::ReadU16()
{
    if (Remaining() < 2)
        return 0;
    uint16_t v;
    // Copied bytewise, since the cursor may stand at an address not aligned for the type.
    std::memcpy(&v, m_base + m_position, 2);
    m_position += 2;
    return v;
}

uint32_t MemoryBuffer::ReadU32()
{
    if (Remaining() < 4)
        return 0;
    uint32_t v;
    std::memcpy(&v, m_base + m_position, 4);
    m_position += 4;
    return v;
}

bool MemoryBuffer::ReadBlock(void* destination, uint32_t length)
{
    if (Remaining() < length)
        return false;
    if (length)
        std::memcpy(destination, m_base + m_position, length);
    m_position += length;
    return true;
}

const uint8_t* MemoryBuffer::Take(uint32_t length)
{
    // Nothing left to point into (an empty buffer, a cursor at or past the
    // end) gives null, whatever the length.
    if (Remaining() < length || Remaining() == 0)
        return nullptr;
    const uint8_t* p = m_base + m_position;
    m_position += length;
    return p;
}

} // namespace Zel
