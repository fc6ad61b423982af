#include "text/ZelStringArena.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Zel {

// Block: one count word, then representations end to end, each
//   offset  size  meaning
//   0       4     bytes from the block's start to this word
//   4       4     count (i32), String::ArenaMark set
//   8       4     capacity: the text's length + 1
//   12      4     length
//   16      n+1   text and NUL, padded to 4 bytes
// The block's count is a bias while the arena still carves from it, less
// each released string; leaving the block takes the bias back, less the
// strings made, so the count reaches zero when the last string goes.
struct StringArena::Block
{
    std::atomic<int64_t> count;
};

namespace {

constexpr int64_t kBias = int64_t(1) << 48;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kFirstRep = 8; // after the block's count word

std::atomic<int64_t> g_liveBlocks{0};

void FreeBlock(void* block) noexcept
{
    ::operator delete(block);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t RepBytes(uint32_t length)
{
    return (kHeaderBytes + length + 1 + 3u) & ~3u;
}

} // namespace

StringArena::~StringArena()
{
    LeaveBlock();
}

void StringArena::LeaveBlock() noexcept
{
    if (!m_block)
        return;
    const int64_t handBack = kBias - int64_t(m_made);
    if (m_block->count.fetch_sub(handBack, std::memory_order_acq_rel) == handBack)
        FreeBlock(m_block);
    m_block = nullptr;
    m_made = 0;
}

String StringArena::Make(const char* bytes, uint32_t n)
{
    const uint32_t length = bytes ? n : 0;
    if (length == 0)
        return String();
    if (length > LongestArenaText)
        return String(bytes, int32_t(length));
    const uint32_t need = RepBytes(length);
    if (!m_block || m_used + need > BlockBytes) {
        LeaveBlock();
        m_block = new (::operator new(BlockBytes)) Block{};
        m_block->count.store(kBias, std::memory_order_relaxed);
        g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
        m_used = kFirstRep;
        ++m_blocksStarted;
    }
    uint8_t* rep = reinterpret_cast<uint8_t*>(m_block) + m_used;
    uint32_t* words = reinterpret_cast<uint32_t*>(rep);
    words[0] = m_used;
    words[1] = String::ArenaMark | 1u;
    words[2] = length + 1;
    words[3] = length;
    std::memcpy(rep + kHeaderBytes, bytes, length);
    rep[kHeaderBytes + length] = '\0';
    m_used += need;
    ++m_made;
    String made;
    made.m_handle = words + 2;
    return made;
}

void StringArena::ReleaseRep(uint32_t* handle) noexcept
{
    uint32_t* words = handle - 2;
    Block* block = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(words) - words[0]);
    if (block->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeBlock(block);
}

int64_t StringArena::LiveBlocks()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}

} // namespace Zel
