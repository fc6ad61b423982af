/*
 * Turns the world's focus and orientation into camera placement, screen coordinates and the viewer
 * used for culling. ScreenPointToRay and ProjectToScreen share one lens and undo each other, and
 * PickGround walks along such a ray until it meets the ground. UpdateViewTarget chooses the point
 * that UpdateSpatialVisibility culls around, so it has to run first for the cull to use the
 * current target. Positions are cell plus offset and become render coordinates relative to the
 * host's origin cell.
 */
#include "state/W2WorldState.h"

#include "index/AssetIndex.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldStateCull.h"

#include <algorithm>
#include <cmath>

namespace worldview {

// The camera's near plane, vertical field of view and aspect, with the
// window system's screen size standing in for an unset aspect.
struct Lens
{
    float n;
    float t; // height of the near plane
    // Width of the near plane.
    float widthFactor;
};

// The field of view is in radians: 90 degrees with a near plane of 0.5 gives a height of 1.0, and
// a 1920 by 1080 screen then a width of about 1.78. The aspect is taken from the screen size here,
// not from camera.aspect; a height of 0 gives 1.
Lens LensOf(const W2ViewCamera& camera, int32_t width, int32_t height)
{
    Lens lens{};
    lens.n = camera.nearPlane;
    lens.t = 2.0f * lens.n * std::tan(camera.fieldOfView * 0.5f);
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    lens.widthFactor = lens.t * aspect;
    return lens;
}

// Moves the stored plane 5% of the way to the target at each call, so a jump in the water level is
// spread over many calls: after 14, a little under half of the difference is left.
W2Plane Mix(const W2Plane& stored, const W2Plane& target)
{
    W2Plane out;
    out.nx = stored.nx * 0.95f + target.nx * 0.05f;
    out.ny = stored.ny * 0.95f + target.ny * 0.05f;
    out.nz = stored.nz * 0.95f + target.nz * 0.05f;
    out.d = stored.d * 0.95f + target.d * 0.05f;
    return out;
}

} // namespace worldview

void W2WorldState::SetFocusCoordinate(const WorldCoordinate& focus)
{
    if (!m_focus.Equals(focus))
        m_focus = focus;
}

void W2WorldState::SetCameraProjection(float fieldOfView, float aspect)
{
    m_camera.fieldOfView = fieldOfView;
    m_camera.aspect = aspect;
    if (m_viewHost)
        m_viewHost->SetMainCameraProjection(fieldOfView, aspect);
}

void W2WorldState::SetSceneAttached(bool attached)
{
    if (m_viewHost && m_mainView)
        m_viewHost->ShowScene(attached);
    m_sceneAttached = attached;
}

// The cells are subtracted before the offset is added, which keeps the numbers small near the
// origin, where floats are precise. With the origin in cell 3, x = 10 in cell 5 becomes two cell
// widths plus 10. Without a host the origin is cell 0, 0.
W2Vec3 W2WorldState::RenderPosition(const WorldCoordinate& at) const
{
    int16_t ox = 0, oy = 0;
    if (m_viewHost)
        m_viewHost->GetRenderOriginCell(ox, oy);
    return {CellDifferenceMetres(at.cellX, ox) + at.x, CellDifferenceMetres(at.cellY, oy) + at.y, at.z};
}

// u and v run from 0 to 1 from the top left corner, and the camera looks against its third axis.
// The centre (0.5, 0.5) gives exactly that direction; (1, 0) adds half the width to the right and
// half the height upwards.
W2Ray W2WorldState::ScreenPointToRay(float u, float v) const
{
    W2Vec3 first, second, third;
    m_orientation.Axes(first, second, third);
    const worldview::Lens lens = worldview::LensOf(m_camera, m_screenWidth, m_screenHeight);
    const float a = (u - 0.5f) * lens.widthFactor;
    const float b = (0.5f - v) * lens.t;
    W2Ray ray;
    ray.origin = RenderPosition(m_focus);
    ray.direction = (first * a + second * b - third * lens.n).Normalised();
    return ray;
}

// On return, at holds the last point found above the ground, or the focus itself if no ground is
// known there, in which case the result is -10000.
float W2WorldState::PickGround(float u, float v, WorldCoordinate& at) const
{
    constexpr float kLowest = -10000.0f;
    const W2Vec3 direction = ScreenPointToRay(u, v).direction;
    at = m_focus;
    float height = kLowest;
    if (!m_viewHost || !m_viewHost->GroundHeightAt(at, kLowest, height))
        return kLowest;
    // A camera at or below the ground picks the ground under itself.
    if (height >= at.z)
        return height;
    // The step halves at each hit and doubles, up to 1, after each advance. From 3 above flat
    // ground, looking straight down, the walk stops at heights 2, 1, 0.5, 0.25 and so on, and ends
    // about 0.008 above the ground, when a step of at most 0.01 still hits. A ray that meets
    // nothing runs out after 4000 turns and returns the last ground height found on its way.
    float s = 1.0f;
    float previous = height;
    for (int i = 0; i < 4000; ++i) {
        WorldCoordinate candidate = at;
        candidate.Translate({direction.x * s, direction.y * s, direction.z * s});
        float ground = kLowest;
        const bool found = m_viewHost->GroundHeightAt(candidate, previous, ground);
        if (found && ground >= candidate.z) {
            if (s <= 0.01f)
                break;
            s *= 0.5f;
        } else {
            at = candidate;
            if (found)
                previous = ground;
            s = std::min(2.0f * s, 1.0f);
        }
    }
    return previous;
}

