#include "text/CXSharedBuffer.h"

#include "sync/CXKernelLocks.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

constexpr uint32_t kKindSlots = 256;

std::atomic<CXSharedBufferKind*> g_kindTable{nullptr};
std::once_flag g_kindTableOnce;
std::once_flag g_stringKindOnce;
std::atomic<bool> g_stringKindRegistered{false};

} // namespace

// The header is changed by atomic operations on the word itself rather than
// under the block's stripe: the same order of changes, without a lock.
uint64_t CXSharedBuffer::HeaderWord() const
{
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(header)).load(std::memory_order_acquire);
}

void CXSharedBuffer::Retain(CXSharedBuffer* block)
{
    std::atomic_ref<uint64_t>(block->header).fetch_add(kCXSharedBufferReference, std::memory_order_relaxed);
}

void CXSharedBuffer::Release(CXSharedBuffer* block)
{
    const uint64_t header =
        std::atomic_ref<uint64_t>(block->header).fetch_sub(kCXSharedBufferReference, std::memory_order_acq_rel) -
        kCXSharedBufferReference;
    if (header >= kCXSharedBufferReference)
        return;
    const uint32_t kind = static_cast<uint32_t>(header & 0xFF);
    CXSharedBufferKind* table = CXSharedBufferKindTable();
    // A block of a kind nobody registered cannot be freed by anyone; keep it
    // rather than call through an empty slot.
    if (table && table[kind].handler)
        table[kind].handler(&table[kind], block);
}

CXSharedBuffer* CXSharedBuffer::Allocate(uint64_t length, uint64_t capacity)
{
    constexpr uint64_t kHeader = sizeof(CXSharedBuffer);
    // Sizes that would wrap the block size are allocation failures too.
    if (length > UINT64_MAX - kHeader - 16)
        throw std::bad_alloc();
    if (capacity < length + 1)
        capacity = length + 1;
    if (capacity > UINT64_MAX - kHeader - 7)
        throw std::bad_alloc();
    const uint64_t words = (kHeader + capacity + 7) / 8;
    auto* block = reinterpret_cast<CXSharedBuffer*>(new uint64_t[words]);
    block->header = kCXSharedBufferReference | kCXStringBufferKind;
    block->length = length;
    block->capacity = capacity;
    return block;
}

CXSharedBufferKind* CXSharedBufferKindTable()
{
    return g_kindTable.load(std::memory_order_acquire);
}

void CXSharedBufferRegisterKind(uint32_t kind, uint64_t context, CXSharedBufferReleaseHandler handler)
{
    std::call_once(g_kindTableOnce, [] {
        auto* table = new CXSharedBufferKind[kKindSlots]();
        g_kindTable.store(table, std::memory_order_release);
    });
    CXSharedBufferKind& slot = CXSharedBufferKindTable()[kind & 0xFF];
    slot.context = context;
    slot.handler = handler;
}

void CXStringFreeBlock(CXSharedBufferKind*, CXSharedBuffer* block)
{
    delete[] reinterpret_cast<uint64_t*>(block);
}

void CXStringRegisterKind()
{
    if (g_stringKindRegistered.load(std::memory_order_acquire))
        return;
    std::call_once(g_stringKindOnce, [] {
        CXSharedBufferRegisterKind(kCXStringBufferKind, 0, CXStringFreeBlock);
        g_stringKindRegistered.store(true, std::memory_order_release);
    });
}
