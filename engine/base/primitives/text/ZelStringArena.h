#pragma once

#include <cstdint>

#include "text/ZelString.h"

namespace Zel {

// Engine strings for a loader that makes many unique texts at once (the
// asset database's paths and descriptions): the representations are carved
// end to end out of 64 KiB blocks instead of one allocator block each.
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
    static constexpr uint32_t BlockBytes = 64 * 1024;
    // Longer texts get an ordinary heap representation of their own.
    static constexpr uint32_t LongestArenaText = 1024;

    StringArena() = default;
    ~StringArena();
    StringArena(const StringArena&) = delete;
    StringArena& operator=(const StringArena&) = delete;

    // n bytes as String(bytes, n) holds them, except that n == 0 gives the
    // shared empty string.
    String Make(const char* bytes, uint32_t n);

    // Blocks this arena has started, and blocks of every arena not freed
    // yet (for tests and statistics).
    uint64_t BlocksStarted() const { return m_blocksStarted; }
    static int64_t LiveBlocks();

private:
    friend class String;
    struct Block;
    // Called by String when the last reference to an arena representation goes.
    static void ReleaseRep(uint32_t* handle) noexcept;
    void LeaveBlock() noexcept;

    Block* m_block = nullptr;
    uint32_t m_used = 0;
    uint64_t m_made = 0;
    uint64_t m_blocksStarted = 0;
};

} // namespace Zel
