/*
 * Carries a geometry node into and out of its world's scene. Setters change the stored state and
 * queue the renderable; the world's drain then calls ApplyToScene, which writes the latest
 * transform and adds the node if it is not in yet. Hiding or changing world takes the node out
 * directly, with m_inScene recording whether there is anything to take out.
 */
#include "renderables/W2Renderable.h"

#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2RenderWorld.h"

W2Renderable::W2Renderable(ClientGeometryNode* node) : m_node(CXAutoReference<ClientGeometryNode>::Share(node)) {}

W2Renderable::~W2Renderable()
{
    ClearSafePointers();
    if (m_parent)
        m_parent->RemoveRenderable(this);
    if (m_node && m_world) {
        LeaveScene();
        // The world's queue holds a raw pointer, and a later drain would call into the destroyed
        // object.
        m_world->UnqueueRenderable(this);
        m_world = nullptr;
    }
    m_node.Reset();
}

void W2Renderable::LeaveScene()
{
    if (!m_inScene)
        return;
    // Needs m_world to be the world the node was added to, so callers replace it only after this.
    if (ClientScene* scene = m_world ? m_world->GetRenderScene() : nullptr)
        scene->RemoveNode(m_node.Get());
    m_inScene = false;
}

void W2Renderable::QueueIfShown()
{
    if (m_node && m_visible && m_world && m_world->GetRenderScene())
        m_world->QueueRenderable(this);
}

void W2Renderable::AssignWorld(W2RenderWorld* world)
{
    // Without a node m_world stays null, which keeps such a renderable out of every queue.
    if (!m_node || world == m_world)
        return;
    if (m_world) {
        LeaveScene();
        m_world->UnqueueRenderable(this);
    }
    m_world = world;
    QueueIfShown();
}

void W2Renderable::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // The flag is stored even without a world; AssignWorld reads it later through QueueIfShown.
    if (!m_world)
        return;
    if (visible)
        m_world->QueueRenderable(this); // the drain tests the scene and the node
    else
        LeaveScene();
}

void W2Renderable::OnTransformChanged()
{
    // Refreshed even while hidden, so the drain after the next showing writes the current
    // transform.
    UpdateWorldTransform(m_world);
    QueueIfShown();
}

void W2Renderable::SetLocalPosition(const Zel::Vector3& position)
{
    if (SameVector(position, m_localPosition))
        return;
    m_localPosition = position;
    OnTransformChanged();
}

void W2Renderable::SetLocalOrientation(const Zel::Quaternion& orientation)
{
    if (SameQuaternion(orientation, m_localOrientation))
        return;
    m_localOrientation = orientation;
    OnTransformChanged();
}

void W2Renderable::SetLocalTransform(const Zel::Vector3& position, const Zel::Quaternion& orientation)
{
    if (SameVector(position, m_localPosition) && SameQuaternion(orientation, m_localOrientation))
        return;
    m_localPosition = position;
    m_localOrientation = orientation;
    OnTransformChanged();
}

void W2Renderable::ApplyToScene()
{
    ClientScene* scene = m_world ? m_world->GetRenderScene() : nullptr;
    // Visibility is tested again because hiding does not unqueue: a renderable hidden after being
    // queued is simply skipped here.
    if (!scene || !m_node || !m_visible)
        return;
    // Set before AddNode, so a new node enters the scene already in place.
    m_node->SetTransform(m_worldPosition, m_worldOrientation);
    if (!m_inScene) {
        scene->AddNode(m_node.Get());
        m_inScene = true;
    }
}

Zel::Vector3 W2Renderable::GetNodePosition() const
{
    // This is what the node last received; it can lag behind GetWorldPosition until the queue is
    // applied.
    return m_node ? m_node->GetPosition() : Zel::Vector3{};
}

Zel::Quaternion W2Renderable::GetNodeOrientation() const
{
    return m_node ? m_node->GetOrientation() : Zel::Quaternion{};
}
