#include "UtilAssetCommands.h"

#include "UtilAssetCommandServices.h"
#include "UtilCommandContext.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementString.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "results/ResultsLog.h"

#include <set>
#include <string>
#include <vector>

using utilcmd::Add;
using utilcmd::Fill;
using utilcmd::ParseStrict;
using utilcmd::Text;

namespace {

// The assets a group of boolean filters accepts, in KUID order.
KUIDSet FindWith(std::initializer_list<int32_t> kinds, KOBFilterElement* extra = nullptr)
{
    KOBFilterElementGroup group;
    for (int32_t kind : kinds)
        group.Add(new KOBFilterElementBool(kind));
    group.Add(extra);
    KUIDSet found;
    group.FindMatchingAssets(found);
    return found;
}

std::string Upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

void AddCountLine(ResultsLog* log, size_t count)
{
    Add(log, ResultsLevelSuccess,
        Fill("$(COUNT) : assets matching the specified criteria.", "count", std::to_string(count)));
}

void AddNumberedAssets(ResultsLog* log, const KUIDSet& kuids)
{
    int32_t index = 0;
    for (const KUID& kuid : kuids)
        Add(log, ResultsLevelSuccess, "+ #" + std::to_string(index++) + " : " + Text(kuid), kuid);
}

} // namespace

int32_t DispatchListCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                            int32_t argc, const char* const* argv, bool& handled)
{
    ResultsLog* log = context.CurrentLog();
    const int32_t args = argc - 2;
    handled = true;
    if (key == "list") {
        for (int32_t i = 2; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            const KUID kuid = ParseStrict(argument);
            if (kuid.IsNull()) {
                Add(log, ResultsLevelError, Fill("Expected KUID parameter but found \"$(text)\"", "text", argument));
                return -1;
            }
            Add(log, ResultsLevelSuccess, "+ #" + std::to_string(i - 2) + " : " + Text(kuid), kuid);
        }
        return 0;
    }
    if (key == "list-latest-versions") {
        KUIDSet set;
        for (int32_t i = 2; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            const KUID kuid = ParseStrict(argument);
            if (kuid.IsNull() && *argument) {
                Add(log, ResultsLevelError,
                    Fill("Invalid AssetID parameter for 'list-latest-versions': $(assetid).", "assetid", argument));
                return -1;
            }
            set.Insert(kuid);
        }
        KOBResolveObsoletionSet(set);
        for (const KUID& kuid : set)
            Add(log, ResultsLevelInformation, "", kuid);
        return 0;
    }
    if (key == "list-dependencies" || key == "list-dependants") {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing KUID parameter.");
            return -1;
        }
        const bool direct = args >= 2 && std::string(argv[argc - 1] ? argv[argc - 1] : "") == "direct";
        const bool dependants = key == "list-dependants";
        KUIDSet asked;
        for (int32_t i = 2; i < argc; ++i) {
            const KUID kuid = ParseStrict(argv[i]);
            if (!kuid.IsNull())
                asked.Insert(kuid);
        }
        KUIDSet set = asked;
        while (set.Size() > 0) {
            const size_t before = set.Size();
            KUIDSet round;
            for (const KUID& kuid : set) {
                if (dependants)
                    KOBGetAssetDependants(kuid, round);
                else
                    KOBGetAssetDependencies(kuid, round);
            }
            for (const KUID& kuid : round)
                set.Insert(kuid);
            if (direct || set.Size() == before)
                break;
        }
        for (const KUID& kuid : asked)
            set.Erase(kuid);
        for (const KUID& kuid : set)
            Add(log, ResultsLevelInformation, "", kuid);
        return 0;
    }
    if (key == "authors") {
        const KUIDSet found = FindWith(
            {KOBFilterElementBool::kLocal, KOBFilterElementBool::kLocallyAvailable, KOBFilterElementBool::kLocallyEnabled});
        // Byte order: upper case before lower case.
        std::set<std::string> names;
        for (const KUID& kuid : found) {
            KOBAssetInfo info;
            if (!KOBGetAssetInfo(kuid, info, 0))
                continue;
            const CXString name = UtilAssetCommandServices::Get().GetAuthorName(info.authorId);
            if (!name.IsEmpty())
                names.insert(std::string(name.View()));
        }
        for (const std::string& name : names)
            Add(log, ResultsLevelSuccess, name);
        return 0;
    }
    if (key == "searchbycategory") {
        const bool everywhere = firstKey == "-a";
        const std::string categories = everywhere ? (argc > 3 && argv[3] ? argv[3] : "") : firstKey;
        KOBFilterElementGroup group;
        if (!everywhere)
            group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocal));
        group.Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList,
                                             Zel::PString(Upper(categories).c_str())));
        KUIDSet found;
        group.FindMatchingAssets(found);
        if (found.Size() == 0) {
            Add(log, ResultsLevelError,
                "The category entered is either not valid or there's no asset that meets those criteria.");
            return -1;
        }
        AddCountLine(log, found.Size());
        AddNumberedAssets(log, found);
        return 0;
    }
    if (key == "search-by-keyword" && args == 1) {
        KOBFilterElementString filter(KOBFilterElementString::kKeywordList, Zel::PString(firstKey.c_str()));
        KUIDSet found;
        filter.FindMatchingAssets(found);
        AddCountLine(log, found.Size());
        AddNumberedAssets(log, found);
        return 0;
    }
    if (key == "countbuiltins") {
        if (AssetIndex::Global().GetRepairLevel() != 0) {
            Add(log, ResultsLevelError, "0");
            return -1;
        }
        const KUIDSet found = FindWith(
            {KOBFilterElementBool::kLocal, KOBFilterElementBool::kLocallyAvailable, KOBFilterElementBool::kCompatible});
        Add(log, ResultsLevelSuccess, std::to_string(found.Size()));
        return 0;
    }
    handled = false;
    return -1;
}
