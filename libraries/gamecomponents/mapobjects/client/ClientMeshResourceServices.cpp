/*
 * Builds a client mesh from a table's loaded levels and gives the same one to later callers with
 * those levels. Find does both the look-up and the building and takes no lock itself, so the
 * public methods lock m_lock before they call it. Entries stay until Purge or until another table
 * with the same first level replaces them.
 */
#include "ClientMeshResourceServices.h"

#include "client/MeshClientBuild.h"
#include "interface/RenderInterfaceValues.h"
#include "meshes/MeshLODTable.h"

namespace {

// Skips empty levels, so a table whose level 0 is missing still has a key.
const HolvarIndexedMeshDefinition* FirstLevel(const MeshLODTable& mesh)
{
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i)
        if (const HolvarIndexedMeshDefinition* lod = mesh.GetLOD(i).lod.Get())
            return lod;
    return nullptr;
}

// Compares addresses, not contents. The map key covers the first level alone, and tables {A, B}
// and {A, C} share it.
bool SameLevels(const MeshLODTable& mesh, const std::vector<CXAutoReference<HolvarIndexedMeshDefinition>>& levels)
{
    if (levels.size() != mesh.GetLODCount())
        return false;
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i)
        if (mesh.GetLOD(i).lod.Get() != levels[i].Get())
            return false;
    return true;
}

} // namespace

ClientMeshResourceServices::~ClientMeshResourceServices() = default;

void ClientMeshResourceServices::ReleaseServerObjects(ClientMesh& mesh)
{
    mesh.ReleaseServerObject();
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i) {
        ClientLOD* lod = mesh.GetLOD(i).lod.Get();
        if (!lod)
            continue;
        lod->ReleaseServerObject();
        for (uint32_t c = 0; c < lod->GetChunkCount(); ++c) {
            if (ClientChunk* chunk = lod->GetChunk(c).Get())
                chunk->ReleaseServerObject();
            if (ClientMaterial* material = lod->GetMaterial(c).Get())
                material->ReleaseServerObject();
        }
    }
}

ClientMeshResourceServices::Made* ClientMeshResourceServices::Find(const MeshLODTable& mesh)
{
    const HolvarIndexedMeshDefinition* first = FirstLevel(mesh);
    if (!first)
        return nullptr;
    auto found = m_made.find(first);
    if (found != m_made.end() && SameLevels(mesh, found->second.levels))
        return &found->second;
    // Built fully before the map is touched, so a failed copy leaves the earlier entry in place.
    // The levels held here also keep the key good: a held level is not freed, so its address
    // cannot pass to another.
    Made made;
    made.mesh = CopyClientMesh(mesh);
    if (!made.mesh)
        return nullptr;
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i)
        made.levels.push_back(mesh.GetLOD(i).lod);
    if (!m_commit)
        ReleaseServerObjects(*made.mesh);
    else if (E2::ServerInterface::Get())
        made.mesh->CommitPendingData();
    Made& stored = m_made[first];
    stored = std::move(made);
    return &stored;
}

void ClientMeshResourceServices::Upload(const MeshLODTable& mesh)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Find(mesh);
}

// Only looks; unlike Find it never builds a mesh.
int32_t ClientMeshResourceServices::GetLoadState(const MeshLODTable& mesh)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const HolvarIndexedMeshDefinition* first = FirstLevel(mesh);
    auto found = first ? m_made.find(first) : m_made.end();
    if (found == m_made.end() || !SameLevels(mesh, found->second.levels))
        return 1;
    return found->second.mesh->GetLoadState();
}

CXAutoReference<ClientMesh> ClientMeshResourceServices::GetClientMesh(const MeshLODTable& mesh)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Made* made = Find(mesh);
    return made ? made->mesh : CXAutoReference<ClientMesh>();
}

size_t ClientMeshResourceServices::Purge()
{
    std::lock_guard<std::mutex> hold(m_lock);
    size_t dropped = 0;
    for (auto it = m_made.begin(); it != m_made.end();) {
        bool held = false;
        // A count of 1 is the reference held here. One level in use elsewhere keeps the whole
        // entry.
        for (const auto& level : it->second.levels)
            held = held || (level && level->ReferenceCount() > 1);
        if (held) {
            ++it;
        } else {
            it = m_made.erase(it);
            ++dropped;
        }
    }
    return dropped;
}

size_t ClientMeshResourceServices::GetMeshCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_made.size();
}
