/*
 * Builds a complete render mesh from the lever's marks in the constructor and adds its node to the
 * scene; the destructor takes the node out again. Vertices and indices are copied into heap blocks
 * for the buffers, which go into a chunk, the chunk and material into one LOD, the LOD into the
 * mesh and the mesh into the node. Afterwards only the node's transform changes, through Place.
 * The scene is held as a plain pointer, so it must outlive this object.
 */
#include "cab/CabinLeverOverlayMesh.h"

#include <cfloat>
#include <cstring>

#include "buffers/ClientIndexBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "geometry/Bounds.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "material/ClientMaterial.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderclient/ClientTexture.h"

namespace CabinLeverOverlayMeshLocal {

// The render utilities' packing, and the same rule while none is installed:
// each component clamped to 0..1, times 255, truncated; red in the low byte.
uint32_t Channel(float c)
{
    // Written as a negated test so that NaN also gives 0, as it fails every comparison. A
    // component of 0.5 gives 127, since 127.5 is truncated.
    if (!(c > 0.0f))
        return 0;
    return c >= 1.0f ? 255u : uint32_t(c * 255.0f);
}

uint32_t Pack(const CabinOverlayVertex& v)
{
    if (const E2::RenderUtilities* utilities = E2::RenderUtilities::Get())
        return utilities->PackColour(v.red, v.green, v.blue, v.alpha);
    // Red takes the low byte and alpha the high one: opaque red (1, 0, 0, 1) packs to 0xFF0000FF.
    return Channel(v.red) | (Channel(v.green) << 8) | (Channel(v.blue) << 16) | (Channel(v.alpha) << 24);
}

} // namespace CabinLeverOverlayMeshLocal

CabinLeverOverlayMesh::CabinLeverOverlayMesh(ClientScene* scene, ClientTexture* texture,
                                             const std::vector<CabinOverlayVertex>& vertices,
                                             const std::vector<uint16_t>& indices)
    : m_scene(scene)
{
    // Adopt takes over the count that a new object starts with, so the references release these
    // objects without a further call.
    m_chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
    m_material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    m_mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    m_node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode());

    E2::VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    // With either list empty the chunk gets no buffers, but the material, mesh and node are still
    // made, so Place works on an empty overlay too.
    if (!vertices.empty() && !indices.empty()) {
        // The buffers keep their blocks (owned mode); a refused load leaves them here.
        const size_t vertexBytes = vertices.size() * sizeof(VertexP3fC01CT02f);
        uint8_t* block = new uint8_t[vertexBytes];
        for (size_t i = 0; i < vertices.size(); ++i) {
            const CabinOverlayVertex& v = vertices[i];
            const VertexP3fC01CT02f packed(v.x, v.y, v.z, CabinLeverOverlayMeshLocal::Pack(v), v.u, v.v);
            std::memcpy(block + i * sizeof packed, &packed, sizeof packed);
        }
        auto vertexBuffer = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(decl));
        // The block changes owner only when the load succeeds. Deleting it after a success would
        // free memory the buffer still uses, and the index block below follows the same rule.
        if (!vertexBuffer->LoadData(block, int32_t(sizeof(VertexP3fC01CT02f)), int32_t(vertices.size()), true, false,
                                    ClientBuffer::kModeOwned))
            delete[] block;
        m_chunk->SetVertexBuffer(vertexBuffer.Get());

        uint8_t* indexBlock = new uint8_t[indices.size() * 2];
        std::memcpy(indexBlock, indices.data(), indices.size() * 2);
        auto indexBuffer = CXAutoReference<ClientIndexBuffer>::Adopt(new ClientIndexBuffer());
        if (!indexBuffer->LoadData(indexBlock, 2, int32_t(indices.size()), true, false, ClientBuffer::kModeOwned))
            delete[] indexBlock;
        m_chunk->SetIndexBuffer(indexBuffer.Get());
    }

    m_material->SetDescriptor(
        E2::RenderIface::RenderMaterialDescriptor(Zel::PString(kMaterialType), Zel::PString(kName)));
    if (texture)
        m_material->SetTexture(Zel::PString("texture0"), texture);
    // Translucent by the vertex alpha, as the other overlays of the world draw.
    auto* blend = new E2::RenderIface::BlendOverride(2);
    blend->values[3] = 7;
    blend->values[4] = 2;
    m_material->SetOverride(blend); // the override's one count passes on

    auto lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    lod->AddChunk(m_chunk.Get());
    lod->AddMaterial(m_material.Get());
    m_mesh->SetLODCount(1, false);
    // The single LOD gets the largest float as its limit, as there is no further level to switch
    // to.
    m_mesh->SetLOD(0, lod.Get(), FLT_MAX);
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{});
    m_mesh->SetBounds(bounds);
    m_node->SetMesh(m_mesh.Get());
    m_node->SetGeometryData(Zel::PString(kName), nullptr);
    m_node->SetEnabled(true);
    if (m_scene)
        m_scene->AddNode(m_node.Get());
}

CabinLeverOverlayMesh::~CabinLeverOverlayMesh()
{
    // The scene was given the node by the constructor, so it must be removed here before the
    // references are dropped.
    if (m_scene && m_node)
        m_scene->RemoveNode(m_node.Get());
}

ClientVertexBuffer* CabinLeverOverlayMesh::GetVertexBuffer() const
{
    return m_chunk ? m_chunk->GetVertexBuffer() : nullptr;
}

void CabinLeverOverlayMesh::Place(const Zel::Vector3& worldPosition, const Zel::Quaternion& worldOrientation,
                                  const Zel::Quaternion& localOrientation)
{
    // If the world orientation is parent times local, multiplying by the inverse of local leaves
    // the parent's orientation alone. The marks therefore stay still while the handle turns, yet
    // follow the cab.
    m_node->SetTransform(worldPosition, Product(worldOrientation, Inverse(localOrientation)));
}

Zel::Quaternion CabinLeverOverlayMesh::Inverse(const Zel::Quaternion& q)
{
    // Dividing by the squared length makes this a true inverse for quaternions that are not of
    // unit length: (0, 0, 2, 0) has n = 4 and gives (0, 0, -0.5, 0), and their product is the
    // identity. A zero or NaN length returns the default quaternion instead of dividing by it.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(n > 0.0f))
        return Zel::Quaternion{};
    return Zel::Quaternion{-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Zel::Quaternion CabinLeverOverlayMesh::Product(const Zel::Quaternion& a, const Zel::Quaternion& b)
{
    return Zel::Multiply(a, b);
}
