/*
 * Ties a mesh object's meshes to the camera's reach. The spatial manager takes the node's
 * rectangle from ComputeBounds, polls PrepareShow until it answers ready, then calls Show, and
 * later OnHide. Show and OnHide must mirror each other, and m_shownEmpty carries from one to the
 * other whether there is anything to undo.
 */
#include "MeshObjectSpatialNode.h"

#include "MeshObject.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldStateCull.h"

#include <cmath>
#include <cstdio>

MeshObjectSpatialNode::MeshObjectSpatialNode(MeshObject& object) : m_object(object)
{
    SetVisibilityClass(1);
}

void MeshObjectSpatialNode::SetBackdrop(bool backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    SetVisibilityClass(backdrop ? 4 : 1);
    // The radius switches between the spec's and 16000 m, so the old rectangle is stale and must
    // be dropped before the node is inserted again.
    InvalidateBounds();
    Reinsert();
}

SpatialRect MeshObjectSpatialNode::RectAround(const WorldCoordinate& p, float radius)
{
    // A cell is 36 units of 20 m. With cellX 1 and x 19, trunc(-0.95) is 0 and the result is 36;
    // with cellX 0 and x 100 it is 5.
    const int32_t x = int32_t(p.cellX) * 36 - int32_t(std::trunc(-0.05f * p.x));
    const int32_t y = int32_t(p.cellY) * 36 - int32_t(std::trunc(-0.05f * p.y));
    const float r = std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
    // Adding 0.999 rounds a part unit up: 2 m gives trunc(1.099) = 1, while a radius of 0 stays 0.
    const int32_t e = int32_t(std::trunc(0.05f * r + 0.999f));
    return SpatialRect::Make(x - e, x + e, y - e, y + e);
}

float MeshObjectSpatialNode::GetRadius() const
{
    if (m_backdrop)
        return kBackdropRadius;
    const MeshObjectSpecMixin* spec = m_object.GetMeshSpec();
    const float radius = spec != nullptr ? spec->GetRadius() : 0.0f;
    return std::isfinite(radius) && radius > 0.0f ? radius : kSmallRadius;
}

void MeshObjectSpatialNode::ComputeBounds(SpatialRect& rect)
{
    MeshObjectOwner* owner = m_object.GetOwner();
    if (owner == nullptr) {
        rect = SpatialRect{};
        return;
    }
    WorldCoordinate placement = owner->GetOwnerPlacement();
    placement.NormaliseIfNeeded();
    rect = RectAround(placement, GetRadius());
}

bool MeshObjectSpatialNode::IsHiddenOutsideEditor() const
{
    const MeshObjectWorld* world = m_object.GetWorld();
    return m_editorOnly && !(world != nullptr && world->editor);
}

void MeshObjectSpatialNode::OnEditorModeChanged()
{
    if (m_editorOnly) {
        // Culled again at the next pass, so it is shown again in the new mode.
        SpatialManager* manager = GetManager();
        // Hide runs after the world's flag has changed, so OnHide must rely on what Show recorded,
        // not on the current mode.
        Hide();
        if (manager != nullptr)
            manager->RequestCull();
    }
    m_object.UpdateEditorOnlyAttachments();
}

int32_t MeshObjectSpatialNode::PrepareShow()
{
    if (IsHiddenOutsideEditor())
        return kPrepareReady;
    // The ground is asked about first, so an object over missing ground goes no further and its
    // meshes are not checked yet.
    if (MeshObjectWorld* world = m_object.GetWorld(); world != nullptr && world->isGroundLoaded && !m_backdrop) {
        SpatialRect rect;
        ComputeBounds(rect);
        if (!world->isGroundLoaded(rect))
            return kPrepareNotReady;
    }
    if (!m_object.AreMeshesLoaded())
        return kPrepareNotReady;
    return m_object.RunLODUpdate() ? kPrepareReady : kPrepareNotReady;
}

void MeshObjectSpatialNode::Show()
{
    // Recorded here because the editor flag may flip before OnHide. Asking again there could
    // release a lock that was never taken, or keep one that was.
    m_shownEmpty = IsHiddenOutsideEditor();
    if (m_shownEmpty)
        return;
    m_object.RefreshEnvironment();
    m_object.LockMeshes(1);
    m_object.SetAnimationsEnabled(true);
    if (MeshObjectWorld* world = m_object.GetWorld(); world != nullptr && world->cull != nullptr) {
        world->cull->AddLODUpdater(&m_object);
        world->cull->AddVisibleMeshObject(&m_object);
    }
    m_object.RegisterTimeUpdater();
    if (MeshObjectOwner* owner = m_object.GetOwner())
        owner->OnEnterView(m_object);
}

void MeshObjectSpatialNode::OnHide()
{
    if (m_shownEmpty) {
        m_shownEmpty = false;
        return;
    }
    // The owner hears first, while the meshes are still locked and the object is still in the cull
    // lists.
    if (MeshObjectOwner* owner = m_object.GetOwner())
        owner->OnLeaveView(m_object);
    m_object.UnlockMeshes(1);
    m_object.SetAnimationsEnabled(false);
    m_object.RemoveFromCull();
}

float MeshObjectSpatialNode::GetShowWeight()
{
    const MeshObjectSpecMixin* spec = m_object.GetMeshSpec();
    // A radius of 20 m gives 0.4 + 0.6 = 1.0, the same weight as an object without a spec.
    return spec != nullptr ? spec->GetRadius() / 50.0f + 0.6f : 1.0f;
}

CXString MeshObjectSpatialNode::GetSpatialName()
{
    if (const MeshObjectSpecMixin* spec = m_object.GetMeshSpec())
        return spec->GetOwnerSpec().GetDescription();
    const MarrowinSpec* spec = m_object.GetSpec().Get();
    if (spec == nullptr || spec->GetKUID().IsNull())
        return CXString(":mapobject with nullkuid spec:");
    char kuid[64] = {};
    spec->GetKUID().FormatText(kuid, sizeof kuid);
    char text[96];
    std::snprintf(text, sizeof text, ":missing asset %s:", kuid);
    return CXString(text);
}
