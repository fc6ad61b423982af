/*
 * Backs a slave with a byte vector and one cursor that reads and writes share, so a read after a
 * write starts where the write ended. SetPosition keeps the cursor within the bytes, so a write
 * joins on without a gap.
 */
#include "io/ZelIOSlaveMemoryDynamic.h"

#include <algorithm>
#include <cstring>

namespace Zel {

bool IOSlaveMemoryDynamic::SetPosition(uint32_t position)
{
    if (position > m_bytes.size())
        return false;
    m_position = position;
    return true;
}

uint32_t IOSlaveMemoryDynamic::Read(void* destination, uint32_t length)
{
    const uint32_t size = uint32_t(m_bytes.size());
    if (m_position >= size)
        return 0;
    const uint32_t count = std::min(length, size - m_position);
    // A null destination skips: the cursor still moves by count.
    if (destination)
        std::memcpy(destination, m_bytes.data() + m_position, count);
    m_position += count;
    return count;
}

uint32_t IOSlaveMemoryDynamic::Write(const void* source, uint32_t length)
{
    if (!source || length == 0)
        return 0;
    // Summed in 64 bits, as a 32-bit sum could wrap to a small end.
    const uint64_t end = uint64_t(m_position) + length;
    if (end > 0xFFFFFFFFull)
        return 0;
    try {
        if (end > m_bytes.size())
            m_bytes.resize(size_t(end), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(m_bytes.data() + m_position, source, length);
    m_position = uint32_t(end);
    return length;
}

} // namespace Zel
