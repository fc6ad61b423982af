#pragma once

#include "streams/CXStreamSharedReadCachePayload.h"
#include "text/CXString.h"

class CXStreamHolvarAssetFile;

// The shared read cache of one disk file of an asset: the kernel payload over
// the file's stream, entered in the process-wide table under the file's
// native path while it lives (the table holds no reference of its own).
class CXStreamSharedReadCachePayloadHolvar : public CXStreamSharedReadCachePayload
{
public:
    // The caller holds the accessors' registry mutex.
    CXStreamSharedReadCachePayloadHolvar(const CXString& path, CXStreamHolvarAssetFile* file);
    ~CXStreamSharedReadCachePayloadHolvar() override;

    const CXString& GetPath() const { return m_path; }

private:
    CXString m_path;
};
