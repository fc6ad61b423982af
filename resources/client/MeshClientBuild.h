#pragma once

#include "animation/Animation.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshLODTable.h"
#include "nodes/ClientGeometryNode.h"

#include <vector>

// Loaded meshes become the render client's proxies here: chunk i of a level
// with material i, the chunks taking the level's vertex and index blocks as
// pending data (the caller commits them once the mesh is shared), each
// shared mesh material one client material, and the mesh's bounds the box
// of every level's positions. A level is handed over once: its chunks keep
// their counts and formats but no longer their blocks. The copying forms
// leave the level whole, for the readers that still need its blocks (the
// precache's boxes, ray tests, collision), at the cost of a second copy.

// The client material of a mesh material; materials shared by key share it.
CXAutoReference<ClientMaterial> MakeClientMaterial(MeshRenderMaterial& material);
CXAutoReference<ClientLOD> MakeClientLOD(HolvarIndexedMeshDefinition& lod);
CXAutoReference<ClientLOD> CopyClientLOD(const HolvarIndexedMeshDefinition& lod);
// Null for a table without levels.
CXAutoReference<ClientMesh> MakeClientMesh(MeshLODTable& mesh);
CXAutoReference<ClientMesh> CopyClientMesh(const MeshLODTable& mesh);

// A geometry node as the animation player poses it: the level's bones (the
// mesh's first level as loaded), the node's bone-matrix table, its
// influence buffer (one 64-byte matrix per bone) and its mesh's bounds.
// The last skinning matrices sent are kept (GetSkinning), so a client that
// draws the mesh itself poses its vertices with them; for such a client
// (toServer false) no influence buffer is made, so the node holds no server
// object of a render server that may stop before it goes.
class GeometryNodeAnimationTarget final : public AnimationTarget
{
public:
    static CXAutoReference<GeometryNodeAnimationTarget> Create(ClientGeometryNode* node,
                                                               HolvarIndexedMeshDefinition* firstLevel,
                                                               bool toServer = true);

    const HolvarIndexedMeshDefinition* GetAnimatedLOD() const override;
    void SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix) override;
    void AttachInfluenceMatrices(std::vector<Zel::Matrix4> matrices) override;
    bool GetMeshBox(float (&minimum)[3], float (&maximum)[3]) const override;
    void SetMeshBox(const float (&minimum)[3], const float (&maximum)[3]) override;

    ClientGeometryNode* GetNode() const { return m_node.Get(); }
    // One matrix per bone of the level (its index in the level's bones), as
    // last sent; empty before the first pose.
    const std::vector<Zel::Matrix4>& GetSkinning() const { return m_skinning; }

private:
    GeometryNodeAnimationTarget() = default;

    CXAutoReference<ClientGeometryNode> m_node;
    CXAutoReference<HolvarIndexedMeshDefinition> m_level;
    std::vector<Zel::Matrix4> m_skinning;
    bool m_toServer = true;
};
