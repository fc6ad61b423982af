#include "alloc/BlockArena.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <new>
#include <optional>
#include <thread>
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

// A size too large for a block is refused however it would round: none wraps
// round to a small piece, whether the block has room or none was started.
TEST(BlockArena, SizesPastABlockAreRefusedWithoutWrapping)
{
    BlockArena::BlockCount live{0};
    const uint64_t sizes[] = {BlockArena::kLargestPiece + 1, UINT64_MAX, UINT64_MAX - 6, UINT64_MAX - 7,
                              uint64_t(1) << 63};
    for (const bool started : {false, true}) {
        BlockArena arena(live);
        void* first = started ? arena.Allocate(8) : nullptr;
        for (const uint64_t size : sizes) {
            SCOPED_TRACE(size);
            EXPECT_THROW(arena.Allocate(size), std::bad_alloc);
        }
        // The arena carves on where it was.
        void* next = arena.Allocate(8);
        if (first) {
            EXPECT_EQ(static_cast<char*>(next), static_cast<char*>(first) + 8);
        }
        BlockArena::Release(next);
        if (first)
            BlockArena::Release(first);
    }
    EXPECT_EQ(live.load(), 0u);
}

// Releases held back by a batch end no block early and none late: a block
// whose pieces were all released goes when the outermost batch closes, or as
// soon as a piece of another block comes, and other threads are not held.
TEST(BlockArena, BatchedReleasesGiveBlocksBackWhenTheBatchCloses)
{
    struct Case
    {
        const char* name;
        bool interleave; // alternate pieces of the two blocks
        bool nested;     // an inner batch closes before the outer one
    };
    const Case cases[] = {
        {"block after block", false, false},
        {"alternating blocks", true, false},
        {"nested batches", false, true},
        {"alternating, nested", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockArena::BlockCount live{0};
        std::vector<void*> a;
        std::vector<void*> b;
        {
            BlockArena arena(live);
            for (int i = 0; i < 5; ++i)
                a.push_back(arena.Allocate(1000));
            b.push_back(arena.Allocate(BlockArena::kLargestPiece - 8));
            b.push_back(arena.Allocate(8));
            // A third block, so that the arena has left the first two.
            void* last = arena.Allocate(BlockArena::kLargestPiece);
            BlockArena::Release(last);
        }
        ASSERT_EQ(live.load(), 2u);
        ASSERT_NE(BlockArena::BlockOf(a[0]), BlockArena::BlockOf(b[0]));
        std::vector<void*> order;
        if (c.interleave)
            order = {a[0], b[0], a[1], a[2], a[3], a[4], b[1]};
        else
            order = {a[0], a[1], a[2], a[3], a[4], b[0], b[1]};
        {
            BlockArena::ReleaseBatch outer;
            {
                std::optional<BlockArena::ReleaseBatch> inner;
                if (c.nested)
                    inner.emplace();
                for (size_t i = 0; i + 1 < order.size(); ++i)
                    BlockArena::Release(order[i]);
                // One piece is still out: both blocks live.
                EXPECT_EQ(live.load(), c.interleave ? 2u : 1u);
            }
            BlockArena::Release(order.back());
            // The first block went when a piece of the second came; the second's
            // last releases are held back until the batch closes.
            EXPECT_EQ(live.load(), 1u);
            // Another thread's releases are its own: not held by this batch.
            BlockArena::BlockCount theirs{0};
            void* piece = nullptr;
            {
                BlockArena other(theirs);
                piece = other.Allocate(64);
            }
            std::thread([&] { BlockArena::Release(piece); }).join();
            EXPECT_EQ(theirs.load(), 0u);
        }
        EXPECT_EQ(live.load(), 0u);
    }
}

} // namespace
