/*
 * Stands between mesh resources and whatever reads and draws their meshes. Get hands out the
 * installed services or, with none installed, a built-in base that reads through the mesh loaders
 * and treats uploading as done. The installed pointer is a single atomic, so installing and asking
 * may happen on different threads, but its owner has to keep the object alive while loads may
 * still call it.
 */
#include "resource/MeshResourceServices.h"

#include "meshes/IndexedMeshLoader.h"
#include "meshes/MeshLODList.h"

#include <atomic>

namespace {

std::atomic<MeshResourceServices*> gMeshResourceServices{nullptr};

} // namespace

CXAutoReference<HolvarIndexedMeshDefinition> MeshResourceServices::ReadIndexedMesh(HolvarAssetAccessor& accessor,
                                                                                   const CXString& subPath, bool skinned)
{
    CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(subPath);
    // The loader takes no such argument, so the flag has to be on the definition before the call.
    lod->skinned = skinned;
    if (!LoadE2MeshObject(*lod, &accessor, subPath))
        return {};
    return lod;
}

bool MeshResourceServices::ReadLODList(MeshLODTable& mesh, HolvarAssetAccessor& accessor, const CXString& listPath,
                                       bool skinned)
{
    return LoadE2MeshObjectLMTXT(mesh, &accessor, listPath, skinned);
}

void MeshResourceServices::Upload(const MeshLODTable&) {}

int32_t MeshResourceServices::GetLoadState(const MeshLODTable&)
{
    return 1;
}

void MeshResourceServices::Install(MeshResourceServices* services)
{
    gMeshResourceServices.store(services);
}

bool MeshResourceServices::InstallIfNone(MeshResourceServices* services)
{
    // On failure compare_exchange_strong writes the pointer it found into its first argument,
    // hence the throwaway local here and in Uninstall.
    MeshResourceServices* none = nullptr;
    return gMeshResourceServices.compare_exchange_strong(none, services);
}

void MeshResourceServices::Uninstall(MeshResourceServices* services)
{
    MeshResourceServices* mine = services;
    gMeshResourceServices.compare_exchange_strong(mine, nullptr);
}

MeshResourceServices& MeshResourceServices::Get()
{
    static MeshResourceServices base;
    MeshResourceServices* installed = gMeshResourceServices.load();
    return installed ? *installed : base;
}
