#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CXStream;

// What the readers of one file share: the one source stream that reads it,
// its size, and one block of its bytes kept in memory. Every use of the source
// (a seek with its read) and every block load happens under the payload's
// lock. A block is published, under a lock of its own, only once all its
// bytes are in; it is never written, replaced or freed after that while the
// payload lives, so readers read inside it with no lock, and a reader that
// only moves never waits behind another's device read.
class CXStreamSharedReadCachePayload : public DynamicReferenceCount
{
public:
    // The owner keeps the source alive; it is retained for the payload's life.
    CXStreamSharedReadCachePayload(CXStream* source, DynamicReferenceCount* owner);
    ~CXStreamSharedReadCachePayload() override;

    // The published block: its bytes, its position in the source and its
    // length; null bytes when there is none.
    struct BlockView
    {
        const uint8_t* bytes = nullptr;
        int64_t offset = 0;
        uint64_t length = 0;
    };

    // The source's size, asked once.
    uint64_t GetSize();
    bool IsSourceOpen() const;
    // With the lock held: the block already loaded whatever was asked, or a
    // new one of [offset, offset + length) cut to the size; no block (offset
    // 0, length 0, null) when nothing could be loaded.
    void LoadBlock(int64_t& offset, uint64_t& length, const uint8_t*& bytes);
    // Bytes from the source at a position, under the lock.
    uint64_t ReadAt(int64_t position, uint64_t n, void* buffer);

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    BlockView CurrentBlock() const;
    bool HasBlock() const { return CurrentBlock().bytes != nullptr; }
    int64_t BlockOffset() const { return CurrentBlock().offset; }
    uint64_t BlockLength() const { return CurrentBlock().length; }
    const uint8_t* Block() const { return CurrentBlock().bytes; }
    CXStream* Source() const { return m_source; }

private:
    CXStream* m_source;
    CXAutoReference<DynamicReferenceCount> m_owner;
    uint64_t m_size = 0;
    std::atomic<bool> m_sizeKnown{false};
    mutable std::recursive_mutex m_lock;
    mutable std::mutex m_blockLock;
    BlockView m_block;
};
