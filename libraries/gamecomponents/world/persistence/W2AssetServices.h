#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "persistence/W2ServiceSlot.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"

#include <cstdint>

class KUIDSet;
class W2WorldState;

// What the world's files need of the asset database and the spec manager.
// The defaults ask the program's own database; tests install their own.
class W2AssetServices : public W2ServiceSlot<W2AssetServices>
{
public:
    virtual ~W2AssetServices() = default;

    // The asset's spec with one use, or the empty reference.
    virtual SpecReference GetSpec(const KUID& kuid, SpecTypeTest test);
    // A copy of the asset's configuration (empty when unknown).
    virtual TagContainer GetAssetConfig(const KUID& kuid);
    virtual CXString GetAssetName(const KUID& kuid);
    virtual CXString GetAssetDescription(const KUID& kuid);
    // Adds the direct dependencies of every member; true when any was new.
    virtual bool AddDirectDependencies(KUIDSet& set);
    // Each member as its installed replacement.
    virtual void ResolveLocalObsoletions(KUIDSet& set);
    // What a saved game's dependency table records of an asset (the flag: not
    // locally modified and original; the word: its index record's stamp), as
    // the saved game's check reads them; false when it is not installed locally.
    struct LocalAsset
    {
        CXString name;
        uint8_t statusFlag = 0;
        uint32_t recordWord = 0;
    };
    virtual bool DescribeLocalAsset(const KUID& kuid, LocalAsset& out);
    // The session's asset restriction list starts restricting.
    virtual void BeginAssetRestriction(W2WorldState&, const KUID&) {}
};
