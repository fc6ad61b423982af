#include "streams/CXStreamSharedReadCache.h"

#include <algorithm>

CXStreamSharedReadCache::CXStreamSharedReadCache(CXStreamSharedReadCachePayload* payload)
    : CXStream(kInitialFlags), m_payload(CXAutoReference<CXStreamSharedReadCachePayload>::Share(payload))
{
    AttachBlock(0, 0);
}

CXStreamSharedReadCache::~CXStreamSharedReadCache() = default;

uint64_t CXStreamSharedReadCache::GetSize()
{
    return m_payload ? m_payload->GetSize() : 0;
}

void CXStreamSharedReadCache::SetPosition(int64_t position)
{
    CXStreamSharedReadCachePayload* payload = m_payload.Get();
    if (payload && payload->HasBlock() && position >= payload->BlockOffset() &&
        uint64_t(position - payload->BlockOffset()) <= payload->BlockLength()) {
        // The block is never written: the write limit stays at its start.
        auto* block = const_cast<uint8_t*>(payload->Block());
        m_windowStart = block;
        m_writeLimit = block;
        m_dataEnd = block;
        m_readLimit = block + payload->BlockLength();
        m_windowOffset = payload->BlockOffset();
        m_cursor = block + (position - payload->BlockOffset());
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
    SetPosition(position);
    m_payload->Unlock();
}

uint64_t CXStreamSharedReadCache::ReadRaw(void* buffer, uint64_t n)
{
    if (!m_payload)
        return 0;
    const int64_t position = GetPosition();
    const uint64_t count = m_payload->ReadAt(position, n, buffer);
    SetPosition(position + int64_t(count));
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
