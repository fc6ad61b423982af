/*
 * Ties a scene node to the mesh it shows, an optional influence buffer and a table of bone
 * matrices. Mesh and influence buffer are referenced here and sent to the server as handles, with
 * 0 for none. Node flags and geometry data are passed on without being kept, and bone matrices
 * stay on the client.
 */
#include "nodes/ClientGeometryNode.h"

#include "buffers/ClientInfluenceBuffer.h"
#include "buffers/ClientUniformBuffer.h"
#include "mesh/ClientMesh.h"

#include <cstring>

ClientGeometryNode::ClientGeometryNode(ClientMesh* mesh) : ClientGeometryNode(E2::KindGeometryNode, mesh) {}

ClientGeometryNode::ClientGeometryNode(const Zel::String& name, ClientMesh* mesh)
    : ClientNode(E2::KindGeometryNode, name)
{
    // Without a mesh nothing is sent, leaving the server's node as it was created.
    if (mesh)
        SetMesh(mesh);
}

// Lets a derived class register under its own kind, as ClientMultiNode does.
ClientGeometryNode::ClientGeometryNode(int32_t kind, ClientMesh* mesh) : ClientNode(kind)
{
    if (mesh)
        SetMesh(mesh);
}

ClientGeometryNode::~ClientGeometryNode()
{
    ClearMesh();
    m_bones.clear();
    m_influences.Reset();
}

void ClientGeometryNode::SetMesh(ClientMesh* mesh)
{
    if (const E2::ServerUse server = Server())
        server->SetNodeGeometry(m_handle, mesh ? mesh->GetServerHandle() : 0);
    // The previous mesh is let go after the server has been given the new handle.
    m_mesh = CXAutoReference<ClientMesh>::Share(mesh);
}

void ClientGeometryNode::ClearMesh()
{
    // With no mesh held there is nothing to take away, so repeated calls send nothing.
    if (!m_mesh)
        return;
    if (const E2::ServerUse server = Server())
        server->SetNodeGeometry(m_handle, 0);
    m_mesh.Reset();
}

void ClientGeometryNode::AttachInfluenceBuffer(ClientInfluenceBuffer* buffer)
{
    m_influences = CXAutoReference<ClientInfluenceBuffer>::Share(buffer);
    if (const E2::ServerUse server = Server())
        server->AttachToGeometryNode(m_handle, 0, buffer ? buffer->GetServerHandle() : 0);
}

// The flags aren't stored here, so they can't be read back from the node, and without a server the
// call has no effect.
void ClientGeometryNode::SetNodeFlags(uint32_t flags)
{
    if (const E2::ServerUse server = Server())
        server->SetSceneNodeFlags(m_handle, flags);
}

void ClientGeometryNode::AddNodeFlags(uint32_t flags)
{
    if (const E2::ServerUse server = Server())
        server->AddSceneNodeFlags(m_handle, flags);
}

void ClientGeometryNode::ClearNodeFlags(uint32_t flags)
{
    if (const E2::ServerUse server = Server())
        server->ClearSceneNodeFlags(m_handle, flags);
}

// The node takes no reference to the buffer; it just passes the handle on.
void ClientGeometryNode::SetGeometryData(const Zel::PString& block, ClientUniformBuffer* buffer)
{
    if (const E2::ServerUse server = Server())
        server->SetGeometryNodeData(m_handle, 0, block, buffer ? buffer->GetServerHandle() : 0);
}

bool ClientGeometryNode::IsReady() const
{
    // The enabled test comes before the mesh's own, so a disabled node doesn't hold a scene back
    // even if its mesh is incomplete.
    if (!m_mesh || !IsEnabled())
        return true;
    return m_mesh->IsReady();
}

// Orders by the text itself, so two separate strings with the same characters find the same bone.
bool ClientGeometryNode::ByText::operator()(const Zel::PString& a, const Zel::PString& b) const
{
    return std::strcmp(a.TextOrEmpty(), b.TextOrEmpty()) < 0;
}

const Zel::Matrix4& ClientGeometryNode::GetBoneMatrix(const Zel::PString& bone) const
{
    static const Zel::Matrix4 identity;
    // Looks up with find, so asking for an unknown bone adds no entry. The returned reference sees
    // later SetBoneMatrix calls for a bone that was found, but not for one that got the identity.
    auto it = m_bones.find(bone);
    return it == m_bones.end() ? identity : it->second;
}
