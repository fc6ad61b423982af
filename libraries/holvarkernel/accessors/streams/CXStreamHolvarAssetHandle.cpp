/*
 * Forwards operations to a counted asset stream and mirrors its state. Close, reads, writes and
 * seeks end in TakeState, without which the base class would work from stale flags and position.
 */
#include "streams/CXStreamHolvarAssetHandle.h"

// inner must not be null. The base is initialised first, so its flags are read before the move.
CXStreamHolvarAssetHandle::CXStreamHolvarAssetHandle(CXAutoReference<CXStreamHolvarAsset> inner)
    : CXStream(inner->GetFlags()), m_inner(std::move(inner))
{
}

void CXStreamHolvarAssetHandle::TakeState()
{
    m_flags = m_inner->GetFlags();
    m_windowOffset = m_inner->GetPosition();
    SetError(m_inner->GetError());
}

CXResult CXStreamHolvarAssetHandle::Close()
{
    const CXResult result = m_inner->Close();
    TakeState();
    return result;
}

uint64_t CXStreamHolvarAssetHandle::ReadRaw(void* buffer, uint64_t n)
{
    const uint64_t got = m_inner->ReadBytes(buffer, n);
    TakeState();
    return got;
}

uint64_t CXStreamHolvarAssetHandle::WriteRaw(const void* bytes, uint64_t n)
{
    const uint64_t written = m_inner->Write(bytes, n);
    TakeState();
    return written;
}

int64_t CXStreamHolvarAssetHandle::SeekRaw(int64_t position)
{
    const int64_t at = m_inner->Seek(position, 0);
    TakeState();
    return at;
}
