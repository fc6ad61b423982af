#pragma once

#include "files/HolvarAssetAccessor.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

class KOBResultsSink;
class TagContainer;

namespace NIMLib {

class Container;

// The front door of the validation for one asset. The caller makes a
// DataManager and a top-level Container on it, calls ValidateAssetConfigFile
// with "config.chump" when the asset has one (else "config.txt"), and, when
// that answers true, Container::ValidateSecondPass on the same container.
// Findings reach the log with the asset's KUID as subject.

// Start-up: where the installation's resources folder is.
bool Initialise(const CXString& resourcesFolder);

// False, with nothing logged, for a configuration file that cannot be read
// or holds no tag.
bool ValidateAssetConfigFile(const CXAutoReference<HolvarAssetAccessor>& accessor, const CXString& configFileName,
                             KOBResultsSink& log, Container& container);

// The first pass on a loaded configuration (changed in place).
bool ValidateAsset(const CXAutoReference<HolvarAssetAccessor>& accessor, TagContainer& configuration,
                   KOBResultsSink& log, Container& container);

} // namespace NIMLib
