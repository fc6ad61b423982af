/*
 * Turns a target's position and heading plus a yaw, pitch and distance into a camera point and
 * orientation. LateUpdate drives a frame: UpdateView stores the result through MoveTo and
 * SetLocalOrientation, then an active camera places the listener from it. ApplyToWorld pushes
 * those stored values and computes nothing itself, so it shows what the last view update left.
 * Angles travel with the target: they are written into it on release and read from the next one on
 * attach.
 */
#include "cameras/oCamera.h"

#include "cameras/CameraMaths.h"

#include <cmath>

namespace ocamera {

// Bounds the pitch corrections in one view update; the pass after the last one accepts its
// position even if still too low.
constexpr int kMaxGroundCorrections = 21;

} // namespace ocamera

oCamera::oCamera(ActorList& list, int32_t rank) : Actor(list), m_rank(rank) {}

// Virtual calls made here reach oCamera's own versions, since derived parts are already gone. The
// angles must be stored while m_target is still set, and the final LateUpdate then takes the
// no-target path.
oCamera::~oCamera()
{
    if (m_target) {
        m_viewValid = 0;
        CameraTarget* target = m_target;
        target->OnCameraDetached(this);
        if (m_active)
            target->SetActiveCamera(nullptr);
        target->RemoveCamera(this);
        StoreAnglesInTarget();
        m_target = nullptr;
        LateUpdate(0.0f);
    }
}

CameraWorld& oCamera::World() const
{
    // A list whose world renders nothing (or a camera already off its list)
    // gets the default world, which keeps nothing.
    static CameraWorld detached;
    CameraWorld* world = GetOwner() ? dynamic_cast<CameraWorld*>(&GetOwner()->GetWorld()) : nullptr;
    return world ? *world : detached;
}

// The comparison is strict, and a camera without an owner counts as locked. The default lock time
// of -1 leaves input open from clock 0.
bool oCamera::InputUnlocked() const
{
    return GetOwner() && GetOwner()->GetWorld().GetGlobalClock() > m_inputLockTime;
}

Zel::Vector3 oCamera::RenderPosition(const WorldCoordinate& position) const
{
    // Cells are subtracted as integers before the conversion to float, so a point far from the
    // world's origin but near the render origin keeps its precision.
    const WorldCoordinate::CellPair origin =
        GetOwner() ? GetOwner()->GetWorld().GetRenderOriginCell() : WorldCoordinate::CellPair{0, 0};
    return Zel::Vector3{float(int32_t(position.cellX) - origin.x) * WorldCoordinate::kCellSize + position.x,
                        float(int32_t(position.cellY) - origin.y) * WorldCoordinate::kCellSize + position.y,
                        position.z};
}

void oCamera::LateUpdate(float dt)
{
    UpdateView(dt);
    if (m_active)
        UpdateListener();
}

void oCamera::SetTarget(CameraTarget* target)
{
    if (target == m_target)
        return;
    // The old target is let go completely before m_target changes, because StoreAnglesInTarget
    // writes through that pointer. The closing LateUpdate(0) rebuilds the view at once instead of
    // leaving the old one until the next frame.
    m_viewValid = 0;
    if (m_target) {
        m_target->OnCameraDetached(this);
        if (m_active)
            m_target->SetActiveCamera(nullptr);
        m_target->RemoveCamera(this);
        StoreAnglesInTarget();
    }
    m_target = target;
    if (m_target) {
        m_target->AddCamera(this);
        if (m_active)
            m_target->SetActiveCamera(this);
        m_target->OnCameraAttached(this);
        LoadAnglesFromTarget();
    }
    LateUpdate(0.0f);
}

void oCamera::ReleaseTarget(CameraTarget* target)
{
    if (target && target == m_target)
        SetTarget(nullptr);
}

void oCamera::OnTargetDestroyed(CameraTarget& target)
{
    // Unlike SetTarget(nullptr), this makes no call on the target and stores no angles in it.
    if (&target != m_target)
        return;
    m_target = nullptr;
    m_viewValid = 0;
}

void oCamera::SetAngles(float yaw, float pitch, float distance)
{
    m_yaw = yaw;
    m_pitch = pitch;
    m_distance = distance;
}

void oCamera::Rotate(float dx, float dy)
{
    if (!InputUnlocked())
        return;
    // A drag of 100 pixels turns the view by 0.2 rad. Yaw may leave the 0 to 2 pi range here;
    // UpdateView wraps it.
    m_yaw -= dx / 500.0f;
    m_pitch = cameramath::Clamp(m_pitch - dy / 500.0f, -kMaxPitch, kMaxPitch);
}

void oCamera::Zoom(float delta)
{
    if (!InputUnlocked())
        return;
    m_distance = cameramath::Clamp(m_distance + delta, kMinDistance, kMaxDistance);
}

