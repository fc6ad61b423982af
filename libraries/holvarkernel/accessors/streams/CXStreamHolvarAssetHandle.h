#pragma once

#include "memory/CXAutoReference.h"
#include "streams/CXStreamHolvarAsset.h"

// An owned plain stream over a counted asset stream, for callers that take
// their streams by unique pointer (the configuration containers): deleting
// it releases the asset stream.
class CXStreamHolvarAssetHandle : public CXStream
{
public:
    explicit CXStreamHolvarAssetHandle(CXAutoReference<CXStreamHolvarAsset> inner);

    uint64_t GetSize() override { return m_inner->GetSize(); }
    CXResult Close() override;
    CXResult Flush() override { return m_inner->Flush(); }

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    void TakeState();

    CXAutoReference<CXStreamHolvarAsset> m_inner;
};
