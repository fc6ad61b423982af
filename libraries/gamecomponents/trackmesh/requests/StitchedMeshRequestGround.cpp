/*
 * Supplies terrain geometry to the mesh stitcher as single-chunk requests: one kind lends out
 * arrays from a geometry object it shares, the other gathers its own through Append. Each resolves
 * its material at the first GetMaterial call and keeps the outcome, even an empty one, for later
 * calls. A wall searches the shared material cache by name, then asks the process-wide texture
 * source, and registers the material it builds. Fill a wall before its data pointers are taken,
 * since a later Append can move the arrays.
 */
#include "requests/StitchedMeshRequestGround.h"

#include "interface/VertexDecl.h"
#include "SharedMaterialCache.h"
#include "renderclient/ClientTexture.h"

#include <mutex>
#include <string>

StitchedMeshRequestGroundPass::StitchedMeshRequestGroundPass(const CXAutoReference<GroundPassGeometry>& source,
                                                             int32_t passFlags, const KUID& texture, bool alpha, bool grid,
                                                             bool sectionMaterial, const void* section, int16_t x, int16_t y,
                                                             GroundPassMaterials* materials)
    : m_source(source), m_texture(texture), m_alpha(alpha ? 1 : 0), m_grid(grid ? 1 : 0),
      m_sectionMaterial(sectionMaterial ? 1 : 0), m_section(section), m_passFlags(passFlags), m_materials(materials)
{
    // The grid wins over alpha: with both set the pass goes in class 0, as an opaque layer does.
    stitchClass = alpha && !grid ? 1 : 0;
    cellX = x;
    cellY = y;
    stateFlags.fetch_or(kStatePriority | kStateNoStatistics);
    optionFlags.fetch_or(kOptionAsyncId);
    asset = texture;
    owner = section;
}

CXAutoReference<MeshRenderMaterial> StitchedMeshRequestGroundPass::GetMaterial(uint64_t)
{
    if (!m_resolved) {
        // Resolved once: a failure is not asked again.
        m_resolved = 1;
        // Without a builder the material stays empty. The section's combined material is taken
        // just when sectionMaterial is set and grid is not; a grid pass goes through LayerMaterial
        // even if both flags are set.
        if (m_materials)
            m_material = !m_sectionMaterial || m_grid
                             ? m_materials->LayerMaterial(m_section, m_texture, m_grid != 0, m_alpha != 0, m_passFlags)
                             : m_materials->SectionMaterial(m_section);
    }
    return m_material;
}

const E2::VertexDecl* StitchedMeshRequestGroundPass::GetVertexDecl(uint64_t)
{
    static const Zel::PString format("S0_P3fC01CN3fTg3fT02f");
    return E2::GetVertexDecl(format);
}

uint64_t StitchedMeshRequestGroundPass::GetVertexCount(uint64_t)
{
    // A negative count must become 0 before the cast: -1 as uint64_t would be 18446744073709551615
    // vertices.
    return m_source && m_source->vertexCount > 0 ? uint64_t(m_source->vertexCount) : 0;
}

uint64_t StitchedMeshRequestGroundPass::GetIndexCount(uint64_t)
{
    return m_source && m_source->indexCount > 0 ? uint64_t(m_source->indexCount) : 0;
}

const uint8_t* StitchedMeshRequestGroundPass::GetVertexData(uint64_t, uint64_t, uint32_t)
{
    // Points straight into the shared geometry, which m_source keeps alive; the arrays must not be
    // resized while the pointer is in use.
    return m_source && !m_source->vertices.empty() ? m_source->vertices.data() : nullptr;
}

const uint16_t* StitchedMeshRequestGroundPass::GetIndexData(uint64_t, uint64_t)
{
    return m_source && !m_source->indices.empty() ? m_source->indices.data() : nullptr;
}

namespace groundwall {

std::mutex g_sourceLock;
StitchedMeshRequestGroundWall::TextureOf g_source;

} // namespace groundwall

void StitchedMeshRequestGroundWall::SetTextureSource(TextureOf source)
{
    std::lock_guard<std::mutex> guard(groundwall::g_sourceLock);
    groundwall::g_source = std::move(source);
}

StitchedMeshRequestGroundWall::StitchedMeshRequestGroundWall(const KUID& texture, int16_t x, int16_t y) : m_texture(texture)
{
    stitchClass = 2;
    optionFlags.fetch_and(uint8_t(~kOptionDrawA));
    optionFlags.fetch_or(kOptionDrawB | kOptionAsyncId);
    stateFlags.fetch_or(kStateNoStatistics);
    cellX = x;
    cellY = y;
    asset = texture;
}

