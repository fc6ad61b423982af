/*
 * Keeps two parallel lists, chunks and materials, paired by index, and mirrors changes to the
 * server. The four add and set methods go through one helper, SetEntry, which differs per call in
 * the list, the index and the server method it is given. Committing, waiting and load state are
 * passed down to the entries, skipping null ones. The lists may differ in length while a level is
 * being built; IsConsistent tells when they match.
 */
#include "mesh/ClientLOD.h"

#include "material/ClientMaterial.h"

ClientLOD::~ClientLOD() = default;

namespace ClientLODLocal {

using SendEntry = void (E2::ServerInterface::*)(uint64_t, int32_t, bool, uint64_t);

// Puts the proxy at the index (growing the list with null entries past its
// end; appended tells the server so) and sends it. Null is ignored.
template <typename T>
void SetEntry(E2::ServerInterface* server, std::vector<CXAutoReference<T>>& list, uint64_t lod, uint32_t index,
              T* entry, SendEntry send)
{
    if (!entry)
        return;
    // Taken before the resize, which would make it false. With 2 entries and index 4 the list
    // grows to 5, entries 2 and 3 stay null, and the server gets a single call for index 4 with
    // appended true.
    const bool appended = index >= list.size();
    if (appended)
        list.resize(size_t(index) + 1);
    list[index] = CXAutoReference<T>::Share(entry);
    if (server)
        (server->*send)(lod, int32_t(index), appended, entry->GetServerHandle());
}

} // namespace ClientLODLocal

void ClientLOD::AddChunk(ClientChunk* chunk)
{
    // The current size as index means a non-null chunk lands one past the end. The temporary from
    // Server() lives until the whole call ends, so the raw pointer stays valid inside SetEntry.
    ClientLODLocal::SetEntry(Server().Get(), m_chunks, m_handle, uint32_t(m_chunks.size()), chunk,
                             &E2::ServerInterface::SetLODChunk);
}

void ClientLOD::AddMaterial(ClientMaterial* material)
{
    ClientLODLocal::SetEntry(Server().Get(), m_materials, m_handle, uint32_t(m_materials.size()), material,
                             &E2::ServerInterface::SetLODMaterial);
}

void ClientLOD::SetChunk(uint32_t index, ClientChunk* chunk)
{
    ClientLODLocal::SetEntry(Server().Get(), m_chunks, m_handle, index, chunk, &E2::ServerInterface::SetLODChunk);
}

void ClientLOD::SetMaterial(uint32_t index, ClientMaterial* material)
{
    ClientLODLocal::SetEntry(Server().Get(), m_materials, m_handle, index, material, &E2::ServerInterface::SetLODMaterial);
}

void ClientLOD::RemoveEntry(uint32_t index)
{
    // The lists can differ in length, so the index may exist in just one of them. The server is
    // told once if either list held it, and not at all if neither did.
    bool held = false;
    if (index < m_chunks.size()) {
        m_chunks.erase(m_chunks.begin() + index);
        held = true;
    }
    if (index < m_materials.size()) {
        m_materials.erase(m_materials.begin() + index);
        held = true;
    }
    if (!held)
        return;
    if (const E2::ServerUse server = Server())
        server->RemoveLODEntry(m_handle, int32_t(index));
}

// Makes room without adding entries; the counts stay as they are and the server isn't told.
void ClientLOD::Reserve(uint32_t count)
{
    m_chunks.reserve(count);
    m_materials.reserve(count);
}

// The reference points into the list, so adding or removing entries can invalidate it.
const CXAutoReference<ClientChunk>& ClientLOD::GetChunk(uint32_t index) const
{
    static const CXAutoReference<ClientChunk> none;
    return index < m_chunks.size() ? m_chunks[index] : none;
}

const CXAutoReference<ClientMaterial>& ClientLOD::GetMaterial(uint32_t index) const
{
    static const CXAutoReference<ClientMaterial> none;
    return index < m_materials.size() ? m_materials[index] : none;
}

CXAutoReference<ClientLOD> ClientLOD::Clone() const
{
    auto copy = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    copy->Reserve(GetChunkCount());
    // Counts the chunks kept, so the copy closes the gaps: chunks A, null, C with materials a, b,
    // c become A, C with a, c.
    uint32_t next = 0;
    for (uint32_t i = 0; i < GetChunkCount(); ++i) {
        if (!m_chunks[i])
            continue;
        copy->SetChunk(next, m_chunks[i].Get());
        // A null material is skipped because SetMaterial ignores null. If a later pair has one,
        // the list grows past the gap and leaves a null there; a gap at the end is what the resize
        // after the loop fills, on the client side alone.
        if (ClientMaterial* material = GetMaterial(i).Get())
            copy->SetMaterial(next, material);
        ++next;
    }
    // A pair without a material keeps its place in the material list.
    if (copy->m_materials.size() < copy->m_chunks.size() && GetMaterialCount() >= GetChunkCount())
        copy->m_materials.resize(copy->m_chunks.size());
    return copy;
}

void ClientLOD::CommitPendingData()
{
    // Chunks are shared with clones of this level, so one may already be committed; its blocks are
    // then gone and the call does nothing.
    for (auto& chunk : m_chunks)
        if (chunk)
            chunk->CommitPendingData();
}

void ClientLOD::WaitForLoad()
{
    for (auto& chunk : m_chunks)
        if (chunk)
            chunk->WaitForBuffers();
    for (auto& material : m_materials)
        if (material)
            material->WaitForTextures();
}

int32_t ClientLOD::GetLoadState() const
{
    // A failure is remembered rather than returned, since a later chunk or material may still be
    // pending and that takes precedence. An empty level reports loaded.
    bool failed = false;
    for (const auto& chunk : m_chunks) {
        if (!chunk)
            continue;
        const int32_t state = chunk->GetLoadState();
        if (state == ClientBuffer::kPending)
            return ClientBuffer::kPending;
        failed = failed || state == ClientBuffer::kFailed;
    }
    for (const auto& material : m_materials) {
        if (!material)
            continue;
        const int32_t state = material->GetTextureState();
        if (state == ClientBuffer::kPending)
            return ClientBuffer::kPending;
        failed = failed || state == ClientBuffer::kFailed;
    }
    return failed ? ClientBuffer::kFailed : ClientBuffer::kLoaded;
}

// Checks structure, not loading: a vertex buffer that is still pending passes, and so do null
// chunks, null materials and a chunk without an index buffer.
bool ClientLOD::IsConsistent() const
{
    if (m_chunks.size() != m_materials.size())
        return false;
    for (const auto& chunk : m_chunks)
        if (chunk && !chunk->HasVertexBuffer())
            return false;
    return true;
}