// A false result leaves out cleared: the point is not beyond the near plane, or clip is set and it
// lies outside the margins.
bool W2WorldState::ProjectToScreen(const WorldCoordinate& at, W2ScreenPoint& out, bool clip, float margin,
                                   bool simple) const
{
    const WorldCoordinate::Vector d = at.Difference(m_focus);
    W2Vec3 first, second, third;
    m_orientation.Axes(first, second, third);
    const W2Vec3 rel{d.x, d.y, d.z};
    const float x = rel.Dot(first);
    const float y = rel.Dot(second);
    const float z = rel.Dot(third);
    const worldview::Lens lens = worldview::LensOf(m_camera, m_screenWidth, m_screenHeight);
    out = W2ScreenPoint{};
    // Points ahead have a negative z. The test also keeps the divisions below away from zero, and
    // in this negated form it rejects a depth that is not a number.
    if (!(lens.n < -z))
        return false;
    // u grows to the right (camera x) and v downwards (against camera y);
    // the inverse of ScreenPointToRay.
    const float inverseDepth = 1.0f / z;
    // Both branches give the same u and v and differ only in depth, which here is 1/z and so
    // negative. With a near plane of 1, a near width of 2 and a point at x = 5, z = -10, either
    // branch gives u = 0.75.
    if (simple) {
        out.u = 0.5f - lens.n / lens.widthFactor * x * inverseDepth;
        out.v = 0.5f + lens.n / lens.t * y * inverseDepth;
        out.depth = inverseDepth;
    } else {
        // Perspective projection: x and y to -1..1 across the near plane,
        // depth 0 at the near plane and 1 at the far one.
        const float n = lens.n;
        // Keeps the far plane beyond the near one, so f - n is not zero in the depth formula.
        const float f = std::max(m_camera.farPlane, n * 1.0001f);
        const float px = (2.0f * n / lens.widthFactor) * x / -z;
        const float py = -(2.0f * n / lens.t) * y / -z;
        out.u = px * 0.5f + 0.5f;
        out.v = py * 0.5f + 0.5f;
        out.depth = f / (f - n) * (1.0f - n / -z);
    }
    if (!clip)
        return true;
    // A margin of 0.1 accepts 0.1 to 0.9; a negative one also accepts points somewhat off the
    // screen.
    if (out.u >= margin && out.u <= 1.0f - margin && out.v >= margin && out.v <= 1.0f - margin)
        return true;
    out = W2ScreenPoint{};
    return false;
}

void W2WorldState::SetEditorFocus(const WorldCoordinate& focus)
{
    m_editorFocus = focus;
    m_hasEditorFocus = true;
}

// The host's editor focus goes before the one stored by SetEditorFocus, and that before the
// camera's focus. Whichever wins is then mapped through the followed object.
void W2WorldState::UpdateViewTarget()
{
    WorldCoordinate target = m_focus;
    bool editors = false;
    WorldCoordinate editorFocus;
    if (m_viewHost && m_viewHost->GetEditorFocus(editorFocus)) {
        target = editorFocus;
        editors = true;
    } else if (m_hasEditorFocus) {
        target = m_editorFocus;
        editors = true;
    }
    if (m_viewHost)
        m_viewHost->MapThroughFollowedObject(target);
    m_viewTarget = target;
    m_viewTargetIsEditors = editors;
}

