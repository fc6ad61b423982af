/*
 * Manages a mesh's table of levels and switch distances, sending table and bounds changes to the
 * server. SetLODCount has to size the table first, because SetLOD and SetLODDistance ignore an
 * index outside it. Committing, waiting and load state run through the levels, which pass them on
 * to their chunks and materials.
 */
#include "mesh/ClientMesh.h"

#include <cfloat>

ClientMesh::~ClientMesh() = default;

void ClientMesh::SetLODCount(int32_t count, bool createLODs)
{
    if (count < 0 || uint32_t(count) == m_lods.size())
        return;
    const uint32_t before = uint32_t(m_lods.size());
    // Rounds up to a multiple of kTableStep: 1 gives 128, 128 stays 128, 129 gives 256. This sets
    // capacity alone; shrinking the table doesn't give memory back.
    const size_t wanted = (size_t(count) + kTableStep - 1) / kTableStep * kTableStep;
    if (wanted > m_lods.capacity())
        m_lods.reserve(wanted);
    // Dropped from the end, each letting its level go.
    while (m_lods.size() > size_t(count))
        m_lods.pop_back();
    // Grows the table with empty entries; after a shrink the size already matches and this changes
    // nothing.
    m_lods.resize(size_t(count));
    const E2::ServerUse server = Server();
    if (server)
        server->SetMeshLODCount(m_handle, count);
    if (!createLODs)
        return;
    // Starts at the old size, so existing levels are kept, and when the table shrank the loop
    // doesn't run.
    for (uint32_t i = before; i < uint32_t(count); ++i) {
        m_lods[i].lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
        // The client stores FLT_MAX while the server is sent -1, so the two values differ until
        // SetLOD or SetLODDistance sends a real distance.
        m_lods[i].distance = FLT_MAX;
        if (server)
            server->SetMeshLOD(m_handle, int32_t(i), m_lods[i].lod->GetServerHandle(), -1.0f);
    }
}

void ClientMesh::SetLOD(uint32_t index, ClientLOD* lod, float distance)
{
    if (index >= m_lods.size())
        return;
    m_lods[index].lod = CXAutoReference<ClientLOD>::Share(lod);
    m_lods[index].distance = distance;
    if (const E2::ServerUse server = Server())
        server->SetMeshLOD(m_handle, int32_t(index), lod ? lod->GetServerHandle() : 0, distance);
}

void ClientMesh::SetLODDistance(uint32_t index, float distance)
{
    if (index >= m_lods.size())
        return;
    m_lods[index].distance = distance;
    if (const E2::ServerUse server = Server())
        server->SetMeshLODDistance(m_handle, int32_t(index), distance);
}

void ClientMesh::SetBounds(const ObjectBounds& bounds)
{
    m_bounds = bounds;
    if (const E2::ServerUse server = Server())
        server->SetMeshBounds(m_handle, m_bounds);
}

const ClientMesh::LODEntry& ClientMesh::GetLOD(uint32_t index) const
{
    static const LODEntry none;
    return index < m_lods.size() ? m_lods[index] : none;
}

CXAutoReference<ClientMesh> ClientMesh::Clone() const
{
    auto copy = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    // Sized without creating levels, since the loop below fills the entries with the source's own.
    if (!m_lods.empty())
        copy->SetLODCount(int32_t(m_lods.size()), false);
    for (uint32_t i = 0; i < m_lods.size(); ++i)
        if (m_lods[i].lod)
            copy->SetLOD(i, m_lods[i].lod.Get(), m_lods[i].distance);
    copy->SetBounds(m_bounds);
    return copy;
}

void ClientMesh::CommitPendingData()
{
    for (auto& entry : m_lods)
        if (entry.lod)
            entry.lod->CommitPendingData();
}

void ClientMesh::WaitForLoad()
{
    for (auto& entry : m_lods)
        if (entry.lod)
            entry.lod->WaitForLoad();
}

// Pending outranks failed, as in ClientLOD. An empty table reports loaded here, although IsReady
// returns false for it.
int32_t ClientMesh::GetLoadState() const
{
    bool failed = false;
    for (const auto& entry : m_lods) {
        if (!entry.lod)
            continue;
        const int32_t state = entry.lod->GetLoadState();
        if (state == ClientBuffer::kPending)
            return ClientBuffer::kPending;
        failed = failed || state == ClientBuffer::kFailed;
    }
    return failed ? ClientBuffer::kFailed : ClientBuffer::kLoaded;
}

// Says nothing about loading: the levels need matching lists and vertex buffers in place, but
// those buffers may still be pending. GetLoadState covers that.
bool ClientMesh::IsReady() const
{
    if (m_lods.empty())
        return false;
    for (const auto& entry : m_lods)
        if (!entry.lod || !entry.lod->IsConsistent())
            return false;
    return true;
}
