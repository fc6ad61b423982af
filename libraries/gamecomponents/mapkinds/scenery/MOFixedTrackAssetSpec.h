#pragma once

#include "spec/MeshObjectSpecMixin.h"
#include "kinds/SpecKinds.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOSceneryWithTrackSpecParams.h"

// Fixed-track scenery ("fixedtrack"): scenery with track with its own
// defaults. Its track follows the terrain unless "use-gradient-track" 1;
// its tracks are named only from build 2.9 and with "use-named-track" 1;
// it attaches to vertices without owning them.
class MOFixedTrackAssetSpec final : public MOFixedTrackSpec, public MeshObjectSpecMixin, public MOSceneryWithTrackSpecParams
{
public:
    MOFixedTrackAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    // The map-object legacy table, its "night" mesh too.
    void LoadDefaultMeshes() override { LoadMapObjectDefaultMeshes(*this); }
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOFixedTrackSpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    bool PrecacheKindData(MeshPrecacheSubject&) override
    {
        // Both run, whatever the first answers.
        const bool scenery = BuildSceneryCachedData();
        const bool object = PrecacheMapObjectData();
        return scenery && object;
    }
    using MOFixedTrackSpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("SceneryWithTrack.gsl", "SceneryWithTrack"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;
};

class MOFixedTrack final : public MOSceneryWithTrack
{
public:
    static constexpr uint32_t kClassId = 0x6D465854; // "mFXT"
    using MOSceneryWithTrack::MOSceneryWithTrack;
    uint32_t GetClassId() const override { return kClassId; }
};
