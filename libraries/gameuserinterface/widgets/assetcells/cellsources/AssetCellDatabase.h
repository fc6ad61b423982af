#pragma once

#include "grids/AssetCellServices.h"

#include <map>
#include <mutex>

// The program's asset cell services: consists' cars from their specs,
// kinds, usability and names from the content database's records, the size
// level from the interface's scale mode. Lists ask from the interface
// thread each frame, so the kind of a KUID whose config was read is kept (a
// KUID keeps its kind; an unknown one is asked again, as it may be installed
// later). Images are
// not drawn yet: HasImage and DrawImage keep the defaults' answers.
//
// Lock order: the kind cache's mutex alone (released before any database
// or spec call).
class AssetCellDatabase final : public AssetCellServices
{
public:
    // A KUID that names no consist, or one whose spec is refused, gives no cars.
    bool GetConsistCars(const KUID& consist, std::vector<TrainCarInstance>& cars) override;
    // The config's "kind" is exactly "texture".
    bool IsTextureAsset(const KUID& kuid) override;
    // A record, its usable bit, and neither faulty nor missing or faulty dependencies.
    bool IsAssetUsable(const KUID& kuid) override;
    // The record's display name; empty for an unknown asset.
    std::string GetDisplayName(const KUID& kuid) override;
    // The scale mode, clamped to 0..2.
    int32_t GetInterfaceSizeLevel() override;

    // Installs one process-wide instance (idempotent); the composition root calls it.
    static void InstallForProgram();

private:
    std::mutex m_mutex;
    std::map<KUID, bool> m_isTexture;
};
