/*
 * Answers the world's questions about assets by forwarding them to the asset database and
 * converting the results into the caller's types.
 */
#include "persistence/W2AssetServices.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"

#include <vector>

SpecReference W2AssetServices::GetSpec(const KUID& kuid, SpecTypeTest test)
{
    SpecReference out;
    // The lookup gets a copy, so the caller's KUID stays unchanged.
    KUID wanted = kuid;
    KOBGetSpecFromAsset(out, nullptr, wanted, test, false, false);
    return out;
}

TagContainer W2AssetServices::GetAssetConfig(const KUID& kuid)
{
    TagContainer copy;
    copy.CopyFrom(KOBGetAssetConfig(kuid));
    return copy;
}

CXString W2AssetServices::GetAssetName(const KUID& kuid)
{
    return KOBGetAssetName(kuid);
}

CXString W2AssetServices::GetAssetDescription(const KUID& kuid)
{
    const Zel::PString text = KOBGetAssetConfig(kuid).GetString(Zel::PString("description"));
    return CXString(text.Text() ? text.Text() : "");
}

// Goes one level deep. The finds are gathered in a second set and merged afterwards, and members
// already present do not count as growth. A caller that wants indirect dependencies too can repeat
// the call until it returns false.
bool W2AssetServices::AddDirectDependencies(KUIDSet& set)
{
    KUIDSet added;
    KOBAddDependenciesOfSet(set, added);
    bool grew = false;
    for (const KUID& kuid : added)
        if (set.Insert(kuid).second)
            grew = true;
    return grew;
}

void W2AssetServices::ResolveLocalObsoletions(KUIDSet& set)
{
    KOBResolveLocalObsoletionSet(set);
}

// When the result is false, out is left untouched.
bool W2AssetServices::DescribeLocalAsset(const KUID& kuid, LocalAsset& out)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, kKOBInfoName) || !(info.status[0] & KOBAssetInfo::kLocal))
        return false;
    out.name = info.name;
    // What the saved game's check before a load compares with the asset as
    // it is then (SavegameAssetSpec::CheckDependencies): unmodified here and
    // original, and the index record's stamp.
    out.statusFlag = !info.IsLocallyModified() && info.IsPristine() ? 1 : 0;
    out.recordWord = uint32_t(info.localStamp);
    return true;
}
