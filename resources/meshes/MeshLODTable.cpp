/*
 * Keeps a mesh's levels in order, each with a counted reference and its switch distance.
 * SetLODCount must size the table first, because the setters ignore an index past its end.
 */
#include "meshes/MeshLODTable.h"

void MeshLODTable::SetLODCount(uint32_t count, bool create)
{
    const size_t before = m_entries.size();
    if (count == before)
        return;
    m_entries.resize(count);
    // Runs only when the table grew; after shrinking, before already exceeds count.
    if (create)
        for (size_t i = before; i < count; ++i)
            m_entries[i] = Entry{HolvarIndexedMeshDefinition::Create(CXString()), FLT_MAX};
}

void MeshLODTable::SetLOD(uint32_t index, HolvarIndexedMeshDefinition* lod, float distance)
{
    if (index >= m_entries.size() || !lod)
        return;
    m_entries[index] = Entry{CXAutoReference<HolvarIndexedMeshDefinition>::Share(lod), distance};
}

void MeshLODTable::SetLODDistance(uint32_t index, float distance)
{
    if (index < m_entries.size())
        m_entries[index].distance = distance;
}

const MeshLODTable::Entry& MeshLODTable::GetLOD(uint32_t index) const
{
    // Static, so the returned reference stays valid for an index out of range.
    static const Entry empty;
    return index < m_entries.size() ? m_entries[index] : empty;
}
