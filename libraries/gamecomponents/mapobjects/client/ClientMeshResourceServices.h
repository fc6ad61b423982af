#pragma once

#include "memory/CXAutoReference.h"
#include "mesh/ClientMesh.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "resource/MeshResourceServices.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

// The render client's mesh services: a loaded mesh is uploaded as one
// client mesh (its levels, chunks and shared materials), made from copies of
// the levels' blocks, so the levels stay whole for the readers that still
// need them (the precache's boxes, ray tests, collision). Every renderable
// of that mesh shows the same client mesh.
//
// With commit, a made mesh hands its chunks to the render server at once
// (when one is up); without, the client mesh keeps its vertex and index data
// on the client side, for a client that paints its scene itself, and holds
// no server objects (a render server up meanwhile, which may stop before
// the meshes go, gets each back at once): the mesh, its levels, chunks and
// materials. Materials are shared by key, so one process uses one kind.
//
// A client mesh is known by the levels it was made of, which it holds: a
// table whose levels were reloaded gets a new one. Purge drops the meshes
// whose levels nothing else holds any longer.
//
// Any thread (the background mesh loader uploads). Lock order: the
// services' own lock, then the shared materials' lock of the mesh building.
class ClientMeshResourceServices final : public MeshResourceServices
{
public:
    explicit ClientMeshResourceServices(bool commit) : m_commit(commit) {}
    ~ClientMeshResourceServices() override;
    ClientMeshResourceServices(const ClientMeshResourceServices&) = delete;
    ClientMeshResourceServices& operator=(const ClientMeshResourceServices&) = delete;

    // MeshResourceServices: makes the table's client mesh (once).
    void Upload(const MeshLODTable& mesh) override;
    // The client mesh's load state; 1 for a mesh not uploaded (nothing to wait for).
    int32_t GetLoadState(const MeshLODTable& mesh) override;

    // The table's client mesh, made now when it was not; null for a table
    // without a level.
    CXAutoReference<ClientMesh> GetClientMesh(const MeshLODTable& mesh);
    // Drops the client meshes whose levels only these services hold; the
    // number dropped.
    size_t Purge();
    size_t GetMeshCount() const;
    bool Commits() const { return m_commit; }

    // Gives back the server objects of the mesh, its levels, chunks and
    // materials; the proxies live on without them.
    static void ReleaseServerObjects(ClientMesh& mesh);

private:
    struct Made
    {
        std::vector<CXAutoReference<HolvarIndexedMeshDefinition>> levels;
        CXAutoReference<ClientMesh> mesh;
    };
    // Under m_lock. Null without a level.
    Made* Find(const MeshLODTable& mesh);

    const bool m_commit;
    mutable std::mutex m_lock;
    // By the table's first level.
    std::map<const HolvarIndexedMeshDefinition*, Made> m_made;
};
