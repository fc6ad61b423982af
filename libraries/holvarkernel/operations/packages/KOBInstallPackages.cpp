#include "packages/KOBInstallPackages.h"

#include "containers/TagContainer.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBPackageFormat.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"

namespace {

void ReportPath(ResultsLog* log, const char* key, const char* name, const char* value)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName(name), Zel::PString(value ? value : ""));
    log->AddMessage(ResultsLevelError, key, &parameters);
}

} // namespace

uint32_t KOBInstallCDP(const CXString& path, ResultsLog* log, uint32_t options, bool* commitFlag,
                       KOBInstallPrompt* prompt)
{
    const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
    TagContainer package;
    const Zel::PString error = KOBPackageOpen(package, root.Get(), path);
    if (!error.IsNull()) {
        ReportPath(log, "$kob_unreadable_cdp", "file_path", path.Text());
        return 0;
    }
    uint32_t installed = 0;
    for (uint32_t i = 0; i < KOBPackageGetAssetCount(package); ++i) {
        const KOBPackageEntry entry = KOBPackageGetAsset(package, i);
        if (!KOBInstallAsset(entry, log, options, commitFlag, prompt).IsNull())
            ++installed;
        else if (prompt && prompt->stopRequested.load())
            break;
    }
    return installed;
}
