#pragma once

#include "kinds/SpecKinds.h"
#include "spec/MeshObjectSpecMixin.h"
#include "trackside/MOTrackCircuitDetector.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideSpecParams.h"

#include <new>

// The spec of a trackside kind with its trackside part: the table's spec
// class (its type and default script), its mesh table, the parameters read
// at Init, and the objects of the kind it makes.
template <typename Base, typename Object>
class MOTracksideKindSpec : public Base, public MeshObjectSpecMixin, public MOTracksideSpecParams
{
public:
    MOTracksideKindSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : Base(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
    {
    }
    void Init() override
    {
        Base::Init();
        InitMeshObject(this->m_config);
        this->ReadPluginDrawn(*this, this->m_config);
        ReadTracksideTags(this->GetConfig());
    }
    void LoadDefaultMeshes() override { this->LoadMapObjectDefaultMeshes(*this); }
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = Base::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    bool PrecacheKindData(MeshPrecacheSubject&) override { return PrecacheMapObjectData(); }
    using Base::GetKUID;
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
