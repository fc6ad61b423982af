#pragma once

#include "database/KOBAssetValidator.h"

namespace NIMLib {

// The asset database's validator: the first pass over the asset's
// configuration ("config.chump" when the asset has one, else "config.txt")
// on a fresh data manager and container, then the second pass when the
// first lets it go on. Valid when both passes answer true; an asset whose
// configuration cannot be read is not valid.
class AssetValidator final : public KOBAssetValidator
{
public:
    bool ValidateAsset(const KUID& kuid, HolvarAssetAccessor* storage, KOBResultsSink& results) override;
};

} // namespace NIMLib
