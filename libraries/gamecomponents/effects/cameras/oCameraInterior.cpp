/*
 * Shows a target's numbered views: interior ones glide from one to the next, extra ones are cut
 * to. SetTarget and SelectView choose the view and swap the free-look angles kept per view in the
 * target. UpdateView then either snaps or blends m_current toward m_goal, and adds the look angles
 * on top. m_snap carries a requested cut from the selection to the next successful update.
 */
#include "cameras/oCameraInterior.h"

#include "cameras/CameraMaths.h"

#include <cmath>
#include <vector>

namespace ocamerainterior {

// The slot order matters elsewhere: 3 is yaw and 4 is pitch wherever m_current and m_goal are
// indexed.
void FromView(const InteriorView& view, float (&state)[5])
{
    state[0] = view.x;
    state[1] = view.y;
    state[2] = view.z;
    state[3] = view.yaw;
    state[4] = view.pitch;
}

// The target angle brought within pi of the current one.
float Unwrap(float target, float current)
{
    // With a target of 6.0 and a current angle of 0.2 the result is about -0.28, so the blend
    // turns 0.48 rad back rather than 5.8 rad round.
    while (target - current > cameramath::kPi)
        target -= cameramath::kTwoPi;
    while (current - target > cameramath::kPi)
        target += cameramath::kTwoPi;
    return target;
}

} // namespace ocamerainterior

oCameraInterior::oCameraInterior(ActorList& list) : oCamera(list, 0) {}

InteriorCameraTarget* oCameraInterior::Interior() const
{
    return dynamic_cast<InteriorCameraTarget*>(m_target);
}

bool oCameraInterior::HasViews(const InteriorCameraTarget* interior) const
{
    return interior && !interior->lookAngles.empty() && interior->GetViewCount() > 0;
}

bool oCameraInterior::IsOnExtraView() const
{
    const InteriorCameraTarget* interior = Interior();
    return HasViews(interior) && m_view >= interior->GetFirstExtraView();
}

void oCameraInterior::SetTarget(CameraTarget* target)
{
    if (target == m_target)
        return;
    // This must run before the base call, which replaces m_target and updates the view straight
    // away using m_view, m_snap and the look angles set here.
    if (InteriorCameraTarget* old = Interior()) {
        old->rememberedView = m_view;
        if (m_view >= 0 && size_t(m_view) < old->lookAngles.size())
            old->lookAngles[size_t(m_view)] = InteriorCameraTarget::LookAngles{m_lookYaw, m_lookPitch};
    }
    m_snap = 1;
    auto* next = dynamic_cast<InteriorCameraTarget*>(target);
    m_view = next ? next->rememberedView : 0;
    m_lookYaw = m_lookPitch = 0.0f;
    if (HasViews(next) && m_view >= 0 && size_t(m_view) < next->lookAngles.size()) {
        m_lookYaw = next->lookAngles[size_t(m_view)].yaw;
        m_lookPitch = next->lookAngles[size_t(m_view)].pitch;
    }
    oCamera::SetTarget(target);
}

void oCameraInterior::SelectView(int32_t index, bool snap)
{
    InteriorCameraTarget* interior = Interior();
    if (index == m_view || !HasViews(interior))
        return;
    std::vector<InteriorView> views;
    int32_t interiorViews = 0;
    if (!interior->GetInteriorViews(views, interiorViews) || views.empty())
        return;
    const int32_t count = interior->GetViewCount();
    if (index < 0 || index >= count || size_t(index) >= interior->lookAngles.size())
        return;
    // Read before m_view changes, since IsOnExtraView tests the current index.
    const bool wasExtra = IsOnExtraView();
    if (m_view > 0 && m_view < count && size_t(m_view) < interior->lookAngles.size())
        interior->lookAngles[size_t(m_view)] = InteriorCameraTarget::LookAngles{m_lookYaw, m_lookPitch};
    m_view = index;
    // Moving the old look angles into m_current and taking the new ones out keeps their sum, so
    // the picture does not jump. With yaw 0.1 and look 0.5, a new look of 0.2 leaves 0.4, still
    // 0.6 in total.
    m_current[3] += m_lookYaw;
    m_current[4] += m_lookPitch;
    m_lookYaw = interior->lookAngles[size_t(index)].yaw;
    m_lookPitch = interior->lookAngles[size_t(index)].pitch;
    m_current[3] -= m_lookYaw;
    m_current[4] -= m_lookPitch;
    if (snap || wasExtra || IsOnExtraView() || size_t(index) >= views.size()) {
        m_snap = 1;
        return;
    }
    ocamerainterior::FromView(views[size_t(index)], m_goal);
    m_goal[3] = ocamerainterior::Unwrap(m_goal[3], m_current[3]);
    m_goal[4] = ocamerainterior::Unwrap(m_goal[4], m_current[4]);
}

