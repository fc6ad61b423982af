/*
 * Keeps a tree of points consistent: a change of world, visibility or transform is settled on the
 * point itself first and then handed to its children, which read their parent's finished state. A
 * point is shown when it has a world, its own flag is set and its parent, if any, is shown.
 * m_shown caches that answer and decides whether renderables are given the world, so
 * UpdateVisibility has to run after a change to anything it depends on.
 */
#include "renderables/W2AttachmentPoint.h"

#include "renderables/W2AttachmentPointSnapshot.h"
#include "renderables/W2Renderable.h"

#include <algorithm>
#include <cstring>

W2AttachmentPoint::W2AttachmentPoint() = default;

W2AttachmentPoint::~W2AttachmentPoint()
{
    // Comes first, so that no other thread can capture from this point while it is being taken
    // apart.
    W2AttachmentPointSnapshot::ForgetPoint(this);
    if (m_parent)
        m_parent->RemoveChild(this);
    while (!m_children.empty()) {
        W2AttachmentPoint* child = m_children.front();
        // The child leaves the list and loses its parent before the delete; otherwise its own
        // destructor would call RemoveChild on this point.
        m_children.erase(m_children.begin());
        child->AssignWorld(nullptr);
        child->SetParent(nullptr);
        child->m_attachments.fetch_sub(1);
        delete child;
    }
    // Their owners release them later: they must not reach back into this point.
    for (W2Renderable* renderable : m_renderables)
        renderable->SetParent(nullptr);
    m_renderables.clear();
}

bool W2AttachmentPoint::IsVisible() const
{
    // Reads the parent's cached m_shown and does not climb the tree, so a parent must be updated
    // before its children.
    return m_visible && (!m_parent || m_parent->m_shown);
}

void W2AttachmentPoint::UpdateVisibility(bool recurse)
{
    const bool shown = m_world != nullptr && IsVisible();
    // Refreshed before the early return, since the parent's world can change while this point's
    // shown state stays the same.
    m_parentInWorld = !m_parent || m_parent->m_world != nullptr;
    if (shown == m_shown)
        return;
    // Must be set before the recursion below, because each child's IsVisible reads it.
    m_shown = shown;
    for (W2Renderable* renderable : m_renderables)
        renderable->AssignWorld(shown ? m_world : nullptr);
    if (recurse)
        for (W2AttachmentPoint* child : m_children)
            child->UpdateVisibility(true);
    OnVisibilityChanged(m_world);
}

void W2AttachmentPoint::UpdateTransform()
{
    if (m_world)
        m_transformValid = true;
    // The point's own world transform comes first: renderables and children derive theirs from it.
    UpdateWorldTransform(m_world);
    for (W2Renderable* renderable : m_renderables)
        renderable->OnTransformChanged();
    for (W2AttachmentPoint* child : m_children)
        child->UpdateTransform();
}

void W2AttachmentPoint::AddChild(W2AttachmentPoint* child)
{
    if (!child || child->m_parent || child == this)
        return;
    m_children.push_back(child);
    child->m_attachments.fetch_add(1);
    // The parent is set before the transform is computed from it, and the world comes last, so
    // renderables enter it already placed.
    child->SetParent(this);
    child->UpdateTransform();
    child->AssignWorld(m_world);
}

void W2AttachmentPoint::RemoveChild(W2AttachmentPoint* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    // From here the caller owns the child. A null or foreign pointer is not found above and
    // changes nothing.
    m_children.erase(it);
    child->AssignWorld(nullptr);
    child->SetParent(nullptr);
    child->m_attachments.fetch_sub(1);
}

void W2AttachmentPoint::DeleteNamedChildren()
{
    // Collected in a separate list first, because RemoveChild erases from m_children and would
    // break a loop over it.
    std::vector<W2AttachmentPoint*> named;
    for (W2AttachmentPoint* child : m_children)
        if (child->m_name.TextOrEmpty()[0] != '\0')
            named.push_back(child);
    for (W2AttachmentPoint* child : named) {
        RemoveChild(child);
        delete child;
    }
}

void W2AttachmentPoint::AddRenderable(W2Renderable* renderable)
{
    if (!renderable)
        return;
    renderable->SetParent(this);
    m_renderables.push_back(renderable);
    renderable->OnTransformChanged();
    if (m_world && m_shown)
        renderable->AssignWorld(m_world);
}

void W2AttachmentPoint::RemoveRenderable(W2Renderable* renderable)
{
    auto it = std::find(m_renderables.begin(), m_renderables.end(), renderable);
    if (it == m_renderables.end())
        return;
    m_renderables.erase(it);
    if (m_world && m_shown)
        renderable->AssignWorld(nullptr);
    renderable->SetParent(nullptr);
}

void W2AttachmentPoint::AssignWorld(W2RenderWorld* world)
{
    if (world == m_world)
        return;
    m_world = world;
    // No recursion is needed here: the loop below gives each child the world, and that call
    // updates the child's own visibility.
    UpdateVisibility(false);
    for (W2AttachmentPoint* child : m_children)
        child->AssignWorld(world);
    if (!world)
        m_transformValid = false;
    else
        UpdateWorldTransform(world);
}

void W2AttachmentPoint::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    UpdateVisibility(true);
}

void W2AttachmentPoint::SetLocalPosition(const Zel::Vector3& position)
{
    m_localPosition = position;
    UpdateTransform();
}

void W2AttachmentPoint::SetLocalOrientation(const Zel::Quaternion& orientation)
{
    m_localOrientation = orientation;
    UpdateTransform();
}

void W2AttachmentPoint::SetLocalTransform(const Zel::Vector3& position, const Zel::Quaternion& orientation)
{
    bool changed = false;
    if (!SameVector(position, m_localPosition)) {
        m_localPosition = position;
        changed = true;
    }
    if (!SameQuaternion(orientation, m_localOrientation)) {
        m_localOrientation = orientation;
        changed = true;
    }
    // One subtree update serves both parts, and an unchanged pose costs none.
    if (changed)
        UpdateTransform();
}

W2AttachmentPoint* W2AttachmentPoint::FindChild(const Zel::PString& name) const
{
    if (name.TextOrEmpty()[0] == '\0')
        return nullptr;
    for (W2AttachmentPoint* child : m_children)
        if (child->m_name == name)
            return child;
    return nullptr;
}

W2AttachmentPoint* W2AttachmentPoint::FindChildBySuffix(const char* text) const
{
    if (!text || !*text)
        return nullptr;
    const size_t length = std::strlen(text);
    for (W2AttachmentPoint* child : m_children) {
        const char* name = child->m_name.TextOrEmpty();
        // Only the first occurrence is tried: for the text "ab", the name "x_ab" matches, but
        // "ab_ab" does not, as its first match is followed by "_".
        const char* at = std::strstr(name, text);
        if (at && at[length] == '\0')
            return child;
    }
    return nullptr;
}

W2AttachmentPointSnapshot* W2AttachmentPoint::CreateSnapshot(W2RenderWorld* world)
{
    // The caller gives the snapshot up through its Destroy, which also deletes it.
    return new W2AttachmentPointSnapshot(this, world);
}
