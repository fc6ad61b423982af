#include "math/ZelMatrix4.h"

#include <cmath>

#include "math/ZelQuaternion.h"

namespace Zel {

void Matrix4::Invert()
{
    const float* a = m;
    float inv[16];
    // inv[4r + c] is the cofactor of element (c, r): the adjugate.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];

    // Expansion along the first column: element (r, 0) times its cofactor.
    const float det = a[0] * inv[0] + a[4] * inv[1] + a[8] * inv[2] + a[12] * inv[3];
    const float k = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        m[i] = inv[i] * k;
}

void Matrix4::FromQuaternionTranslation(Matrix4& out, const Vector3& v, const Quaternion& q)
{
    q.ToMatrix4(out, true);
    out.m[12] = v.x;
    out.m[13] = v.y;
    out.m[14] = v.z;
    out.m[3] = out.m[7] = out.m[11] = 0.0f;
    out.m[15] = 1.0f;
}

void Matrix4::SetRotationAxisAngle(const Vector3& axis, float angle)
{
    const float ct = std::cos(angle);
    const float st = std::sin(angle);
    const float k = 1.0f - ct;
    const float x = axis.x, y = axis.y, z = axis.z;
    m[0] = x * x * k + ct;
    m[1] = x * y * k + z * st;
    m[2] = x * z * k - y * st;
    m[4] = x * y * k - z * st;
    m[5] = y * y * k + ct;
    m[6] = y * z * k + x * st;
    m[8] = x * z * k + y * st;
    m[9] = y * z * k - x * st;
    m[10] = z * z * k + ct;
}

void Matrix4::SetRotationZ(float angle, bool keepTranslation)
{
    const float ct = std::cos(angle);
    const float st = std::sin(angle);
    m[0] = ct;
    m[1] = st;
    m[2] = 0.0f;
    m[4] = -st;
    m[5] = ct;
    m[6] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = 1.0f;
    if (!keepTranslation) {
        m[3] = m[7] = m[11] = 0.0f;
        m[12] = m[13] = m[14] = 0.0f;
        m[15] = 1.0f;
    }
}

void Matrix4::PreRotateZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int k = 0; k < 3; ++k) {
        const float r0 = m[k];
        const float r1 = m[4 + k];
        m[k] = r0 * c + r1 * s;
        m[4 + k] = r1 * c - r0 * s;
    }
}

} // namespace Zel
