/*
 * Runs the first validation pass on one asset: the configuration is loaded, its build and user ids
 * are checked, and the container then validates it from the root. The container's DataManager
 * carries the accessor, KUID and file name, so these are set before the root validation starts.
 * Early findings go straight to the log, while those gathered in the manager are copied there at
 * the end.
 */
#include "entry/NIMValidateAsset.h"

#include "container/NIMContainer.h"
#include "containers/TagContainer.h"
#include "config/KOBCollectConfigDependencies.h"
#include "definitions/ValidationDefinitions.h"
#include "entry/NIMValidationServices.h"
#include "fileops/KOBResultsSink.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "kuid/KUIDSet.h"
#include "manager/NIMDataManager.h"

#include <strings.h>

namespace NIMLib {

namespace {

// Builds from 4.21 on are newer than this program.
constexpr int32_t kFutureBuildHundredths = 421;
// Below 2.50 an asset names its base file itself.
constexpr int32_t kDefaultFileNameFromHundredths = 250;

void AddKeyText(KOBResultsSink& log, int32_t level, const char* key, const KUID& subject)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    log.AddEntry(level, text.ToCXString(), TagContainer(), subject);
}

} // namespace

bool Initialise(const CXString& resourcesFolder)
{
    ValidationDefinitions::SetBasePath(resourcesFolder);
    return true;
}

bool ValidateAssetConfigFile(const CXAutoReference<HolvarAssetAccessor>& accessor, const CXString& configFileName,
                             KOBResultsSink& log, Container& container)
{
    if (!accessor)
        return false;
    TagContainer configuration;
    if (!configuration.LoadFromFile(accessor.Get(), configFileName) || !configuration.IsAssigned() ||
        configuration.GetTagCount() == 0)
        return false;
    return ValidateAsset(accessor, configuration, log, container);
}

bool ValidateAsset(const CXAutoReference<HolvarAssetAccessor>& accessor, TagContainer& configuration,
                   KOBResultsSink& log, Container& container)
{
    static const Zel::PString kuidName("kuid"), build("holvar-build"), fileName("asset-filename"), kind("kind");
    DataManager* manager = container.GetDataManager();
    if (!manager)
        return false;
    // Findings left from an earlier run on this manager would otherwise be copied to this asset's
    // log below.
    manager->GetErrors().Clear();
    manager->SetAccessor(accessor);
    const KUID kuid = configuration.GetAsKUID(kuidName, KUID::Null());
    manager->SetAssetKUID(kuid);
    // A configuration without a build counts as 1.3, so 130: below 250, it takes the branch where
    // the asset names its own file.
    const int32_t h = Container::BuildHundredths(configuration.GetNumber(build, 1.3f));
    if (h >= kFutureBuildHundredths) {
        AddKeyText(log, FindingError, "$nim_future_asset", kuid);
        return false;
    }
    ValidationServices& services = ValidationServices::Get();
    if (h < kDefaultFileNameFromHundredths) {
        Zel::PString name = configuration.GetString(fileName);
        // An absent or empty file name falls back to the name the services give for this KUID.
        if (name.Length() == 0)
            name = services.GetAssetName(kuid);
        manager->SetAssetFileName(name);
    } else {
        static const Zel::PString defaultName("default");
        manager->SetAssetFileName(defaultName);
        // Removed from the caller's configuration too, so the root validation never meets the tag.
        configuration.RemoveTag(fileName);
    }
    // Case is ignored, so "Water" matches as well. The answer is true without a root validation,
    // and the caller goes on to its second pass.
    if (strcasecmp(configuration.GetString(kind).TextOrEmpty(), "water") == 0) {
        AddKeyText(log, FindingWarning, "$nim_obsolete_water", kuid);
        return true;
    }
    // User ids are refused only on the profiles' explicit answer.
    if (kuid.userId != -2 && !services.IsValidUserID(kuid.userId, true)) {
        CXTextBuilder text = MakeFindingText("$nim_invalid_kuid_userid");
        // Logged without stopping the pass or changing its answer; a caller that needs to know
        // must watch the log for errors, as ErrorNotingSink does.
        log.AddEntry(FindingError, text.ToCXString(), TagContainer(), kuid);
    }
    KUIDSet dependencies;
    KOBCollectConfigDependencies(kuid, configuration, dependencies);
    // Must precede the loop, which checks the set as this call leaves it.
    services.ResolveLocalObsoletion(dependencies);
    for (const KUID& dependency : dependencies) {
        if (dependency.userId == -2 || services.IsValidUserID(dependency.userId, true))
            continue;
        CXTextBuilder text =
            MakeFindingText("$nim_invalid_dependency_userid", {{"$(KUID)", dependency.ToString().Text()}});
        // The subject is the asset being validated; the dependency appears only in the text.
        log.AddEntry(FindingError, text.ToCXString(), TagContainer(), kuid);
    }
    const bool result = container.ValidateRoot(configuration);
    manager->GetErrors().CopyToResultsLog(log, &kuid);
    return result;
}

} // namespace NIMLib
