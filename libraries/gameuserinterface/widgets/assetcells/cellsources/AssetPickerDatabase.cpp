/*
 * Answers an asset picker's filter from the content database's index. Find has MakeTree turn the
 * filter into a tree of filter elements, runs that tree once into a KUID set, then reads the
 * record of each hit and copies what the picker shows. A filter with neither category nor bypass
 * gives no tree, and so an empty list without a search. Nothing is kept between calls, so a
 * repeated call searches anew.
 */
#include "cellsources/AssetPickerDatabase.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementString.h"
#include "kuid/KUIDSet.h"

#include <memory>

namespace assetpicker {

// A category text as a list pattern; an empty one would match every list.
KOBFilterElement* CategoryTest(const std::string& category)
{
    if (category.empty())
        return nullptr;
    return new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString(category.c_str()));
}

std::unique_ptr<KOBFilterElementGroup> MakeTree(const AssetPickerFilter& filter)
{
    KOBFilterElement* category = CategoryTest(filter.category);
    KOBFilterElement* bypass = CategoryTest(filter.bypass);
    // An OR group of nothing would match everything.
    if (!category && !bypass)
        return nullptr;
    auto either = std::make_unique<KOBFilterElementGroup>();
    either->SetMatchAll(0);
    if (category) {
        // The group test sits beside the category in a group of its own, so it does not narrow the
        // bypass. With category RES, group G and bypass AIR the test is (RES and in G) or AIR: an
        // AIR asset outside G is still listed.
        auto* own = new KOBFilterElementGroup(category);
        if (!filter.group.IsNull())
            own->Add(new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetGroup, filter.group));
        either->Add(own);
    }
    if (bypass)
        either->Add(bypass);
    // The root keeps the default of matching all its elements; only the inner group was switched
    // to "any" by SetMatchAll(0).
    auto tree = std::make_unique<KOBFilterElementGroup>(either.release());
    using Bool = KOBFilterElementBool;
    for (int32_t kind : {Bool::kLocal, Bool::kLocallyAvailable, Bool::kLocallyEnabled, Bool::kCompatible,
                         Bool::kListingPrivilege})
        tree->Add(new Bool(kind));
    for (int32_t kind : {Bool::kObsolete, Bool::kHasMissingDependencies, Bool::kHasFaultyDependencies, Bool::kFaulty})
        tree->AddNot(new Bool(kind));
    return tree;
}

} // namespace assetpicker

std::vector<PickerAsset> AssetPickerDatabase::Find(const AssetPickerFilter& filter)
{
    std::vector<PickerAsset> out;
    const std::unique_ptr<KOBFilterElementGroup> tree = assetpicker::MakeTree(filter);
    if (!tree)
        return out;
    KUIDSet found;
    tree->FindMatchingAssets(found);
    for (const KUID& kuid : found) {
        KOBAssetInfo info;
        // A record that cannot be read drops its asset from the list; the health part is what the
        // status test below relies on.
        if (!KOBGetAssetInfo(kuid, info, kKOBInfoName | kKOBInfoCategories | kKOBInfoHealth | kKOBInfoDependencies))
            continue;
        // The index's dependency tests may not have been worked out for a record the search
        // accepted: the record's own health answers again.
        constexpr uint8_t kProblems =
            KOBAssetInfo::kFaulty | KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies;
        if (info.status[1] & kProblems)
            continue;
        PickerAsset asset;
        asset.kuid = kuid;
        asset.name = info.name.Text();
        asset.categories = info.categoryClass.Text();
        // The group asked for, not one read from the record: a hit through the bypass carries it
        // too.
        asset.group = filter.group;
        out.push_back(std::move(asset));
    }
    return out;
}

KUID AssetPickerDatabase::ResolveObsolete(const KUID& kuid)
{
    return kuid.IsNull() ? kuid : KOBResolveLocalObsoletion(kuid);
}

void AssetPickerDatabase::InstallForProgram()
{
    static AssetPickerDatabase catalogue;
    AssetPickerCatalogue::Set(&catalogue);
}
