/*
 * Answers the engine editor's asset questions from the configurations in the asset database, and
 * passes checks to m_validation and changes to m_edits. An asset must first be opened or cloned
 * through m_edits, then written, then committed; WriteConfig refuses one that is not open there.
 */
#include "engine/EngineEditorAssetServices.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"

EngineEditorAssetServices::EngineEditorAssetServices(EngineEditorHost& host, const CXString& installationFolder)
    : m_host(host), m_validation(installationFolder)
{
}

bool EngineEditorAssetServices::GetVehicleEngine(const KUID& vehicle, KUID& engine, TagContainer& config)
{
    if (vehicle.IsNull())
        return false;
    const TagContainer vehicleConfig = KOBGetAssetConfig(vehicle);
    if (!vehicleConfig.IsAssigned())
        return false;
    const KUID named = vehicleConfig.GetAsKUID(TagContainer::MakeTagName("enginespec"), KUID::Null());
    if (named.IsNull())
        return false;
    const TagContainer engineConfig = KOBGetAssetConfig(named);
    if (!engineConfig.IsAssigned())
        return false;
    // The outputs are set only once both configurations are found, so a false return leaves the
    // caller's values alone.
    engine = named;
    config = engineConfig;
    return true;
}

std::string EngineEditorAssetServices::GetAssetName(const KUID& kuid)
{
    const TagContainer config = KOBGetAssetConfig(kuid);
    return config.IsAssigned() ? std::string(KOBGetAssetNameFromConfig(config).Text()) : std::string();
}

EngineFindings EngineEditorAssetServices::Validate(const KUID& engine, const TagContainer& config)
{
    CXAutoReference<HolvarAssetAccessor> files;
    KOBAssetHandle handle;
    // A null engine, or one that cannot be opened, leaves files unset; the configuration is still
    // validated.
    if (!engine.IsNull() && KOBAssetHandle::Open(handle, engine, 0, nullptr))
        files = handle.GetAccessor();
    return m_validation.Validate(files, config);
}

KUID EngineEditorAssetServices::Clone(const KUID& engine, int32_t option)
{
    if (option == 1)
        return m_edits.CloneAsset(engine);
    if (option == 2)
        return m_edits.CloneAsNewAsset(engine);
    return KUID::Null();
}

EngineEditorServices::Written EngineEditorAssetServices::WriteConfig(const KUID& asset, const TagContainer& config)
{
    // Tested apart from the write, so that SaveEdits can show a different notice for an asset that
    // is not open.
    if (!m_edits.IsOpen(asset))
        return Written::kNotOpened;
    return m_edits.SaveConfig(asset, config) ? Written::kWhole : Written::kFailed;
}
