#pragma once

#include "files/HolvarAssetAccessor.h"

// A plain accessor over a folder on disk, for the containers' own tests and
// tools. The asset database's folder and archive storages are the accessor
// family of holvarkernel_accessors. Paths are relative to the folder. With
// either separator and any letter case (each component the exact name finds
// nothing for is matched ignoring case, as the kernel's native paths are); a
// path that is absolute or climbs out of the folder is refused. Files are read
// straight from disk through the kernel's file stream. A written file appears
// whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target when the stream closes.
class TagFolderAccessor : public HolvarAssetAccessor
{
public:
    TagFolderAccessor(const CXString& folder, const CXString& tag);

    std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t flags) override;
    std::unique_ptr<CXStream> OpenForWriting(const CXString& path, uint32_t mode) override;

    const CXString& GetFolder() const { return m_folder; }
    const CXString& GetTag() const { return m_tag; }

    // The native path of a file of the folder; false for a path that leaves it.
    bool ResolvePath(const CXString& path, CXString& native) const;

private:
    CXString m_folder;
    CXString m_tag;
};
