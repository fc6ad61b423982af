#include "scene/SceneMath.h"

#include <algorithm>

namespace E2 {

Quaternion QuaternionFromRows(const Rotation3& r)
{
    // Column-vector matrix R = transpose of the rows: R[i][j] = row[j][i].
    const float m00 = r.row[0].x, m11 = r.row[1].y, m22 = r.row[2].z;
    const float m01 = r.row[1].x, m10 = r.row[0].y;
    const float m02 = r.row[2].x, m20 = r.row[0].z;
    const float m12 = r.row[2].y, m21 = r.row[1].z;
    Quaternion q;
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m21 - m12) / s;
        q.y = (m02 - m20) / s;
        q.z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (l > 0.0f) {
        q.x /= l;
        q.y /= l;
        q.z /= l;
        q.w /= l;
    }
    return q;
}

OrientedBox TransformBox(const OrientedBox& box, const Vector3& p, const Quaternion& q)
{
    OrientedBox out;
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
        const Vector3 corner{n.x >= 0 ? box.max.x : box.min.x, n.y >= 0 ? box.max.y : box.min.y,
                             n.z >= 0 ? box.max.z : box.min.z};
        if (planes[i].distance > Zel::Dot(n, corner))
            return false;
    }
    return true;
}

} // namespace E2
