#pragma once

#include "kinds/SpecKinds.h"
#include "trackside/MOTrackCircuitDetector.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideSpecParams.h"

#include <new>

// The spec of a trackside kind with its trackside part: the table's spec
// class (its type and default script), the parameters read at Init, and the
// objects of the kind it makes.
template <typename Base, typename Object>
class MOTracksideKindSpec : public Base, public MOTracksideSpecParams
{
public:
    MOTracksideKindSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : Base(kuid, accessor, config)
    {
    }
    void Init() override
    {
        Base::Init();
        ReadTracksideTags(this->GetConfig());
    }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override { return new Object(world, SpecReference(this)); }
};

// Plain trackside objects, speed boards, track marks and triggers ("scenery"
// with a "trackside" tag, "mospeedboard").
class MOTracksideAssetSpec final : public MOTracksideKindSpec<MOTracksideSpec, MOTrackside>
{
public:
    using MOTracksideKindSpec::MOTracksideKindSpec;
};

class MOTrackCircuitDetectorAssetSpec final
    : public MOTracksideKindSpec<MOTrackCircuitDetectorSpec, MOTrackCircuitDetector>
{
public:
    using MOTracksideKindSpec::MOTracksideKindSpec;
};

class MOTrackCircuitInsulatorAssetSpec final
    : public MOTracksideKindSpec<MOTrackCircuitInsulatorSpec, MOTrackCircuitInsulator>
{
public:
    using MOTracksideKindSpec::MOTracksideKindSpec;
};
