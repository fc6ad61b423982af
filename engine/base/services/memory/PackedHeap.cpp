#include "memory/PackedHeap.h"

#include "alloc/Checkers.h"
#include <cstring>
#include <iterator>
#include <sys/mman.h>

#include "system/CXDebugOutput.h"
#include "log/ZelLogChannel.h"

// Blocks are mapped, not allocated: the leak checker is told to look in them
// for the heap pointers that objects carved from them hold.

namespace {

constexpr uint64_t FreeMark = 0xFFFFFFFF80000000ull; // bits 31 to 63
constexpr uint64_t LiveLimit = 0x80000000ull;

// The OS's own text for the failure is "bad allocation"; keep it.
class PackedHeapBadAlloc : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

// Words of a block header and of a chunk, read and written with memcpy so
// that no access depends on the chunk's alignment.
uint64_t Word(const uint8_t* at, uint64_t offset)
{
    uint64_t v;
    std::memcpy(&v, at + offset, sizeof v);
    return v;
}
void SetWord(uint8_t* at, uint64_t offset, uint64_t v)
{
    std::memcpy(at + offset, &v, sizeof v);
}
uint8_t* Ptr(const uint8_t* at, uint64_t offset)
{
    return reinterpret_cast<uint8_t*>(Word(at, offset));
}
void SetPtr(uint8_t* at, uint64_t offset, const void* p)
{
    SetWord(at, offset, reinterpret_cast<uint64_t>(p));
}

// Block header.
constexpr uint64_t LiveChunks = 0;
constexpr uint64_t Used = 8;
constexpr uint64_t BlockFreeHead = 16;
// Free chunk, from its header.
constexpr uint64_t Header = 0;
constexpr uint64_t BlockPrevSlot = 8;
constexpr uint64_t BlockNext = 16;
constexpr uint64_t SizePrevSlot = 24;
constexpr uint64_t SizeNext = 32;

// Slots hold chunk addresses; a slot is either a list head (a word) or the
// "next" word of the chunk before. Every slot is written through memcpy.
uint8_t* SlotRead(uint8_t* slot)
{
    return Ptr(slot, 0);
}
void SlotWrite(uint8_t* slot, const void* chunk)
{
    SetPtr(slot, 0, chunk);
}

void PushFront(uint8_t* head, uint8_t* chunk, uint64_t prevSlot, uint64_t next)
{
    uint8_t* first = SlotRead(head);
    SetPtr(chunk, next, first);
    SetPtr(chunk, prevSlot, head);
    if (first)
        SetPtr(first, prevSlot, chunk + next);
    SlotWrite(head, chunk);
}

void Unlink(uint8_t* chunk, uint64_t prevSlot, uint64_t next)
{
    uint8_t* slot = Ptr(chunk, prevSlot);
    uint8_t* following = Ptr(chunk, next);
    if (slot)
        SlotWrite(slot, following);
    if (following)
        SetPtr(following, prevSlot, slot);
    SetPtr(chunk, prevSlot, nullptr);
    SetPtr(chunk, next, nullptr);
}

} // namespace

PackedHeap::PackedHeap(const char* name) : m_name(name)
{
    m_initialised = true;
}

PackedHeap::~PackedHeap() = default;

uint64_t PackedHeap::ChunkSizeFor(uint64_t size)
{
    // Payloads start 8 bytes into their chunk and chunks lie end to end from
    // a 16-aligned start, so a payload plus its header is a whole number of
    // alignment units; only the largest request, which fills its block alone,
    // is exempt.
    constexpr uint64_t unit = PayloadAlignment;
    const uint64_t wanted = size < MinPayload ? MinPayload : size;
    const uint64_t rounded = ((wanted + ChunkHeaderBytes + unit - 1) & ~(unit - 1)) - ChunkHeaderBytes;
    return rounded > MaxRequest ? MaxRequest : rounded;
}

void* PackedHeap::Alloc(uint64_t size)
{
    if (size > MaxRequest)
        throw PackedHeapBadAlloc();
    size = ChunkSizeFor(size);

    std::lock_guard<std::mutex> hold(m_lock);
    auto list = m_freeLists.find(size);
    if (list != m_freeLists.end() && list->second) {
        uint8_t* chunk = list->second;
        const uint64_t header = Word(chunk, Header);
        if (header < LiveLimit) {
            Zel::LogWarning("PackedHeap::CheckUnusedAlloc> corrupted heap: free header corrupted");
        } else if ((header & 0x7FFFFFFF) != size) {
            Zel::LogWarning("PackedHeap::CheckUnusedAlloc> corrupted heap: size mismatch");
        } else {
            TakeFreeChunk(chunk);
            SetWord(chunk, Header, size);
            return chunk + ChunkHeaderBytes;
        }
    }
    if (m_currentBlock && Word(m_currentBlock, Used) + size + ChunkHeaderBytes <= DataBytes)
        return Carve(m_currentBlock, size);
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        if (Word(*it, Used) + size + ChunkHeaderBytes <= DataBytes)
            return Carve(*it, size);
    }
    return Carve(AllocBlock(), size);
}

void* PackedHeap::Carve(uint8_t* block, uint64_t size)
{
    const uint64_t used = Word(block, Used);
    uint8_t* chunk = block + BlockHeaderBytes + used;
    SetWord(chunk, Header, size);
    SetWord(block, Used, used + size + ChunkHeaderBytes);
    const uint64_t live = Word(block, LiveChunks) + 1;
    SetWord(block, LiveChunks, live);
    if (live == 1)
        --m_emptyBlocks;
    return chunk + ChunkHeaderBytes;
}

