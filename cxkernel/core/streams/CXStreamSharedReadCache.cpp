/*
 * Reads a shared payload through a cursor of its own. While the position lies in the payload's
 * block, the window points straight into it; otherwise there is no window and ReadRaw asks the
 * payload, which reads the source under its lock. SetPosition makes that choice again after each
 * raw read or seek, so a reader can leave the block and come back to it.
 */
#include "streams/CXStreamSharedReadCache.h"

#include <algorithm>

CXStreamSharedReadCache::CXStreamSharedReadCache(CXStreamSharedReadCachePayload* payload)
    : CXStream(kInitialFlags), m_payload(CXAutoReference<CXStreamSharedReadCachePayload>::Share(payload))
{
    // Length 0 loads nothing: the reader only picks up a block that is already published.
    AttachBlock(0, 0);
}

CXStreamSharedReadCache::~CXStreamSharedReadCache() = default;

uint64_t CXStreamSharedReadCache::GetSize()
{
    return m_payload ? m_payload->GetSize() : 0;
}

void CXStreamSharedReadCache::SetPosition(int64_t position)
{
    // Only a published block, whose bytes are all in and stay: taken whole
    // under the block's lock, never piece by piece.
    const CXStreamSharedReadCachePayload::BlockView view =
        m_payload ? m_payload->CurrentBlock() : CXStreamSharedReadCachePayload::BlockView{};
    // The block's end counts as inside: for offset 0 and length 100, position 100 keeps the window
    // with nothing left to read, and 101 drops it.
    if (view.bytes && position >= view.offset && uint64_t(position - view.offset) <= view.length) {
        // The block is never written: the write limit stays at its start.
        auto* block = const_cast<uint8_t*>(view.bytes);
        m_windowStart = block;
        m_writeLimit = block;
        m_dataEnd = block;
        m_readLimit = block + view.length;
        m_windowOffset = view.offset;
        m_cursor = block + (position - view.offset);
        return;
    }
    m_windowStart = m_cursor = m_writeLimit = m_dataEnd = m_readLimit = nullptr;
    m_windowOffset = position;
}

void CXStreamSharedReadCache::AttachBlock(int64_t offset, uint64_t length)
{
    if (!m_payload)
        return;
    m_payload->Lock();
    const int64_t position = GetPosition();
    const uint8_t* bytes = nullptr;
    m_payload->LoadBlock(offset, length, bytes);
    m_payload->Unlock();
    SetPosition(position);
}

uint64_t CXStreamSharedReadCache::ReadRaw(void* buffer, uint64_t n)
{
    if (!m_payload)
        return 0;
    const int64_t position = GetPosition();
    const uint64_t count = m_payload->ReadAt(position, n, buffer);
    SetPosition(position + int64_t(count));
    // Stopping below the size means that the source fell short, not that the data ended: with size
    // 100 and 20 bytes asked at 90, getting 10 is the end of data, getting 4 is
    // CXResultLimitExceeded.
    if (count < n) {
        if (uint64_t(position) + count < m_payload->GetSize()) {
            SetError(CXResultLimitExceeded);
        } else {
            SetError(CXResultEndOfData);
            m_flags |= CXStreamEndReached;
        }
    }
    return count;
}

int64_t CXStreamSharedReadCache::SeekRaw(int64_t target)
{
    const int64_t position = std::max<int64_t>(target, 0);
    SetPosition(position);
    if (m_payload && uint64_t(position) >= m_payload->GetSize())
        m_flags |= CXStreamEndReached;
    else
        m_flags &= ~uint32_t(CXStreamEndReached);
    return position;
}
