#pragma once

#include "math/ZelMatrix4.h"
#include "memory/CXAutoReference.h"
#include "nodes/ClientNode.h"
#include "text/ZelPString.h"

#include <map>

class ClientInfluenceBuffer;
class ClientMesh;
class ClientUniformBuffer;

// A scene node that shows a mesh, optionally skinned by an influence buffer.
// It is ready for a scene when it shows no mesh, is disabled, or its mesh is
// ready (every level of detail complete).
class ClientGeometryNode : public ClientNode
{
public:
    explicit ClientGeometryNode(ClientMesh* mesh = nullptr);
    // Registered under the name (the server's lists and dumps show it).
    ClientGeometryNode(const Zel::String& name, ClientMesh* mesh);
    // Clears the mesh (telling the server), then lets the buffer go.
    ~ClientGeometryNode() override;

    // The mesh must not be null (ClearMesh takes one away).
    void SetMesh(ClientMesh* mesh);
    void ClearMesh();
    ClientMesh* GetMesh() const { return m_mesh.Get(); }
    // The buffer must not be null.
    void AttachInfluenceBuffer(ClientInfluenceBuffer* buffer);
    ClientInfluenceBuffer* GetInfluenceBuffer() const { return m_influences.Get(); }
    void SetNodeFlags(uint32_t flags);
    void AddNodeFlags(uint32_t flags);
    void ClearNodeFlags(uint32_t flags);
    // The buffer stands in for the named block of the node's materials.
    void SetGeometryData(const Zel::PString& block, ClientUniformBuffer* buffer);

    bool IsReady() const override;

    // The bone's matrix in the node's model space, or the identity for a
    // bone without one. The animation player fills the table with every pose
    // it sends, so attachments on an animated mesh follow their bones.
    const Zel::Matrix4& GetBoneMatrix(const Zel::PString& bone) const;
    void SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix) { m_bones[bone] = matrix; }

protected:
    ClientGeometryNode(int32_t kind, ClientMesh* mesh);

private:
    // Byte by byte as unsigned values, the empty name first.
    struct ByText
    {
        bool operator()(const Zel::PString& a, const Zel::PString& b) const;
    };

    CXAutoReference<ClientMesh> m_mesh;
    CXAutoReference<ClientInfluenceBuffer> m_influences;
    std::map<Zel::PString, Zel::Matrix4, ByText> m_bones;
};
