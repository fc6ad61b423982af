#pragma once

#include "cxkernel/CXStreamDynamicBuffer.h"
#include "cxkernel/CXString.h"

// Collects a file's bytes in memory; Close writes them to a temporary file
// beside the target and renames it over the target, so the target is never
// left half-written. A stream that recorded a failure writes nothing.
class HolvarFolderWriteStream : public CXStreamDynamicBuffer
{
public:
    explicit HolvarFolderWriteStream(const CXString& nativePath);
    // Closes (and so commits) a stream that was not closed.
    ~HolvarFolderWriteStream() override;

    CXResult Close() override;

private:
    CXString m_path;
    bool m_closed = false;
    CXResult m_closeResult = CXResultOK;
};
