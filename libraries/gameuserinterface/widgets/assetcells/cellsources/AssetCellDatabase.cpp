#include "cellsources/AssetCellDatabase.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "element/UIServices.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "specs/ConsistAssetSpec.h"

#include <algorithm>
#include <cstring>

bool AssetCellDatabase::GetConsistCars(const KUID& consist, std::vector<TrainCarInstance>& cars)
{
    cars.clear();
    if (consist.IsNull())
        return false;
    SpecReference spec;
    KUID wanted = consist;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<ConsistSpec>, false, false);
    const auto* list = spec.As<ConsistAssetSpec>();
    if (!list)
        return false;
    cars.reserve(list->GetVehicles().size());
    for (const ConsistAssetSpec::Vehicle& vehicle : list->GetVehicles())
        cars.push_back(TrainCarInstance{vehicle.vehicle, vehicle.runningNumber, !vehicle.reversed});
    // The reference goes here: the use is released before the cars are shown.
    return true;
}

bool AssetCellDatabase::IsTextureAsset(const KUID& kuid)
{
    if (kuid.IsNull())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto found = m_isTexture.find(kuid); found != m_isTexture.end())
            return found->second;
    }
    const TagContainer config = KOBGetAssetConfig(kuid);
    if (config.IsNull())
        return false;
    static const Zel::PString kindTag = TagContainer::MakeTagName("kind");
    const char* kind = config.GetString(kindTag).Text();
    const bool texture = kind && std::strcmp(kind, "texture") == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isTexture[kuid] = texture;
    return texture;
}

bool AssetCellDatabase::IsAssetUsable(const KUID& kuid)
{
    KOBAssetInfo info;
    if (kuid.IsNull() || !KOBGetAssetInfo(kuid, info, kKOBInfoHealth | kKOBInfoDependencies))
        return false;
    constexpr uint8_t kProblems =
        KOBAssetInfo::kFaulty | KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies;
    return (info.status[0] & KOBAssetInfo::kUsable) != 0 && (info.status[1] & kProblems) == 0;
}

std::string AssetCellDatabase::GetDisplayName(const KUID& kuid)
{
    return KOBGetAssetName(kuid).Text();
}

int32_t AssetCellDatabase::GetInterfaceSizeLevel()
{
    return std::clamp(UIScaleMode::Get(), 0, 2);
}

void AssetCellDatabase::InstallForProgram()
{
    static AssetCellDatabase services;
    AssetCellServices::Install(&services);
}
