#pragma once

#include "chunks/IndexedMeshFile.h"
#include "meshes/MeshChunkData.h"
#include "meshes/MeshRenderMaterial.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <map>
#include <vector>

// Orders interned names by their texts (byte order, the null name as "").
struct MeshNameLess
{
    bool operator()(const Zel::PString& a, const Zel::PString& b) const { return a.Compare(b) < 0; }
};

// One level of detail of a mesh as the loads make it: the ordered chunk and
// material lists (entry i of each is drawable chunk i, drawn with material
// i) that become the render client's level, and beside them the members of
// the indexed-mesh definition the skinning, the bone merging and the
// animation player work on. A level is filled by one thread and shared (it
// is counted) only once its load succeeded; after that it is read-only.
class HolvarIndexedMeshDefinition : public DynamicReferenceCount
{
public:
    static CXAutoReference<HolvarIndexedMeshDefinition> Create(const CXString& name);

    const CXString& GetName() const { return m_name; }

    // Null entries are ignored.
    void AddChunk(MeshChunkData* chunk);
    void AddMaterial(MeshRenderMaterial* material);
    uint32_t GetChunkCount() const { return uint32_t(m_chunks.size()); }
    uint32_t GetMaterialCount() const { return uint32_t(m_materials.size()); }
    // Null out of range.
    MeshChunkData* GetChunk(uint32_t index) const;
    MeshRenderMaterial* GetMaterial(uint32_t index) const;

    // The definition: set by the caller before loading; skinned levels get
    // the skinned vertex formats and the weight pass.
    bool skinned = false;
    // Some vertex received explicit influences.
    bool hasSkinWeights = false;
    std::vector<MeshBone> bones;
    // By name; a later point of a name replaces an earlier one.
    std::map<Zel::PString, MeshAttachmentPoint, MeshNameLess> attachmentPoints;
    // The bone a chunk's vertices follow by default (only during the load).
    std::map<uint32_t, Zel::PString> chunkBoneNames;
    uint32_t triangleCount = 0;

    // The position of the first bone of that interned name, or -1.
    int32_t FindBone(const Zel::PString& name) const;

private:
    explicit HolvarIndexedMeshDefinition(const CXString& name) : m_name(name) {}

    CXString m_name;
    std::vector<CXAutoReference<MeshChunkData>> m_chunks;
    std::vector<CXAutoReference<MeshRenderMaterial>> m_materials;
};
