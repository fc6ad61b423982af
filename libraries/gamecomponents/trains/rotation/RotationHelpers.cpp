/*
 * Normalises vectors and builds a look rotation by normalising the direction, completing a
 * right-handed side, up and backward frame with cross products, and handing its rows to the
 * quaternion.
 */
#include "rotation/RotationHelpers.h"

#include <cmath>

namespace Zel {

namespace {

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

Vector3 NormaliseOrZero(const Vector3& v)
{
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // Written as a negation so that a NaN length also gives the zero vector.
    if (!(length > 0.0))
        return Vector3{0.0f, 0.0f, 0.0f};
    const double k = 1.0 / length;
    return Vector3{float(v.x * k), float(v.y * k), float(v.z * k)};
}

Quaternion& QuaternionFromLookDirection(Quaternion& out, const Vector3& forward)
{
    const Vector3 f = NormaliseOrZero(forward);
    Vector3 s{f.y, -f.x, 0.0f}; // f x (0, 0, 1)
    Vector3 u;
    Vector3 back{-f.x, -f.y, -f.z};
    // For a unit f this sum is the squared sine of its angle to the vertical; the root of 0.001 is
    // 0.0316, about 1.81 degrees.
    if (s.x * s.x + s.y * s.y + s.z * s.z > 0.001f) {
        s = NormaliseOrZero(s);
        u = Cross(s, f);
    } else {
        // Near the vertical: up is world +y, and the side completes a right-handed
        // frame with it and the backward axis.
        if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f)
            back = Vector3{0.0f, 0.0f, 1.0f};
        s = NormaliseOrZero(Cross(Vector3{0.0f, 1.0f, 0.0f}, back));
        u = Cross(back, s);
    }
    Matrix3 m;
    const Vector3* rows[3] = {&s, &u, &back};
    for (int r = 0; r < 3; ++r) {
        m.m[3 * r] = rows[r]->x;
        m.m[3 * r + 1] = rows[r]->y;
        m.m[3 * r + 2] = rows[r]->z;
    }
    out.FromMatrix(m);
    return out;
}

} // namespace Zel
