#pragma once

#include "folders/KOBAccessorServices.h"

// The asset database's accessor seam served by the real accessors: folders
// open as HolvarAssetAccessorFolder, "arc:" locations as the one live
// HolvarAssetAccessorArchived of their archive, and storage paths, location
// strings and listings come from the accessors themselves, whatever their
// kind.
class HolvarAccessorServices final : public KOBAccessorServices
{
public:
    CXAutoReference<HolvarAssetAccessor> MakeFolderAccessor(const CXString& folder, const CXString& tag) override;
    CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* container,
                                                             const CXString& archiveName, const CXString& tag) override;
    CXString StoragePath(HolvarAssetAccessor* accessor) override;
    CXString LocationString(HolvarAssetAccessor* accessor) override;
    bool ListFolder(HolvarAssetAccessor* accessor, const CXString& name, std::vector<CXString>& entries) override;
    bool IsFolder(HolvarAssetAccessor* accessor, const CXString& name) override;
    void CollectDependencies(const KUID& self, const TagContainer& config, KUIDSet& out) override;

    // Installs the one instance into the database (the program does at start-up).
    static void Install();
};
