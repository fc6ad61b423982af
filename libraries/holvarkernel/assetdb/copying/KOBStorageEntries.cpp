#include "copying/KOBStorageEntries.h"

#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "paths/CXFileSystem.h"

namespace {

CXString NativePath(HolvarAssetAccessor* storage, const CXString& name)
{
    CXString path = KOBAccessorServices::Get().StoragePath(storage);
    if (!path.IsEmpty() && !name.IsEmpty())
        path.AppendPathComponent(name.Text());
    return path;
}

} // namespace

bool KOBStorageEntryExists(HolvarAssetAccessor* storage, const CXString& name, bool folder)
{
    if (!storage)
        return false;
    if (folder ? storage->IsFolder(name) : storage->FileExists(name))
        return true;
    const CXString path = NativePath(storage, name);
    if (path.IsEmpty())
        return false;
    return folder ? CXFileSystem::IsDirectory(path) : CXFileSystem::Exists(path) && !CXFileSystem::IsDirectory(path);
}

bool KOBListStorageFolder(HolvarAssetAccessor* storage, const CXString& name, std::vector<CXString>& entries)
{
    return storage && KOBAccessorServices::Get().ListFolder(storage, name, entries);
}

bool KOBIsStorageFolder(HolvarAssetAccessor* storage, const CXString& name)
{
    return storage && (storage->IsFolder(name) || KOBAccessorServices::Get().IsFolder(storage, name));
}

bool KOBMakeStorageFolder(HolvarAssetAccessor* storage, const CXString& name)
{
    if (!storage)
        return false;
    if (storage->CreateFolder(name) || storage->IsFolder(name))
        return true;
    const CXString path = NativePath(storage, name);
    if (path.IsEmpty())
        return false;
    if (!CXFileSystem::IsDirectory(path))
        CXFileSystem::CreateDirectory(path);
    return CXFileSystem::IsDirectory(path);
}

CXString KOBStorageLocationString(HolvarAssetAccessor* storage)
{
    CXString location;
    if (!storage)
        return location;
    if (storage->GetLocationString(location) && !location.IsEmpty())
        return location;
    return KOBAccessorServices::Get().LocationString(storage);
}

bool KOBDeleteStorageEntry(HolvarAssetAccessor* storage, const CXString& name)
{
    if (!storage)
        return false;
    if (storage->DeleteFile(name, false))
        return true;
    const CXString path = NativePath(storage, name);
    return !path.IsEmpty() && KOBPrune(path);
}
