#include "io/ZelIOSlaveWriteCursor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Zel {

IOSlaveWriteCursor::IOSlaveWriteCursor(IOSlave* target, uint32_t windowSize) : m_target(target), m_window(windowSize)
{
    if (m_window == 0)
        return;
    m_history[0].reset(new (std::nothrow) uint8_t[m_window]);
    m_history[1].reset(new (std::nothrow) uint8_t[m_window]);
    if (!m_history[0] || !m_history[1]) {
        m_history[0].reset();
        m_history[1].reset();
        m_window = 0;
    }
}

IOSlaveWriteCursor::~IOSlaveWriteCursor() = default;

uint32_t IOSlaveWriteCursor::Write(const void* source, uint32_t length)
{
    if (!m_target)
        return 0;
    if (m_target->Write(source, length) != length) {
        m_fill[0] = m_fill[1] = 0;
        return 0;
    }
    if (m_window == 0 || !source)
        return length;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    uint32_t left = length;
    // Only the last window's worth can survive; skip what would be overwritten.
    if (left > 2 * m_window) {
        const uint32_t skip = (left - 2 * m_window) / m_window * m_window;
        bytes += skip;
        left -= skip;
    }
    while (left > 0) {
        if (m_fill[m_current] == m_window) {
            m_current ^= 1;
            m_fill[m_current] = 0;
        }
        const uint32_t n = std::min(left, m_window - m_fill[m_current]);
        std::memcpy(m_history[m_current].get() + m_fill[m_current], bytes, n);
        m_fill[m_current] += n;
        bytes += n;
        left -= n;
    }
    return length;
}

bool IOSlaveWriteCursor::FillFromHistory(uint8_t* chunk, uint32_t distance, uint32_t length) const
{
    const uint32_t current = m_fill[m_current];
    const uint32_t other = m_fill[m_current ^ 1];
    if (m_window == 0 || uint64_t(distance) > uint64_t(current) + other)
        return false;
    if (distance <= current) {
        std::memcpy(chunk, m_history[m_current].get() + (current - distance), length);
        return true;
    }
    const uint32_t older = distance - current;
    const uint32_t fromOther = std::min(length, older);
    std::memcpy(chunk, m_history[m_current ^ 1].get() + (other - older), fromOther);
    if (length > fromOther)
        std::memcpy(chunk + fromOther, m_history[m_current].get(), length - fromOther);
    return true;
}

uint32_t IOSlaveWriteCursor::CopyBack(int32_t offset, uint32_t count)
{
    if (!m_target)
        return 0;
    const int64_t distance = -int64_t(offset);
    uint32_t chunkSize = 4096;
    bool repeating = false;
    if (offset < 0 && distance < count && distance < 4096) {
        chunkSize = uint32_t(distance);
        repeating = true;
    }
    uint8_t chunk[4096];
    bool filled = false;
    uint32_t total = 0;
    while (count > 0) {
        const uint32_t length = std::min(count, chunkSize);
        if (!repeating || !filled) {
            const bool fromHistory =
                offset < 0 && int64_t(offset) + length <= 0 && FillFromHistory(chunk, uint32_t(distance), length);
            if (!fromHistory) {
                const uint32_t p = m_target->GetPosition();
                const int64_t from = int64_t(p) + offset;
                if (from < 0 || from > 0xFFFFFFFFll || !m_target->SetPosition(uint32_t(from)))
                    break;
                const uint32_t got = m_target->Read(chunk, length);
                const bool back = m_target->SetPosition(p);
                if (got != length || !back)
                    break;
            }
            filled = true;
        }
        const uint32_t written = Write(chunk, length);
        total += written;
        if (written != length)
            break;
        count -= written;
    }
    return total;
}

} // namespace Zel
