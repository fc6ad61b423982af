#pragma once

#include "text/CXString.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"

#include <cstdint>
#include <memory>

class CXStream;
class CXStreamHolvarAsset;
class HolvarAssetFileList;

// Stream mode: create or truncate, write only.
inline constexpr uint32_t HolvarStreamModeCreateWrite = 26;

// Counted access to the files of one asset storage (a folder, or one ".hvarc"
// archive) by sub paths relative to its root, '/' separated; the empty sub
// path names the root. The configuration containers use only the two plain
// stream operations; the storage operations below are those of the accessor
// family (holvarkernel_accessors), whose streams and file lists are counted
// objects of that layer. Here every storage operation fails quietly, so an
// accessor that serves only files needs nothing more.
class HolvarAssetAccessor : public DynamicReferenceCount
{
public:
    // The file's stream, or null when it does not exist or cannot be opened.
    virtual std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t flags) = 0;
    // A stream that creates or replaces the file, or null. The file is complete
    // only once the stream's Close has succeeded.
    virtual std::unique_ptr<CXStream> OpenForWriting(const CXString& path, uint32_t mode) = 0;

    // Flags 2: no preload of the file's first part; 4 (with 2): hand the
    // stream out even when the file turns out unreadable.
    virtual bool OpenAssetFileForReading(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                         uint32_t flags);
    // The kernel's open mode (26 makes a new file).
    virtual bool OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub, uint32_t mode);
    // The direct children of the folder at sub.
    virtual bool GetFileList(CXAutoReference<HolvarAssetFileList>& out, const CXString& sub);
    virtual bool FileExists(const CXString& sub);
    // Whether a file can be read at sub, asked without logging a miss: a
    // search that probes several places (script includes) uses it. The
    // default opens the file; storages that know their files answer directly.
    virtual bool HasReadableFile(const CXString& sub);
    // Removed, or already absent.
    virtual bool DeleteFile(const CXString& sub, bool toTrash);
    // Never replaces an existing newSub.
    virtual bool RenameFile(const CXString& newSub, const CXString& oldSub);
    // True only for a newly made folder.
    virtual bool CreateFolder(const CXString& sub);
    virtual bool IsEmpty();
    virtual bool Exists();
    // An archive file counts as a folder.
    virtual bool IsFolder(const CXString& sub);
    // Folds a checksum of the tree at sub into the running value.
    virtual bool AccumulateContentHash(const CXString& sub, uint32_t& hash);
    // A sub path of a free file name in the folder, or empty.
    virtual bool MakeTempFilePath(CXString& out, const CXString& subFolder);
    // No shared read cache holds the file.
    virtual bool IsFileFree(const CXString& sub);
    virtual bool DeleteStorage(bool toTrash);
    virtual bool PrepareStorage();
    // The accessor's identity: "fld:...|label" or "arc:...|...|label".
    virtual bool GetLocationString(CXString& out);
    virtual bool GetSubAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub,
                                         const CXString& label);
    virtual bool GetSubAccessor(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub);
    virtual bool GetAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& label);
    virtual bool IsBuiltInLocation();
    virtual bool IsEditingLocation();
    virtual bool IsWritable();
    // Empty when refused.
    virtual bool GetNativePath(CXString& out, const CXString& sub);
    virtual bool LockNativePath(const CXString& sub);
    virtual bool UnlockNativePath(const CXString& sub);
    // The storage replacement steps: move the old storage aside, fill the
    // place from a source folder, then discard or restore the aside copy.
    virtual bool MoveAside(CXString& asidePath);
    virtual bool RestoreAside(const CXString& asidePath);
    virtual bool DiscardAside(const CXString& asidePath);
    virtual bool MoveFrom(HolvarAssetAccessor* source, const CXString& sourceSub);
    // Swaps an existing storage with a source folder in one step, leaving the
    // old contents at the source's place; false (nothing changed) where the
    // storage is missing or cannot be swapped, and the steps above are used.
    virtual bool ExchangeFrom(HolvarAssetAccessor* source, const CXString& sourceSub);
};
