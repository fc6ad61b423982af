/*
 * Enters the payload in the process-wide table on construction and removes it on destruction,
 * since the table does not keep it alive.
 */
#include "streams/CXStreamSharedReadCachePayloadHolvar.h"

#include "streams/CXStreamHolvarAssetFile.h"
#include "streams/CXStreamSharedReadCachePayloadTable.h"

CXStreamSharedReadCachePayloadHolvar::CXStreamSharedReadCachePayloadHolvar(const CXString& path,
                                                                           CXStreamHolvarAssetFile* file)
    : CXStreamSharedReadCachePayload(file, file), m_path(path)
{
    CXStreamSharedReadCachePayloadTable::Register(m_path, this);
}

CXStreamSharedReadCachePayloadHolvar::~CXStreamSharedReadCachePayloadHolvar()
{
    // m_path is still valid here, as members are destroyed after this body.
    CXStreamSharedReadCachePayloadTable::Unregister(m_path, this);
}
