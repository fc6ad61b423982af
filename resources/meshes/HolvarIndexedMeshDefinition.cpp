/*
 * Fills and searches the ordered lists of one mesh level. The add methods take a share of what
 * they are given, so the caller may drop its own reference, and the getters lend plain pointers
 * without adding a count.
 */
#include "meshes/HolvarIndexedMeshDefinition.h"

CXAutoReference<HolvarIndexedMeshDefinition> HolvarIndexedMeshDefinition::Create(const CXString& name)
{
    return CXAutoReference<HolvarIndexedMeshDefinition>::Adopt(new HolvarIndexedMeshDefinition(name));
}

void HolvarIndexedMeshDefinition::AddChunk(MeshChunkData* chunk)
{
    if (chunk)
        m_chunks.push_back(CXAutoReference<MeshChunkData>::Share(chunk));
}

void HolvarIndexedMeshDefinition::AddMaterial(MeshRenderMaterial* material)
{
    if (material)
        m_materials.push_back(CXAutoReference<MeshRenderMaterial>::Share(material));
}

MeshChunkData* HolvarIndexedMeshDefinition::GetChunk(uint32_t index) const
{
    return index < m_chunks.size() ? m_chunks[index].Get() : nullptr;
}

MeshRenderMaterial* HolvarIndexedMeshDefinition::GetMaterial(uint32_t index) const
{
    return index < m_materials.size() ? m_materials[index].Get() : nullptr;
}

int32_t HolvarIndexedMeshDefinition::FindBone(const Zel::PString& name) const
{
    // A linear scan, so a repeated name gives its first position. NormaliseMeshBones takes -1 as
    // the sign to append the bone.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int32_t(i);
    return -1;
}
