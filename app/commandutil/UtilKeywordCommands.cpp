#include "UtilAssetCommands.h"

#include "UtilCommandContext.h"
#include "assetapi/KOBAssetEdits.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementString.h"
#include "folders/KOBLocation.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDSet.h"
#include "paths/CXFileSystem.h"
#include "results/ResultsLog.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using utilcmd::Add;
using utilcmd::Fill;
using utilcmd::ParseStrict;

namespace {

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = list.find(';', start);
        const std::string word = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty())
            words.push_back(word);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return words;
}

std::string JoinList(const std::vector<std::string>& words)
{
    std::string list;
    for (const std::string& word : words) {
        if (!list.empty())
            list.push_back(';');
        list += word;
    }
    return list;
}

CXAutoReference<HolvarAssetAccessor> RootAccessor()
{
    return GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
}

bool HasExtension(const CXString& path, const char* extension)
{
    return path.GetPathExtensionLower() == CXString(extension);
}

} // namespace

CXString KOBAddKeywords(const CXString& list, const CXString& words)
{
    std::vector<std::string> merged = SplitList(std::string(list.View()));
    for (const std::string& word : SplitList(std::string(words.View())))
        if (std::find(merged.begin(), merged.end(), word) == merged.end())
            merged.push_back(word);
    const std::string text = JoinList(merged);
    return CXString::Make(text.data(), text.size());
}

CXString KOBRemoveKeywords(const CXString& list, const CXString& words)
{
    const std::vector<std::string> removed = SplitList(std::string(words.View()));
    std::vector<std::string> kept;
    for (const std::string& word : SplitList(std::string(list.View())))
        if (std::find(removed.begin(), removed.end(), word) == removed.end())
            kept.push_back(word);
    const std::string text = JoinList(kept);
    return CXString::Make(text.data(), text.size());
}

// One string tag per asset, named with its KUID, holding its keywords.
bool BackupAssetKeywords(const CXString& path)
{
    KOBFilterElementGroup everything;
    KUIDSet found;
    everything.FindMatchingAssets(found);
    TagContainer backup = TagContainer::MakeNew();
    for (const KUID& kuid : found)
        backup.SetString(TagContainer::MakeTagName(kuid.ToString().TextOrEmpty()),
                         Zel::PString(KOBGetAssetKeywords(kuid).Text()));
    const CXAutoReference<HolvarAssetAccessor> root = RootAccessor();
    return root && backup.SaveToFile(root.Get(), path, "txt");
}

bool ImportAssetKeywords(const CXString& path)
{
    const CXAutoReference<HolvarAssetAccessor> root = RootAccessor();
    TagContainer keywords = TagContainer::MakeNew();
    if (!root || !CXFileSystem::Exists(path) || !keywords.LoadFromFile(root.Get(), path, "txt"))
        return false;
    const uint64_t count = keywords.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = keywords.GetTagName(i);
        const KUID kuid = KUID::Parse(name.TextOrEmpty(), false);
        if (!kuid.IsNull())
            KOBSetAssetKeywords(kuid, CXString(keywords.GetString(name).TextOrEmpty()));
    }
    return true;
}

namespace {

// Whether a local, listed, not obsolete consist of that name exists.
bool HasConsistNamed(const char* name)
{
    KOBFilterElementGroup group;
    group.Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString("CN")));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocal));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocallyAvailable));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kListingPrivilege));
    group.AddNot(new KOBFilterElementBool(KOBFilterElementBool::kObsolete));
    KUIDSet found;
    group.FindMatchingAssets(found);
    for (const KUID& kuid : found) {
        KOBAssetInfo info;
        if (KOBGetAssetInfo(kuid, info, kKOBInfoName) && CXString(name).EqualsTextNoCase(info.name.Text()))
            return true;
    }
    return false;
}

// A new consist asset from one train of an old consist list.
void ImportConsist(const TagContainer& train, ResultsLog* log)
{
    const Zel::PString name = train.GetString(TagContainer::MakeTagName("name"));
    const TagContainer list = train.GetSoup(TagContainer::MakeTagName("list"));
    if (HasConsistNamed(name.TextOrEmpty()))
        return;
    KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), "", kKOBCreateWriteConfig);
    if (!handle.IsValid())
        return;
    const CXAutoReference<HolvarAssetAccessor> folder = handle.GetAccessor();
    TagContainer config = TagContainer::MakeNew();
    if (!folder || !config.LoadFromFile(folder.Get(), CXString("config.txt"), "txt"))
        return;
    config.SetString(TagContainer::MakeTagName("kind"), Zel::PString("consist"));
    config.SetString(TagContainer::MakeTagName("username"), name);
    config.SetFloat(TagContainer::MakeTagName("holvar-build"), 3.1f);
    TagContainer cars = TagContainer::MakeNew();
    KUIDSet distinct;
    for (int32_t n = 0;; ++n) {
        const std::string index = std::to_string(n);
        const Zel::PString carTag = TagContainer::MakeTagName(("car-" + index).c_str());
        if (!list.HasTag(carTag))
            break;
        const KUID car = list.GetAsKUID(carTag, KUID::Null());
        TagContainer entry = TagContainer::MakeNew();
        entry.SetKUID(TagContainer::MakeTagName("car-kuid"), car);
        entry.SetInt(TagContainer::MakeTagName("car-num"),
                     list.GetInt(TagContainer::MakeTagName(("num-" + index).c_str()), 0));
        entry.SetInt(TagContainer::MakeTagName("car-dir"),
                     list.GetInt(TagContainer::MakeTagName(("dir-" + index).c_str()), 0) != 0 ? 1 : 0);
        cars.SetSoup(carTag, entry);
        if (!car.IsNull())
            distinct.Insert(car);
    }
    config.SetSoup(TagContainer::MakeTagName("consist-list"), cars);
    TagContainer table = TagContainer::MakeNew();
    int32_t position = 0;
    for (const KUID& car : distinct)
        table.SetKUID(TagContainer::MakeTagName(std::to_string(position++).c_str()), car);
    config.SetSoup(TagContainer::MakeTagName("kuid-table"), table);
    if (!config.SaveToFile(folder.Get(), CXString("config.txt"), "txt"))
        return;
    KOBCommitAssetEdits(handle, 0, log, nullptr);
}

} // namespace

