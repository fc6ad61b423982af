#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "memory/CXAutoReference.h"

#include <cfloat>
#include <cstdint>
#include <vector>

// A mesh as its levels of detail: each entry a level (which may be null)
// with its switch distance, the distance up to which it is drawn (FLT_MAX
// for the last). The render client's mesh is made from it; the levels are
// shared, not copied.
class MeshLODTable
{
public:
    struct Entry
    {
        CXAutoReference<HolvarIndexedMeshDefinition> lod;
        float distance = 0.0f;
    };

    // New entries are {null, 0}; removed ones drop their level. With create,
    // each new entry gets an empty level at FLT_MAX.
    void SetLODCount(uint32_t count, bool create);
    // Ignored out of range or for a null level.
    void SetLOD(uint32_t index, HolvarIndexedMeshDefinition* lod, float distance);
    void SetLODDistance(uint32_t index, float distance);
    uint32_t GetLODCount() const { return uint32_t(m_entries.size()); }
    // An empty entry out of range.
    const Entry& GetLOD(uint32_t index) const;

private:
    std::vector<Entry> m_entries;
};
