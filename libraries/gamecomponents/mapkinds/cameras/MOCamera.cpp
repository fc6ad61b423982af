/*
 * Keeps a placed camera's look-at point, marker turn and view axes in step, and picks the camera
 * that views a train. SetLookAt, SetPosition and Load of a version 0 record end in
 * OnTransformChanged, which stores the transform and then rebuilds the axes that IsVisibleFrom
 * tests static cameras against. ChooseForTrain only selects; SwitchActive acts on the choice, and
 * SetActive makes or deletes the scene camera.
 */
#include "cameras/MOCamera.h"

#include "containers/TagContainer.h"
#include "math/ZelMatrix3.h"
#include "objects/MapKindSpec.h"
#include "objects/MapKindWorld.h"
#include "streams/CXStream.h"

#include <cmath>

namespace MOCameraLocal {

WorldCoordinate::Vector Cross(const WorldCoordinate::Vector& a, const WorldCoordinate::Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const WorldCoordinate::Vector& a, const WorldCoordinate::Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// right, up and forward toward the look-at point; right (1, 0, 0) and up
// (0, 1, 0) when looking straight up or down.
void Basis(const WorldCoordinate& from, const WorldCoordinate& to, float threshold, WorldCoordinate::Vector& right,
           WorldCoordinate::Vector& up, WorldCoordinate::Vector& forward)
{
    forward = to.Difference(from);
    const float length = std::sqrt(Dot(forward, forward));
    // Two equal points leave forward at zero; the cross product is then zero too and the fixed
    // axes below are used.
    if (length > 0.0f)
        forward = {forward.x / length, forward.y / length, forward.z / length};
    // Looking along (0, 1, 0) gives right (1, 0, 0), and right crossed with forward then gives up
    // (0, 0, 1).
    right = Cross(forward, {0, 0, 1});
    const float r2 = Dot(right, right);
    // With forward of unit length, r2 is the squared sine of its angle to the vertical. A
    // threshold of 0.01 picks the fixed axes within about 5.7 degrees of vertical, 0.001 within
    // about 1.8.
    if (r2 > threshold) {
        const float r = std::sqrt(r2);
        right = {right.x / r, right.y / r, right.z / r};
        up = Cross(right, forward);
    } else {
        right = {1, 0, 0};
        up = {0, 1, 0};
    }
}

MapKindSpecParams ParamsOf(const SpecReference& spec)
{
    MapKindSpec* kind = MapKindSpec::Of(spec);
    return kind ? kind->GetParams() : MapKindSpecParams();
}

} // namespace MOCameraLocal

MOCamera::MOCamera(MapKindWorld* world, SpecReference spec, int32_t mode)
    : MapKindBase(world, spec, MOCameraLocal::ParamsOf(spec)), m_mode(mode)
{
    SetFlagBit(kBitPlacedCamera, true);
}

MOCamera::~MOCamera()
{
    if (m_sceneCamera && GetMapKindWorld())
        GetMapKindWorld()->DeleteSceneCamera(m_sceneCamera);
}

void MOCamera::ShowMarker()
{
    const MarrowinSpec* spec = GetSpecReference().Get();
    const TagContainer table = spec ? spec->GetConfig().GetSoup(TagContainer::MakeTagName("mesh-table")) : TagContainer();
    const char* wanted = m_mode != 0 ? "tracking" : "static";
    // A missing spec or table gives a count of 0. When no name matches, the index keeps its former
    // value, -1 at first.
    for (uint64_t i = 0, n = table.IsNull() ? 0 : table.GetTagCount(); i < n; ++i)
        if (std::string(table.GetTagName(i).TextOrEmpty()) == wanted) {
            m_shownMesh = int32_t(i);
            return;
        }
}

void MOCamera::OnCreated()
{
    ShowMarker();
    MapKindBase::OnCreated();
}

void MOCamera::SetMode(int32_t mode)
{
    if (mode == m_mode)
        return;
    // A scene camera that already exists is not touched; SetActive passes the mode on when it
    // makes one.
    m_mode = mode;
    ShowMarker();
}

void MOCamera::SetLookAt(const WorldCoordinate& point)
{
    m_lookAt = point;
    OnTransformChanged();
}

void MOCamera::SetPosition(const WorldCoordinate& target)
{
    // The move is measured before the position is overwritten. A camera at x 10 looking at x 15
    // and moved to x 30 gets a move of 20 and looks at x 35.
    const WorldCoordinate::Vector d = target.Difference(GetPosition());
    m_lookAt.Translate(d);
    StorePosition(target);
    OnTransformChanged();
}

void MOCamera::OnTransformChanged()
{
    UpdatePlacement(false);
}

WorldCoordinate MOCamera::UpdatePlacement(bool)
{
    const WorldCoordinate& at = GetPosition();
    const WorldCoordinate::Vector d = m_lookAt.Difference(at);
    // A look-at point less than 0.01 away horizontally gives no heading to turn to, so it is
    // replaced by a point 1 along x at the camera's own height.
    if (d.x * d.x + d.y * d.y < 0.0001f) {
        m_lookAt = at;
        m_lookAt.TranslateXYZ(1.0f, 0.0f, 0.0f);
    }
    float render[3] = {0, 0, 0};
    if (GetMapKindWorld())
        GetMapKindWorld()->ToRender(at, render);
    const WorldCoordinate::Vector flat = m_lookAt.Difference(at);
    Zel::Quaternion turn;
    Zel::Vector3 direction, up;
    // Height is left out, so the marker only turns about the vertical; pitch shows in the view
    // axes alone.
    direction.x = flat.x, direction.y = flat.y, direction.z = 0.0f;
    up.z = 1.0f;
    turn.LookAlongY(direction, up);
    StoreTransform(render, turn);
    // Must follow the correction of m_lookAt above, since the axes are built from it.
    UpdateViewBasis();
    return at;
}

void MOCamera::UpdateViewBasis()
{
    MOCameraLocal::Basis(GetPosition(), m_lookAt, 0.01f, m_right, m_up, m_forward);
}

Zel::Quaternion MOCamera::GetViewOrientation() const
{
    WorldCoordinate::Vector right, up, forward;
    MOCameraLocal::Basis(GetPosition(), m_lookAt, 0.001f, right, up, forward);
    Zel::Matrix3 m;
    // The third row is the backward axis, so the view looks along its own negative z. Looking
    // straight down gives rows (1, 0, 0), (0, 1, 0), (0, 0, 1), the identity.
    const WorldCoordinate::Vector rows[3] = {right, up, {-forward.x, -forward.y, -forward.z}};
    for (int r = 0; r < 3; ++r) {
        m.At(r, 0) = rows[r].x;
        m.At(r, 1) = rows[r].y;
        m.At(r, 2) = rows[r].z;
    }
    Zel::Quaternion q;
    q.FromMatrix(m);
    return q;
}

bool MOCamera::IsVisibleFrom(const WorldCoordinate& point, float& distance, float maximum) const
{
    const WorldCoordinate::Vector v = point.Difference(GetPosition());
    // Written before any return, so the caller gets the distance even when the answer is false.
    distance = std::sqrt(MOCameraLocal::Dot(v, v));
    if (distance > maximum)
        return false;
    if (m_mode != 0)
        return true;
    const float f = MOCameraLocal::Dot(v, m_forward);
    // Rejects points behind the camera or less than 1 ahead, which also keeps the divisions below
    // away from zero.
    if (f < 1.0f)
        return false;
    // The tangent of 0.5 is about 0.546, so a point 10 ahead may lie up to about 5.46 to either
    // side and as much above or below. The two tests are separate, which makes the cone's section
    // square.
    const float limit = std::tan(kHalfCone);
    return std::fabs(MOCameraLocal::Dot(v, m_right) / f) < limit && std::fabs(MOCameraLocal::Dot(v, m_up) / f) < limit;
}

MOCamera* MOCamera::ChooseForTrain(const std::vector<MOCamera*>& cameras, const WorldCoordinate& current,
                                   const std::vector<WorldCoordinate>& vehicles)
{
    MOCamera* chosen = nullptr;
    float nearest = kChoiceReach;
    for (MOCamera* camera : cameras) {
        if (!camera)
            continue;
        float distance = 0.0f;
        if (camera->GetMode() != 0) {
            // IsVisibleFrom accepts a distance equal to the maximum, so the second test keeps the
            // earlier of two cameras at the same distance, while a first find at exactly 200 still
            // counts.
            if (camera->IsVisibleFrom(current, distance, nearest) && (!chosen || distance < nearest)) {
                chosen = camera;
                nearest = distance;
            }
            continue;
        }
        for (const WorldCoordinate& vehicle : vehicles)
            if (camera->IsVisibleFrom(vehicle, distance, nearest) && (!chosen || distance < nearest)) {
                chosen = camera;
                nearest = distance;
            }
    }
    return chosen;
}

void MOCamera::SwitchActive(MOCamera*& active, MOCamera* chosen)
{
    // The old scene camera is deleted before the new one is made.
    if (active && active != chosen)
        active->SetActive(false);
    if (chosen && !chosen->IsActive())
        chosen->SetActive(true);
    active = chosen;
}

void MOCamera::SetActive(bool active)
{
    MapKindWorld* world = GetMapKindWorld();
    if (!active) {
        if (m_sceneCamera && world)
            world->DeleteSceneCamera(m_sceneCamera);
        m_sceneCamera = 0;
    } else if (!m_sceneCamera && world) {
        m_sceneCamera = world->CreateSceneCamera(*this, m_mode != 0, GetViewOrientation());
    }
    // Set even without a world, in which case the camera is active with scene camera 0.
    m_active = active;
}

void MOCamera::OnSceneCameraDestroyed(int32_t camera)
{
    // The camera stays active; forgetting the id keeps SetActive and the destructor from deleting
    // a scene camera that is already gone.
    if (camera == m_sceneCamera)
        m_sceneCamera = 0;
}

void MOCamera::Save(CXStream& stream)
{
    MapKindBase::Save(stream);
    m_lookAt.NormaliseIfNeeded();
    // Load reads these fields back in the same order and sizes, so the two must change together.
    StreamWriteInt32(stream, 0);
    const int16_t cells[2] = {m_lookAt.cellX, m_lookAt.cellY};
    stream.Write(cells, 4);
    const float offsets[3] = {m_lookAt.x, m_lookAt.y, m_lookAt.z};
    stream.Write(offsets, 12);
    StreamWriteInt32(stream, m_mode);
}

void MOCamera::Load(CXStream& stream)
{
    MapKindBase::Load(stream);
    uint32_t version = 0;
    // A short read counts as version 0, and each field cut short below falls back to zeros.
    if (stream.ReadBytes(&version, 4) != 4)
        version = 0;
    // Another version leaves the look-at point and mode as they were and the rest of the record
    // unread.
    if (version != 0)
        return;
    int16_t cells[2] = {0, 0};
    if (stream.ReadBytes(cells, 4) != 4)
        cells[0] = cells[1] = 0;
    float offsets[3] = {0, 0, 0};
    if (stream.ReadBytes(offsets, 12) != 12)
        offsets[0] = offsets[1] = offsets[2] = 0.0f;
    int32_t mode = 0;
    if (stream.ReadBytes(&mode, 4) != 4)
        mode = 0;
    m_lookAt = WorldCoordinate(cells[0], cells[1], offsets[0], offsets[1], offsets[2], false);
    m_mode = mode;
    OnTransformChanged();
}
