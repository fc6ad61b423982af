/*
 * Ties a point to a bone by recomputing its local transform from the bone's current matrix. The
 * world's time updates call Update while the point is shown, and UpdateTransform calls it too when
 * the tree above moves. Update ends in SetLocalTransform, which calls UpdateTransform again;
 * m_updating breaks that circle.
 */
#include "renderables/W2AttachmentPointAnimated.h"

#include "math/ZelMatrix4.h"
#include "nodes/ClientGeometryNode.h"
#include "renderables/W2RenderWorld.h"
#include "scene/SceneMath.h"

W2AttachmentPointAnimated::W2AttachmentPointAnimated(W2Renderable* renderable, const Binding& binding)
    : m_renderable(renderable), m_offsetPosition(binding.position), m_offsetOrientation(binding.orientation),
      m_bone(binding.bone)
{
    Update(0.0f);
}

W2AttachmentPointAnimated::~W2AttachmentPointAnimated()
{
    // The world must drop its pointer before this object goes. The base destructor runs afterwards
    // with the base's virtual methods, so it cannot register the updater again.
    if (m_updaterWorld)
        m_updaterWorld->RemoveTimeUpdater(this);
    m_updaterWorld = nullptr;
    m_renderable = nullptr;
}

bool W2AttachmentPointAnimated::IsVisible() const
{
    if (!m_renderable.Get()) {
        // A point whose object is gone names itself so; the name is all that changes.
        const_cast<W2AttachmentPointAnimated*>(this)->m_name = Zel::PString(".dead");
        return false;
    }
    return W2AttachmentPoint::IsVisible();
}

void W2AttachmentPointAnimated::OnVisibilityChanged(W2RenderWorld* world)
{
    // Hiding removes nothing here: the next Update returns false, which ends the updates. The
    // HasTimeUpdater test prevents a second registration.
    if (!m_shown || !world || world->HasTimeUpdater(this))
        return;
    if (m_updaterWorld && m_updaterWorld != world)
        m_updaterWorld->RemoveTimeUpdater(this);
    world->AddTimeUpdater(this);
    m_updaterWorld = world;
}

void W2AttachmentPointAnimated::UpdateTransform()
{
    // When the parent moves, the local transform is worked out afresh, so the point stays on its
    // bone and is not carried along.
    if (!m_updating)
        Update(0.0f);
    W2AttachmentPoint::UpdateTransform();
}

bool W2AttachmentPointAnimated::Update(float)
{
    W2Renderable* renderable = m_renderable.Get();
    if (!renderable) {
        // IsVisible is now false, so this hides the point and everything below it.
        UpdateVisibility(true);
        return false;
    }
    ClientGeometryNode* node = renderable->GetNode();
    // Without a node yet, true keeps the updater registered to try again next frame.
    if (!node)
        return true;
    m_updating = true;
    const Zel::Matrix4& m = node->GetBoneMatrix(m_bone);
    // The offset as a point through the bone's matrix (row vector, divided by w).
    const Zel::Vector3& o = m_offsetPosition;
    // With a plain rotation and translation, w is 1 and k changes nothing; an offset of (0, 0, 0)
    // then gives the bone's translation, m[12] to m[14]. A w of 0 skips the division.
    const float w = o.x * m.m[3] + o.y * m.m[7] + o.z * m.m[11] + m.m[15];
    const float k = w != 0.0f ? 1.0f / w : 1.0f;
    Zel::Vector3 p{(o.x * m.m[0] + o.y * m.m[4] + o.z * m.m[8] + m.m[12]) * k,
                   (o.x * m.m[1] + o.y * m.m[5] + o.z * m.m[9] + m.m[13]) * k,
                   (o.x * m.m[2] + o.y * m.m[6] + o.z * m.m[10] + m.m[14]) * k};
    const E2::Rotation3 rows{{{m.m[0], m.m[1], m.m[2]}, {m.m[4], m.m[5], m.m[6]}, {m.m[8], m.m[9], m.m[10]}}};
    Zel::Quaternion q = E2::Multiply(E2::QuaternionFromRows(rows), m_offsetOrientation);
    p = renderable->LocalToWorldPoint(p);
    q = renderable->LocalToWorldOrientation(q);
    if (m_parent) {
        // The base composes the parent's transform with the local one, so the world pose is first
        // taken back into the parent's space.
        p = m_parent->WorldToLocalPoint(p);
        q = m_parent->WorldToLocalOrientation(q);
    }
    SetLocalTransform(p, q);
    m_updating = false;
    return m_shown;
}
