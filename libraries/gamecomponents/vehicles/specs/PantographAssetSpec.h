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
    // The configuration with its mesh table: its own, or the default entry
    // above when it has none (the vehicle reads its meshes from it).
    TagContainer MeshConfig() const;
};

bool IsPantographSpec(const MarrowinSpec* spec);
