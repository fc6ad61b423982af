#pragma once

#include "math/ZelVector3.h"

namespace Zel {

struct Quaternion;

// Sixteen floats, row-major: m[4r + c]. Vectors are rows multiplied on the
// left (v' = v · M), so the translation is m[12], m[13], m[14], and an affine
// matrix has m[3] = m[7] = m[11] = 0 and m[15] = 1.
struct Matrix4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Identity() { return Matrix4{}; }
    float& At(int r, int c) { return m[4 * r + c]; }
    float At(int r, int c) const { return m[4 * r + c]; }

    // In place, by cofactors and one division by the determinant. A singular
    // matrix is not tested for and yields non-finite elements.
    void Invert();
    // Rotation from q, translation row from v, fourth column (0, 0, 0, 1).
    static void FromQuaternionTranslation(Matrix4& out, const Vector3& v, const Quaternion& q);
    // Writes the upper 3 x 3 only; the axis is taken as given.
    void SetRotationAxisAngle(const Vector3& axis, float angle);
    // Upper 3 x 3 = rows (c, s, 0), (-s, c, 0), (0, 0, 1); without
    // keepTranslation the fourth row and column become those of the identity.
    void SetRotationZ(float angle, bool keepTranslation);
    // Rows 0 and 1 (first three columns) become c·r0 + s·r1 and c·r1 - s·r0.
    void PreRotateZ(float angle);
};

} // namespace Zel
