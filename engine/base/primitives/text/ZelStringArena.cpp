#include "text/ZelStringArena.h"

#include <cstring>

namespace Zel {

// A representation carved from a block:
//   offset  size  meaning
//   0       4     reserved (0)
//   4       4     count (i32), String::ArenaMark set
//   8       4     capacity: the text's length + 1
//   12      4     length
//   16      n+1   text and NUL
// The handle points at the capacity word, as for every representation.

namespace {

constexpr uint32_t kHeaderBytes = 16;

BlockArena::BlockCount g_liveBlocks{0};

} // namespace

StringArena::StringArena() : m_blocks(g_liveBlocks) {}

String StringArena::Make(const char* bytes, uint32_t n)
{
    const uint32_t length = bytes ? n : 0;
    if (length == 0)
        return String();
    if (length > LongestArenaText)
        return String(bytes, int32_t(length));
    auto* rep = static_cast<uint8_t*>(m_blocks.Allocate(kHeaderBytes + length + 1));
    uint32_t* words = reinterpret_cast<uint32_t*>(rep);
    words[0] = 0;
    words[1] = String::ArenaMark | 1u;
    words[2] = length + 1;
    words[3] = length;
    std::memcpy(rep + kHeaderBytes, bytes, length);
    rep[kHeaderBytes + length] = '\0';
    String made;
    made.m_handle = words + 2;
    return made;
}

void StringArena::ReleaseRep(uint32_t* handle) noexcept
{
    BlockArena::Release(handle - 2);
}

int64_t StringArena::LiveBlocks()
{
    return int64_t(g_liveBlocks.load(std::memory_order_relaxed));
}

} // namespace Zel
