#pragma once

#include "kinds/SpecKinds.h"
#include "table/MeshTableSpecMixin.h"

// The spec of a "pantograph" asset: the mesh of a current collector with
// its animation, which the vehicle runs to raise and lower it. Assets
// without a "mesh-table" get one entry "default": the mesh "<file stem>.pm"
// with the animation "anim.kin", made by default (an alias is not followed).
// The vehicle spec makes the pantograph meshes itself; this spec makes no
// objects.
class PantographAssetSpec final : public PantographSpec, public MeshTableSpecMixin
{
public:
    PantographAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    void Init() override;
    void LoadDefaultMeshes();
};

bool IsPantographSpec(const MarrowinSpec* spec);
