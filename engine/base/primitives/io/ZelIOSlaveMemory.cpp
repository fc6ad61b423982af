#include "io/ZelIOSlaveMemory.h"

#include <algorithm>
#include <cstring>

namespace Zel {

IOSlaveMemory::IOSlaveMemory(void* data, uint32_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0)
{
}

bool IOSlaveMemory::SetPosition(uint32_t position)
{
    if (position > m_size)
        return false;
    m_position = position;
    return true;
}

uint32_t IOSlaveMemory::Read(void* destination, uint32_t length)
{
    const uint32_t count = std::min(length, m_size - m_position);
    if (destination && count)
        std::memcpy(destination, m_data + m_position, count);
    m_position += count;
    return count;
}

uint32_t IOSlaveMemory::Write(const void* source, uint32_t length)
{
    const uint32_t count = std::min(length, m_size - m_position);
    if (count && source)
        std::memcpy(m_data + m_position, source, count);
    m_position += count;
    return count;
}

uint8_t* IOSlaveMemory::GetPointer(uint32_t offset, uint32_t length)
{
    if (!m_data || uint64_t(offset) + length > m_size)
        return nullptr;
    return m_data + offset;
}

uint32_t IOSlaveMemory::PointerToOffset(const void* pointer)
{
    return uint32_t(static_cast<const uint8_t*>(pointer) - m_data);
}

} // namespace Zel
