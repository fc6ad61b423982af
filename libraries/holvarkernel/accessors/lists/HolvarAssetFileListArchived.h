#pragma once

#include "lists/HolvarAssetFileList.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

class HolvarAssetAccessorArchived;

// The direct children of a folder inside an archive, files and sub folders
// alike, each once, in byte-wise order: a sub folder is listed at the place
// of its first entry. Every step finds its place again from the start of the
// prefix's range, which is cheap for the few entries of one asset.
class HolvarAssetFileListArchived : public HolvarAssetFileList
{
public:
    HolvarAssetFileListArchived(HolvarAssetAccessorArchived* archive, const CXString& folder);
    ~HolvarAssetFileListArchived() override;

    void GetCurrentPath(CXString& out) override { out = m_current; }
    bool Next() override;
    bool HasCurrent() override { return !m_current.IsEmpty(); }

private:
    void Refresh();

    HolvarAssetAccessorArchived* m_archive; // counted
    CXString m_prefix;
    CXString m_current;
    uint32_t m_index = 0;
};
