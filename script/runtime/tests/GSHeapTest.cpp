#include "values/GSHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Blocks of every size up to past the kept classes and beyond the packed
// heap's largest request: each holds its whole size, and a block freed on a
// thread is the next one that thread gets of its size class.
TEST(GSHeap, BlocksHoldTheirSizeAndAFreedSmallBlockIsMadeAgainOnItsThread)
{
    for (const size_t size : {size_t(1), size_t(16), size_t(17), size_t(64), size_t(200), size_t(256), size_t(257),
                              size_t(4000), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        std::vector<void*> blocks;
        for (int i = 0; i < 100; ++i) {
            void* block = GSHeapAlloc(size);
            ASSERT_NE(block, nullptr);
            std::memset(block, i, size);
            blocks.push_back(block);
        }
        for (int i = 0; i < 100; ++i) {
            const unsigned char* bytes = static_cast<const unsigned char*>(blocks[size_t(i)]);
            EXPECT_EQ(bytes[0], i);
            EXPECT_EQ(bytes[size - 1], i);
        }
        for (void* block : blocks)
            GSHeapFree(block);
    }
    void* first = GSHeapAlloc(40);
    GSHeapFree(first);
    void* again = GSHeapAlloc(48); // the same 16-byte class
    EXPECT_EQ(again, first);
    GSHeapFree(again);
    GSHeapFree(nullptr);
}

// Threads that make and free blocks, some freed by another thread than the
// one that made them, and end with blocks kept: what they kept goes back to
// the heap and is made again elsewhere, each block still whole.
TEST(GSHeap, BlocksKeptByEndingThreadsGoBackToTheHeap)
{
    std::vector<void*> handedOver(2000, nullptr);
    std::thread maker([&] {
        for (size_t i = 0; i < handedOver.size(); ++i) {
            handedOver[i] = GSHeapAlloc(32 + (i % 8) * 16);
            std::memset(handedOver[i], 0x5A, 32);
        }
    });
    maker.join();
    for (int round = 0; round < 4; ++round) {
        std::thread user([&, round] {
            std::vector<void*> own;
            for (int i = 0; i < 500; ++i) {
                own.push_back(GSHeapAlloc(24 + size_t(i % 10) * 16));
                std::memset(own.back(), round, 24);
            }
            for (void* block : own)
                GSHeapFree(block);
            for (size_t i = size_t(round); i < handedOver.size(); i += 4) {
                EXPECT_EQ(static_cast<const unsigned char*>(handedOver[i])[31], 0x5A);
                GSHeapFree(handedOver[i]);
            }
        });
        user.join();
    }
    std::vector<void*> later;
    for (int i = 0; i < 3000; ++i) {
        later.push_back(GSHeapAlloc(size_t(1 + i % 250)));
        std::memset(later.back(), 1, size_t(1 + i % 250));
    }
    for (void* block : later)
        GSHeapFree(block);
}

} // namespace
