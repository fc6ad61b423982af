#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <vector>

class HolvarAssetAccessor;
class KUIDSet;
class TagContainer;

// What the database's folder and location code needs of the asset accessor
// family, which sits above it: the folder accessor itself, the archived
// accessor table, the storage path and location string of any accessor, and
// folder listing. The accessors' subsystem installs its implementation at
// start-up; until then folders are opened with the configuration containers'
// plain folder accessor and archives are not available.
class KOBAccessorServices
{
public:
    virtual ~KOBAccessorServices() = default;

    // The accessor of an absolute folder with its tag.
    virtual CXAutoReference<HolvarAssetAccessor> MakeFolderAccessor(const CXString& folder, const CXString& tag);

    // The live archived accessor for the triple, else a new registered one;
    // null when archives are not available.
    virtual CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* container,
                                                                     const CXString& archiveName, const CXString& tag);
    // The path of an empty file name in the accessor: the asset's folder, or
    // the archive file of an archived asset.
    virtual CXString StoragePath(HolvarAssetAccessor* accessor);
    // The "fld:" or "arc:" text the accessor describes itself with.
    virtual CXString LocationString(HolvarAssetAccessor* accessor);
    // The entries (paths relative to the accessor) of one of its folders ("" is
    // the top); false when it cannot be listed.
    virtual bool ListFolder(HolvarAssetAccessor* accessor, const CXString& name, std::vector<CXString>& entries);
    virtual bool IsFolder(HolvarAssetAccessor* accessor, const CXString& name);
    // Adds the KUIDs an asset's configuration depends on (the accessors' one
    // dependency rule); the default knows no rule and adds nothing.
    virtual void CollectDependencies(const KUID& self, const TagContainer& config, KUIDSet& out);

    // The installed services, or the defaults.
    static KOBAccessorServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBAccessorServices* Install(KOBAccessorServices* services);
};
