#pragma once

#include "meshes/NIMMeshServices.h"
#include "text/CXString.h"

#include <memory>

namespace NIMLib {

class Container;

// One mesh file an asset's tag names, loaded from the asset through the run's
// accessor and checked for its format's rules: LOD coverage of large track
// meshes, the polygon limit of indexed traincar meshes, the hints of LOD
// description files and the refusal of the old "pm" format. What the loaders
// log becomes findings of the container.
class MeshData
{
public:
    // The path is kept in canonical form (no leading "/", "/" separators,
    // lower case).
    explicit MeshData(const CXString& path);
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;
    ~MeshData();

    bool LoadAndValidate(Container& container);
    bool AddAnimation(const CXString& animationPath, Container& container);

    const CXString& GetPath() const { return m_path; }
    bool IsLoaded() const { return m_loaded; }
    MeshResource* GetMesh() const { return m_mesh.get(); }

private:
    bool CheckIndexedMesh(Container& container, const MeshLodInfo& lod);
    bool CheckLodMesh(Container& container, const MeshLodInfo& lod);
    bool CheckPmMesh(Container& container);

    std::unique_ptr<MeshResource> m_mesh;
    CXString m_path;
    bool m_loaded = false;
};

} // namespace NIMLib
