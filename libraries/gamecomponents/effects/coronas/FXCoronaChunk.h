#pragma once

#include "coronas/FXCorona.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"

#include <cstdint>
#include <set>

class EnvironmentWorld;

// The coronas of one texture and their one draw: a mesh of one chunk whose
// vertices carry nothing (six a corona) and a corona material fed a uniform
// buffer "FXCoronaData" of one 48-byte record per drawn corona:
//
//   0-3 current colour r, g, b, a | 4 object size | 5 multiply distance |
//   6 maximum size multiplier | 7 - | 8-10 drawn position x, y, z | 11 -
//
// Made by the first registration of its texture, destroyed by the
// unregistration that empties it; under the corona manager's lock.
class FXCoronaChunk
{
public:
    static constexpr uint32_t kRecordFloats = 12;
    static constexpr uint32_t kRecordBytes = kRecordFloats * 4;
    static constexpr uint32_t kNodeFlags = 0x901;

    // The corona material's descriptor and its blend override (the list of
    // distance-sorted blends; source alpha, one: a corona adds its light),
    // the override with one reference for the caller.
    static E2::RenderIface::RenderMaterialDescriptor MaterialDescriptor();
    static E2::RenderIface::BlendOverride* MakeBlendOverride();
    // One record as the material reads it.
    static void WriteRecord(float* record, const float colour[4], float objectSize, float multiplyDistance,
                            float maximumSizeMultiplier, const float position[3]);

    FXCoronaChunk(ClientTexture* texture, EnvironmentWorld& world);
    ~FXCoronaChunk();
    FXCoronaChunk(const FXCoronaChunk&) = delete;
    FXCoronaChunk& operator=(const FXCoronaChunk&) = delete;

    void AddCorona(FXCorona* corona);
    // True when the chunk became empty.
    bool RemoveCorona(FXCorona* corona);
    // The frame's records and, when their number changed, the vertex buffer.
    void Rebuild();
    void OnOriginMoved(const Zel::Vector3& shift);

    bool HasCoronas() const { return m_hasCoronas != 0; }
    bool IsInScene() const { return m_inScene != 0; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    size_t CountCoronas() const { return m_coronas.size(); }
    ClientGeometryNode* GetNode() const { return m_node.Get(); }
    ClientMaterial* GetMaterial() const { return m_material.Get(); }

private:
    EnvironmentWorld* m_world;
    std::set<CXAutoReference<FXCorona>, FXCoronaOrder> m_coronas;
    CXAutoReference<ClientChunk> m_chunk;
    CXAutoReference<ClientMaterial> m_material;
    CXAutoReference<ClientLOD> m_lod;
    CXAutoReference<ClientMesh> m_mesh;
    CXAutoReference<ClientTexture> m_texture;
    CXAutoReference<ClientGeometryNode> m_node;
    int32_t m_vertexCount = 0;
    uint8_t m_hasCoronas = 0;
    uint8_t m_inScene = 0;
    uint8_t m_moved = 0;
};
