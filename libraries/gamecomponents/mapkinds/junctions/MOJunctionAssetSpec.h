#pragma once

#include "kinds/SpecKinds.h"
#include "spec/MeshObjectSpecMixin.h"
#include "trackside/MOTracksideSpecParams.h"

#include <string>
#include <vector>

// The spec of junction levers ("mojunction"): a trackside spec whose objects
// carry their junction (bit 17), show a name label (bit 8, unless
// "planner-name-label" 0), take clicks (bit 11) and are camera targets
// (bit 35). Assets without a "mesh-table" below build 3.0 get a table of two
// meshes from "mode0" and "mode1": "<text>/<text>.im" each, named "default".
class MOJunctionAssetSpec final : public MOJunctionSpec, public MeshObjectSpecMixin, public MOTracksideSpecParams
{
public:
    static constexpr int kBitNameLabel = 8;

    MOJunctionAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    // Two entries, both named "default", from "mode0" and "mode1"; an asset
    // that names neither gets the map-object legacy table instead.
    void LoadDefaultMeshes() override;
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOJunctionSpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    bool PrecacheKindData(MeshPrecacheSubject&) override { return PrecacheMapObjectData(); }
    using MOJunctionSpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("junction.gsl", "Junction"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;

    // The meshes a lever chooses among (at least 1).
    int32_t CountMeshes() const { return m_meshCount; }
    // The default table's file names ("mode0", "mode1"); empty when the asset
    // has a mesh table or a name is not a file of the asset.
    const std::vector<std::string>& GetDefaultMeshFiles() const { return m_defaultMeshes; }

private:
    void ReadDefaultMeshFiles(const TagContainer& config);

    int32_t m_meshCount = 2;
    std::vector<std::string> m_defaultMeshes;
};
