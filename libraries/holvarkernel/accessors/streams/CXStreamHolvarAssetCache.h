#pragma once

#include "streams/CXStreamHolvarAsset.h"
#include "streams/CXStreamSharedReadCache.h"

class CXStreamSharedReadCachePayload;

// A read-only asset stream through the shared read cache of one disk file:
// reads inside the payload's block are copies, others go to the file under
// the payload's lock. Writes fail with -10.
class CXStreamHolvarAssetCache : public CXStreamHolvarAsset
{
public:
    explicit CXStreamHolvarAssetCache(CXStreamSharedReadCachePayload* payload);

    uint64_t GetSize() override;
    CXResult Close() override;
    void GetDescription(CXString& out) override;

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    CXStreamSharedReadCache m_inner;
};
