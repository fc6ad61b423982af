#pragma once

#include "io/ZelIOSlave.h"

namespace Zel {

// A slave over a fixed block the caller keeps alive; reads and writes are
// clipped at its end.
class IOSlaveMemory : public IOSlave
{
public:
    IOSlaveMemory(void* data, uint32_t size);

    bool SetPosition(uint32_t position) override;
    uint32_t GetPosition() override { return m_position; }
    uint32_t GetSize() override { return m_size; }
    // A null destination skips the bytes.
    uint32_t Read(void* destination, uint32_t length) override;
    uint32_t Write(const void* source, uint32_t length) override;
    uint8_t* GetPointer(uint32_t offset, uint32_t length) override;
    uint32_t PointerToOffset(const void* pointer) override;

private:
    uint8_t* m_data;
    uint32_t m_position = 0;
    uint32_t m_size;
};

} // namespace Zel
