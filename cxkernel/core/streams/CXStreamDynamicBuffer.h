#pragma once

#include "streams/CXStream.h"

#include <cstdint>

// A stream over a heap block that grows with every write and can be read back.
// The window always starts at the block and the window offset stays 0. Each
// raw write reserves 4 KiB beyond itself so that following small writes stay
// in the window.
class CXStreamDynamicBuffer : public CXStream
{
public:
    CXStreamDynamicBuffer();
    ~CXStreamDynamicBuffer() override;

    // Empties the stream for reuse; the allocation stays.
    void Reset();
    // Makes at least n bytes from the block start usable; a failed growth keeps
    // the old block (reserved then stays below n).
    void Reserve(uint64_t n);

    uint64_t GetSize() override;

    const uint8_t* GetData() const { return m_block; }
    uint64_t GetReserved() const { return m_reserved; }
    uint64_t GetAllocated() const { return m_allocated; }

protected:
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    void FoldWritten();

    uint8_t* m_block = nullptr;
    uint64_t m_reserved = 0;
    uint64_t m_allocated = 0;
    uint64_t m_growthStep = 128;
    uint64_t m_size = 0;
};
