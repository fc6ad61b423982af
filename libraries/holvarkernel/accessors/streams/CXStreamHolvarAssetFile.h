#pragma once

#include "streams/CXStreamFile.h"
#include "streams/CXStreamHolvarAsset.h"
#include "text/CXString.h"

// An asset stream over one disk file, read or written through the kernel's
// buffered file stream. Usable (flag 0x100) once the file is open.
class CXStreamHolvarAssetFile : public CXStreamHolvarAsset
{
public:
    CXStreamHolvarAssetFile(const CXString& nativePath, uint32_t mode);
    ~CXStreamHolvarAssetFile() override;

    uint64_t GetSize() override;
    CXResult Close() override;
    CXResult Flush() override;
    void GetDescription(CXString& out) override;

    const CXString& GetPath() const { return m_path; }

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    CXString m_path;
    CXStreamFile m_file;
};
