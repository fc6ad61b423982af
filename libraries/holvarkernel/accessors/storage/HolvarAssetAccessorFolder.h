#pragma once

#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"

// The storage of an asset in a folder on disk. Sub paths are relative to the
// folder and must stay inside it: an absolute sub path, or one whose ".."
// climbs above the folder, is refused. The single folder "/" is the root
// accessor, whose sub paths are absolute paths (the source of moves from
// anywhere on disk). Reads go through a shared read cache per file, so a file
// opened by several readers at once is read from disk once. The accessor
// keeps no state of its own beyond its folder and label.
class HolvarAssetAccessorFolder : public HolvarAssetAccessor
{
public:
    HolvarAssetAccessorFolder(const CXString& folderPath, const CXString& label);
    // A folder accessor for an absolute folder ("/" gives the root accessor);
    // null, with a log line, for a path that is not absolute.
    static CXAutoReference<HolvarAssetAccessor> Make(const CXString& path, const CXString& label);

    std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t flags) override;
    std::unique_ptr<CXStream> OpenForWriting(const CXString& path, uint32_t mode) override;

    bool OpenAssetFileForReading(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                 uint32_t flags) override;
    bool OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                 uint32_t mode) override;
    bool GetFileList(CXAutoReference<HolvarAssetFileList>& out, const CXString& sub) override;
    bool FileExists(const CXString& sub) override;
    bool HasReadableFile(const CXString& sub) override { return FileExists(sub) && !IsFolder(sub); }
    bool DeleteFile(const CXString& sub, bool toTrash) override;
    bool RenameFile(const CXString& newSub, const CXString& oldSub) override;
    bool CreateFolder(const CXString& sub) override;
    bool IsEmpty() override;
    bool Exists() override;
    bool IsFolder(const CXString& sub) override;
    bool AccumulateContentHash(const CXString& sub, uint32_t& hash) override;
    bool MakeTempFilePath(CXString& out, const CXString& subFolder) override;
    bool IsFileFree(const CXString& sub) override;
    bool DeleteStorage(bool toTrash) override;
    bool PrepareStorage() override;
    bool GetLocationString(CXString& out) override;
    bool GetSubAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub,
                                 const CXString& label) override;
    bool GetSubAccessor(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub) override;
    bool GetAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& label) override;
    bool IsBuiltInLocation() override;
    bool IsEditingLocation() override;
    bool IsWritable() override { return true; }
    bool GetNativePath(CXString& out, const CXString& sub) override;
    bool LockNativePath(const CXString& sub) override;
    bool UnlockNativePath(const CXString& sub) override;
    bool MoveAside(CXString& asidePath) override;
    bool RestoreAside(const CXString& asidePath) override;
    bool DiscardAside(const CXString& asidePath) override;
    bool MoveFrom(HolvarAssetAccessor* source, const CXString& sourceSub) override;
    bool ExchangeFrom(HolvarAssetAccessor* source, const CXString& sourceSub) override;

    // The native path of sub, or empty when it is refused.
    CXString InternalResolveRelativePath(const CXString& sub) const;
    CXString GetFolderPath() const { return m_folderPath; }
    const CXString& GetLabel() const { return m_label; }

private:
    bool IsRoot() const { return m_folderPath.EqualsText("/"); }
    // The two halves of InternalResolveRelativePath: the path as written,
    // refused when ".." climbs out of the folder, and whether a link on it
    // leads out (each refusal logged). A question whose answer is no when the
    // entry is missing asks the second only of what is there.
    CXString ResolveAsWritten(const CXString& sub) const;
    bool LinksStayInside(const CXString& sub, const CXString& resolved) const;

    CXString m_folderPath;
    CXString m_label;
};
