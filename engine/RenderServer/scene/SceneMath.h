#pragma once

#include "geometry/ZelGeometry.h"
#include "math/ZelMatrix4.h"
#include "math/ZelQuaternion.h"

#include <cmath>

// The scene's small maths: rotations by quaternion, rigid matrices for row
// vectors (v' = v x M, translation in the fourth row) and boxes.
namespace E2 {

using Zel::Matrix4;
using Zel::Quaternion;
using Zel::Vector3;

// v rotated by q (q of unit length).
inline Vector3 RotateVector(const Quaternion& q, const Vector3& v)
{
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = Zel::Cross(u, v) * 2.0f;
    return v + t * q.w + Zel::Cross(u, t);
}

// The rotation b, then a.
using Zel::Multiply;

inline float Length(const Vector3& v)
{
    return std::sqrt(Zel::Dot(v, v));
}

inline Vector3 Normalised(const Vector3& v)
{
    const float l = Length(v);
    return l > 0.0f ? v * (1.0f / l) : v;
}

// Rows: the images of the x, y and z axes.
struct Rotation3
{
    Vector3 row[3];
};

inline Rotation3 RotationOf(const Quaternion& q)
{
    return Rotation3{{RotateVector(q, {1, 0, 0}), RotateVector(q, {0, 1, 0}), RotateVector(q, {0, 0, 1})}};
}

// The quaternion of a rotation whose rows are the images of the axes.
Quaternion QuaternionFromRows(const Rotation3& r);

inline Matrix4 RigidMatrix(const Vector3& position, const Quaternion& orientation)
{
    const Rotation3 r = RotationOf(orientation);
    Matrix4 m;
    for (int i = 0; i < 3; ++i) {
        m.m[4 * i + 0] = r.row[i].x;
        m.m[4 * i + 1] = r.row[i].y;
        m.m[4 * i + 2] = r.row[i].z;
        m.m[4 * i + 3] = 0.0f;
    }
    m.m[12] = position.x;
    m.m[13] = position.y;
    m.m[14] = position.z;
    m.m[15] = 1.0f;
    return m;
}

inline Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

// A row vector (x, y, z, w) times m.
inline void TransformRow(const Matrix4& m, const float in[4], float out[4])
{
    for (int j = 0; j < 4; ++j)
        out[j] = in[0] * m.m[j] + in[1] * m.m[4 + j] + in[2] * m.m[8 + j] + in[3] * m.m[12 + j];
}

struct AxisBox
{
    Vector3 min;
    Vector3 max;
    bool IsZero() const { return min.x == 0 && min.y == 0 && min.z == 0 && max.x == 0 && max.y == 0 && max.z == 0; }
};

// A payload's box: centre, three unit axes and the half extent along each.
struct OrientedBox
{
    Vector3 centre;
    Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 halfExtent;
    bool HasExtent() const { return halfExtent.x != 0 || halfExtent.y != 0 || halfExtent.z != 0; }
};

// The box moved by rotation q and then position p.
OrientedBox TransformBox(const OrientedBox& box, const Vector3& p, const Quaternion& q);
AxisBox ToAxisBox(const OrientedBox& box);
// The smallest box with the first box's axes holding both.
OrientedBox Unite(const OrientedBox& a, const OrientedBox& b);
// Squared distance from a point to the box (0 inside).
float DistanceSquared(const AxisBox& box, const Vector3& p);

struct FrustumPlane
{
    Vector3 normal;
    float distance = 0.0f; // inside: normal . p >= distance
};

// False as soon as the box lies wholly outside one plane.
bool BoxInsidePlanes(const AxisBox& box, const FrustumPlane* planes, int count);

} // namespace E2