void oCameraInterior::NextView(bool snap)
{
    const InteriorCameraTarget* interior = Interior();
    if (!HasViews(interior))
        return;
    // Wraps from the last view to 0. With a single view the index is unchanged and SelectView
    // returns at once.
    SelectView(m_view + 1 < interior->GetViewCount() ? m_view + 1 : 0, snap);
}

void oCameraInterior::PreviousView(bool snap)
{
    const InteriorCameraTarget* interior = Interior();
    if (!HasViews(interior))
        return;
    SelectView(m_view > 0 ? m_view - 1 : interior->GetViewCount() - 1, snap);
}

void oCameraInterior::UpdateView(float dt)
{
    InteriorCameraTarget* interior = Interior();
    if (!m_active || !interior)
        return;
    interior->RefreshAttachment();
    std::vector<InteriorView> views;
    int32_t interiorViews = 0;
    if (!interior->GetInteriorViews(views, interiorViews) || m_view < 0 || m_view >= interior->GetViewCount())
        return;
    Zel::Quaternion frame;
    Zel::Vector3 base;
    if (m_view < interiorViews && size_t(m_view) < views.size()) {
        interior->SetInteriorMode(true, m_active != 0);
        // Returning here leaves m_snap set, so the cut still happens once a frame is available.
        if (!interior->GetInteriorFrame(base, frame))
            return;
        if (m_snap) {
            ocamerainterior::FromView(views[size_t(m_view)], m_current);
            ocamerainterior::FromView(views[size_t(m_view)], m_goal);
            m_snap = 0;
        } else {
            // Makes the glide independent of frame rate: 90 % of the gap closes in 1 s and 99 % in
            // 2 s. A dt of 0 moves nothing.
            const float k = 1.0f - std::pow(0.01f, dt / 2.0f);
            for (int i = 0; i < 5; ++i)
                m_current[i] = (1.0f - k) * m_current[i] + k * m_goal[i];
        }
        const Zel::Vector3 offset = cameramath::Rotate(frame, Zel::Vector3{m_current[0], m_current[1], m_current[2]});
        base = Zel::Vector3{base.x + offset.x, base.y + offset.y, base.z + offset.z};
    } else {
        interior->SetInteriorMode(false, m_active != 0);
        Zel::Quaternion pointOrientation;
        if (!interior->GetExtraView(m_view - interior->GetFirstExtraView(), base, pointOrientation, frame))
            return;
        // Only the angles are held from the snap; the position and frame of an extra view are
        // fetched anew on each update.
        if (m_snap) {
            const Zel::Vector3 euler = pointOrientation.ToEuler();
            const float state[5] = {base.x, base.y, base.z, euler.z, -euler.x};
            for (int i = 0; i < 5; ++i)
                m_current[i] = m_goal[i] = state[i];
            m_snap = 0;
        }
    }
    // The limit uses the goal pitch, not the blended one, so the look angle does not shift during
    // a glide. A goal of 0.3 caps m_lookPitch at about 1.27.
    if (m_goal[4] + m_lookPitch > cameramath::kPi / 2.0f)
        m_lookPitch = cameramath::kPi / 2.0f - m_goal[4];
    else if (m_goal[4] + m_lookPitch < -cameramath::kPi / 2.0f)
        m_lookPitch = -cameramath::kPi / 2.0f - m_goal[4];
    const WorldCoordinate::CellPair origin =
        GetOwner() ? GetOwner()->GetWorld().GetRenderOriginCell() : WorldCoordinate::CellPair{0, 0};
    // The base point is relative to the render origin, so that cell makes it a world coordinate
    // again.
    MoveTo(WorldCoordinate(origin.x, origin.y, base.x, base.y, base.z, false));
    const Zel::Quaternion look = cameramath::FromEuler(m_current[4] + m_lookPitch + 1.5f * cameramath::kPi,
                                                       cameramath::kPi, m_current[3] + m_lookYaw);
    SetLocalOrientation(animmath::Multiply(frame, look));
}