void oCamera::SetActive(bool active)
{
    if (m_target)
        m_target->SetActiveCamera(active ? this : nullptr);
    m_active = active ? 1 : 0;
    UpdateView(0.0f);
}

void oCamera::StoreAnglesInTarget()
{
    if (m_target)
        m_target->SetView(m_yaw, m_pitch, m_distance);
}

void oCamera::LoadAnglesFromTarget()
{
    if (m_target)
        m_target->GetView(m_yaw, m_pitch, m_distance);
}

void oCamera::UpdateView(float /*dt*/)
{
    if (!m_target || !m_active) {
        m_viewValid = 0;
        return;
    }
    const WorldCoordinate target = m_target->GetPosition();
    const float heading = cameramath::Heading(m_target->GetOrientation());
    const Zel::Quaternion turn = cameramath::FromEuler(0.0f, 0.0f, heading);
    const CameraGround* ground = World().GetGround();
    const bool clamp = ground && InputUnlocked();
    WorldCoordinate position;
    for (int corrections = 0;; ++corrections) {
        const Zel::Vector3 orbit =
            cameramath::Rotate(cameramath::FromEuler(0.0f, m_pitch, m_yaw), Zel::Vector3{m_distance, 0.0f, 0.0f});
        // The orbit offset is built from yaw and pitch first and then turned by the target's
        // heading, so the camera swings round with a turning target.
        const Zel::Vector3 offset = cameramath::Rotate(turn, orbit);
        position = target;
        position.Translate(cameramath::ToVector(offset));
        if (!clamp || corrections == ocamera::kMaxGroundCorrections)
            break;
        // The higher of the two terrain heights counts, so the camera clears both.
        float height = ground->GetHeight(position);
        float vertex = 0.0f;
        if (ground->GetVertexHeight(position, vertex) && vertex > height)
            height = vertex;
        const float clearance = height + kGroundClearance;
        const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        if (!(m_distance > std::fabs(target.z + m_lookAtOffset.z - clearance) && position.z < clearance - 0.001f) ||
            !(length > 0.0f))
            break;
        // Height error over orbit radius approximates the angle needed: 0.5 m too low at 25 m
        // lowers the pitch by 0.02 rad. The corrected value stays in m_pitch, so the next frame
        // starts from it.
        m_pitch -= (clearance - position.z) / length;
    }
    while (m_yaw < 0.0f)
        m_yaw += cameramath::kTwoPi;
    while (m_yaw > cameramath::kTwoPi)
        m_yaw -= cameramath::kTwoPi;
    MoveTo(position);
    WorldCoordinate lookAt = target;
    lookAt.Translate(cameramath::ToVector(m_lookAtOffset));
    const Zel::Vector3 from = RenderPosition(position);
    const Zel::Vector3 to = RenderPosition(lookAt);
    Zel::Quaternion orientation;
    orientation.LookAlongNegZ(Zel::Vector3{to.x - from.x, to.y - from.y, to.z - from.z}, Zel::Vector3{0, 0, 1});
    SetLocalOrientation(orientation);
    m_viewValid = m_active;
}

void oCamera::ApplyToWorld(ActorWorld& actorWorld, bool applyFieldOfView)
{
    CameraWorld* target = dynamic_cast<CameraWorld*>(&actorWorld);
    if (!target)
        return;
    CameraWorld& world = *target;
    if (applyFieldOfView)
        world.SetFieldOfView(m_fieldOfView, 0.0f);
    world.SetFocusCoordinate(m_cameraPosition);
    world.SetFocusDirection(GetLocalOrientation());
}

void oCamera::UpdateListener()
{
    // Without a target the camera's own position serves as the velocity reference.
    PlaceListener(m_target ? m_target->GetPosition() : m_cameraPosition);
}

void oCamera::PlaceListener(const WorldCoordinate& velocityReference)
{
    if (GetOwner())
        World().SetListener(GetOwner()->GetWorld().GetRenderOriginCell(), m_cameraPosition, velocityReference,
                            GetLocalOrientation());
}

void oCamera::MoveTo(const WorldCoordinate& position)
{
    m_cameraPosition = position;
    SetLocalPosition(RenderPosition(position));
}

void oCamera::SetYawFromPoints(const Zel::Vector3& from, const Zel::Vector3& to)
{
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return;
    Zel::Quaternion q;
    // The x axis is aimed from the second point back to the first, because the orbit puts the
    // camera along +x and looks back.
    q.LookAlongX(Zel::Vector3{from.x - to.x, from.y - to.y, from.z - to.z}, Zel::Vector3{0, 0, 1});
    m_yaw = cameramath::Heading(q);
}
