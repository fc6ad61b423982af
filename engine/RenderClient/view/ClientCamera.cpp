/*
 * Keeps a camera's projection values on the client, forwards each change to the render server, and
 * builds the matrices for a projection cut by an arbitrary plane. SetClipPlane snapshots the pose,
 * field of view and aspect, turns the world plane into camera space and hands the server two
 * closures over those copies. When run, they call BuildObliqueProjection and BuildFrustum, which
 * take near, far and viewport from the server's context rather than from m_near and m_far.
 */
#include "view/ClientCamera.h"

#include "math/ZelMatrix4.h"
#include "geometry/ZelGeometry.h"
#include "scene/RenderCamera.h"

#include <cmath>

namespace {

Zel::Vector3 Add(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Zel::Vector3 Sub(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Zel::Vector3 Scale(const Zel::Vector3& a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}
Zel::Vector3 Unit(Zel::Vector3 v)
{
    v.Normalise();
    return v;
}
float Sign(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}
// Both builders go through here, so matrix and frustum agree on the width. With aspect 0 a 1920 by
// 1080 viewport gives 1.78; viewHeight must then not be 0.
float AspectOf(float aspect, const E2::RenderIface::CameraParameters& context)
{
    return aspect > 0.0f ? aspect : float(context.viewWidth) / float(context.viewHeight);
}

// The distance from m to the line where a side plane meets the near plane.
float DistanceToEdge(const E2::FrustumPlane& side, const E2::FrustumPlane& nearPlane, const Zel::Vector3& m)
{
    // The edge runs along the cross product of the normals, so the two planes must not be
    // parallel: det below would be 0 as well.
    const Zel::Vector3 direction = Unit(Zel::Cross(side.normal, nearPlane.normal));
    // A point on both planes: along the two normals' span.
    const Zel::Vector3& a = side.normal;
    const Zel::Vector3& b = nearPlane.normal;
    const float ab = Zel::Dot(a, b), aa = Zel::Dot(a, a), bb = Zel::Dot(b, b);
    const float det = aa * bb - ab * ab;
    // Solves a . P = side.distance and b . P = nearPlane.distance for P = ca * a + cb * b by
    // Cramer's rule.
    const float ca = (side.distance * bb - nearPlane.distance * ab) / det;
    const float cb = (nearPlane.distance * aa - side.distance * ab) / det;
    const Zel::Vector3 point = Add(Scale(a, ca), Scale(b, cb));
    const Zel::Vector3 d = Sub(m, point);
    // Dropping the part of d along the edge leaves the perpendicular from m. Its length carries no
    // sign, so BuildFrustum negates left and bottom itself.
    const Zel::Vector3 orthogonal = Sub(d, Scale(direction, Zel::Dot(d, direction)));
    return orthogonal.Length();
}

} // namespace

void ClientCamera::SetNearPlane(float distance)
{
    // Stored even without a server, so the getter still answers; the last argument of the call
    // picks the plane, 1 for near and 0 for far.
    m_near = distance;
    if (const E2::ServerUse server = Server())
        server->SetCameraClipPlane(m_handle, distance, 1);
}

void ClientCamera::SetFarPlane(float distance)
{
    m_far = distance;
    if (const E2::ServerUse server = Server())
        server->SetCameraClipPlane(m_handle, distance, 0);
}

void ClientCamera::SetProjection(float fieldOfView, float aspect)
{
    if (const E2::ServerUse server = Server())
        server->SetCameraProjection(m_handle, 0, fieldOfView, aspect);
    m_fieldOfView = fieldOfView;
    m_aspect = aspect;
}

void ClientCamera::CameraSpaceClipPlane(const Zel::Vector3& position, const Zel::Quaternion& orientation,
                                        const float plane[4], float out[4])
{
    const Zel::Vector3 n{plane[0], plane[1], plane[2]};
    const Zel::Vector3 right = orientation.RotateVector({1, 0, 0});
    const Zel::Vector3 up = orientation.RotateVector({0, 1, 0});
    const Zel::Vector3 back = orientation.RotateVector({0, 0, 1});
    // The rigid inverse's rotation applied to n, and its translation.
    const Zel::Vector3 nc{Zel::Dot(right, n), Zel::Dot(up, n), Zel::Dot(back, n)};
    const Zel::Vector3 t{-Zel::Dot(right, position), -Zel::Dot(up, position), -Zel::Dot(back, position)};
    // Substituting X = R * Xc + position turns n . X = d into nc . Xc = d - n . position, which is
    // dc. Example: an unrotated camera at (0, 0, 5) and the plane (0, 0, 1, 2) give dc = 2 - 5 =
    // -3 and out = (0, 0, -1, -3), which is zero at camera-space z = -3, three units ahead. The
    // result is positive where n . X < d, so a normal pointing towards the camera keeps what lies
    // beyond the plane.
    const float dc = plane[3] + Zel::Dot(nc, t);
    out[0] = -nc.x;
    out[1] = -nc.y;
    out[2] = -nc.z;
    out[3] = dc;
}

void ClientCamera::SetClipPlane(const float plane[4])
{
    // The pose is read now and frozen in the closures: after the camera moves or its projection
    // changes, the plane has to be set again for the builders to follow.
    const Zel::Vector3 position = GetPosition();
    const Zel::Quaternion orientation = GetOrientation();
    const Zel::Vector3 forward = orientation.RotateVector({0, 0, -1});
    const Zel::Vector3 right = orientation.RotateVector({1, 0, 0});
    const Zel::Vector3 up = orientation.RotateVector({0, 1, 0});
    struct Clip
    {
        float k[4];
    } clip{};
    CameraSpaceClipPlane(position, orientation, plane, clip.k);
    const float fov = m_fieldOfView, aspect = m_aspect;
    const E2::ServerUse server = Server();
    if (!server)
        return;
    server->SetCameraMatrices(
        m_handle,
        [fov, aspect, clip](uint32_t, const E2::RenderIface::CameraParameters& context, Zel::Matrix4& out,
                            Zel::ReferenceCount*&) { BuildObliqueProjection(fov, aspect, clip.k, context, out.m); },
        [position, forward, right, up, fov, aspect](const E2::RenderIface::CameraParameters& context,
                                                    E2::RenderIface::CameraFrustum& out, Zel::ReferenceCount*) {
            BuildFrustum(position, forward, right, up, fov, aspect, context, out);
        });
}

void ClientCamera::BuildObliqueProjection(float fieldOfView, float aspect, const float k[4],
                                          const E2::RenderIface::CameraParameters& context, float p[16])
{
    const float n = context.nearDistance, f = context.farDistance;
    const float a = AspectOf(aspect, context);
    // Half the near plane's height, as fieldOfView is the full vertical angle; the width follows
    // from the aspect.
    const float t = n * std::tan(fieldOfView / 2.0f);
    const float r = t * a;
    for (int i = 0; i < 16; ++i)
        p[i] = 0.0f;
    p[0] = 2 * n / (2 * r);
    p[5] = 2 * n / (2 * t);
    p[11] = -1;
    p[10] = (f + n) / (n - f);
    p[14] = 2 * f * n / (n - f);
    // The camera-space point that the plain projection sends to the far-plane corner on the side k
    // faces. It needs p[10] and p[14] as they stand here, so it must come before the depth row is
    // replaced.
    const float q[4] = {(Sign(k[0]) + p[8]) / p[0], (Sign(k[1]) + p[9]) / p[5], -1.0f, (1 + p[10]) / p[14]};
    // Scales k so that depth at q comes out as exactly 1; k . q must not be 0. With n = 1, f = 10
    // and k = (0, 0, -1, -3), q[3] is 0.1, the dot product 0.7 and s about 2.857.
    const float s = 2.0f / (k[0] * q[0] + k[1] * q[1] + k[2] * q[2] + k[3] * q[3]);
    p[2] = k[0] * s;
    p[6] = k[1] * s;
    // The + 1 takes away the w row, whose only entry is p[11] = -1. In the example p[10] = -1.857
    // and p[14] = -8.571, so z = -3 lands on depth -1 and z = -10 on 1.
    p[10] = k[2] * s + 1;
    p[14] = k[3] * s;
    const float k10 = p[10];
    // Direct3D depth runs from 0 to 1, so the row is halved and half of w added. With float depth
    // it is also reversed: the clip plane gets 1 and the far corner 0.
    if (context.d3d) {
        if (context.floatDepth) {
            p[14] = -0.5f * p[14];
            p[10] = -(k10 + 1) / 2;
            p[2] = -0.5f * p[2];
            p[6] = -0.5f * p[6];
        } else {
            p[14] = 0.5f * p[14];
            p[10] = (k10 - 1) * 0.5f;
            p[2] = 0.5f * p[2];
            p[6] = 0.5f * p[6];
        }
    } else if (context.floatDepth && context.floatDepthCapable) {
        p[14] = -p[14];
        p[10] = float(-(double(k10) + 1.0) / 2.0);
        p[2] = -p[2];
        p[6] = -p[6];
    } else if (context.floatDepth) {
        // Negating the whole row reverses depth within -1 to 1: the clip plane gets 1, the far
        // corner -1.
        p[14] = -p[14];
        p[10] = -p[10];
        p[2] = -p[2];
        p[6] = -p[6];
    }
}

void ClientCamera::BuildFrustum(const Zel::Vector3& position, const Zel::Vector3& forward, const Zel::Vector3& right,
                                const Zel::Vector3& up, float fieldOfView, float aspect,
                                const E2::RenderIface::CameraParameters& context, E2::RenderIface::CameraFrustum& out)
{
    const float n = context.nearDistance, f = context.farDistance;
    const float a = AspectOf(aspect, context);
    const float hh = n * std::tan(fieldOfView / 2.0f);
    const float hw = hh * a;
    const Zel::Vector3 m = Add(position, Scale(forward, n));
    const Zel::Vector3 nf = Scale(forward, n), hu = Scale(up, hh), hr = Scale(right, hw);
    // Planes hold normal . X = distance and face inwards, so a point inside has normal . X >=
    // distance for all six.
    E2::FrustumPlane nearPlane{forward, Zel::Dot(forward, m)};
    const Zel::Vector3 back = Scale(forward, -1.0f);
    E2::FrustumPlane farPlane{back, Zel::Dot(back, Add(position, Scale(forward, f)))};
    auto side = [&](const Zel::Vector3& normal) {
        const Zel::Vector3 u = Unit(normal);
        return E2::FrustumPlane{u, Zel::Dot(u, position)};
    };
    // The side planes pass through the camera position, which gives their distance. The operand
    // order of each cross product is what turns its normal inwards; swapping one flips that plane.
    const E2::FrustumPlane top = side(Zel::Cross(Add(nf, hu), hr));
    const E2::FrustumPlane bottom = side(Zel::Cross(hr, Sub(nf, hu)));
    const E2::FrustumPlane rightPlane = side(Zel::Cross(hu, Add(nf, hr)));
    const E2::FrustumPlane left = side(Zel::Cross(Sub(nf, hr), hu));
    // The plane array is optional; the four extents below are filled either way.
    if (out.planes) {
        out.planes[E2::RenderCamera::kNear] = nearPlane;
        out.planes[E2::RenderCamera::kFar] = farPlane;
        out.planes[E2::RenderCamera::kLeft] = left;
        out.planes[E2::RenderCamera::kRight] = rightPlane;
        out.planes[E2::RenderCamera::kTop] = top;
        out.planes[E2::RenderCamera::kBottom] = bottom;
    }
    // Signed offsets from the near plane's centre, equal to -hw, hw, hh and -hh up to rounding.
    out.left = -DistanceToEdge(left, nearPlane, m);
    out.right = DistanceToEdge(rightPlane, nearPlane, m);
    out.top = DistanceToEdge(top, nearPlane, m);
    out.bottom = -DistanceToEdge(bottom, nearPlane, m);
}
