#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"

#include <cstdint>
#include <mutex>

class CXStream;

// What the readers of one file share: the one source stream that reads it,
// its size, and one block of its bytes kept in memory. Every use of the source
// (a seek with its read) and every block load happens under the payload's
// lock; reads inside the block need none, since the block is never written
// after its load and never replaced.
class CXStreamSharedReadCachePayload : public DynamicReferenceCount
{
public:
    // The owner keeps the source alive; it is retained for the payload's life.
    CXStreamSharedReadCachePayload(CXStream* source, DynamicReferenceCount* owner);
    ~CXStreamSharedReadCachePayload() override;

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

    bool HasBlock() const { return m_block != nullptr; }
    int64_t BlockOffset() const { return m_blockOffset; }
    uint64_t BlockLength() const { return m_blockLength; }
    const uint8_t* Block() const { return m_block; }
    CXStream* Source() const { return m_source; }

private:
    void FreeBlock();

    CXStream* m_source;
    CXAutoReference<DynamicReferenceCount> m_owner;
    uint64_t m_size = 0;
    bool m_sizeKnown = false;
    std::recursive_mutex m_lock;
    int64_t m_blockOffset = 0;
    uint8_t* m_block = nullptr;
    uint64_t m_blockLength = 0;
};
