#pragma once

#include "lists/HolvarAssetFileList.h"
#include "text/CXString.h"

#include <vector>

// The direct children of a folder on disk, in byte-wise order of their names
// (the order the content checksums and archives are built in). Paths are
// relative to the accessor's folder; under the root accessor "/" they are the
// native paths themselves. A folder that cannot be read gives an empty list.
class HolvarAssetFileListFolder : public HolvarAssetFileList
{
public:
    HolvarAssetFileListFolder(const CXString& rootPath, const CXString& nativeFolder);

    void GetCurrentPath(CXString& out) override;
    bool Next() override;
    bool HasCurrent() override { return m_index < m_paths.size(); }

private:
    std::vector<CXString> m_paths;
    size_t m_index = 0;
};
