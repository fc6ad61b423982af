#include "entry/NIMAssetValidator.h"

#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "manager/NIMDataManager.h"

namespace NIMLib {

bool AssetValidator::ValidateAsset(const KUID&, HolvarAssetAccessor* storage, KOBResultsSink& results)
{
    if (!storage)
        return false;
    const CXAutoReference<HolvarAssetAccessor> accessor = CXAutoReference<HolvarAssetAccessor>::Share(storage);
    const CXString configuration(storage->FileExists(CXString("config.chump")) ? "config.chump" : "config.txt");
    DataManager manager;
    // A committed asset must carry its compiled textures.
    manager.outsideEditingFolder = !storage->IsEditingLocation();
    Container root(&manager);
    if (!ValidateAssetConfigFile(accessor, configuration, results, root))
        return false;
    return root.ValidateSecondPass(results);
}

} // namespace NIMLib
