/*
 * Gives the answers of an asset location that offers nothing: no files, no folders, no native path
 * and no storage to change. Requests are refused without side effects beyond clearing some output
 * arguments. HasReadableFile is the one method that does work, by trying OpenForReading.
 */
#include "files/HolvarAssetAccessor.h"

#include "streams/CXStream.h"

// The stream reference is left as it was, so a caller must go by the result and not by the
// reference.
bool HolvarAssetAccessor::OpenAssetFileForReading(CXAutoReference<CXStreamHolvarAsset>&, const CXString&, uint32_t)
{
    return false;
}

bool HolvarAssetAccessor::OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>&, const CXString&, uint32_t)
{
    return false;
}

// The list reference is not reset on refusal either.
bool HolvarAssetAccessor::GetFileList(CXAutoReference<HolvarAssetFileList>&, const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::FileExists(const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::HasReadableFile(const CXString& sub)
{
    // The answer comes from a real attempt to open the file, so it costs as much as an open and
    // does not consult FileExists.
    return OpenForReading(sub, 0) != nullptr;
}

bool HolvarAssetAccessor::DeleteFile(const CXString&, bool)
{
    return false;
}

bool HolvarAssetAccessor::RenameFile(const CXString&, const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::CreateFolder(const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::IsEmpty()
{
    // Agrees with Exists: a location that is not there holds nothing.
    return true;
}

bool HolvarAssetAccessor::Exists()
{
    return false;
}

bool HolvarAssetAccessor::IsFolder(const CXString&)
{
    return false;
}

// The hash argument stays unchanged, so a value accumulated so far survives the refusal.
bool HolvarAssetAccessor::AccumulateContentHash(const CXString&, uint32_t&)
{
    return false;
}

bool HolvarAssetAccessor::MakeTempFilePath(CXString& out, const CXString&)
{
    // Clearing keeps a path from an earlier call from being taken for a new one.
    out.Clear();
    return false;
}

bool HolvarAssetAccessor::IsFileFree(const CXString&)
{
    // True whatever the name, since no file is looked up.
    return true;
}

bool HolvarAssetAccessor::DeleteStorage(bool)
{
    return false;
}

bool HolvarAssetAccessor::PrepareStorage()
{
    return false;
}

bool HolvarAssetAccessor::GetLocationString(CXString& out)
{
    out.Clear();
    return false;
}

bool HolvarAssetAccessor::GetSubAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString&,
                                                  const CXString&)
{
    // Drops an accessor the caller's reference may still hold, so refusal leaves it empty.
    out.Reset();
    return false;
}

bool HolvarAssetAccessor::GetSubAccessor(CXAutoReference<HolvarAssetAccessor>& out, const CXString&)
{
    out.Reset();
    return false;
}

bool HolvarAssetAccessor::GetAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString&)
{
    out.Reset();
    return false;
}

bool HolvarAssetAccessor::IsBuiltInLocation()
{
    return false;
}

bool HolvarAssetAccessor::IsEditingLocation()
{
    return false;
}

bool HolvarAssetAccessor::IsWritable()
{
    return false;
}

bool HolvarAssetAccessor::GetNativePath(CXString& out, const CXString&)
{
    out.Clear();
    return false;
}

bool HolvarAssetAccessor::LockNativePath(const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::UnlockNativePath(const CXString&)
{
    return false;
}

// Nothing is moved, so the path comes back empty; RestoreAside and DiscardAside accordingly refuse
// any path.
bool HolvarAssetAccessor::MoveAside(CXString& asidePath)
{
    asidePath.Clear();
    return false;
}

bool HolvarAssetAccessor::RestoreAside(const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::DiscardAside(const CXString&)
{
    return false;
}

// The source accessor is not dereferenced, so a null pointer is refused like any other.
bool HolvarAssetAccessor::MoveFrom(HolvarAssetAccessor*, const CXString&)
{
    return false;
}

bool HolvarAssetAccessor::ExchangeFrom(HolvarAssetAccessor*, const CXString&)
{
    return false;
}
