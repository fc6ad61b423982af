#pragma once

#include "math/ZelVector3.h"

namespace Zel {

struct Matrix3;
struct Matrix4;

// A rotation (x, y, z, w), unit length; (0, 0, 0, 1) is no rotation. Angles
// are in radians. Matrices follow the row-vector convention of Matrix3 and
// Matrix4.
struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // From a rotation matrix; normalises and returns the length it had.
    float FromMatrix(const Matrix3& m);
    // The rotation about x, then y, then z; returns FromMatrix's length.
    float FromEuler(float ax, float ay, float az);
    // Euler angles (x, y, z) of a normalised copy.
    Vector3 ToEuler() const;

    // Rotations whose chosen axis follows direction, with up fixing the
    // roll. A side vector no longer than 0.0001 (direction along up) falls
    // back to a fixed frame. Each returns FromMatrix's length.
    float LookAlongNegZ(const Vector3& direction, const Vector3& up);
    float LookAlongX(const Vector3& direction, const Vector3& up);
    float LookAlongY(const Vector3& direction, const Vector3& up);
    float LookAlongZ(const Vector3& direction, const Vector3& up);

    // Spherical interpolation along the shorter arc; not normalised again.
    static void Slerp(Quaternion& out, const Quaternion& from, const Quaternion& to, float t);

    // out = M v, M the rotation block of ToMatrix4 and v a column, this
    // taken as unit length. For Matrix4's row vectors that is v · M
    // transposed, the inverse of v · M. Returns out.
    Vector3& Rotate(Vector3& out, const Vector3& v) const;
    // M v with M the rotation matrix of this as it stands (not normalised).
    Vector3 RotateVector(const Vector3& v) const
    {
        return {(1 - 2 * y * y - 2 * z * z) * v.x + (2 * x * y - 2 * w * z) * v.y + (2 * x * z + 2 * w * y) * v.z,
                (2 * x * y + 2 * w * z) * v.x + (1 - 2 * x * x - 2 * z * z) * v.y + (2 * y * z - 2 * w * x) * v.z,
                (2 * x * z - 2 * w * y) * v.x + (2 * y * z + 2 * w * x) * v.y + (1 - 2 * x * x - 2 * y * y) * v.z};
    }

    // The rotation block of out; without keepTranslation the fourth row and
    // column become those of the identity, otherwise they stay.
    void ToMatrix4(Matrix4& out, bool keepTranslation) const;
};

// The product a b: b turned in the frame a has turned to (applied to vectors,
// b first, then a).
inline Quaternion Multiply(const Quaternion& a, const Quaternion& b)
{
    return Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace Zel
