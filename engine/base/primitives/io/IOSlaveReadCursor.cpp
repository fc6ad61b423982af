#include "io/IOSlaveReadCursor.h"

#include <cstring>
#include <new>

#include "io/ZelIOSlave.h"

namespace {
// A single look-ahead larger than this is refused rather than buffered.
constexpr uint64_t MaxLookAhead = 0x10000000;
} // namespace

IOSlaveReadCursor::IOSlaveReadCursor(Zel::IOSlave* source)
    : m_source(source), m_base(source ? source->GetPosition() : 0)
{
    m_direct = source && source->GetPointer(m_base, 1) != nullptr;
}

IOSlaveReadCursor::~IOSlaveReadCursor()
{
    delete[] m_buffer;
}

void IOSlaveReadCursor::FailCursor()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_source = nullptr;
    m_direct = false;
    m_readOffset = 0;
    m_valid = 0;
    m_capacity = 0;
}

const uint8_t* IOSlaveReadCursor::Peek(uint32_t offset, uint32_t length)
{
    const uint64_t need = uint64_t(offset) + length;
    // Slave positions are 32-bit: bytes past the last position cannot be had.
    if (uint64_t(m_base) + m_readOffset + need > UINT32_MAX + uint64_t(1))
        return nullptr;
    if (m_direct)
        return m_source ? m_source->GetPointer(m_base + offset, length) : nullptr;
    if (m_buffer && m_readOffset + need <= m_valid)
        return m_buffer + m_readOffset + offset;
    if (!m_source || need > MaxLookAhead) {
        FailCursor();
        return nullptr;
    }
    const uint32_t unread = m_valid - m_readOffset;
    if (need >= m_capacity) {
        const uint32_t capacity = uint32_t(2 * need + 8192);
        uint8_t* buffer = new (std::nothrow) uint8_t[capacity];
        if (!buffer) {
            FailCursor();
            return nullptr;
        }
        if (unread)
            std::memcpy(buffer, m_buffer + m_readOffset, unread);
        delete[] m_buffer;
        m_buffer = buffer;
        m_capacity = capacity;
    } else if (unread) {
        std::memmove(m_buffer, m_buffer + m_readOffset, unread);
    }
    m_base += m_readOffset;
    m_valid = unread;
    m_readOffset = 0;
    if (!m_source->SetPosition(m_base + m_valid)) {
        FailCursor();
        return nullptr;
    }
    m_valid += m_source->Read(m_buffer + m_valid, m_capacity - m_valid);
    if (need <= m_valid)
        return m_buffer + offset;
    FailCursor();
    return nullptr;
}

uint8_t IOSlaveReadCursor::ReadByteAt(uint32_t offset)
{
    const uint8_t* p = Peek(offset, 1);
    return p ? *p : 0;
}

uint32_t IOSlaveReadCursor::ReadU32At(uint32_t offset)
{
    const uint8_t* p = Peek(offset, 4);
    uint32_t v = 0;
    if (p)
        std::memcpy(&v, p, sizeof v);
    return v;
}

void IOSlaveReadCursor::Skip(uint32_t count)
{
    // A position past the 32-bit range would wrap back onto bytes already
    // read: the cursor fails instead.
    if (uint64_t(m_base) + m_readOffset + count > UINT32_MAX) {
        FailCursor();
        return;
    }
    if (m_direct) {
        m_base += count;
    } else if (uint64_t(m_readOffset) + count <= m_valid) {
        m_readOffset += count;
    } else if (m_source) {
        m_base += m_readOffset + count;
        m_readOffset = 0;
        m_valid = 0;
    }
}

void IOSlaveReadCursor::AssignFrom(const IOSlaveReadCursor& other)
{
    if (&other == this)
        return;
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    m_valid = 0;
    m_readOffset = 0;
    m_source = other.m_source;
    m_direct = other.m_direct;
    m_base = other.GetPosition();
}
