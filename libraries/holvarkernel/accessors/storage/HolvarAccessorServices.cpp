/*
 * Answers the asset database's storage questions by passing them on to the accessors. Null
 * accessors are caught here and give an empty or false result. Where the kind of accessor matters,
 * a dynamic_cast picks out the folder accessor and the rest take the general path. Install has to
 * run before the database can reach this object.
 */
#include "storage/HolvarAccessorServices.h"

#include "config/KOBCollectConfigDependencies.h"
#include "lists/HolvarAssetFileList.h"
#include "paths/CXFileSystem.h"
#include "storage/HolvarAssetAccessorArchived.h"
#include "storage/HolvarAssetAccessorFolder.h"

CXAutoReference<HolvarAssetAccessor> HolvarAccessorServices::MakeFolderAccessor(const CXString& folder,
                                                                                const CXString& tag)
{
    return HolvarAssetAccessorFolder::Make(folder, tag);
}

CXAutoReference<HolvarAssetAccessor> HolvarAccessorServices::GetArchivedAccessor(HolvarAssetAccessor* container,
                                                                                 const CXString& archiveName,
                                                                                 const CXString& tag)
{
    if (!container || archiveName.IsEmpty())
        return {};
    // The leading "::" selects the free function; without it the call would find this method again
    // and recurse without end.
    return ::GetArchivedAccessor(container, archiveName, tag);
}

CXString HolvarAccessorServices::StoragePath(HolvarAssetAccessor* accessor)
{
    if (!accessor)
        return CXString();
    if (auto* folder = dynamic_cast<HolvarAssetAccessorFolder*>(accessor))
        return folder->GetFolderPath();
    // An archive's storage is its archive file.
    CXString path;
    // The empty sub path asks for the accessor's own place; an archived accessor ignores the sub
    // path and gives its archive file.
    accessor->GetNativePath(path, CXString());
    return path;
}

CXString HolvarAccessorServices::LocationString(HolvarAssetAccessor* accessor)
{
    CXString location;
    if (!accessor || !accessor->GetLocationString(location))
        return CXString();
    return location;
}

bool HolvarAccessorServices::ListFolder(HolvarAssetAccessor* accessor, const CXString& name,
                                        std::vector<CXString>& entries)
{
    // Cleared first, so a failed listing leaves no entries of an earlier one. True with no entries
    // means that a list was obtained but is empty.
    entries.clear();
    CXAutoReference<HolvarAssetFileList> list;
    if (!accessor || !accessor->GetFileList(list, name) || !list)
        return false;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        entries.push_back(path);
    }
    return true;
}

bool HolvarAccessorServices::IsFolder(HolvarAssetAccessor* accessor, const CXString& name)
{
    if (!accessor)
        return false;
    // The folder accessor counts an ".hvarc" file as a folder; the database
    // walks real folders and sizes archives as files.
    if (dynamic_cast<HolvarAssetAccessorFolder*>(accessor)) {
        CXString native;
        return accessor->GetNativePath(native, name) && CXFileSystem::IsDirectory(native);
    }
    return accessor->IsFolder(name);
}

void HolvarAccessorServices::CollectDependencies(const KUID& self, const TagContainer& config, KUIDSet& out)
{
    KOBCollectConfigDependencies(self, config, out);
}

void HolvarAccessorServices::Install()
{
    // The database keeps a pointer to this object, so it has to outlive the call; being static, it
    // does.
    static HolvarAccessorServices services;
    KOBAccessorServices::Install(&services);
}
