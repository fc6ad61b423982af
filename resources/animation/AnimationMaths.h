#pragma once

#include "math/ZelMatrix4.h"
#include "math/ZelQuaternion.h"

#include <cmath>

// The animation's maths. Matrices are 16 floats in column-major order with
// the translation in elements 12 to 14, and points transform as M x column
// vector, so a parent's matrix multiplies a child's on the left. (The memory
// is that of Zel::Matrix4, whose own notation is the transposed one.)
namespace animmath {

inline Zel::Quaternion Conjugate(const Zel::Quaternion& q)
{
    return Zel::Quaternion{-q.x, -q.y, -q.z, q.w};
}

// Hamilton product a x b.
using Zel::Multiply;

inline void Normalise(Zel::Quaternion& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0.0f) {
        q.x /= length;
        q.y /= length;
        q.z /= length;
        q.w /= length;
    }
}

// v rotated by the unit quaternion: q v q*.
inline void Rotate(const Zel::Quaternion& q, const float (&v)[3], float (&out)[3])
{
    const Zel::Quaternion p{v[0], v[1], v[2], 0.0f};
    const Zel::Quaternion r = Multiply(Multiply(q, p), Conjugate(q));
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

// [R(q) t; 0 1].
inline Zel::Matrix4 FromTranslationRotation(const float (&t)[3], const Zel::Quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Zel::Matrix4 m;
    m.m[0] = 1 - 2 * (y * y + z * z);
    m.m[1] = 2 * (x * y + w * z);
    m.m[2] = 2 * (x * z - w * y);
    m.m[3] = 0;
    m.m[4] = 2 * (x * y - w * z);
    m.m[5] = 1 - 2 * (x * x + z * z);
    m.m[6] = 2 * (y * z + w * x);
    m.m[7] = 0;
    m.m[8] = 2 * (x * z + w * y);
    m.m[9] = 2 * (y * z - w * x);
    m.m[10] = 1 - 2 * (x * x + y * y);
    m.m[11] = 0;
    m.m[12] = t[0];
    m.m[13] = t[1];
    m.m[14] = t[2];
    m.m[15] = 1;
    return m;
}

// a x b.
inline Zel::Matrix4 Multiply(const Zel::Matrix4& a, const Zel::Matrix4& b)
{
    Zel::Matrix4 c;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            c.m[col * 4 + row] = sum;
        }
    return c;
}

// The inverse (the transpose of the inverse is the inverse of the
// transpose, so Zel::Matrix4's inversion serves either notation).
inline Zel::Matrix4 Inverse(const Zel::Matrix4& m)
{
    Zel::Matrix4 out = m;
    out.Invert();
    return out;
}

} // namespace animmath
