/*
 * Does the box and rotation arithmetic that placing, merging and culling need. TransformBox
 * carries a box through a rigid transform, ToAxisBox flattens the result to world axes, and the
 * distance and plane tests work on that flat box. The functions keep no state, and they count on
 * unit quaternions and orthonormal box axes.
 */
#include "scene/SceneMath.h"

#include "math/ZelMatrix3.h"

#include <algorithm>

namespace E2 {

Quaternion QuaternionFromRows(const Rotation3& r)
{
    Zel::Matrix3 m;
    for (int i = 0; i < 3; ++i) {
        m.At(i, 0) = r.row[i].x;
        m.At(i, 1) = r.row[i].y;
        m.At(i, 2) = r.row[i].z;
    }
    Quaternion q;
    q.FromMatrix(m);
    return q;
}

OrientedBox TransformBox(const OrientedBox& box, const Vector3& p, const Quaternion& q)
{
    OrientedBox out;
    // The centre is a point, so it is rotated and shifted; the axes are directions and only turn.
    // With a quarter turn about z and p = (10, 0, 0), centre (1, 0, 0) goes to (10, 1, 0).
    out.centre = RotateVector(q, box.centre) + p;
    for (int i = 0; i < 3; ++i)
        out.axis[i] = RotateVector(q, box.axis[i]);
    out.halfExtent = box.halfExtent;
    return out;
}

AxisBox ToAxisBox(const OrientedBox& box)
{
    const float h[3] = {box.halfExtent.x, box.halfExtent.y, box.halfExtent.z};
    Vector3 reach;
    for (int i = 0; i < 3; ++i) {
        // Sums how far each half axis stretches along x, whatever its sign. A cube of half extent
        // 1 turned 45 degrees about z reaches about 1.414 in x and y, and 1 in z.
        reach.x += std::fabs(box.axis[i].x) * h[i];
        reach.y += std::fabs(box.axis[i].y) * h[i];
        reach.z += std::fabs(box.axis[i].z) * h[i];
    }
    return AxisBox{box.centre - reach, box.centre + reach};
}

OrientedBox Unite(const OrientedBox& a, const OrientedBox& b)
{
    // Project both boxes' corners on a's axes.
    float lo[3], hi[3];
    const float ha[3] = {a.halfExtent.x, a.halfExtent.y, a.halfExtent.z};
    const float hb[3] = {b.halfExtent.x, b.halfExtent.y, b.halfExtent.z};
    for (int i = 0; i < 3; ++i) {
        const float c = Zel::Dot(a.centre, a.axis[i]);
        lo[i] = c - ha[i];
        hi[i] = c + ha[i];
        const float cb = Zel::Dot(b.centre, a.axis[i]);
        float reach = 0.0f;
        for (int k = 0; k < 3; ++k)
            reach += std::fabs(Zel::Dot(b.axis[k], a.axis[i])) * hb[k];
        lo[i] = std::min(lo[i], cb - reach);
        hi[i] = std::max(hi[i], cb + reach);
    }
    OrientedBox out;
    for (int i = 0; i < 3; ++i)
        out.axis[i] = a.axis[i];
    // The midpoints are measured along a's axes from the origin, so the weighted axes add up to
    // the centre. Along one axis, a from -1 to 1 and b from 2 to 4 give centre 1.5 and half extent
    // 2.5.
    out.centre = a.axis[0] * ((lo[0] + hi[0]) * 0.5f) + a.axis[1] * ((lo[1] + hi[1]) * 0.5f) +
                 a.axis[2] * ((lo[2] + hi[2]) * 0.5f);
    out.halfExtent = Vector3{(hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f};
    return out;
}

float DistanceSquared(const AxisBox& box, const Vector3& p)
{
    auto axis = [](float v, float lo, float hi) {
        const float d = v < lo ? lo - v : v > hi ? v - hi : 0.0f;
        return d * d;
    };
    return axis(p.x, box.min.x, box.max.x) + axis(p.y, box.min.y, box.max.y) + axis(p.z, box.min.z, box.max.z);
}

bool BoxInsidePlanes(const AxisBox& box, const FrustumPlane* planes, int count)
{
    for (int i = 0; i < count; ++i) {
        const Vector3& n = planes[i].normal;
        // Takes the corner farthest along the normal: if even that one falls short, the whole box
        // is outside. With normal (1, 0, 0) and distance 5, a box ending at x = 4 fails and one
        // ending at 5 passes. A box beyond a frustum edge can still pass each plane.
        const Vector3 corner{n.x >= 0 ? box.max.x : box.min.x, n.y >= 0 ? box.max.y : box.min.y,
                             n.z >= 0 ? box.max.z : box.min.z};
        if (planes[i].distance > Zel::Dot(n, corner))
            return false;
    }
    return true;
}

} // namespace E2