void W2WorldState::UpdateCameraAndReflection()
{
    if (!m_mainView || !m_viewHost)
        return;
    W2WorldViewHost& host = *m_viewHost;
    if (!W2WorldStateCull::IsLoadingSuspended())
        host.FollowFocus(m_focus);
    // Read after FollowFocus, because RenderPosition uses the host's origin cell as it stands at
    // this moment.
    const W2Vec3 position = RenderPosition(m_focus);
    host.PlaceMainCamera(position, m_orientation);
    if (!host.HasGroundMaterial())
        return;
    float colour[4];
    host.GetEnvironmentColour(colour);
    if (!host.HasReflection()) {
        const float none[4] = {0.0f, 0.0f, 0.0f, 10000.0f};
        host.SetGroundMaterialParameter("reflectionPlane", none, 4);
        host.SetGroundMaterialParameter("reflectionClearColor", colour, 4);
        return;
    }
    // Starts as the stored plane, so if the host leaves it untouched, Mix has nothing to move
    // towards.
    W2Plane target = m_waterPlane;
    host.GetWaterPlane(target);
    m_waterPlane = worldview::Mix(m_waterPlane, target);
    const W2Plane& p = m_waterPlane;
    // The plane is kept as n·p = d, but the material gets a fourth component of -d, so that n·p
    // plus that component is the signed distance.
    const float plane[4] = {p.nx, p.ny, p.nz, -p.d};
    host.SetGroundMaterialParameter("reflectionPlane", plane, 4);

    // The main camera mirrored in the plane.
    const W2Vec3 n{p.nx, p.ny, p.nz};
    W2Vec3 first, second, third;
    m_orientation.Axes(first, second, third);
    // Moves the camera by twice its distance through the plane: with the water at z = 10 and the
    // camera at 25, it lands at -5.
    const W2Vec3 mirroredPosition = position - n * (2.0f * (n.Dot(position) - p.d));
    const W2Vec3 mirroredFirst = first - n * (2.0f * n.Dot(first));
    const W2Vec3 mirroredSecond = second - n * (2.0f * n.Dot(second));
    // Built by a cross product rather than mirrored like the other two: mirroring all three axes
    // would flip the handedness, and a quaternion can hold only a rotation.
    const W2Vec3 mirroredThird = mirroredFirst.Cross(mirroredSecond);
    host.PlaceReflectionCamera(mirroredPosition, W2Quaternion::FromAxes(mirroredFirst, mirroredSecond, mirroredThird),
                               p);
    int32_t width = 0, height = 0;
    if (host.GetRenderControlSize(width, height)) {
        // An aspect of 0 means unset and is replaced by that of the render control.
        float aspect = m_camera.aspect;
        if (aspect == 0.0f && height > 0)
            aspect = float(width) / float(height);
        host.SetReflectionProjection(m_camera.fieldOfView, aspect);
    }
    // The reflection is cleared to a darkened, tinted colour, white becoming 0.51, 0.68, 0.595
    // with alpha 0.85, while the ground material gets the environment colour unchanged.
    const float clear[4] = {colour[0] * 0.6f * 0.85f, colour[1] * 0.8f * 0.85f, colour[2] * 0.7f * 0.85f,
                            colour[3] * 0.85f};
    host.SetReflectionClearColour(clear);
    host.SetGroundMaterialParameter("reflectionClearColor", colour, 4);
}

void W2WorldState::UpdateSpatialVisibility(float step)
{
    const bool grid = m_viewHost && m_viewHost->HasSpatialGrid();
    if (!grid && (!m_spatial || (m_spatial->GetFirstChild() == nullptr && m_spatial->GetPendingInsertCount() == 0)))
        return;
    W2SpatialViewer viewer;
    viewer.position = m_viewTarget;
    viewer.position.NormaliseIfNeeded();
    // A cell is 36 squares of 20: cell 2 with x = 45 gives 2 * 36 + 2 = 74. Floor matters for
    // negative offsets: -5 belongs to square -1, where truncation would put it in 0.
    viewer.gridX = int32_t(viewer.position.cellX) * 36 + int32_t(std::floor(viewer.position.x / 20.0f));
    viewer.gridY = int32_t(viewer.position.cellY) * 36 + int32_t(std::floor(viewer.position.y / 20.0f));
    W2Vec3 ahead = m_orientation.Rotate({0.0f, 0.0f, -1.0f});
    ahead.z = 0.0f;
    // Flattened to the horizontal, a view within about 6 degrees of straight up or down is shorter
    // than 0.1 and gives no usable heading. An editor's target gets none either, as the camera's
    // heading says nothing about it.
    viewer.noDirection = ahead.Dot(ahead) < 0.01f || m_viewTargetIsEditors;
    if (m_viewTargetIsEditors || KOBGetSettingBool("performance", "process_objects_behind_camera", false))
        ahead = W2Vec3{};
    viewer.direction = ahead.Normalised();
    viewer.ahead = viewer.position;
    viewer.ahead.Translate({viewer.direction.x * 1000.0f, viewer.direction.y * 1000.0f, 0.0f});
    if (m_spatial) {
        // The hierarchy culls again only once the viewer moved or a second
        // went: a leaf inserted now (a stretch just laid) is culled at once,
        // not shown a second late.
        if (m_spatial->GetPendingInsertCount() > 0)
            m_spatial->RequestCull();
        // Pending leaves join the hierarchy before Update, so the cull requested above already
        // covers them.
        m_spatial->ApplyPendingChanges();
        m_spatial->Update(viewer);
    }
    if (grid)
        m_viewHost->UpdateSpatialGrid(viewer, step);
}

// The focus has not moved, but its render position is relative to the origin cell; without placing
// the camera again it would be off by the cells moved until the next UpdateCameraAndReflection.
void W2WorldState::OnRenderOriginMoved()
{
    if (m_mainView && m_viewHost)
        m_viewHost->PlaceMainCamera(RenderPosition(m_focus), m_orientation);
}
