#include "io/ZelIOSlave.h"

#include <algorithm>

#include "io/IOSlaveReadCursor.h"

namespace Zel {

IOSlave::~IOSlave() = default;
bool IOSlave::SetPosition(uint32_t)
{
    return false;
}
uint32_t IOSlave::GetPosition()
{
    return 0;
}
uint32_t IOSlave::GetSize()
{
    return 0;
}
uint32_t IOSlave::Read(void*, uint32_t)
{
    return 0;
}
uint32_t IOSlave::Write(const void*, uint32_t)
{
    return 0;
}
uint8_t* IOSlave::GetPointer(uint32_t, uint32_t)
{
    return nullptr;
}
uint32_t IOSlave::PointerToOffset(const void*)
{
    return 0;
}

uint32_t IOSlave::WriteFrom(IOSlaveReadCursor& cursor, uint32_t count)
{
    uint32_t total = 0;
    while (count > 0) {
        const uint32_t chunk = std::min<uint32_t>(count, 4096);
        const uint8_t* p = cursor.Peek(0, chunk);
        if (!p)
            break;
        cursor.Skip(chunk);
        const uint32_t n = Write(p, chunk);
        total += n;
        if (n != chunk)
            break;
        count -= n;
    }
    return total;
}

} // namespace Zel
