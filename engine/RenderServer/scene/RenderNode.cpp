/*
 * Links nodes with their payloads, parents and scene, and turns their transforms into world
 * bounds, visibility and collects. A scene node enters itself in its payload's user list, so that
 * a new payload box can mark the node's bounds dirty. A multi-node holds counted references to its
 * children, while a child keeps a plain pointer back that has to be cleared or replaced when the
 * link ends. Setters just mark bounds dirty, and UpdateBounds works them out afterwards. A collect
 * passes the parent matrix down from node to node until a payload receives the finished world
 * matrix.
 */
#include "scene/RenderNode.h"

#include "scene/RenderPayload.h"
#include "scene/RenderScene.h"
#include "scene/SceneView.h"
#include "server/ServerInterfaceMain.h"

#include <algorithm>

namespace E2 {

// --- payload ---

RenderPayload::~RenderPayload()
{
    // Users still listed keep a pointer they no longer may follow.
    for (RenderSceneNode* node : m_users)
        if (node->GetPayload() == this)
            node->SetPayload(nullptr);
}

// The world bounds of the users derive from this box, so each of them has to be marked or it would
// be culled by the old size.
void RenderPayload::SetBox(const OrientedBox& box)
{
    m_box = box;
    for (RenderSceneNode* node : m_users)
        node->MarkBoundsDirty();
}

// A node is listed at most once, which is why RemoveUser can stop after erasing one entry.
void RenderPayload::AddUser(RenderSceneNode* node)
{
    if (node && std::find(m_users.begin(), m_users.end(), node) == m_users.end())
        m_users.push_back(node);
}

void RenderPayload::RemoveUser(RenderSceneNode* node)
{
    auto it = std::find(m_users.begin(), m_users.end(), node);
    if (it != m_users.end())
        m_users.erase(it);
}

void RenderPayload::Collect(CullContext&, RenderSceneNode*, RenderNodeBase*, SceneView*, const Matrix4&) {}

// --- base ---

RenderNodeBase::RenderNodeBase(int32_t nodeType) : m_nodeType(nodeType) {}

// The copy takes references of its own on the attachment and bound objects, because each node
// releases them in ReleaseHeld. The payload pointer is copied without entering the new node in the
// payload's user list.
RenderNodeBase::RenderNodeBase(const RenderNodeBase& other)
    : RenderResource(), m_position(other.m_position), m_orientation(other.m_orientation), m_payload(other.m_payload),
      m_nodeType(other.m_nodeType), m_flags(other.m_flags), m_lightMask(other.m_lightMask),
      m_attachment(other.m_attachment), m_bindings(other.m_bindings), m_debugFlags(other.m_debugFlags)
{
    std::copy(other.m_debugColour, other.m_debugColour + 4, m_debugColour);
    if (m_attachment)
        m_attachment->AddRef();
    for (Binding& b : m_bindings)
        if (b.object)
            b.object->AddRef();
}

RenderNodeBase::~RenderNodeBase()
{
    ReleaseHeld();
}

// The members are emptied before the objects are released, so a release that leads back to this
// node finds nothing left to give up. For the same reason PrepareForDelete and the destructor can
// both call this.
void RenderNodeBase::ReleaseHeld()
{
    if (Zel::ReferenceCount* a = m_attachment) {
        m_attachment = nullptr;
        a->Release();
    }
    std::vector<Binding> bindings;
    bindings.swap(m_bindings);
    for (Binding& b : bindings)
        if (b.object)
            b.object->Release();
}

bool RenderNodeBase::PrepareForDelete()
{
    ReleaseHeld();
    return true;
}

// A known name has its object replaced, a new one is appended. A null object is stored like any
// other: the name keeps its entry, with nothing bound to it.
void RenderNodeBase::SetNamedBinding(int32_t, const Zel::PString& name, Zel::ReferenceCount* object)
{
    if (object)
        object->AddRef();
    for (Binding& b : m_bindings) {
        if (b.name == name) {
            if (b.object)
                b.object->Release();
            b.object = object;
            return;
        }
    }
    m_bindings.reserve(m_bindings.size() + 1); // grows by exactly one
    m_bindings.push_back(Binding{name, object});
}

void RenderNodeBase::SetAttachment(int32_t, Zel::ReferenceCount* object)
{
    // Referenced before the old one is released, so setting the current attachment again can't
    // destroy it.
    if (object)
        object->AddRef();
    if (m_attachment)
        m_attachment->Release();
    m_attachment = object;
}

void RenderNodeBase::SetDebugColour(float r, float g, float b, float a)
{
    m_debugColour[0] = r;
    m_debugColour[1] = g;
    m_debugColour[2] = b;
    m_debugColour[3] = a;
}

// The node's own transform is the left factor, so it applies before the parent's, as fits matrices
// that keep the translation in their fourth row.
Matrix4 RenderNodeBase::ComputeWorldMatrix(const Matrix4& parent) const
{
    return Multiply(RigidMatrix(m_position, m_orientation), parent);
}

void RenderNodeBase::Collect(CullContext& context, RenderSceneNode* member, SceneView* view, const Matrix4& parent)
{
    if (m_payload)
        m_payload->Collect(context, member, this, view, ComputeWorldMatrix(parent));
}

bool RenderNodeBase::IsInRange(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix)
{
    return m_payload ? m_payload->IsInRange(view, member, drawMatrix) : false;
}

// --- parentable ---

RenderParentableNode::~RenderParentableNode() = default;

// RemoveChild gives up the parent's reference, which may be the last one, so nothing here may
// touch the node after the call.
void RenderParentableNode::Unlink()
{
    if (m_parent)
        m_parent->RemoveChild(this);
}

// A multi-node's bounds include its children's boxes, so a child's payload or transform change has
// to dirty the parent.
void RenderParentableNode::MarkParentBounds()
{
    if (m_parent)
        m_parent->MarkBoundsDirty();
}

void RenderParentableNode::SetPayload(RenderPayload* payload)
{
    RenderNodeBase::SetPayload(payload);
    MarkParentBounds();
}

void RenderParentableNode::SetPosition(const Vector3& position)
{
    RenderNodeBase::SetPosition(position);
    MarkParentBounds();
}

void RenderParentableNode::SetOrientation(const Quaternion& orientation)
{
    RenderNodeBase::SetOrientation(orientation);
    MarkParentBounds();
}

void RenderParentableNode::SetTransform(const Vector3& position, const Quaternion& orientation)
{
    RenderNodeBase::SetTransform(position, orientation);
    MarkParentBounds();
}

bool RenderParentableNode::GetWorldPosition(Vector3& out) const
{
    if (!m_parent) {
        out = m_position;
        return true;
    }
    Vector3 p;
    Quaternion q;
    m_parent->GetWorldPosition(p);
    m_parent->GetWorldOrientation(q);
    // The local offset is turned by the parent's orientation before the parent's position is
    // added. Under an unrotated parent at (10, 0, 0), a child at (0, 2, 0) ends up at (10, 2, 0).
    out = p + RotateVector(q, m_position);
    return true;
}

bool RenderParentableNode::GetWorldOrientation(Quaternion& out) const
{
    if (!m_parent) {
        out = m_orientation;
        return true;
    }
    Quaternion q;
    m_parent->GetWorldOrientation(q);
    out = Multiply(q, m_orientation);
    return true;
}

// Leaves the old parent through DropChild, which gives back that parent's reference. The new
// parent must already hold its own, as AddChild arranges, or this release could destroy the node
// in the middle of the move.
void RenderParentableNode::SetParent(RenderMultiNode* parent)
{
    if (!parent || parent == m_parent)
        return;
    if (m_parent)
        m_parent->DropChild(this);
    m_parent = parent;
}

// Does nothing if another parent has taken over since, so a former parent can't cut the new link.
void RenderParentableNode::ClearParent(RenderMultiNode* parent)
{
    if (m_parent == parent)
        m_parent = nullptr;
}

// --- scene node ---

RenderSceneNode::RenderSceneNode(int32_t nodeType) : RenderNodeBase(nodeType) {}

// The payload may outlive the node, and its user list holds plain pointers, so the node has to
// take itself out.
RenderSceneNode::~RenderSceneNode()
{
    if (m_payload)
        m_payload->RemoveUser(this);
}

void RenderSceneNode::Unlink()
{
    if (m_payload) {
        m_payload->RemoveUser(this);
        m_payload = nullptr;
    }
    if (m_scene)
        m_scene->RemoveNode(this);
}

bool RenderSceneNode::PrepareForDelete()
{
    Unlink();
    return RenderNodeBase::PrepareForDelete();
}

// Without the movable flag or a non-zero server switch, a part can be changed just while it still
// has its default value, which allows a first placement. A node at (5, 0, 0) then refuses a new
// position, but still accepts an orientation while it is unrotated. SetTransform needs both parts
// at their defaults.
bool RenderSceneNode::MayMove(bool position, bool orientation) const
{
    if (m_sceneFlags & kSceneMovable)
        return true;
    const std::atomic<uint8_t>* serverSwitch = ServerInterfaceMain::GetServerSwitchCell();
    if (serverSwitch && serverSwitch->load() != 0)
        return true;
    const bool atOrigin = m_position.x == 0.0f && m_position.y == 0.0f && m_position.z == 0.0f;
    const bool unrotated =
        m_orientation.x == 0.0f && m_orientation.y == 0.0f && m_orientation.z == 0.0f && m_orientation.w == 1.0f;
    return (!position || atOrigin) && (!orientation || unrotated);
}

void RenderSceneNode::SetPayload(RenderPayload* payload)
{
    if (payload == m_payload)
        return;
    if (m_payload)
        m_payload->RemoveUser(this);
    if (payload)
        payload->AddUser(this);
    m_payload = payload;
    MarkBoundsDirty();
}

void RenderSceneNode::SetPosition(const Vector3& position)
{
    if (!MayMove(true, false))
        return;
    m_position = position;
    MarkBoundsDirty();
}

void RenderSceneNode::SetOrientation(const Quaternion& orientation)
{
    if (!MayMove(false, true))
        return;
    m_orientation = orientation;
    MarkBoundsDirty();
}

void RenderSceneNode::SetTransform(const Vector3& position, const Quaternion& orientation)
{
    if (!MayMove(true, true))
        return;
    m_position = position;
    m_orientation = orientation;
    MarkBoundsDirty();
}

// Doesn't ask MayMove, so a node that refuses SetPosition can still be shifted by an offset.
void RenderSceneNode::Translate(const Vector3& offset)
{
    m_position = m_position + offset;
    MarkBoundsDirty();
}

void RenderSceneNode::UpdateBounds()
{
    if (!m_payload) {
        SetWorldBounds(AxisBox{});
        return;
    }
    SetWorldBounds(ToAxisBox(TransformBox(m_payload->GetBox(), m_position, m_orientation)));
}

// The cheap tests on enabled state, view mask and layer come before the box test. Layer 0 takes
// any node, layers 1 and 2 want the matching scene flag, and other layers show nothing.
bool RenderSceneNode::IsVisible(const SceneView* view, const FrustumPlane planes[6]) const
{
    if (!IsEnabled() || !view || (m_viewMask & view->GetMaskA()) == 0)
        return false;
    switch (view->GetLayer()) {
    case 0:
        break;
    case 1:
        if (!(m_sceneFlags & kSceneLayer1))
            return false;
        break;
    case 2:
        if (!(m_sceneFlags & kSceneLayer2))
            return false;
        break;
    default:
        return false;
    }
    // Skips the frustum planes alone: mask and layer have already had their say.
    if (m_sceneFlags & kSceneAlwaysVisible)
        return true;
    return BoxInsidePlanes(m_worldBounds, planes, 6);
}

// --- multi-node ---

RenderMultiNode::~RenderMultiNode()
{
    ReleaseChildren();
}

// The list is taken over first, so a call back into this node finds no children. Each child
// forgets its parent before the release, since one held elsewhere lives on and would keep a stale
// pointer.
void RenderMultiNode::ReleaseChildren()
{
    std::vector<RenderParentableNode*> children;
    children.swap(m_children);
    for (RenderParentableNode* child : children) {
        child->ClearParent(this);
        child->Release();
    }
}

void RenderMultiNode::Unlink()
{
    RenderSceneNode::Unlink();
    ReleaseChildren();
    MarkBoundsDirty();
}

void RenderMultiNode::AddChild(RenderParentableNode* child)
{
    if (!child || std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    // Referenced before SetParent, because that makes a former parent release its own reference.
    child->AddRef();
    // New children go to the front, so collects visit the latest one first.
    m_children.insert(m_children.begin(), child);
    child->SetParent(this);
    MarkBoundsDirty();
}

void RenderMultiNode::RemoveChild(RenderParentableNode* child)
{
    if (!child || child->GetParent() != this)
        return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    child->ClearParent(this);
    MarkBoundsDirty();
    // Released last, as this may destroy the child that ClearParent has just used.
    child->Release();
}

// Called from the child's SetParent, which overwrites the parent pointer itself, so it isn't
// cleared here.
void RenderMultiNode::DropChild(RenderParentableNode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    MarkBoundsDirty();
    child->Release();
}

// The code tells which call made the change: 1 for position, 2 for orientation, 3 for both and 4
// for a translation.
void RenderMultiNode::TellChildren(int32_t code)
{
    for (RenderParentableNode* child : m_children)
        child->OnParentMoved(code);
}

void RenderMultiNode::SetPosition(const Vector3& position)
{
    RenderSceneNode::SetPosition(position);
    TellChildren(1);
}

void RenderMultiNode::SetOrientation(const Quaternion& orientation)
{
    RenderSceneNode::SetOrientation(orientation);
    TellChildren(2);
}

void RenderMultiNode::SetTransform(const Vector3& position, const Quaternion& orientation)
{
    RenderSceneNode::SetTransform(position, orientation);
    TellChildren(3);
}

void RenderMultiNode::Translate(const Vector3& offset)
{
    RenderSceneNode::Translate(offset);
    TellChildren(4);
}

// Gathers the boxes in this node's local space and transforms the result to the world once.
// Children without a payload or with a box of no extent are left out.
void RenderMultiNode::UpdateBounds()
{
    OrientedBox box;
    if (m_payload)
        box = m_payload->GetBox();
    bool any = box.HasExtent();
    for (RenderParentableNode* child : m_children) {
        RenderPayload* payload = child->GetPayload();
        if (!payload || !payload->GetBox().HasExtent())
            continue;
        const OrientedBox childBox = TransformBox(payload->GetBox(), child->GetPosition(), child->GetOrientation());
        // The first box with extent is taken as it is, so the empty default box never enters the
        // union.
        box = any ? Unite(box, childBox) : childBox;
        any = true;
    }
    if (!any || !box.HasExtent()) {
        SetWorldBounds(AxisBox{});
        return;
    }
    SetWorldBounds(ToAxisBox(TransformBox(box, m_position, m_orientation)));
}

void RenderMultiNode::Collect(CullContext& context, RenderSceneNode* member, SceneView* view, const Matrix4& parent)
{
    RenderSceneNode::Collect(context, member, view, parent);
    const Matrix4 own = ComputeWorldMatrix(parent);
    // Children get this node as their member, so a child mesh takes world position, scene flags
    // and scene index from here, while its draw matrix includes the child's own transform.
    for (RenderParentableNode* child : m_children)
        child->Collect(context, this, view, own);
}

} // namespace E2
