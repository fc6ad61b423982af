#include "alloc/BlockArena.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

TEST(BlockArena, PiecesLieInAlignedBlocksCountedByTheirKind)
{
    BlockArena::BlockCount mine{0};
    BlockArena::BlockCount other{0};
    std::vector<void*> pieces;
    {
        BlockArena arena(mine);
        BlockArena neighbour(other);
        void* first = arena.Allocate(3);
        void* second = arena.Allocate(8);
        // Sizes round up to 8; both pieces share the first block, after its header.
        EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 8);
        EXPECT_EQ(BlockArena::BlockOf(first), BlockArena::BlockOf(second));
        EXPECT_EQ(static_cast<const char*>(first) - static_cast<const char*>(BlockArena::BlockOf(first)),
                  int64_t(BlockArena::kHeaderBytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(BlockArena::BlockOf(first)) % BlockArena::kBlockBytes, 0u);
        pieces = {first, second};
        // A piece that does not fit what is left starts the next block.
        pieces.push_back(arena.Allocate(BlockArena::kLargestPiece));
        EXPECT_NE(BlockArena::BlockOf(pieces.back()), BlockArena::BlockOf(first));
        EXPECT_EQ(arena.BlocksStarted(), 2u);
        EXPECT_THROW(arena.Allocate(BlockArena::kLargestPiece + 1), std::bad_alloc);
        void* theirs = neighbour.Allocate(16);
        EXPECT_EQ(mine.load(), 2u);
        EXPECT_EQ(other.load(), 1u);
        // A block whose pieces are all released stays while its arena carves there.
        BlockArena::Release(theirs);
        EXPECT_EQ(other.load(), 1u);
    }
    // Its arena has left it: it is given back.
    EXPECT_EQ(other.load(), 0u);
    // The first block goes when both its pieces do, released together.
    BlockArena::Release(pieces[1], 2);
    EXPECT_EQ(mine.load(), 1u);
    BlockArena::Release(pieces[2]);
    EXPECT_EQ(mine.load(), 0u);
}

} // namespace