bool StitchedMeshRequestGroundWall::Append(const GroundWallRequestVertex* vertices, uint32_t vertexCount,
                                           const uint16_t* indices, uint32_t indexCount)
{
    const size_t base = m_vertices.size();
    // base is a size_t, so the sum cannot wrap at 32 bits. A total of exactly 65536 passes, as the
    // highest index is then 65535, the largest a uint16_t holds.
    if ((vertexCount && !vertices) || (indexCount && !indices) || base + vertexCount > 65536)
        return false;
    // Every index is checked before either array is touched, so a refused call leaves the wall as
    // it was.
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    m_vertices.reserve(base + vertexCount);
    m_indices.reserve(m_indices.size() + indexCount);
    if (vertices)
        m_vertices.insert(m_vertices.end(), vertices, vertices + vertexCount);
    // Moves the indices past the vertices already there: with base 4, a triangle 0, 1, 2 is stored
    // as 4, 5, 6.
    for (uint32_t i = 0; indices && i < indexCount; ++i)
        m_indices.push_back(uint16_t(base + indices[i]));
    return true;
}

Zel::PString StitchedMeshRequestGroundWall::MaterialNameFor(const KUID& texture)
{
    const Zel::PString text = texture.ToString();
    return Zel::PString((std::string("groundwall_") + (text.Text() ? text.Text() : "") + "_m.onetex").c_str());
}

void StitchedMeshRequestGroundWall::SetMaterial(CXAutoReference<MeshRenderMaterial> material)
{
    m_material = std::move(material);
    m_materialName = MaterialNameFor(m_texture);
    // Marks the lookup as done, so GetMaterial returns this material at once, even when it is
    // null.
    m_resolved = 1;
}

CXAutoReference<MeshRenderMaterial> StitchedMeshRequestGroundWall::GetMaterial(uint64_t)
{
    if (m_resolved)
        return m_material;
    // Set before the lookup, so each early return below is final for this request.
    m_resolved = 1;
    m_materialName = MaterialNameFor(m_texture);
    m_material = SharedMaterialCache::FindAs<MeshRenderMaterial>(m_materialName);
    if (m_material)
        return m_material;
    // The function is copied under the lock and called after it is released, so a slow texture
    // lookup does not hold up SetTextureSource.
    TextureOf source;
    {
        std::lock_guard<std::mutex> guard(groundwall::g_sourceLock);
        source = groundwall::g_source;
    }
    CXAutoReference<ClientTexture> texture;
    // A false result leaves the wall without a material. True with a null texture still builds
    // one, with no texture0 set.
    if (!source || !source(m_texture, texture))
        return m_material;
    static const Zel::PString stdOneTex("StdOneTex"), specular("matSpecular"), power("specPower"), texture0("texture0");
    CXAutoReference<MeshRenderMaterial> made = MeshRenderMaterial::Create();
    made->SetDescriptor(stdOneTex, Zel::PString());
    made->SetDiffuseColour(1.0f, 1.0f, 1.0f, 1.0f);
    const float spec[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    made->SetParameter(specular, MeshRenderMaterial::kFloat4, spec, 4);
    const float shine = 40.0f;
    made->SetParameter(power, MeshRenderMaterial::kFloat, &shine, 1);
    made->SetDrawGroup(1);
    if (texture)
        made->SetTexture(texture0, texture.Get());
    // Another thread may have made the same material first: use that one.
    m_material = SharedMaterialCache::FindOrAddAs<MeshRenderMaterial>(m_materialName, made);
    return m_material;
}

const E2::VertexDecl* StitchedMeshRequestGroundWall::GetVertexDecl(uint64_t)
{
    // Must match GroundWallRequestVertex: 3 position, 3 normal and 2 texture floats make its 32
    // bytes.
    static const Zel::PString format("S0_P3fN3fT02f");
    return E2::GetVertexDecl(format);
}

const uint8_t* StitchedMeshRequestGroundWall::GetVertexData(uint64_t, uint64_t, uint32_t)
{
    return m_vertices.empty() ? nullptr : reinterpret_cast<const uint8_t*>(m_vertices.data());
}

const uint16_t* StitchedMeshRequestGroundWall::GetIndexData(uint64_t, uint64_t)
{
    return m_indices.empty() ? nullptr : m_indices.data();
}
