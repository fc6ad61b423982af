/*
 * Serves allocations by advancing an offset through linked chunks, moving to another chunk when
 * the current one lacks room. Init must come first, as it sets the chunk size and makes the first
 * chunk. Pointers stay valid until Release, which Init also calls.
 */
#include "pools/FrameMemory.h"

#include <cstdlib>
#include <cstring>

namespace Utils {

FrameMemory::Chunk* FrameMemory::NewChunk()
{
    // The data follows the chunk's header in one allocation.
    void* raw = std::malloc(sizeof(Chunk) + m_chunkSize);
    if (!raw)
        return nullptr;
    Chunk* chunk = static_cast<Chunk*>(raw);
    chunk->data = reinterpret_cast<uint8_t*>(chunk + 1);
    chunk->used = 0;
    chunk->next = nullptr;
    return chunk;
}

bool FrameMemory::Init(uint32_t chunkSize)
{
    Release();
    if (chunkSize == 0)
        return false;
    m_chunkSize = chunkSize;
    m_first = m_current = NewChunk();
    return m_first != nullptr;
}

void* FrameMemory::Alloc(uint32_t size, uint32_t alignment)
{
    if (!m_current)
        return nullptr;
    if (alignment == 0)
        alignment = 1;
    const uint64_t charged = uint64_t(size) + alignment - 1;
    // The padding counts against the limit: in a 64-byte chunk, 60 bytes at alignment 8 are
    // charged 67 and refused.
    if (charged > m_chunkSize)
        return nullptr;
    // The unused tail of the old chunk is left behind.
    if (m_current->used + charged > m_chunkSize) {
        if (!m_current->next) {
            Chunk* chunk = NewChunk();
            if (!chunk)
                return nullptr;
            m_current->next = chunk;
        }
        m_current = m_current->next;
        m_current->used = 0;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(m_current->data + m_current->used);
    // Rounding by division also works for alignments that are not powers of two. It moves the
    // address by at most alignment - 1, which the charge already covers.
    void* result = reinterpret_cast<void*>((at + alignment - 1) / alignment * alignment);
    m_current->used += uint32_t(charged);
    m_totalBytes += charged;
    ++m_allocations;
    return result;
}

char* FrameMemory::DupString(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    // Keeps length + 1, which includes the terminator, within 32 bits.
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    char* copy = static_cast<char*>(Alloc(uint32_t(length + 1), 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void FrameMemory::Release()
{
    Chunk* chunk = m_first;
    while (chunk) {
        // The link lies inside the allocation, so it must be read before the free.
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    m_first = m_current = nullptr;
    m_totalBytes = 0;
    m_allocations = 0;
    m_chunkSize = 0;
}

} // namespace Utils
