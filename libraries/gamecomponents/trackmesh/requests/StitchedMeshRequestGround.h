#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "stitched/StitchedMeshRequest.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <vector>

class ClientTexture;

// The vertex and index arrays of one texture layer of a terrain section,
// built by the terrain and shared by count with the request that stitches
// them ("S0_P3fC01CN3fTg3fT02f" vertices).
class GroundPassGeometry : public DynamicReferenceCount
{
public:
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

// Where a ground pass finds its material: the terrain's ground-material
// builder for a texture layer (or the editing grid), and a section's own
// combined material. Both run on the stitched-mesh worker; null is no
// material.
class GroundPassMaterials
{
public:
    virtual ~GroundPassMaterials() = default;
    virtual CXAutoReference<MeshRenderMaterial> LayerMaterial(const void* section, const KUID& texture, bool grid,
                                                              bool alpha, int32_t passFlags) = 0;
    virtual CXAutoReference<MeshRenderMaterial> SectionMaterial(const void* section) = 0;
};

// One texture layer of one terrain section: one chunk, the terrain's own
// arrays, a priority request kept out of the statistics. A blending layer
// (alpha, not the grid) stitches in class 1, others in class 0.
class StitchedMeshRequestGroundPass : public StitchedMeshRequest
{
public:
    StitchedMeshRequestGroundPass(const CXAutoReference<GroundPassGeometry>& source, int32_t passFlags, const KUID& texture,
                                  bool alpha, bool grid, bool sectionMaterial, const void* section, int16_t cellX,
                                  int16_t cellY, GroundPassMaterials* materials);

    uint64_t GetChunkCount() override { return 1; }
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t chunk) override;
    const E2::VertexDecl* GetVertexDecl(uint64_t chunk) override;
    uint64_t GetVertexCount(uint64_t chunk) override;
    uint64_t GetIndexCount(uint64_t chunk) override;
    const uint8_t* GetVertexData(uint64_t chunk, uint64_t count, uint32_t stride) override;
    const uint16_t* GetIndexData(uint64_t chunk, uint64_t count) override;

    // What the pass draws: a blending texture layer, the editing grid, or a
    // whole section with its own material (its asset is then no texture).
    bool IsBlend() const { return m_alpha != 0 && m_grid == 0; }
    bool IsGrid() const { return m_grid != 0; }
    bool IsSectionPass() const { return m_sectionMaterial != 0 && m_grid == 0; }

private:
    CXAutoReference<GroundPassGeometry> m_source;
    uint8_t m_resolved = 0;
    CXAutoReference<MeshRenderMaterial> m_material;
    KUID m_texture;
    uint8_t m_alpha;
    uint8_t m_grid;
    uint8_t m_sectionMaterial;
    const void* m_section;
    int32_t m_passFlags;
    GroundPassMaterials* m_materials;
};

// One vertex of a ground wall: position, normal, texture coordinate.
struct GroundWallRequestVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(GroundWallRequestVertex) == 32, "wall vertices are 32 bytes");

// The skirt the terrain hangs below a section's edges: geometry appended
// before submission, drawn with a shared material of its texture asset
// ("groundwall_<kuid>_m.onetex"), so that every wall of one texture shares
// one material and one buffer.
class StitchedMeshRequestGroundWall : public StitchedMeshRequest
{
public:
    // The texture of an asset's texture group entry 0; false when the asset
    // has no spec (the wall then has no material and is skipped).
    using TextureOf = std::function<bool(const KUID& asset, CXAutoReference<ClientTexture>& texture)>;
    static void SetTextureSource(TextureOf source);

    StitchedMeshRequestGroundWall(const KUID& texture, int16_t cellX, int16_t cellY);

    // Appends vertices and indices (numbered from the first appended vertex).
    // False, with nothing appended, when an index names no appended vertex
    // or the wall would pass the 65536 vertices its indices can name.
    bool Append(const GroundWallRequestVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    // Before submission: the wall draws with this material as it stands, so
    // no texture is looked up for it (a world that draws each texture in its
    // colour). Its name is still the shared one's.
    void SetMaterial(CXAutoReference<MeshRenderMaterial> material);
    // The shared material's name for walls of the texture.
    static Zel::PString MaterialNameFor(const KUID& texture);

    uint64_t GetChunkCount() override { return 1; }
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t chunk) override;
    const E2::VertexDecl* GetVertexDecl(uint64_t chunk) override;
    uint64_t GetVertexCount(uint64_t) override { return m_vertices.size(); }
    uint64_t GetIndexCount(uint64_t) override { return m_indices.size(); }
    const uint8_t* GetVertexData(uint64_t chunk, uint64_t count, uint32_t stride) override;
    const uint16_t* GetIndexData(uint64_t chunk, uint64_t count) override;
    const Zel::PString& GetMaterialName() const { return m_materialName; }

private:
    std::vector<GroundWallRequestVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    Zel::PString m_materialName;
    CXAutoReference<MeshRenderMaterial> m_material;
    KUID m_texture;
    uint8_t m_resolved = 0;
};
