/*
 * Copies short texts into arena blocks behind a shared-buffer header, so that the last release of
 * a string returns its piece to BlockArena. Both constructors register the arena's buffer kind
 * before a Make can run, and Make draws from m_blocks, which is either m_own or a borrowed arena.
 */
#include "text/CXStringArena.h"

#include "text/CXSharedBuffer.h"

#include <cstring>
#include <mutex>

namespace {

BlockArena::BlockCount g_liveBlocks{0};
std::once_flag g_kindOnce;

// The last reference to an arena buffer gives its piece back to its block.
void ReleaseArenaBuffer(CXSharedBufferKind*, CXSharedBuffer* buffer)
{
    BlockArena::Release(buffer);
}

void RegisterArenaKind()
{
    std::call_once(g_kindOnce, [] {
        CXStringRegisterKind();
        CXSharedBufferRegisterKind(kCXStringArenaBufferKind, 0, ReleaseArenaBuffer);
    });
}

} // namespace

// m_own is declared before m_blocks, so it is already built when the reference binds to it.
CXStringArena::CXStringArena() : m_own(g_liveBlocks), m_blocks(m_own)
{
    RegisterArenaKind();
}

CXStringArena::CXStringArena(BlockArena& blocks) : m_own(g_liveBlocks), m_blocks(blocks)
{
    RegisterArenaKind();
}

CXString CXStringArena::Make(const void* bytes, uint64_t n)
{
    if (n == 0 || !bytes)
        return CXString();
    if (n > kLargeText)
        return CXString::Make(bytes, n);
    // One piece holds header, text and NUL: 5 bytes take sizeof(CXSharedBuffer) + 6, with length 5
    // and capacity 6.
    auto* buffer = static_cast<CXSharedBuffer*>(m_blocks.Allocate(sizeof(CXSharedBuffer) + n + 1));
    buffer->header = kCXSharedBufferReference | kCXStringArenaBufferKind;
    buffer->length = n;
    buffer->capacity = n + 1;
    std::memcpy(buffer->Text(), bytes, n);
    buffer->Text()[n] = '\0';
    return CXString(buffer);
}

CXString CXStringArena::Make(const char* begin, const char* end)
{
    // A reversed range must stop here, since its negative difference would become a huge unsigned
    // length.
    if (!begin || !end || end <= begin)
        return CXString();
    return Make(begin, static_cast<uint64_t>(end - begin));
}

uint64_t CXStringArena::LiveBlocks()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}
