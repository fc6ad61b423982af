#pragma once

#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"
#include "streams/CXResult.h"
#include "sync/ZelReadWriteLock.h"

#include <atomic>
#include <map>

class CXStreamHolvarAsset;

// The storage of an asset in one ".hvarc" archive file (layout in
// HolvarAssetAccessorArchived.cpp) that lies in another storage, its parent.
// The header is read once into a table of entries; each entry is served as a
// read-only window of the one archive stream. Archives are never changed in
// place: a new one is written whole from a folder under a temporary name
// beside the old one and renamed over it (MoveFrom), so a writer killed at
// any moment leaves the old archive or the new one, never a part of either;
// "moving aside" only closes the old one, which keeps its name until then. There is one live accessor per location string, so
// every user of an archive shares its table and its open file. A damaged
// archive reads as one without entries.
class HolvarAssetAccessorArchived : public HolvarAssetAccessor
{
public:
    struct Entry
    {
        uint64_t offset = 0;
        uint64_t size = 0;
    };

    ~HolvarAssetAccessorArchived() override;

    std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t flags) override;
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }

    bool OpenAssetFileForReading(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                 uint32_t flags) override;
    bool OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                 uint32_t mode) override;
    bool GetFileList(CXAutoReference<HolvarAssetFileList>& out, const CXString& sub) override;
    bool FileExists(const CXString& sub) override;
    bool HasReadableFile(const CXString& sub) override { return FileExists(sub) && !IsFolder(sub); }
    bool DeleteFile(const CXString&, bool) override { return false; }
    bool RenameFile(const CXString&, const CXString&) override { return false; }
    bool CreateFolder(const CXString&) override { return false; }
    bool IsEmpty() override;
    bool Exists() override;
    bool IsFolder(const CXString& sub) override;
    bool AccumulateContentHash(const CXString& sub, uint32_t& hash) override;
    bool MakeTempFilePath(CXString& out, const CXString& subFolder) override;
    bool IsFileFree(const CXString&) override { return true; }
    bool DeleteStorage(bool toTrash) override;
    bool PrepareStorage() override;
    bool GetLocationString(CXString& out) override;
    bool GetSubAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub,
                                 const CXString& label) override;
    bool GetSubAccessor(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub) override;
    bool GetAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& label) override;
    bool IsBuiltInLocation() override;
    bool IsEditingLocation() override;
    bool IsWritable() override { return false; }
    bool GetNativePath(CXString& out, const CXString& sub) override;
    bool LockNativePath(const CXString&) override { return true; }
    bool UnlockNativePath(const CXString&) override { return true; }
    bool MoveAside(CXString& asidePath) override;
    bool RestoreAside(const CXString& asidePath) override;
    bool DiscardAside(const CXString& asidePath) override;
    bool MoveFrom(HolvarAssetAccessor* source, const CXString& sourceSub) override;

    bool FindEntry(const CXString& name, Entry& entry);
    // The n-th entry, in table order, whose name begins with the prefix.
    bool FindEntryWithPrefix(const CXString& prefix, uint32_t n, CXString& name, Entry& entry);

    uint32_t GetContentValue() const { return m_contentValue; }

private:
    friend CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* parent,
                                                                    const CXString& archivePath, const CXString& label);
    struct Less
    {
        bool operator()(const CXString& a, const CXString& b) const { return a.Less(b); }
    };

    HolvarAssetAccessorArchived(HolvarAssetAccessor* parent, const CXString& archivePath, const CXString& label,
                                const CXString& location);

    bool EnsureOpen();
    bool ReadArchiveHeader();
    // The files below sub of a source storage, by entry name; false (with a
    // log line) when the folder cannot be walked.
    // top: the native folder being packed; nothing a link leads out of it to
    // is taken in.
    CXResult CollectSourceFiles(HolvarAssetAccessor* source, const CXString& sub, const CXString& prefix,
                                const CXString& top);
    // temporary: the sub path of the new archive while it is not yet in place.
    bool MoveFromLocked(HolvarAssetAccessor* source, const CXString& sourceSub, CXString& temporary);

    std::atomic<bool> m_opened{false};
    CXAutoReference<HolvarAssetAccessor> m_parent;
    CXString m_archivePath;
    CXString m_label;
    CXString m_location;
    CXAutoReference<CXStreamHolvarAsset> m_archiveStream;
    Zel::ReadWriteLock m_lock;
    std::map<CXString, Entry, Less> m_entries;
    uint32_t m_contentValue = 0;
};

// The one live archived accessor of (parent, archive sub path, label), or a
// new one; the only way to obtain an archived accessor.
CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* parent, const CXString& archivePath,
                                                         const CXString& label);
