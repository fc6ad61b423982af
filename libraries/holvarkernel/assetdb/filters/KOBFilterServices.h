#pragma once

#include "kuid/KUID.h"

#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

class AssetIndexRec;
class KUIDSet;

// What the filters ask of layers above the index: validation, the
// dependency and obsoletion tables, the archive table, asset groups and the
// current user. The defaults answer from what the record and the index
// already hold (cached bits, the group table, no replacements, no archives), so a search
// works before the owners install theirs. Install returns the previous
// services; null puts the defaults back. Calls come from the index's search
// workers at once: implementations are thread-safe.
class KOBFilterServices
{
public:
    virtual ~KOBFilterServices() = default;

    static KOBFilterServices& Get();
    static KOBFilterServices* Install(KOBFilterServices* services);

    // Validates the asset now; afterwards the record's faulty, has-warnings
    // and validated bits hold the answer. Default: nothing to run, the bits
    // stay as they are.
    virtual void ValidateAssetNow(AssetIndexRec& record);
    // The record's dependency tests (an installed, enabled copy is checked
    // by the caller). Default: the cached bits when they are known, else
    // false.
    virtual bool HasMissingDependencies(AssetIndexRec& record);
    virtual bool HasFaultyDependencies(AssetIndexRec& record);
    // No newer version is known than the newest installed one.
    virtual bool IsUpToDate(const KUID& kuid);
    // The newest asset among all known ones that replaces kuid, or kuid
    // itself.
    virtual KUID ResolveObsoletion(const KUID& kuid);
    // For a KUID with a record: the newest installed asset that replaces it,
    // or the KUID itself; the null KUID when there is no record.
    virtual KUID GetReplacingAsset(const KUID& kuid);
    // Whether an open multi-asset archive holds the KUID. Default false.
    virtual bool IsInArchive(const KUID& kuid);
    // Adds the members the index keeps for an asset group: by default the
    // assets the group table lists as naming it.
    virtual void GetAssetGroupMembers(const KUID& group, KUIDSet& members);
    // The current user's own user id, -2 when there is none.
    virtual int32_t GetCurrentUserId();
    // The user id the author-name look-up knows for a name, 0 when none.
    virtual int32_t GetAuthorIdByName(const char* name);
    // The region table: every distinct region name once, and the two-letter
    // code of a name (any letter case), empty when none. Default: no regions.
    virtual std::vector<Zel::PString> GetRegionNames();
    virtual Zel::PString GetRegionCode(const char* name);
};
