#pragma once

#include "io/ZelIOSlave.h"
#include "memory/ZelStdAllocator.h"

namespace Zel {

// A growing slave in memory: writes extend it (new bytes 0) and always take
// the whole length. It gives no direct pointers through the slave interface.
class IOSlaveMemoryDynamic : public IOSlave
{
public:
    IOSlaveMemoryDynamic() = default;

    bool SetPosition(uint32_t position) override;
    uint32_t GetPosition() override { return m_position; }
    uint32_t GetSize() override { return uint32_t(m_bytes.size()); }
    uint32_t Read(void* destination, uint32_t length) override;
    // A null source writes nothing. Grows to position + length; a store that
    // would pass 4 GiB takes nothing.
    uint32_t Write(const void* source, uint32_t length) override;

    // Null while empty.
    uint8_t* Data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
    zelstd::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
};

} // namespace Zel
