#pragma once

#include "geometry/MeshGeometry.h"
#include "memory/CXAutoReference.h"

class CXString;
class HolvarAssetAccessor;

// What a mesh resource needs of the mesh readers and the render client: the
// reading of an indexed mesh file or of a list of levels of detail into
// geometry, the upload of a loaded mesh's chunks to the render server and
// the server's load state of a mesh. The base reads indexed meshes itself
// (the ".im"/".pm" reader of the resources), refuses LOD lists, uploads
// nothing and reports every mesh loaded; the render client installs its own.
class MeshResourceServices
{
public:
    virtual ~MeshResourceServices() = default;

    // Null (with the reader's own log line) when the file cannot be used.
    virtual CXAutoReference<MeshLOD> ReadIndexedMesh(HolvarAssetAccessor& accessor, const CXString& subPath,
                                                     bool loadAnimationData);
    // Fills the mesh's levels from a LOD list text file; false on failure.
    virtual bool ReadLODList(MeshGeometry& mesh, HolvarAssetAccessor& accessor, const CXString& textPath,
                             bool loadAnimationData);
    virtual void Upload(MeshGeometry& mesh);
    // 0 failed, 1 loaded, 2 still loading on the render side.
    virtual int32_t GetLoadState(const MeshGeometry& mesh);

    // Null puts the base back; the caller keeps ownership.
    static void Install(MeshResourceServices* services);
    static MeshResourceServices& Get();
};
