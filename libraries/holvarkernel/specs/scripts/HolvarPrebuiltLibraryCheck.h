#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

// Whether the compiled script libraries a package brought for an asset may
// be taken into the library cache. Compiled libraries are code the script
// machine runs, and their range checks cannot tell a hand-made file from a
// compiled one, so only libraries whose package manifest was signed and whose
// files match the manifest's hashes may be taken. The defaults take none:
// every script is compiled here from its sources. An installation that
// verifies package signatures installs its own check.
class HolvarPrebuiltLibraryCheck
{
public:
    virtual ~HolvarPrebuiltLibraryCheck() = default;
    // The folder of the asset's prebuilt libraries inside its package.
    virtual bool MayRestore(const KUID& kuid, const CXString& sourceFolder);

    static HolvarPrebuiltLibraryCheck& Get();
    // Null puts the defaults back; returns the previous check.
    static HolvarPrebuiltLibraryCheck* Install(HolvarPrebuiltLibraryCheck* check);
};
