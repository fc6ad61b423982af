#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <set>

// The engine's small-object heap. Allocations of 32 bytes to just under 1 MiB
// are carved end to end out of 1 MiB blocks; a freed chunk keeps its size for
// ever and is reused only for a request of exactly that size. A block goes
// back to the OS when it empties while another empty block is kept. Each heap
// has a name and its own lock; any thread may allocate and free.
class PackedHeap
{
public:
    static constexpr uint64_t BlockBytes = 0x100000;
    static constexpr uint64_t BlockHeaderBytes = 24;
    static constexpr uint64_t DataBytes = BlockBytes - BlockHeaderBytes; // 0xFFFE8
    static constexpr uint64_t ChunkHeaderBytes = 8;
    static constexpr uint64_t MinPayload = 32;
    static constexpr uint64_t MaxRequest = DataBytes - ChunkHeaderBytes; // 1,048,544
    // Every payload is aligned for any object, as the system allocator's are.
    static constexpr uint64_t PayloadAlignment = alignof(std::max_align_t);
    static_assert((BlockHeaderBytes + ChunkHeaderBytes) % PayloadAlignment == 0);

    // The name is kept, not copied.
    explicit PackedHeap(const char* name);
    // Blocks stay with the process: heaps live until exit.
    ~PackedHeap();

    PackedHeap(const PackedHeap&) = delete;
    PackedHeap& operator=(const PackedHeap&) = delete;

    // Never null; throws std::bad_alloc ("bad allocation") when the request is
    // above MaxRequest or the OS refuses a block. A failed request changes nothing.
    void* Alloc(uint64_t size);
    // Null does nothing; a pointer this heap did not hand out, or a chunk
    // already free, is reported and ignored.
    void Free(void* pointer);

    // The payload size a request is served with: at least 32, and with its
    // 8-byte header a multiple of PayloadAlignment (below MaxRequest).
    static uint64_t ChunkSizeFor(uint64_t size);

    // The process-wide "#zelstd::" heap behind the container allocator,
    // created on first use.
    static void CreateGlobalHeap();
    static PackedHeap& GlobalHeap();

    const char* GetName() const { return m_name; }
    bool IsInitialised() const { return m_initialised; }
    // Inspection, each under the lock.
    uint64_t BlockCount() const;
    uint64_t EmptyBlockCount() const;
    // Bytes carved from the block holding pointer; 0 when no owned block holds it.
    uint64_t BlockUsedFor(const void* pointer) const;

private:
    uint8_t* FindBlock(const void* pointer) const;
    uint8_t* AllocBlock();
    void FreeBlock(uint8_t* block);
    void* Carve(uint8_t* block, uint64_t size);
    void TakeFreeChunk(uint8_t* chunk);
    void UnlinkFromSizeList(uint8_t* chunk);
    void ResetEmptyBlock(uint8_t* block);

    bool m_initialised = false;
    const char* m_name;
    std::set<uint8_t*> m_blocks;
    std::map<uint64_t, uint8_t*> m_freeLists;
    uint8_t* m_currentBlock = nullptr;
    uint64_t m_emptyBlocks = 0;
    mutable std::mutex m_lock;
};
