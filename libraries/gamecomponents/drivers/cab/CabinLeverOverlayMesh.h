#pragma once

#include <cstdint>
#include <vector>

#include "cab/CabinInterior.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "memory/CXAutoReference.h"

class ClientChunk;
class ClientGeometryNode;
class ClientMaterial;
class ClientMesh;
class ClientScene;
class ClientTexture;
class ClientVertexBuffer;

// The notch marks of one lever as a render-client mesh: one vertex buffer of
// 24-byte vertices (three floats of position, the colour packed into 32 bits
// by the render utilities, two floats of texture coordinates), one buffer of
// 16-bit indices, the material "CabinLeverOverlay" of type "UnlitOneTex" with
// the overlay texture in "texture0", drawn translucently by its vertex alpha,
// and an enabled geometry node of that name in the cab's render scene. The
// marks are rebuilt from scratch at every opacity step, so the mesh is made
// once and never changed.
//
// World thread only; the render client's proxies take their own locks.
class CabinLeverOverlayMesh
{
public:
    static constexpr const char* kName = "CabinLeverOverlay";
    static constexpr const char* kMaterialType = "UnlitOneTex";

    // scene: where the node is shown (null: nowhere).
    CabinLeverOverlayMesh(ClientScene* scene, ClientTexture* texture, const std::vector<CabinOverlayVertex>& vertices,
                          const std::vector<uint16_t>& indices);
    // Takes the node out of the scene.
    ~CabinLeverOverlayMesh();
    CabinLeverOverlayMesh(const CabinLeverOverlayMesh&) = delete;
    CabinLeverOverlayMesh& operator=(const CabinLeverOverlayMesh&) = delete;

    // The marks follow the handle's pivot but not its own turn: the node sits
    // at the handle's world position, turned by its world orientation times
    // the inverse of its local one.
    void Place(const Zel::Vector3& worldPosition, const Zel::Quaternion& worldOrientation,
               const Zel::Quaternion& localOrientation);

    ClientGeometryNode* GetNode() const { return m_node.Get(); }
    ClientChunk* GetChunk() const { return m_chunk.Get(); }
    ClientMaterial* GetMaterial() const { return m_material.Get(); }
    ClientVertexBuffer* GetVertexBuffer() const;

    // (−x/n, −y/n, −z/n, w/n) with n the squared length.
    static Zel::Quaternion Inverse(const Zel::Quaternion& q);
    // The rotation b, then a.
    static Zel::Quaternion Product(const Zel::Quaternion& a, const Zel::Quaternion& b);

private:
    ClientScene* m_scene;
    CXAutoReference<ClientChunk> m_chunk;
    CXAutoReference<ClientMaterial> m_material;
    CXAutoReference<ClientMesh> m_mesh;
    CXAutoReference<ClientGeometryNode> m_node;
};