void PackedHeap::TakeFreeChunk(uint8_t* chunk)
{
    Unlink(chunk, SizePrevSlot, SizeNext);
    Unlink(chunk, BlockPrevSlot, BlockNext);
    uint8_t* block = FindBlock(chunk);
    const uint64_t live = Word(block, LiveChunks);
    if (live == 0)
        --m_emptyBlocks;
    SetWord(block, LiveChunks, live + 1);
}

uint8_t* PackedHeap::AllocBlock()
{
    void* memory = mmap(nullptr, BlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        CXDebugPrint("PackedHeap::AllocBlock> out of memory\n");
        throw PackedHeapBadAlloc();
    }
    uint8_t* block = static_cast<uint8_t*>(memory);
    SetWord(block, LiveChunks, 0);
    SetWord(block, Used, 0);
    SetWord(block, BlockFreeHead, 0);
    try {
        m_blocks.insert(block);
    } catch (...) {
        munmap(memory, BlockBytes);
        throw;
    }
    VOSK_LEAK_ROOT(memory, BlockBytes);
    m_currentBlock = block;
    ++m_emptyBlocks;
    return block;
}

uint8_t* PackedHeap::FindBlock(const void* pointer) const
{
    auto it = m_blocks.lower_bound(static_cast<uint8_t*>(const_cast<void*>(pointer)));
    if (it == m_blocks.begin())
        return nullptr;
    return *std::prev(it);
}

void PackedHeap::Free(void* pointer)
{
    if (!pointer)
        return;
    uint8_t* p = static_cast<uint8_t*>(pointer);
    std::lock_guard<std::mutex> hold(m_lock);
    uint8_t* block = FindBlock(p);
    bool valid = block != nullptr;
    if (valid) {
        const uint64_t used = Word(block, Used);
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        valid =
            at >= start + BlockHeaderBytes + ChunkHeaderBytes && at < start + BlockHeaderBytes + used && at % 4 == 0;
        if (valid) {
            const uint64_t header = Word(p - ChunkHeaderBytes, Header);
            valid = header < LiveLimit && header < used && header % 4 == 0 && header >= MinPayload;
        }
    }
    if (!valid) {
        CXDebugPrint("PackedHeap::Free> invalid pointer\n");
        return;
    }
    uint8_t* chunk = p - ChunkHeaderBytes;
    const uint64_t size = Word(chunk, Header);
    auto list = m_freeLists.try_emplace(size, nullptr).first;
    PushFront(reinterpret_cast<uint8_t*>(&list->second), chunk, SizePrevSlot, SizeNext);
    PushFront(block + BlockFreeHead, chunk, BlockPrevSlot, BlockNext);
    const uint64_t live = Word(block, LiveChunks) - 1;
    SetWord(block, LiveChunks, live);
    SetWord(chunk, Header, size | FreeMark);
    if (live > 0)
        return;
    ++m_emptyBlocks;
    if (m_emptyBlocks > 1)
        FreeBlock(block);
    else
        ResetEmptyBlock(block);
}

void PackedHeap::UnlinkFromSizeList(uint8_t* chunk)
{
    Unlink(chunk, SizePrevSlot, SizeNext);
}

// Unlinks every free chunk of an empty block from the size lists, then resets
// the block so that its data is carved afresh from the start.
void PackedHeap::ResetEmptyBlock(uint8_t* block)
{
    const uint64_t used = Word(block, Used);
    uint8_t* chunk = Ptr(block, BlockFreeHead);
    while (chunk) {
        if (chunk < block + BlockHeaderBytes || chunk >= block + BlockHeaderBytes + used) {
            Zel::LogWarning("PackedHeap::CheckUnusedAlloc> corrupted heap> address not in known parent");
            break;
        }
        if (Word(chunk, Header) < LiveLimit) {
            Zel::LogWarning("PackedHeap::CheckUnusedAlloc> corrupted heap: free header corrupted");
            break;
        }
        uint8_t* next = Ptr(chunk, BlockNext);
        UnlinkFromSizeList(chunk);
        chunk = next;
    }
    SetWord(block, Used, 0);
    SetWord(block, BlockFreeHead, 0);
}

void PackedHeap::FreeBlock(uint8_t* block)
{
    m_blocks.erase(block);
    if (m_currentBlock == block)
        m_currentBlock = nullptr;
    ResetEmptyBlock(block);
    --m_emptyBlocks;
    VOSK_LEAK_UNROOT(block, BlockBytes);
    munmap(block, BlockBytes);
}

void PackedHeap::CreateGlobalHeap()
{
    (void)GlobalHeap();
}

PackedHeap& PackedHeap::GlobalHeap()
{
    // Never destroyed: containers may free into it during exit.
    static PackedHeap* const heap = new PackedHeap("#zelstd::");
    return *heap;
}

uint64_t PackedHeap::BlockCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_blocks.size();
}

uint64_t PackedHeap::EmptyBlockCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_emptyBlocks;
}

uint64_t PackedHeap::BlockUsedFor(const void* pointer) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const uint8_t* block = FindBlock(pointer);
    if (!block || static_cast<const uint8_t*>(pointer) >= block + BlockBytes)
        return 0;
    return Word(block, Used);
}
