#pragma once

#include "text/CXString.h"
#include "memory/DynamicReferenceCount.h"

#include <cstdint>
#include <memory>

class CXStream;

// Stream mode: create or truncate, write only.
inline constexpr uint32_t HolvarStreamModeCreateWrite = 26;

// Access to the files of one asset or folder, wherever they are kept. The
// configuration containers use only opening a file for reading and for
// writing; the full accessor family replaces this narrow interface.
class HolvarAssetAccessor : public DynamicReferenceCount
{
public:
    // The file's stream, or null when it does not exist or cannot be opened.
    virtual std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t flags) = 0;
    // A stream that creates or replaces the file, or null. The file is complete
    // only once the stream's Close has succeeded.
    virtual std::unique_ptr<CXStream> OpenForWriting(const CXString& path, uint32_t mode) = 0;
};
