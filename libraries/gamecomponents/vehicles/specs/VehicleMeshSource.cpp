/*
 * Turns a vehicle's mesh table into the point heights and bounds that its spec asks for.
 * InstallVehicleMeshSource hands the loader to the spec class as a function pointer. The loader
 * then parses the table, links the meshes, and copies what it needs out of the first level of
 * detail.
 */
#include "specs/VehicleMeshSource.h"

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshLODTable.h"
#include "specs/MOVehicleAssetSpec.h"
#include "table/MeshTableSpecMixin.h"

#include <map>
#include <string>

namespace VehicleMeshSourceLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// The points of one loaded level by name (the loader keeps the last part of
// a point's path as its name), with the resource's bounds.
class LoadedMeshPoints final : public VehicleMeshPoints
{
public:
    LoadedMeshPoints(const HolvarIndexedMeshDefinition& lod, const MeshBox& bounds) : m_bounds(bounds)
    {
        // Of a point's position only the second component, its y, is kept. When two points share a
        // name, the later one wins.
        for (const auto& [name, point] : lod.attachmentPoints)
            m_pointY[name.TextOrEmpty()] = point.position[1];
    }
    bool GetPointY(const char* name, float& y) const override
    {
        auto at = m_pointY.find(name ? name : "");
        if (at == m_pointY.end())
            return false;
        y = at->second;
        return true;
    }
    bool HasPoint(const char* name) const override { return m_pointY.count(name ? name : "") != 0; }
    bool GetBounds(float minimum[3], float maximum[3]) const override
    {
        for (int i = 0; i < 3; ++i) {
            minimum[i] = m_bounds.minimum[i];
            maximum[i] = m_bounds.maximum[i];
        }
        // The arrays are filled in either case. The result is false when the box has no width
        // along the first axis, as with both ends at 0.
        return m_bounds.maximum[0] > m_bounds.minimum[0];
    }

private:
    std::map<std::string, float> m_pointY;
    MeshBox m_bounds;
};

} // namespace VehicleMeshSourceLocal

std::unique_ptr<VehicleMeshPoints> LoadVehicleMeshPoints(MOVehicleAssetSpec& spec, W2WorldState*)
{
    using namespace VehicleMeshSourceLocal;
    // The table its vehicles are drawn from; an aliased vehicle's entries
    // name the asset whose files they are.
    const TagContainer config = spec.MeshConfig();
    const TagContainer table = config.GetSoup(Tag("mesh-table"));
    if (table.GetTagCount() == 0)
        return nullptr;
    // This mixin lives only for the call, so the entry found below must not be used after it.
    MeshTableSpecMixin meshes(&spec);
    meshes.ParseMeshTable(table);
    uint32_t index = meshes.FindMeshIndex(Zel::PString("default"));
    if (index == MeshTableSpecMixin::kNoMesh)
        index = 0;
    meshes.LinkMeshes();
    MeshTableEntry* entry = meshes.GetEntry(index);
    if (!entry || !entry->resource.IsOpened())
        return nullptr;
    const std::shared_ptr<const MeshLODTable> mesh = entry->resource.GetMesh();
    const HolvarIndexedMeshDefinition* first = mesh ? mesh->GetLOD(0).lod.Get() : nullptr;
    if (!first)
        return nullptr;
    // Heights and bounds are copied here, so the result does not need the mesh or the table to
    // stay loaded.
    return std::make_unique<LoadedMeshPoints>(*first, entry->resource.GetBounds());
}

void InstallVehicleMeshSource()
{
    MOVehicleAssetSpec::SetMeshSource(&LoadVehicleMeshPoints);
}
