#pragma once

#include "interface/RenderInterfaceValues.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "mesh/ClientChunk.h"

#include <cstdint>
#include <vector>

// One level of detail: chunk i is drawn with material i. Entries may be null
// (a level is consistent only when both lists are as long and every chunk
// has a vertex buffer).
class ClientLOD : public E2::RefClientObject
{
public:
    ClientLOD() : E2::RefClientObject(E2::KindMeshLOD) {}
    explicit ClientLOD(const Zel::String& name) : E2::RefClientObject(E2::KindMeshLOD, name) {}
    ~ClientLOD() override;

    // Null is ignored; otherwise appended and sent.
    void AddChunk(ClientChunk* chunk);
    void AddMaterial(ClientMaterial* material);
    // Null is ignored; an index past the end grows the list (new entries null).
    void SetChunk(uint32_t index, ClientChunk* chunk);
    void SetMaterial(uint32_t index, ClientMaterial* material);
    // Erases the entry of both lists (later entries move down).
    void RemoveEntry(uint32_t index);
    void Reserve(uint32_t count);

    // The entry, or a shared null one out of range.
    const CXAutoReference<ClientChunk>& GetChunk(uint32_t index) const;
    const CXAutoReference<ClientMaterial>& GetMaterial(uint32_t index) const;
    uint32_t GetChunkCount() const { return uint32_t(m_chunks.size()); }
    uint32_t GetMaterialCount() const { return uint32_t(m_materials.size()); }

    // A new level sharing the chunks and materials. Each chunk keeps its own
    // material: pairs whose chunk is null are left out together, so the copy
    // stays index-aligned.
    CXAutoReference<ClientLOD> Clone() const;
    void CommitPendingData();
    void WaitForLoad();
    // 2 at the first entry pending; else 0 when any failed; else 1.
    int32_t GetLoadState() const;
    bool IsConsistent() const;

private:
    std::vector<CXAutoReference<ClientChunk>> m_chunks;
    std::vector<CXAutoReference<ClientMaterial>> m_materials;
};
