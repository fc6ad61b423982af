#pragma once

#include <cstdint>

#include "alloc/BlockArena.h"
#include "text/ZelString.h"

namespace Zel {

// Engine strings for a loader that makes many unique texts at once (the
// asset database's paths and descriptions): the representations are carved
// end to end out of a block arena's blocks instead of one allocator block each.
//
// The strings are ordinary: they are copied, shared and released on any
// thread, and a change copies the text into a private heap block first (an
// arena representation is never written in place). A block is freed when the
// arena has left it (or is destroyed) and its last string is released, so
// strings may outlive the arena.
//
// One arena is used by one thread at a time.
class StringArena
{
public:
    static constexpr uint32_t BlockBytes = uint32_t(BlockArena::kBlockBytes);
    // Longer texts get an ordinary heap representation of their own.
    static constexpr uint32_t LongestArenaText = 1024;

    StringArena();
    ~StringArena() = default;
    StringArena(const StringArena&) = delete;
    StringArena& operator=(const StringArena&) = delete;

    // n bytes as String(bytes, n) holds them, except that n == 0 gives the
    // shared empty string.
    String Make(const char* bytes, uint32_t n);

    // Blocks this arena has started, and blocks of every arena not freed
    // yet (for tests and statistics).
    uint64_t BlocksStarted() const { return m_blocks.BlocksStarted(); }
    static int64_t LiveBlocks();

private:
    friend class String;
    // Called by String when the last reference to an arena representation goes.
    static void ReleaseRep(uint32_t* handle) noexcept;

    BlockArena m_blocks;
};

} // namespace Zel
