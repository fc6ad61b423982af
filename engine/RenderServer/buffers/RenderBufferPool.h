#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace E2 {

// Recycles device buffer names, sorted into eight sub-pools by usage type,
// kind and size. Names are made in blocks (64, 128 or 256 at a time) by the
// back end's function and handed out from the front of a block; released
// names go back into the blocks they came from. A block nobody has used for
// more than 10 frames is given back to the device on the next tick. The pool
// works on names only: the back end makes and deletes them.
//
// Locks: one leaf lock per sub-pool; the name functions run under it.
class RenderBufferPool
{
public:
    using MakeNames = std::function<void(uint32_t* names, int32_t count)>;
    using DeleteNames = std::function<void(const uint32_t* names, int32_t count)>;
    static constexpr int32_t kSubPools = 8;
    static constexpr uint32_t kIdleFrames = 10;
    static constexpr uint32_t kSmallBytes = 256;
    static constexpr uint32_t kNoName = 0xFFFFFFFFu;

    RenderBufferPool(MakeNames make, DeleteNames remove);
    ~RenderBufferPool();
    RenderBufferPool(const RenderBufferPool&) = delete;
    RenderBufferPool& operator=(const RenderBufferPool&) = delete;

    // Usage 0 and 1 by kind (1 or other), usage 2 by kind (3 or other) and
    // size (up to 256 bytes or more); -1 for any other usage.
    static int32_t SubPoolOf(uint32_t size, int32_t usage, int32_t kind);
    // A name, with whether it was handed out before and the size stored
    // with it; kNoName for a usage no sub-pool takes.
    uint32_t Acquire(uint32_t size, int32_t usage, int32_t kind, bool* reused = nullptr, uint32_t* storedSize = nullptr);
    // Back into the pool with its size; a name no block has room for is not
    // kept (it may still be listed by the block that made it, which deletes
    // it with the block).
    void Release(int32_t usage, int32_t kind, uint32_t name, uint32_t size);
    // Records the frame, then gives back blocks idle for more than 10 frames.
    void Tick(int32_t frame);

    int32_t GetBlockCount(int32_t subPool) const;
    static int32_t NamesPerBlock(int32_t subPool);

private:
    struct Block
    {
        int32_t next = 0;
        int32_t high = -1;
        std::vector<uint32_t> names;
        std::vector<uint32_t> sizes;
        uint32_t lastUse = 0;
        Block* older = nullptr;
        Block* newer = nullptr;
    };
    struct SubPool
    {
        int32_t usage = 0;
        int32_t perBlock = 0;
        Block* newest = nullptr;
        Block* oldest = nullptr;
        Block* acquire = nullptr;
        Block* release = nullptr;
        mutable std::mutex lock;
    };
    Block* MakeBlock(int32_t count);
    void FreeBlock(Block* block);

    MakeNames m_make;
    DeleteNames m_delete;
    SubPool m_pools[kSubPools];
    std::atomic<int32_t> m_frame{0};
};

} // namespace E2
