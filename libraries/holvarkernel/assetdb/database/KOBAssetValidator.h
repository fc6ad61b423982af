#pragma once

class KUID;
class HolvarAssetAccessor;
class KOBResultsSink;

// The asset validator as the index's status questions need it. The
// validation library and the operations layer sit above the database and
// install the real one at start-up; the default finds every asset valid and
// reports nothing, so an index without them never marks an asset faulty.
class KOBAssetValidator
{
public:
    virtual ~KOBAssetValidator() = default;

    // Validates the asset at the storage; its findings go to results with
    // the KUID as subject.
    virtual bool ValidateAsset(const KUID& kuid, HolvarAssetAccessor* storage, KOBResultsSink& results);
    // The storage lies in the installation's built-in content, which is
    // valid without a look. Default: its folder lies below the builtin folder.
    virtual bool IsBuiltInStorage(HolvarAssetAccessor* storage);
    // The program is on its way out: a result found now is dropped.
    virtual bool IsShuttingDown() { return false; }

    static KOBAssetValidator& Get();
    // Null puts the default back; returns the previous one.
    static KOBAssetValidator* Install(KOBAssetValidator* validator);
};
