#pragma once

#include "persistence/W2GroundFiles.h"

// The world's ground file and origin through its GroundWorldMember: the
// route's "mapfile.gnd" (opened for sections to load on demand, written
// beside itself and renamed over) and its "world-origin". Install it where
// the world's services are installed.
class GroundWorldFiles : public W2GroundFiles
{
public:
    void OpenForLoad(W2WorldState& world, HolvarAssetAccessor& accessor, const CXString& name) override;
    bool SaveToAsset(W2WorldState& world, HolvarAssetAccessor& accessor, const CXString& name) override;
    CXAutoReference<HolvarAssetAccessor> GetFileAccessor(W2WorldState& world) override;
    // The file lock stays held by the world thread until ResumeGroundFile.
    void CloseFile(W2WorldState& world) override;
    void ResumeGroundFile(W2WorldState& world, HolvarAssetAccessor* accessor) override;
    void UnloadAllSections(W2WorldState& world) override;
    void Clear(W2WorldState& world) override;
    KUID GetWaterKUID(W2WorldState& world) override;
    void CollectDependencies(W2WorldState& world, KUIDSet& set) override;
    void LoadWorldOrigin(W2WorldState& world, const TagContainer& config) override;
    TagContainer SaveWorldOrigin(W2WorldState& world) override;
    void ResetWorldOrigin(W2WorldState& world) override;
    bool IsWorldOriginZero(W2WorldState& world) override;
    // A region's configuration names its location at its top level.
    void SetWorldOriginFromRegion(W2WorldState& world, const TagContainer& region) override;
    double GetWorldOriginLatitude(W2WorldState& world) override;
};
