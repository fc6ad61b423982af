#pragma once

#include "cxkernel/CXStreamStaticBuffer.h"

#include <memory>

// A whole file read into memory, served as a memory stream.
class HolvarFolderReadStream : public CXStreamStaticBuffer
{
public:
    // Null when the path is not a readable regular file.
    static std::unique_ptr<HolvarFolderReadStream> Open(const CXString& nativePath);

private:
    HolvarFolderReadStream() = default;

    std::unique_ptr<uint8_t[]> m_bytes;
};
