#pragma once

#include "database/KOBAssetValidator.h"

namespace NIMLib {

// The asset database's validator: the first pass over the asset's
// configuration ("config.chump" when the asset has one, else "config.txt")
// on a fresh data manager and container, then the second pass when the
// first lets it go on. Valid when both passes answer true and neither wrote
// an error entry (some checks report an error and let the pass go on), so the
// database's faulty flag and a validation's error count agree; an asset whose
// configuration cannot be read is not valid.
class AssetValidator final : public KOBAssetValidator
{
public:
    bool ValidateAsset(const KUID& kuid, HolvarAssetAccessor* storage, KOBResultsSink& results) override;
};

} // namespace NIMLib
