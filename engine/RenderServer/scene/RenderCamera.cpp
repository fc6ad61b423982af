/*
 * Turns a camera's lens settings and world transform into a projection matrix, a view matrix and
 * six frustum planes. The lens setters only store numbers; UpdateProjection then builds the matrix
 * and marks the caches stale, so it has to run after them. Moving the camera marks the caches
 * stale at once. The view matrix and world position are rebuilt when next asked for, and
 * PrepareForCull rebuilds the planes if they are stale. The depth conventions are shared by all
 * cameras.
 */
#include "scene/RenderCamera.h"

#include "scene/SceneView.h"

#include <atomic>
#include <cmath>

namespace E2 {

namespace {

// Atomic because one setting serves every camera and may be read from several threads.
std::atomic<bool> g_zeroToOne{false};
std::atomic<bool> g_floatCapable{false};

Matrix4 Zero()
{
    Matrix4 m;
    for (float& v : m.m)
        v = 0.0f;
    return m;
}

} // namespace

void RenderCamera::SetServerDepthConventions(bool zeroToOne, bool floatDepthCapable)
{
    g_zeroToOne.store(zeroToOne);
    g_floatCapable.store(floatDepthCapable);
}

bool RenderCamera::IsServerDepthZeroToOne()
{
    return g_zeroToOne.load();
}

RenderCamera::RenderCamera() : RenderParentableNode(kNodeCamera) {}

// The matrices, planes and custom parameters are not copied, so a copy needs UpdateProjection
// before its projection matrix can be used.
RenderCamera::RenderCamera(const RenderCamera& other)
    : RenderParentableNode(other), m_near(other.m_near), m_far(other.m_far), m_aspect(other.m_aspect),
      m_fov(other.m_fov), m_left(other.m_left), m_right(other.m_right), m_top(other.m_top), m_bottom(other.m_bottom),
      m_explicit(other.m_explicit), m_kind(other.m_kind), m_clipAdjust(other.m_clipAdjust),
      m_customObject(other.m_customObject)
{
    // The pointer was copied as it stands, so the copy takes its own reference, which its
    // destructor gives back.
    if (m_customObject)
        m_customObject->AddRef();
    // The copy has no parent: its world transform is the original's.
    other.GetWorldPosition(m_position);
    // Writing the fields directly is enough: the dirty flags start at 1 in the new camera.
    other.GetWorldOrientation(m_orientation);
}

RenderCamera::~RenderCamera()
{
    // The functions go first, so whatever their captures hold is let go while the custom object is
    // still referenced.
    m_projectionFunction = nullptr;
    m_frustumFunction = nullptr;
    if (m_customObject)
        m_customObject->Release();
}

// Projection changes use this as well as moves, because the frustum planes depend on the extents
// and clip distances.
void RenderCamera::MarkAllDirty()
{
    m_planesDirty = m_viewDirty = m_positionDirty = m_orientationDirty = 1;
}

void RenderCamera::SetPosition(const Vector3& position)
{
    RenderParentableNode::SetPosition(position);
    MarkAllDirty();
}

void RenderCamera::SetOrientation(const Quaternion& orientation)
{
    RenderParentableNode::SetOrientation(orientation);
    MarkAllDirty();
}

void RenderCamera::SetTransform(const Vector3& position, const Quaternion& orientation)
{
    RenderParentableNode::SetTransform(position, orientation);
    MarkAllDirty();
}

// Const, yet it may write the mutable cache, so a first read after a move is not a pure read. It
// returns true in every case.
bool RenderCamera::GetWorldPosition(Vector3& out) const
{
    if (m_positionDirty) {
        RenderParentableNode::GetWorldPosition(m_positionCache);
        m_positionDirty = 0;
    }
    out = m_positionCache;
    return true;
}

bool RenderCamera::GetWorldOrientation(Quaternion& out) const
{
    if (m_orientationDirty) {
        RenderParentableNode::GetWorldOrientation(m_orientationCache);
        m_orientationDirty = 0;
    }
    out = m_orientationCache;
    return true;
}

// Only stores the distances; the matrix and planes follow at the next UpdateProjection. Extents
// given by SetFrustum stay as they are, so a new near distance also changes that camera's angle of
// view.
void RenderCamera::SetClipPlanes(float nearDistance, float farDistance)
{
    m_near = nearDistance;
    m_far = farDistance;
}

void RenderCamera::SetClipPlane(float value, bool nearPlane)
{
    (nearPlane ? m_near : m_far) = value;
}

// The meaning of value depends on the kind: a full vertical angle in radians for perspective, a
// full width for orthographic. The custom kind stores only the kind and aspect.
void RenderCamera::SetProjection(int32_t kind, float value, float aspect)
{
    m_aspect = aspect;
    m_kind = kind;
    if (kind == kPerspective) {
        m_fov = value;
        m_explicit = 0;
    } else if (kind == kOrthographic) {
        // Here aspect is height over width: a width of 10 and an aspect of 0.5 give extents of
        // -5..5 across and -2.5..2.5 up. For perspective, UpdateProjection uses it as width over
        // height.
        m_right = value / 2.0f;
        m_left = -value / 2.0f;
        m_top = value * aspect / 2.0f;
        m_bottom = -m_top;
    }
}

// The extents are measured on the near plane. Top and bottom must differ, as their difference
// divides the width to give the aspect.
void RenderCamera::SetFrustum(int32_t kind, float left, float right, float top, float bottom, float nearDistance,
                              float farDistance)
{
    m_kind = kind;
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
    m_near = nearDistance;
    m_far = farDistance;
    m_aspect = (right - left) / (top - bottom);
    if (kind == kPerspective) {
        // Derived so that GetFieldOfView still answers: top 1, bottom -1 and near 1 give 2 *
        // atan(1), or 90 degrees.
        m_fov = 2.0f * std::atan((top - bottom) * 0.5f / nearDistance);
        // Keeps UpdateProjection from replacing these extents with symmetric ones made from the
        // angle.
        m_explicit = 1;
    }
}

void RenderCamera::SetCustomProjection(ProjectionFunction projection, FrustumFunction frustum)
{
    // The reset happens only on the change to the custom kind, so replacing the functions of a
    // custom camera keeps its aspect and extents.
    if (m_kind != kCustom) {
        m_aspect = 1.0f;
        m_left = m_right = m_top = m_bottom = 0.0f;
    }
    m_kind = kCustom;
    m_projectionFunction = std::move(projection);
    m_frustumFunction = std::move(frustum);
}

float RenderCamera::GetFieldOfView() const
{
    switch (m_kind) {
    case kOrthographic:
        return 0.0f;
    case kPerspective:
        return m_fov;
    default:
        // A custom camera's angle comes from its extents. Just after SetCustomProjection has
        // zeroed them, the result is 0 for any nonzero near distance.
        return 2.0f * std::atan((m_top - m_bottom) * 0.5f / m_near);
    }
}

// The matrix is column-major, and float depth reverses the range. With n = 1 and f = 3, the plain
// 0..1 form has a = bb = -1.5, taking near to 0 and far to 1; the float form has a = 0.5 and bb =
// 1.5, taking near to 1 and far to 0. The extents, and the two distances, must differ.
Matrix4 RenderCamera::Perspective(float l, float r, float t, float b, float n, float f, bool zeroToOne, bool floatDepth,
                                  bool floatCapable)
{
    Matrix4 m = Zero();
    m.m[0] = 2 * n / (r - l);
    m.m[5] = 2 * n / (t - b);
    m.m[8] = (l + r) / (r - l);
    m.m[9] = (t + b) / (t - b);
    // Makes w equal to -z, which is positive in front of a camera that looks along -Z.
    m.m[11] = -1.0f;
    float a, bb;
    if (zeroToOne) {
        if (!floatDepth) {
            a = f / (n - f);
            bb = f * n / (n - f);
        } else {
            a = n / (f - n);
            bb = f * n / (f - n);
        }
    } else if (!floatDepth) {
        a = (f + n) / (n - f);
        bb = 2 * f * n / (n - f);
    } else if (floatCapable) {
        // The same reversed 0..1 values as above, used here although zeroToOne is off. Without
        // floatCapable, the reversed range runs from 1 at near to -1 at far.
        a = n / (f - n);
        bb = f * n / (f - n);
    } else {
        a = (f + n) / (f - n);
        bb = 2 * f * n / (f - n);
    }
    m.m[10] = a;
    m.m[14] = bb;
    return m;
}

void RenderCamera::BuildPerspective(const SceneView* view)
{
    // Without a view the depth is treated as not float, whatever the server supports.
    const bool floatDepth = view && view->UsesFloatDepth();
    m_projection = Perspective(m_left, m_right, m_top, m_bottom, m_near, m_far, g_zeroToOne.load(), floatDepth,
                               g_floatCapable.load());
    if (view && view->IsD3D())
        for (int i = 4; i < 7; ++i)
            m_projection.m[i] = -m_projection.m[i];
    MarkAllDirty();
}

// Orthographic and custom cameras finish inside the switch, while perspective goes on below it. A
// custom projection function gets frameA as an argument and frameB inside its parameters.
void RenderCamera::UpdateProjection(uint32_t frameA, uint32_t frameB, const SceneView* view)
{
    switch (m_kind) {
    case kOrthographic: {
        Matrix4 o = Zero();
        o.m[0] = 2 / (m_right - m_left);
        o.m[5] = 2 / (m_top - m_bottom);
        o.m[10] = -2 / (m_far - m_near);
        o.m[12] = -(m_left + m_right) / (m_right - m_left);
        o.m[13] = -(m_top + m_bottom) / (m_top - m_bottom);
        // With near 1 and far 5, m[10] is -0.5 and m[14] is -1.5, so z = -1 maps to -1 and z = -5
        // to 1.
        o.m[14] = -(m_near + m_far) / (m_far - m_near);
        o.m[15] = 1;
        // A view's camera on a back end of zero-to-one depth takes the near
        // plane to 0 and the far to 1 (the -1..1 form put the nearer half of
        // its depth behind the device's near plane, so nothing was drawn). A
        // shadow camera (no view) keeps -1..1: its crop maps that range.
        if (view && g_zeroToOne.load()) {
            // For the same distances both terms are -0.25, so z = -1 maps to 0 and z = -5 to 1.
            o.m[10] = -1 / (m_far - m_near);
            o.m[14] = -m_near / (m_far - m_near);
        }
        // The clip adjustment applies to orthographic cameras alone; the other kinds never read
        // it.
        m_projection = Multiply(o, m_clipAdjust);
        // A view that keeps OpenGL's row order on Direct3D turns its clip
        // space's y, as a perspective view's does.
        if (view && view->IsD3D())
            for (int i = 1; i < 16; i += 4)
                m_projection.m[i] = -m_projection.m[i];
        MarkAllDirty();
        return;
    }
    case kCustom: {
        // Filled into a member because UpdateFrustumPlanes later hands the same block to the
        // frustum function. Without a view, the sizes are 0 and the view's flags false.
        m_customParameters.nearDistance = m_near;
        m_customParameters.farDistance = m_far;
        m_customParameters.aspect = m_aspect;
        m_customParameters.viewWidth = view ? view->GetWidth() : 0;
        m_customParameters.viewHeight = view ? view->GetHeight() : 0;
        m_customParameters.frameArgument = frameB;
        m_customParameters.d3d = view && view->IsD3D();
        m_customParameters.floatDepth = view && view->UsesFloatDepth();
        m_customParameters.floatDepthCapable = g_floatCapable.load();
        if (m_projectionFunction) {
            // The function gets a local pointer by reference and may replace it, or set it to null
            // to drop the object. The camera then takes its own reference.
            Zel::ReferenceCount* object = m_customObject;
            m_projectionFunction(frameA, m_customParameters, m_projection, object);
            if (object != m_customObject) {
                // The new object is referenced before the old one is released, in case the old one
                // was all that kept it alive.
                if (object)
                    object->AddRef();
                if (m_customObject)
                    m_customObject->Release();
                m_customObject = object;
            }
        }
        MarkAllDirty();
        return;
    }
    default:
        break;
    }
    if (!m_explicit) {
        // An aspect of zero or less means the view's own shape, or 1 when there is no view or its
        // height is zero.
        const float aspect =
            m_aspect > 0.0f ? m_aspect
                            : (view && view->GetHeight() ? float(view->GetWidth()) / float(view->GetHeight()) : 1.0f);
        // The extents lie on the near plane: an angle of 90 degrees, near 1 and aspect 2 give top
        // 1 and right 2.
        m_top = std::tan(m_fov / 2.0f) * m_near;
        m_right = m_top * aspect;
        m_left = -m_right;
        m_bottom = -m_top;
    }
    BuildPerspective(view);
}

void RenderCamera::RefreshWorldCaches()
{
    if (m_orientationDirty) {
        Quaternion q;
        GetWorldOrientation(q);
        m_rotation = RotationOf(q);
    }
    // The local is thrown away; the call is made to fill m_positionCache.
    Vector3 p;
    GetWorldPosition(p);
}

const Matrix4& RenderCamera::GetViewMatrix()
{
    // Reading the world position clears its own flag, so m_viewDirty is what still records that
    // the matrix is out of date.
    if (m_viewDirty || m_orientationDirty || m_positionDirty) {
        RefreshWorldCaches();
        const Vector3& p = m_positionCache;
        Matrix4 v;
        // The inverse of a rigid transform: the camera's axes are laid out transposed and the
        // position is projected on them. An unrotated camera at (0, 0, 5) has m[14] = -5, which
        // puts the world origin 5 units in front of it.
        for (int i = 0; i < 3; ++i) {
            v.m[0 + i] = m_rotation.row[i].x;
            v.m[4 + i] = m_rotation.row[i].y;
            v.m[8 + i] = m_rotation.row[i].z;
            v.m[3 + 4 * i] = 0.0f;
        }
        v.m[12] = -Zel::Dot(p, m_rotation.row[0]);
        v.m[13] = -Zel::Dot(p, m_rotation.row[1]);
        v.m[14] = -Zel::Dot(p, m_rotation.row[2]);
        v.m[15] = 1.0f;
        m_view = v;
        m_viewDirty = 0;
    }
    return m_view;
}

// The reference is to the cache itself and changes with the next refresh, so a caller that then
// moves the camera should copy it, as LookAt does.
const Vector3& RenderCamera::GetCachedWorldPosition()
{
    Vector3 p;
    GetWorldPosition(p);
    return m_positionCache;
}

// For the two built-in kinds a point is inside a plane when Dot(normal, point) >= distance. An
// unrotated camera at the origin with near 1 has the near normal (0, 0, -1) and distance 1; a
// point at z = -3 gives 3 and passes.
void RenderCamera::UpdateFrustumPlanes()
{
    RefreshWorldCaches();
    const Vector3& p = m_positionCache;
    const Vector3& x = m_rotation.row[0];
    const Vector3& y = m_rotation.row[1];
    const Vector3& z = m_rotation.row[2];
    m_planes[kNear].normal = z * -1.0f;
    m_planes[kNear].distance = Zel::Dot(z * -1.0f, p - z * m_near);
    m_planes[kFar].normal = z;
    m_planes[kFar].distance = Zel::Dot(z, p - z * m_far);
    if (m_kind == kPerspective) {
        const Vector3 k = z * -m_near;
        // Each side plane is spanned by two edges, and the order of the cross product turns its
        // normal inward. This relies on m_top and m_right being positive.
        m_planes[kLeft].normal = Normalised(Zel::Cross(k + x * m_left, y * m_top));
        m_planes[kRight].normal = Normalised(Zel::Cross(y * m_top, k + x * m_right));
        m_planes[kTop].normal = Normalised(Zel::Cross(k + y * m_top, x * m_right));
        m_planes[kBottom].normal = Normalised(Zel::Cross(x * m_right, k + y * m_bottom));
        // The four side planes meet at the camera, so its position gives their distances. The loop
        // relies on kLeft to kBottom being consecutive, with kNear and kFar outside them.
        for (int i = kLeft; i <= kBottom; ++i)
            m_planes[i].distance = Zel::Dot(m_planes[i].normal, p);
    } else if (m_kind == kOrthographic) {
        m_planes[kLeft] = {x, Zel::Dot(x, p + x * m_left)};
        m_planes[kRight] = {x * -1.0f, Zel::Dot(x * -1.0f, p + x * m_right)};
        m_planes[kTop] = {y * -1.0f, Zel::Dot(y * -1.0f, p + y * m_top)};
        m_planes[kBottom] = {y, Zel::Dot(y, p + y * m_bottom)};
    } else if (m_frustumFunction) {
        RenderIface::CameraFrustum frustum;
        // The function writes straight into the camera's planes. Near and far are already filled,
        // and a side plane it leaves alone keeps its earlier value.
        frustum.planes = m_planes;
        frustum.left = m_left;
        frustum.right = m_right;
        frustum.top = m_top;
        frustum.bottom = m_bottom;
        frustum.position = p;
        frustum.orientation = m_orientationCache;
        m_frustumFunction(m_customParameters, frustum, m_customObject);
    }
    m_planesDirty = 0;
}

void RenderCamera::PrepareForCull()
{
    GetViewMatrix();
    if (m_planesDirty)
        UpdateFrustumPlanes();
}

void RenderCamera::LookAt(const Vector3& target, const Vector3& up)
{
    const Vector3 position = GetCachedWorldPosition();
    Vector3 forward = target - position;
    // A target at the camera's own position has no direction, so +X is taken instead of dividing
    // by zero.
    forward = Length(forward) > 0.0f ? Normalised(forward) : Vector3{1, 0, 0};
    Vector3 side = Zel::Cross(forward, up);
    Vector3 upAgain;
    if (Length(side) > 0.0001f) {
        side = Normalised(side);
        upAgain = Zel::Cross(side, forward);
    } else {
        side = Vector3{1, 0, 0};
        upAgain = Vector3{0, 1, 0};
    }
    // The third row points backward because the camera looks along its local -Z.
    SetOrientation(QuaternionFromRows(Rotation3{{side, upAgain, forward * -1.0f}}));
}

// Applies only to perspective cameras whose extents come from the angle. Call it after
// UpdateProjection, which would otherwise overwrite the result; as m_fov is left alone, repeated
// frames do not add up.
void RenderCamera::WidenForFeedback(const SceneView* view)
{
    if (m_kind != kPerspective || m_explicit || !view)
        return;
    const float mh = view->GetFeedbackMarginH();
    const float mv = view->GetFeedbackMarginV();
    const float aspect =
        m_aspect > 0.0f ? m_aspect : (view->GetHeight() ? float(view->GetWidth()) / float(view->GetHeight()) : 1.0f);
    const float fov = m_fov + mv;
    const float top = std::tan(fov / 2.0f) * m_near;
    // Scales the widened horizontal angle by the vertical one: angle 1, aspect 2 and margins of
    // 0.2 across and 0.1 up give 2.2 / 1.1, so half is twice top.
    const float half = (aspect * m_fov + mh) / fov * top;
    m_projection = Perspective(-half, half, top, -top, m_near, m_far, false, false, false);
    // The frustum planes are made from the window: it widens with the projection.
    m_top = top;
    m_bottom = -top;
    m_right = half;
    m_left = -half;
    MarkAllDirty();
}

} // namespace E2
