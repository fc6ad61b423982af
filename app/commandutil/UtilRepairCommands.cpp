#include "UtilAssetCommands.h"

#include "UtilAssetCommandServices.h"
#include "UtilCommandContext.h"
#include "assetapi/KOBAssetInfo.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"
#include "math/CXBuildHundredths.h"
#include "results/ResultsLog.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/SpecReference.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using utilcmd::Add;
using utilcmd::Text;

namespace {

constexpr int32_t kRepairExtended = 150;
constexpr int32_t kRepairDefault = 100;
constexpr int32_t kRepairPatcher = 50;
constexpr int32_t kRepairBase = 20;

int32_t ChooseRepairLevel(const std::string& word, ResultsLog* log)
{
    if (word == "extended")
        return kRepairExtended;
    if (word == "patcher")
        return kRepairPatcher;
    if (word == "base")
        return kRepairBase;
    if (!word.empty())
        Add(log, ResultsLevelError, "Unknown parameter.");
    return kRepairDefault;
}

bool HasErrors(ResultsLog* log)
{
    return log && log->GetErrorCount() > 0;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// Loads the spec of every compatible, locally available asset and resolves
// its script class.
int32_t PrecacheCompatibleAssets(ResultsLog* log)
{
    KOBFilterElementGroup group;
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocallyAvailable));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kCompatible));
    KUIDSet found;
    group.FindMatchingAssets(found);
    const uint32_t total = uint32_t(found.Size());
    Add(log, ResultsLevelInformation, Format("Precaching %lu assets", static_cast<unsigned long>(total)));
    std::vector<SpecReference> held;
    uint32_t index = 0;
    int32_t precached = 0;
    bool failed = false;
    for (const KUID& kuid : found) {
        Add(log, ResultsLevelInformation,
            Format("Precached asset - %s (%u of %u)", Text(kuid).c_str(), index, total), kuid);
        ++index;
        KUID wanted = kuid;
        SpecReference spec;
        KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
        if (HolvarBaseSpec* base = spec.As<HolvarBaseSpec>()) {
            base->GetGSClass();
            ++precached;
            held.push_back(std::move(spec));
            continue;
        }
        KOBAssetInfo info;
        KOBGetAssetInfo(kuid, info, kKOBInfoName | kKOBInfoHealth | kKOBInfoDependencies);
        // The nearest hundredth, as the log has always shown it.
        const int32_t build = CXTruncateWithinRange<int32_t>(info.build * 100.0f + 0.5f);
        Add(log, ResultsLevelInformation,
            Format("Precache failed to load asset (%s, holvarbuild:%d, faulty:%d, faulty dep:%d, missing dep:%d, "
                   "available:%d))",
                   info.name.Text(), build, (info.status[1] & KOBAssetInfo::kFaulty) ? 1 : 0,
                   (info.status[1] & KOBAssetInfo::kFaultyDependencies) ? 1 : 0,
                   (info.status[1] & KOBAssetInfo::kMissingDependencies) ? 1 : 0,
                   (info.status[0] & KOBAssetInfo::kUsable) ? 1 : 0),
            kuid);
        failed = true;
    }
    // The uses go now, so the spec cache can drop the specs later.
    held.clear();
    Add(log, ResultsLevelInformation, Format("Precached %d assets", precached));
    return failed ? -1 : 0;
}

} // namespace

int32_t DispatchRepairCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                              int32_t, const char* const*, bool& handled)
{
    ResultsLog* log = context.CurrentLog();
    handled = true;
    if (key == "repairdatabase") {
        const int32_t level = ChooseRepairLevel(firstKey, log);
        if (HasErrors(log))
            return -1;
        if (level != kRepairPatcher)
            Add(log, ResultsLevelInformation, "Repairing asset database (this may take some time)");
        ResultsLog task;
        const bool ran = UtilAssetCommandServices::Get().RepairDatabase(level, level != kRepairPatcher, task);
        if (log)
            log->AddEntriesFrom(task);
        if (!ran)
            return -1;
        return task.GetErrorCount() > 0 ? 255 : 0;
    }
    if (key == "flagrepairdatabase") {
        const int32_t level = ChooseRepairLevel(firstKey, log);
        if (HasErrors(log))
            return -1;
        AssetIndex::Global().RaiseRepairLevel(level);
        return 0;
    }
    if (key == "prebuild")
        return PrecacheCompatibleAssets(log);
    handled = false;
    return -1;
}
