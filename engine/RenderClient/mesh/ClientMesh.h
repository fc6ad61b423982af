#pragma once

#include "geometry/Bounds.h"
#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"
#include "mesh/ClientLOD.h"

#include <cstdint>
#include <vector>

// A drawable mesh: a table of levels of detail with their switch distances,
// and the mesh's oriented bounds. Levels are shared between meshes (a clone
// holds the same levels).
class ClientMesh : public E2::RefClientObject
{
public:
    struct LODEntry
    {
        CXAutoReference<ClientLOD> lod;
        float distance = 0.0f;
    };
    // The table grows in whole steps of this many entries.
    static constexpr uint32_t kTableStep = 128;

    ClientMesh() : E2::RefClientObject(E2::KindRenderMesh) {}
    ~ClientMesh() override;

    // Nothing for the current count. New entries are empty; with createLODs
    // each gets a new level at the largest distance (the server keeps its
    // own range for them).
    void SetLODCount(int32_t count, bool createLODs);
    // Out of range is ignored; the level must not be null.
    void SetLOD(uint32_t index, ClientLOD* lod, float distance);
    void SetLODDistance(uint32_t index, float distance);
    // Stored and sent on every call.
    void SetBounds(const ObjectBounds& bounds);

    // The entry, or a shared empty one out of range.
    const LODEntry& GetLOD(uint32_t index) const;
    uint32_t GetLODCount() const { return uint32_t(m_lods.size()); }
    size_t GetLODCapacity() const { return m_lods.capacity(); }
    const ObjectBounds& GetBounds() const { return m_bounds; }

    CXAutoReference<ClientMesh> Clone() const;
    void CommitPendingData();
    void WaitForLoad();
    int32_t GetLoadState() const;
    // False for an empty table; true when every entry holds a consistent level.
    bool IsReady() const;

private:
    std::vector<LODEntry> m_lods;
    ObjectBounds m_bounds;
};
