/*
 * Gathers the coronas that share a texture into one mesh node and draws them from a uniform
 * buffer. The constructor wires up the mesh once; AddCorona and RemoveCorona then change only the
 * set and its flag. Rebuild acts on both: it puts the node into the scene or takes it out, packs
 * the lit coronas into records and sizes the vertex buffer to match. OnOriginMoved covers the time
 * from an origin move to the next Rebuild.
 */
#include "coronas/FXCoronaChunk.h"

#include "buffers/ClientUniformBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "environment/EnvironmentWorld.h"
#include "geometry/Bounds.h"
#include "interface/VertexDecl.h"
#include "nodes/ClientScene.h"

#include <cfloat>
#include <cstring>
#include <vector>

namespace fxcoronachunk {

const Zel::PString& DataName()
{
    static const Zel::PString name("FXCoronaData");
    return name;
}

} // namespace fxcoronachunk

E2::RenderIface::RenderMaterialDescriptor FXCoronaChunk::MaterialDescriptor()
{
    return E2::RenderIface::RenderMaterialDescriptor(Zel::PString("FXCorona"), Zel::PString("CoronaMaterial"));
}

E2::RenderIface::BlendOverride* FXCoronaChunk::MakeBlendOverride()
{
    auto* blend = new E2::RenderIface::BlendOverride(2);
    blend->values[3] = 7;
    blend->values[4] = 2;
    return blend;
}

// Needs room for twelve floats. Record r begins at float 12r, so record 2 starts at float 24, byte
// 96.
void FXCoronaChunk::WriteRecord(float* record, const float colour[4], float objectSize, float multiplyDistance,
                                float maximumSizeMultiplier, const float position[3])
{
    std::memcpy(record, colour, 16);
    record[4] = objectSize;
    record[5] = multiplyDistance;
    record[6] = maximumSizeMultiplier;
    record[7] = 0.0f;
    std::memcpy(record + 8, position, 12);
    record[11] = 0.0f;
}

FXCoronaChunk::FXCoronaChunk(ClientTexture* texture, EnvironmentWorld& world) : m_world(&world)
{
    m_chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
    m_material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    m_lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    m_mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    m_texture = CXAutoReference<ClientTexture>::Share(texture);
    m_node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode());
    m_material->SetDescriptor(MaterialDescriptor());
    m_material->SetOverride(MakeBlendOverride()); // the override's one count passes on
    m_material->SetTexture(Zel::PString("texture0"), texture);
    m_lod->AddChunk(m_chunk.Get());
    m_lod->AddMaterial(m_material.Get());
    m_mesh->SetLODCount(1, false);
    m_mesh->SetLOD(0, m_lod.Get(), FLT_MAX);
    m_node->SetMesh(m_mesh.Get());
    m_node->SetNodeFlags(kNodeFlags);
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{});
    m_mesh->SetBounds(bounds);
}

FXCoronaChunk::~FXCoronaChunk()
{
    if (m_inScene)
        if (ClientScene* scene = m_world->GetClientScene())
            scene->RemoveNode(m_node.Get());
    m_coronas.clear();
}

void FXCoronaChunk::AddCorona(FXCorona* corona)
{
    m_coronas.insert(CXAutoReference<FXCorona>::Share(corona));
    m_hasCoronas = 1;
}

// The reference made here is only a search key, as the set orders by address. Removing a corona
// that is not a member changes nothing, and the result still tells whether the set is empty.
bool FXCoronaChunk::RemoveCorona(FXCorona* corona)
{
    m_coronas.erase(CXAutoReference<FXCorona>::Share(corona));
    m_hasCoronas = m_coronas.empty() ? 0 : 1;
    return m_coronas.empty();
}

