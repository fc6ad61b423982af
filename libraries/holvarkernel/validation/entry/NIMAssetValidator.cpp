#include "entry/NIMAssetValidator.h"

#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "fileops/KOBResultsSink.h"
#include "findings/NIMErrorHandler.h"
#include "manager/NIMDataManager.h"

namespace NIMLib {

namespace assetvalidator {

// Passes every entry on and notes whether one of them is an error.
class ErrorNotingSink final : public KOBResultsSink
{
public:
    explicit ErrorNotingSink(KOBResultsSink& target) : m_target(target) {}
    void AddEntry(int32_t severity, const CXString& text, const TagContainer& parameters,
                  const KUID& subject) override
    {
        if (severity >= FindingError)
            m_sawError = true;
        m_target.AddEntry(severity, text, parameters, subject);
    }
    bool SawError() const { return m_sawError; }

private:
    KOBResultsSink& m_target;
    bool m_sawError = false;
};

} // namespace assetvalidator

bool AssetValidator::ValidateAsset(const KUID&, HolvarAssetAccessor* storage, KOBResultsSink& results)
{
    if (!storage)
        return false;
    const CXAutoReference<HolvarAssetAccessor> accessor = CXAutoReference<HolvarAssetAccessor>::Share(storage);
    const CXString configuration(storage->FileExists(CXString("config.chump")) ? "config.chump" : "config.txt");
    DataManager manager;
    // A committed asset must carry its compiled textures.
    manager.outsideEditingFolder = !storage->IsEditingLocation();
    Container root(&manager);
    // Some checks report an error and let the validation go on; the asset is
    // faulty all the same, as the operations' validation has it.
    assetvalidator::ErrorNotingSink noted(results);
    if (!ValidateAssetConfigFile(accessor, configuration, noted, root))
        return false;
    return root.ValidateSecondPass(noted) && !noted.SawError();
}

} // namespace NIMLib
