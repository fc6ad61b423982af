#pragma once

#include <cstdint>

namespace Zel {
class IOSlave;
}

// A buffered read position over a slave for decoders: Peek hands out a
// pointer to bytes ahead of the position, into the slave's own memory when it
// has some, otherwise into a buffer read in large pieces. A cursor whose Peek
// failed stays failed.
class IOSlaveReadCursor
{
public:
    explicit IOSlaveReadCursor(Zel::IOSlave* source);
    ~IOSlaveReadCursor();
    IOSlaveReadCursor(const IOSlaveReadCursor&) = delete;
    IOSlaveReadCursor& operator=(const IOSlaveReadCursor&) = delete;

    // length bytes at read position + offset, or null.
    const uint8_t* Peek(uint32_t offset, uint32_t length);
    // 0 when Peek fails.
    uint8_t ReadByteAt(uint32_t offset);
    uint32_t ReadU32At(uint32_t offset);
    void Skip(uint32_t count);
    // Same source and mode, positioned at the other's read position; own buffer dropped.
    void AssignFrom(const IOSlaveReadCursor& other);

    uint32_t GetPosition() const { return m_base + m_readOffset; }
    bool IsDirect() const { return m_direct; }

private:
    void FailCursor();

    Zel::IOSlave* m_source;
    uint32_t m_base;
    uint8_t* m_buffer = nullptr;
    uint32_t m_readOffset = 0;
    uint32_t m_valid = 0;
    uint32_t m_capacity = 0;
    bool m_direct = false;
};
