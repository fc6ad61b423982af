#include "text/CXStringArena.h"

#include "text/CXSharedBuffer.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

// The block's count starts at a hold far above any number of strings a block
// can contain; leaving the block gives back the part of the hold no string
// took, so making a string never touches the count.
struct CXStringArenaBlock
{
    std::atomic<uint64_t> live;
    uint64_t reserved;
};

namespace {

constexpr uint64_t kHold = uint64_t(1) << 62;
constexpr uint64_t kHeaderBytes = sizeof(CXStringArenaBlock);
static_assert(kHeaderBytes % 8 == 0);

constexpr std::align_val_t kAlignment{CXStringArena::kBlockBytes};

std::atomic<uint64_t> g_liveBlocks{0};
std::once_flag g_kindOnce;

void FreeBlock(CXStringArenaBlock* block)
{
    block->~CXStringArenaBlock();
    ::operator delete(static_cast<void*>(block), kAlignment);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

void DropReferences(CXStringArenaBlock* block, uint64_t n)
{
    if (block->live.fetch_sub(n, std::memory_order_acq_rel) == n)
        FreeBlock(block);
}

// A buffer's block is found from its address: blocks are aligned to their size.
void ReleaseArenaBuffer(CXSharedBufferKind*, CXSharedBuffer* buffer)
{
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    DropReferences(reinterpret_cast<CXStringArenaBlock*>(address & ~uintptr_t(CXStringArena::kBlockBytes - 1)), 1);
}

} // namespace

CXStringArena::~CXStringArena()
{
    Leave();
}

void CXStringArena::Leave()
{
    if (!m_block)
        return;
    CXStringArenaBlock* block = m_block;
    m_block = nullptr;
    DropReferences(block, kHold - m_made);
}

CXString CXStringArena::Make(const void* bytes, uint64_t n)
{
    if (n == 0 || !bytes)
        return CXString();
    if (n > kLargeText)
        return CXString::Make(bytes, n);
    const uint64_t size = (sizeof(CXSharedBuffer) + n + 1 + 7) & ~uint64_t(7);
    if (!m_block || m_used + size > kBlockBytes) {
        std::call_once(g_kindOnce, [] {
            CXStringRegisterKind();
            CXSharedBufferRegisterKind(kCXStringArenaBufferKind, 0, ReleaseArenaBuffer);
        });
        Leave();
        void* memory = ::operator new(kBlockBytes, kAlignment);
        m_block = new (memory) CXStringArenaBlock{{kHold}, 0};
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
        m_used = kHeaderBytes;
        m_made = 0;
    }
    auto* buffer = reinterpret_cast<CXSharedBuffer*>(reinterpret_cast<char*>(m_block) + m_used);
    buffer->header = kCXSharedBufferReference | kCXStringArenaBufferKind;
    buffer->length = n;
    buffer->capacity = n + 1;
    std::memcpy(buffer->Text(), bytes, n);
    buffer->Text()[n] = '\0';
    m_used += size;
    ++m_made;
    return CXString(buffer);
}

CXString CXStringArena::Make(const char* begin, const char* end)
{
    if (!begin || !end || end <= begin)
        return CXString();
    return Make(begin, static_cast<uint64_t>(end - begin));
}

uint64_t CXStringArena::LiveBlocks()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}