int32_t DispatchKeywordCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                               int32_t argc, const char* const* argv, bool& handled)
{
    ResultsLog* log = context.CurrentLog();
    const int32_t args = argc - 2;
    handled = true;
    if (key == "backupkeywords") {
        const CXString path = ResolveCommandPath(context, args >= 1 && *argv[2] ? argv[2] : "KeywordsBackup.dat");
        if (!BackupAssetKeywords(path)) {
            Add(log, ResultsLevelError, Fill("Unable to write keyword file \"$(path)\"", "path", path.Text()));
            return -1;
        }
        return 0;
    }
    if (key == "importkeywords") {
        const CXString path = ResolveCommandPath(context, args >= 1 && *argv[2] ? argv[2] : "KeywordsDump.dat");
        if (!ImportAssetKeywords(path)) {
            Add(log, ResultsLevelError, Fill("Unable to read keyword file \"$(path)\"", "path", path.Text()));
            return -1;
        }
        return 0;
    }
    if ((key == "add-keyword" || key == "remove-keyword") && args >= 1) {
        const bool adding = key == "add-keyword";
        const CXString words = KOBNormaliseTagList(firstKey.c_str());
        for (int32_t i = 3; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            if (!*argument)
                continue;
            const KUID kuid = ParseStrict(argument);
            if (kuid.IsNull() || !AssetIndex::Global().IsKnown(kuid)) {
                Add(log, ResultsLevelError,
                    Fill("Invalid AssetID parameter for '" + key + "': $(assetid).", "assetid", argument));
                continue;
            }
            const CXString list = KOBGetAssetKeywords(kuid);
            KOBSetAssetKeywords(kuid, adding ? KOBAddKeywords(list, words) : KOBRemoveKeywords(list, words));
        }
        return 0;
    }
    if (key == "importconsists") {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing input path parameter.");
            return -1;
        }
        const CXString path = ResolveCommandPath(context, argv[2]);
        const CXAutoReference<HolvarAssetAccessor> root = RootAccessor();
        TagContainer trains = TagContainer::MakeNew();
        if (!root || !CXFileSystem::Exists(path) || !trains.LoadFromFile(root.Get(), path)) {
            Add(log, ResultsLevelError, Fill("Invalid input path \"$(path)\"", "path", path.Text()));
            return -1;
        }
        for (int32_t n = 0;; ++n) {
            const Zel::PString tag = TagContainer::MakeTagName(("train-" + std::to_string(n)).c_str());
            if (!trains.HasTag(tag))
                break;
            const TagContainer train = trains.GetSoup(tag);
            if (train.HasTag(TagContainer::MakeTagName("name")) && train.HasTag(TagContainer::MakeTagName("list")))
                ImportConsist(train, log);
        }
        return 0;
    }
    if (key == "convert-config") {
        // The path as given, not below the context's folder: a relative
        // path starts from the process's working folder.
        std::string given = args >= 1 && argv[2] ? argv[2] : "";
        if (!given.empty() && given[0] != '/') {
            std::error_code error;
            given = std::filesystem::absolute(given, error).string();
        }
        const CXString path(given.c_str());
        if (path.IsEmpty() || !CXFileSystem::Exists(path)) {
            Add(log, ResultsLevelError, "Invalid file path");
            return -1;
        }
        const char* to = HasExtension(path, "chump") ? "txt" : HasExtension(path, "txt") ? "chump" : nullptr;
        if (!to) {
            Add(log, ResultsLevelError, "Unrecognised file extension");
            return -1;
        }
        const CXAutoReference<HolvarAssetAccessor> root = RootAccessor();
        TagContainer config = TagContainer::MakeNew();
        if (!root || !config.LoadFromFile(root.Get(), path)) {
            Add(log, ResultsLevelError, Fill("Unable to read output file \"$(path)\"", "path", path.Text()));
            return -1;
        }
        CXString output = path;
        output.SetPathExtension(to);
        if (!config.SaveToFile(root.Get(), output)) {
            Add(log, ResultsLevelError, Fill("Unable to write output file \"$(path)\"", "path", output.Text()));
            return -1;
        }
        return 0;
    }
    handled = false;
    return -1;
}
