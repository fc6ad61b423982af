/*
 * Serves several reader threads from one source stream. m_lock guards the source, whose single
 * position moves with each seek, while m_blockLock guards only the description of the published
 * block. Where both are held, m_lock is taken first. m_lock is recursive because LoadBlock and
 * ReadAt call GetSize while it is held.
 */
#include "streams/CXStreamSharedReadCachePayload.h"

#include "streams/CXStream.h"

#include <algorithm>
#include <memory>
#include <new>

CXStreamSharedReadCachePayload::CXStreamSharedReadCachePayload(CXStream* source, DynamicReferenceCount* owner)
    : m_source(source), m_owner(CXAutoReference<DynamicReferenceCount>::Share(owner))
{
}

CXStreamSharedReadCachePayload::~CXStreamSharedReadCachePayload()
{
    delete[] m_block.bytes;
}

CXStreamSharedReadCachePayload::BlockView CXStreamSharedReadCachePayload::CurrentBlock() const
{
    std::lock_guard<std::mutex> guard(m_blockLock);
    return m_block;
}

uint64_t CXStreamSharedReadCachePayload::GetSize()
{
    // Readers ask from their own threads; the source is asked once, locked.
    if (m_sizeKnown.load(std::memory_order_acquire))
        return m_size;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Checked again under the lock, as another thread may have got the size while this one waited.
    // The release store comes after m_size is written, so a thread that sees the flag also sees
    // the size.
    if (!m_sizeKnown.load(std::memory_order_relaxed)) {
        m_size = m_source ? m_source->GetSize() : 0;
        m_sizeKnown.store(true, std::memory_order_release);
    }
    return m_size;
}

bool CXStreamSharedReadCachePayload::IsSourceOpen() const
{
    // The holder of the payload's lock may be reading the source (and so
    // changing its flags) at this moment.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_source && (m_source->GetFlags() & CXStreamOpen) != 0;
}

void CXStreamSharedReadCachePayload::LoadBlock(int64_t& offset, uint64_t& length, const uint8_t*& bytes)
{
    const BlockView loaded = CurrentBlock();
    if (loaded.bytes) {
        offset = loaded.offset;
        length = loaded.length;
        bytes = loaded.bytes;
        return;
    }
    const uint64_t size = GetSize();
    if (m_source && offset >= 0 && uint64_t(offset) < size) {
        // Cuts the request to the source: size 100, offset 80 and length 50 leave 20 bytes.
        length = std::min(length, size - uint64_t(offset));
        if (length > 0) {
            // Read in full before anyone can see it; a failed read is never seen.
            std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[length]);
            uint64_t got = 0;
            if (block && m_source->Seek(offset, 0) == offset)
                got = m_source->ReadBytes(block.get(), length);
            // A short read still gives a block, only as long as what arrived. With nothing read,
            // no block is published and a later call may try again.
            if (got > 0) {
                std::lock_guard<std::mutex> guard(m_blockLock);
                m_block = BlockView{block.release(), offset, got};
                length = got;
                bytes = m_block.bytes;
                return;
            }
        }
    }
    offset = 0;
    length = 0;
    bytes = nullptr;
}

uint64_t CXStreamSharedReadCachePayload::ReadAt(int64_t position, uint64_t n, void* buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const uint64_t size = GetSize();
    if (!m_source || position < 0 || uint64_t(position) >= size)
        return 0;
    // The seek and its read share one hold of the lock; another reader's seek between them would
    // change which bytes are read.
    if (m_source->Seek(position, 0) != position)
        return 0;
    return m_source->ReadBytes(buffer, std::min(n, size - uint64_t(position)));
}
