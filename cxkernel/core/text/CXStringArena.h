#pragma once

#include "alloc/BlockArena.h"
#include "text/CXString.h"

#include <cstdint>

// Texts of one load (an index file, a tree) from the blocks of a block arena:
// making a string is a copy into the current block, with no heap call and no
// atomic operation. The strings are ordinary CXStrings: they are copied, shared and
// released on any thread, and each keeps its block alive. A block is freed
// once the arena has left it (moved to the next block, or was destroyed) and
// the last string in it is released, so one long-lived survivor keeps its
// whole block: the arena suits texts that mostly die together.
//
// One arena is used by one thread at a time (a loader's local); the strings it
// makes need no such care.
class CXStringArena
{
public:
    // Texts longer than this get a heap block of their own.
    static constexpr uint64_t kLargeText = 1024;
    static constexpr uint64_t kBlockBytes = BlockArena::kBlockBytes;

    CXStringArena();
    // Texts carved from another arena's blocks (which must outlive this one),
    // so that a load's nodes and their texts lie side by side and are freed
    // from the same cache lines. The blocks are counted as that arena's.
    explicit CXStringArena(BlockArena& blocks);
    ~CXStringArena() = default;
    CXStringArena(const CXStringArena&) = delete;
    CXStringArena& operator=(const CXStringArena&) = delete;

    // A string holding a copy of n bytes and a NUL; n == 0 or null bytes give
    // the empty string, as CXString::Make does.
    CXString Make(const void* bytes, uint64_t n);
    CXString Make(const char* begin, const char* end);

    // Blocks of every arena in the process not yet freed (for leak checks).
    static uint64_t LiveBlocks();

private:
    BlockArena m_own;
    BlockArena& m_blocks;
};

// Allocator kind of arena-made buffers in the shared-buffer kind table.
constexpr uint32_t kCXStringArenaBufferKind = 3;
