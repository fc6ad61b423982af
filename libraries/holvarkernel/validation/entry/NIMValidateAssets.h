#pragma once

#include "files/HolvarAssetAccessor.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class KOBResultsSink;

namespace NIMLib {

// One asset of a batch: its storage and the name of its configuration file
// ("config.chump" or "config.txt").
struct AssetToValidate
{
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString configFileName;
};

// Validates each asset (both passes) as its own job of the worker pool, each
// with a data manager and a container of its own; the definitions store is
// the only thing they share. Once all have run, each asset's findings go to
// the log in the order of the list, so the log reads as if they had run one
// after another. Returns, per asset, whether it is valid. Waits for its own
// jobs only; call it from a thread that is not one of the pool's workers.
std::vector<bool> ValidateAssetsOnWorkers(const std::vector<AssetToValidate>& assets, KOBResultsSink& log);

} // namespace NIMLib
