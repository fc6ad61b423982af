#pragma once

#include "kinds/SpecKinds.h"
#include "spec/MeshObjectSpecMixin.h"

class SpecsManager;

// The spec of "mesh" assets: a mesh object with the core "MeshObject" script
// unless the asset names its own.
class MeshObjectAssetSpec final : public MeshObjectSpec, public MeshObjectSpecMixin
{
public:
    MeshObjectAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    bool LinkSpecs() override;
    // Runs the precache on the precache world when Init asked for it, inside
    // the log scope "MeshObjectSpec::PrecacheNow> asset %s".
    void PrecacheNow() override;
    void SetDefaultScript() override;

    using MeshObjectSpec::GetKUID;
};

// Start-up: the factory of "mesh" assets, ahead of the plain table's.
void RegisterMeshObjectSpecFactories(SpecsManager& manager);
