/*
 * Presents a shared-cache reader as an asset stream: reads and seeks go to m_inner, and the
 * resulting position is copied into this object. Reads also carry over the end state and error.
 */
#include "streams/CXStreamHolvarAssetCache.h"

#include "text/CXString.h"

CXStreamHolvarAssetCache::CXStreamHolvarAssetCache(CXStreamSharedReadCachePayload* payload)
    : CXStreamHolvarAsset(CXStreamHolvarAssetReadOnlyFlags), m_inner(payload)
{
}

uint64_t CXStreamHolvarAssetCache::GetSize()
{
    return m_inner.GetSize();
}

CXResult CXStreamHolvarAssetCache::Close()
{
    // Only this stream is marked closed; m_inner lives until destruction.
    ClearFlags(CXStreamOpen | CXStreamEndReached);
    return CXResultOK;
}

void CXStreamHolvarAssetCache::GetDescription(CXString& out)
{
    out = CXString("CXStreamHolvarAssetCache");
}

uint64_t CXStreamHolvarAssetCache::ReadRaw(void* buffer, uint64_t n)
{
    if (!IsOpen()) {
        SetError(CXResultNotAvailable);
        return 0;
    }
    const uint64_t got = m_inner.ReadBytes(buffer, n);
    MovedTo(GetPosition() + int64_t(got));
    // A short read sets the end flag even when the inner stream has not raised its own.
    MarkEnd((m_inner.GetFlags() & CXStreamEndReached) != 0 || got < n);
    SetError(m_inner.GetError());
    return got;
}

uint64_t CXStreamHolvarAssetCache::WriteRaw(const void*, uint64_t)
{
    SetError(CXResultFailed);
    return 0;
}

int64_t CXStreamHolvarAssetCache::SeekRaw(int64_t position)
{
    const int64_t at = m_inner.Seek(position < 0 ? 0 : position, 0);
    MovedTo(at);
    return at;
}
