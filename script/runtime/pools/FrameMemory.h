#pragma once

#include <cstdint>

namespace Utils {

// A bump allocator over a chain of fixed-size chunks: the string arena of the
// script machine and of the compiler's symbol tables. Memory is never given
// back piece by piece; Release frees it all. Every allocation is charged its
// worst-case padding (size + alignment - 1).
class FrameMemory
{
public:
    FrameMemory() = default;
    virtual ~FrameMemory() { Release(); }
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    bool Init(uint32_t chunkSize);
    // Null before Init, for a request larger than a chunk, or when memory runs out.
    void* Alloc(uint32_t size, uint32_t alignment);
    char* DupString(const char* text);
    void Release();

    uint64_t TotalBytes() const { return m_totalBytes; }
    uint32_t AllocationCount() const { return m_allocations; }

private:
    struct Chunk
    {
        uint8_t* data;
        uint32_t used;
        Chunk* next;
    };
    Chunk* NewChunk();

    Chunk* m_first = nullptr;
    Chunk* m_current = nullptr;
    uint64_t m_totalBytes = 0;
    uint32_t m_allocations = 0;
    uint32_t m_chunkSize = 0;
};

} // namespace Utils
