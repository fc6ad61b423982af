#pragma once

#include "memory/CXAutoReference.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshLODTable.h"

class CXString;
class HolvarAssetAccessor;

// What a mesh resource needs of the mesh readers and the render client: the
// reading of an indexed mesh file or of a list of levels of detail, the
// upload of a loaded mesh's chunks to the render server and the server's
// load state of a mesh. The base reads with the resources' mesh loaders,
// uploads nothing and reports every mesh loaded; the render client installs
// its own, tests theirs.
class MeshResourceServices
{
public:
    virtual ~MeshResourceServices() = default;

    // Null (with the reader's own log line) when the file cannot be used.
    virtual CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor& accessor,
                                                                         const CXString& subPath, bool skinned);
    // Fills the table from a LOD list text file; false on failure.
    virtual bool ReadLODList(MeshLODTable& mesh, HolvarAssetAccessor& accessor, const CXString& listPath, bool skinned);
    virtual void Upload(const MeshLODTable& mesh);
    // 0 failed, 1 loaded, 2 still loading on the render side.
    virtual int32_t GetLoadState(const MeshLODTable& mesh);

    // Null puts the base back; the caller keeps ownership.
    static void Install(MeshResourceServices* services);
    // Installs the services only when none are installed; true when it did.
    static bool InstallIfNone(MeshResourceServices* services);
    // Puts the base back only when these services are the installed ones.
    static void Uninstall(MeshResourceServices* services);
    static MeshResourceServices& Get();
};
