/*
 * Joins the mesh object base spec and the mesh mixin into the spec made for "mesh" assets, and
 * registers the factory that makes it. Init and linking run the base's part before the mixin's.
 */
#include "spec/MeshObjectAssetSpec.h"

#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"
#include "results/VoskLogContext.h"

#include <cstdio>
#include <new>

namespace MeshObjectAssetSpecLocal
{
class MeshFactory final : public MWSpecFactory
{
public:
    MeshFactory() : MWSpecFactory("mesh") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // Returns null when memory runs out, instead of throwing.
        return new (std::nothrow) MeshObjectAssetSpec(kuid, accessor, config);
    }
};
} // namespace MeshObjectAssetSpecLocal

// The base comes first because the mixin's constructor already reads from it.
MeshObjectAssetSpec::MeshObjectAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MeshObjectSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
}

void MeshObjectAssetSpec::Init()
{
    MeshObjectSpec::Init();
    InitMeshObject(m_config);
}

bool MeshObjectAssetSpec::LinkSpecs()
{
    const bool base = MeshObjectSpec::LinkSpecs();
    // Called before the results are joined, so a failure in the base does not skip it.
    const bool own = LinkMeshObjectSpecs();
    return base && own;
}

void MeshObjectAssetSpec::PrecacheNow()
{
    const std::string title = "MeshObjectSpec::PrecacheNow> asset " + std::string(GetDescription().View());
    // Stays open until the precache returns.
    VoskLogContext scope(CXString(title.c_str()), MeshObjectSpec::GetKUID());
    PrecacheInstance::PrecacheNow();
}

void MeshObjectAssetSpec::SetDefaultScript() { SetCoreScript("meshobject.gsl", "MeshObject"); }

void RegisterMeshObjectSpecFactories(SpecsManager& manager)
{
    manager.RegisterFactory(new MeshObjectAssetSpecLocal::MeshFactory);
}