void FXCoronaChunk::Rebuild()
{
    ClientScene* scene = m_world->GetClientScene();
    if (!m_hasCoronas) {
        if (m_inScene && scene)
            scene->RemoveNode(m_node.Get());
        m_inScene = 0;
        return;
    }
    bool addToScene = false;
    if (!m_inScene) {
        // Returning here leaves m_inScene at 0, so the next call tries again. A node already in
        // the scene skips this test.
        if (m_material->GetTextureState() == 2 || !scene)
            return;
        addToScene = true;
    }
    const size_t n = m_coronas.size();
    // Made as bytes: the uniform buffer frees the block as bytes.
    uint8_t* block = new uint8_t[n * kRecordBytes];
    float* records = reinterpret_cast<float*>(block);
    for (size_t r = 0; r < n; ++r) {
        const float preset[kRecordFloats] = {1, 1, 1, 1, 0.1f, 60, 2, 0, 0, 0, 0, 0};
        std::memcpy(records + r * kRecordFloats, preset, sizeof preset);
    }
    uint32_t drawn = 0;
    BoxBounds box{};
    for (const CXAutoReference<FXCorona>& corona : m_coronas) {
        if (!corona->IsEnabled() || !corona->IsVisible())
            continue;
        WriteRecord(records + size_t(drawn) * kRecordFloats, corona->currentColour, corona->objectSize,
                    corona->multiplyDistance, corona->maximumSizeMultiplier, corona->drawnPosition);
        // The reach at the full multiplier: size 0.5 with multiplier 2 gives 1, so a corona at x =
        // -2 spans -3 to -1.
        const float reach = corona->objectSize * corona->maximumSizeMultiplier;
        const Zel::Vector3 low{corona->drawnPosition[0] - reach, corona->drawnPosition[1] - reach,
                               corona->drawnPosition[2] - reach};
        const Zel::Vector3 high{corona->drawnPosition[0] + reach, corona->drawnPosition[1] + reach,
                                corona->drawnPosition[2] + reach};
        // The first drawn corona replaces the initial box; widening it instead would stretch the
        // bounds to include that box too.
        if (drawn == 0) {
            box = BoxBounds{low, high};
        } else {
            box.min = Zel::Vector3{std::min(box.min.x, low.x), std::min(box.min.y, low.y), std::min(box.min.z, low.z)};
            box.max =
                Zel::Vector3{std::max(box.max.x, high.x), std::max(box.max.y, high.y), std::max(box.max.z, high.z)};
        }
        ++drawn;
    }
    if (drawn > 0) {
        ObjectBounds bounds;
        E2::InitBoundsFromBox(bounds, box);
        m_mesh->SetBounds(bounds);
    } else {
        // With nothing lit, one record of zero colour and size, at z = FLT_MAX, keeps the buffers
        // from being empty. The block has room for it because the set holds at least one corona
        // here. The mesh keeps its last bounds.
        const float dummy[kRecordFloats] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FLT_MAX, 0};
        std::memcpy(records, dummy, sizeof dummy);
        drawn = 1;
    }
    // Only the filled front of the block is loaded: 3 lit coronas out of 5 load 144 of its 240
    // bytes.
    auto buffer = CXAutoReference<ClientUniformBuffer>::Adopt(new ClientUniformBuffer());
    // The buffer takes the block; a refused load leaves it with us.
    if (!buffer->LoadData(block, drawn * kRecordBytes, ClientBuffer::kModeOwned))
        delete[] block;
    m_material->SetObject(fxcoronachunk::DataName(), buffer.Get());
    // m_vertexCount counts records, not vertices: 4 lit coronas store 4 and ask for 24 vertices.
    if (int32_t(drawn) != m_vertexCount) {
        static const Zel::PString noVertex("NoVertex");
        auto vertices = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(E2::GetVertexDecl(noVertex)));
        vertices->SetVertexCount(6 * drawn);
        m_chunk->SetVertexBuffer(vertices.Get());
        m_vertexCount = int32_t(drawn);
    }
    // The node joins last, once its material has records and its chunk has vertices.
    if (addToScene) {
        scene->AddNode(m_node.Get());
        m_inScene = 1;
    }
    if (m_moved)
        m_node->SetPosition(Zel::Vector3{0.0f, 0.0f, 0.0f});
}

// The records loaded last still hold positions from before the move, so the node carries the shift
// for them, and several moves add up. Rebuild sets the node back to zero when it writes new
// records.
void FXCoronaChunk::OnOriginMoved(const Zel::Vector3& shift)
{
    const Zel::Vector3& at = m_node->GetPosition();
    m_node->SetPosition(Zel::Vector3{at.x + shift.x, at.y + shift.y, at.z + shift.z});
    m_moved = 1;
}
