#pragma once

#include <cstdint>

class IOSlaveReadCursor;

namespace Zel {

// The engine's minimal random-access byte store: a position, a size, and
// reads and writes clipped at the end. Stores in memory also give direct
// pointers into their bytes. The base answers everything with false, 0 or
// null. Positions, sizes and counts are 32-bit; slaves never throw.
class IOSlave
{
public:
    IOSlave() = default;
    IOSlave(const IOSlave&) = delete;
    IOSlave& operator=(const IOSlave&) = delete;
    virtual ~IOSlave();

    // False when the position is past the end.
    virtual bool SetPosition(uint32_t position);
    virtual uint32_t GetPosition();
    virtual uint32_t GetSize();
    // Copies up to length bytes from the position and advances by the count.
    virtual uint32_t Read(void* destination, uint32_t length);
    // Stores bytes at the position and advances by the count.
    virtual uint32_t Write(const void* source, uint32_t length);
    // length bytes at an absolute offset, or null when the slave has no such memory.
    virtual uint8_t* GetPointer(uint32_t offset, uint32_t length);
    virtual uint32_t PointerToOffset(const void* pointer);

    // Copies count bytes from the cursor in chunks of at most 4096; stops at
    // the first short chunk. A source ending inside a chunk gives none of it.
    uint32_t WriteFrom(IOSlaveReadCursor& cursor, uint32_t count);
};

} // namespace Zel
