#include "math/ZelQuaternion.h"

#include <cmath>

#include "math/ZelMatrix3.h"
#include "math/ZelMatrix4.h"

namespace Zel {

namespace {

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 Negated(const Vector3& v)
{
    return Vector3{-v.x, -v.y, -v.z};
}

Matrix3 FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2)
{
    Matrix3 m;
    const Vector3* rows[3] = {&r0, &r1, &r2};
    for (int r = 0; r < 3; ++r) {
        m.m[3 * r] = rows[r]->x;
        m.m[3 * r + 1] = rows[r]->y;
        m.m[3 * r + 2] = rows[r]->z;
    }
    return m;
}

// The side vector a x b normalised, or false when it is too short to trust.
bool Side(const Vector3& a, const Vector3& b, Vector3& side)
{
    side = Cross(a, b);
    const float length = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (!(double(length) > 0.0001))
        return false;
    side = side.Normalised();
    return true;
}

// An up vector well away from the direction, for the fallback frames.
Vector3 OtherUp(const Vector3& d)
{
    return std::fabs(d.z) < 0.9f ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
}

} // namespace

float Quaternion::FromMatrix(const Matrix3& matrix)
{
    auto m = [&matrix](int r, int c) { return matrix.m[3 * r + c]; };
    const float t = m(0, 0) + m(1, 1) + m(2, 2);
    if (t >= 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        w = s * 0.5f;
        const float r = 0.5f / s;
        x = (m(1, 2) - m(2, 1)) * r;
        y = (m(2, 0) - m(0, 2)) * r;
        z = (m(0, 1) - m(1, 0)) * r;
    } else if (m(2, 2) > std::fmax(m(0, 0), m(1, 1))) {
        const float s = std::sqrt(m(2, 2) - m(0, 0) - m(1, 1) + 1.0f);
        z = s * 0.5f;
        const float r = 0.5f / s;
        x = (m(2, 0) + m(0, 2)) * r;
        y = (m(2, 1) + m(1, 2)) * r;
        w = (m(0, 1) - m(1, 0)) * r;
    } else if (m(0, 0) >= m(1, 1)) {
        const float s = std::sqrt(m(0, 0) - m(1, 1) - m(2, 2) + 1.0f);
        x = s * 0.5f;
        const float r = 0.5f / s;
        y = (m(1, 0) + m(0, 1)) * r;
        z = (m(2, 0) + m(0, 2)) * r;
        w = (m(1, 2) - m(2, 1)) * r;
    } else {
        const float s = std::sqrt(m(1, 1) - m(2, 2) - m(0, 0) + 1.0f);
        y = s * 0.5f;
        const float r = 0.5f / s;
        z = (m(2, 1) + m(1, 2)) * r;
        x = (m(1, 0) + m(0, 1)) * r;
        w = (m(2, 0) - m(0, 2)) * r;
    }
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    return length;
}

float Quaternion::FromEuler(float ax, float ay, float az)
{
    Matrix3 rx;
    rx.RotateEuler(ax, 0.0f, 0.0f);
    Matrix3 ry;
    ry.RotateEuler(0.0f, ay, 0.0f);
    Matrix3 product;
    product.RotateEuler(0.0f, 0.0f, az);
    product.Multiply(ry); // Ry · Rz
    product.Multiply(rx); // Rx · Ry · Rz: x acts first on a row vector
    return FromMatrix(product);
}

Vector3 Quaternion::ToEuler() const
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    const float qx = x / length, qy = y / length, qz = z / length, qw = w / length;
    Vector3 e;
    e.x = std::atan2(2.0f * (qx * qw + qy * qz), 1.0f - 2.0f * (qx * qx + qy * qy));
    const float a = 2.0f * (qz * qw + qx * qy);
    const float b = 1.0f - 2.0f * (qy * qy + qz * qz);
    e.y = std::atan2(2.0f * (qy * qw - qx * qz), std::sqrt(a * a + b * b));
    const float sx = std::sin(e.x);
    const float cx = std::cos(e.x);
    e.z = std::atan2(2.0f * (qy * qw + qx * qz) * sx - 2.0f * (qx * qy - qz * qw) * cx,
                     (1.0f - 2.0f * (qx * qx + qz * qz)) * cx - 2.0f * (qy * qz - qx * qw) * sx);
    return e;
}

float Quaternion::LookAlongNegZ(const Vector3& direction, const Vector3& up)
{
    const Vector3 d = direction.Normalised();
    Vector3 s;
    if (!Side(d, up, s))
        return FromMatrix(FromRows(Vector3{1, 0, 0}, Vector3{0, 1, 0}, Negated(d)));
    return FromMatrix(FromRows(s, Cross(s, d), Negated(d)));
}

float Quaternion::LookAlongX(const Vector3& direction, const Vector3& up)
{
    const Vector3 d = direction.Normalised();
    Vector3 s;
    if (!Side(up, d, s))
        Side(OtherUp(d), d, s);
    return FromMatrix(FromRows(d, s, Cross(d, s)));
}

float Quaternion::LookAlongY(const Vector3& direction, const Vector3& up)
{
    const Vector3 d = direction.Normalised();
    Vector3 s;
    if (!Side(d, up, s))
        Side(d, OtherUp(d), s);
    return FromMatrix(FromRows(s, d, Cross(s, d)));
}

float Quaternion::LookAlongZ(const Vector3& direction, const Vector3& up)
{
    const Vector3 d = direction.Normalised();
    Vector3 s;
    if (!Side(d, up, s))
        Side(d, OtherUp(d), s);
    return FromMatrix(FromRows(Cross(s, d), s, d));
}

void Quaternion::Slerp(Quaternion& out, const Quaternion& q0, const Quaternion& q1, float t)
{
    if (q0.x == q1.x && q0.y == q1.y && q0.z == q1.z && q0.w == q1.w) {
        out = q0;
        return;
    }
    Quaternion to = q1;
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (d < 0.0f) {
        to = Quaternion{-q1.x, -q1.y, -q1.z, -q1.w};
        d = -d;
    }
    float a;
    float b;
    if (1.0f - d > 0.001f) {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        a = std::sin((1.0f - t) * theta) / sinTheta;
        b = std::sin(t * theta) / sinTheta;
    } else {
        a = 1.0f - t;
        b = t;
    }
    out = Quaternion{a * q0.x + b * to.x, a * q0.y + b * to.y, a * q0.z + b * to.z, a * q0.w + b * to.w};
}

Vector3& Quaternion::Rotate(Vector3& out, const Vector3& v) const
{
    const float vx = v.x, vy = v.y, vz = v.z;
    out.x = (1.0f - 2.0f * (y * y + z * z)) * vx + 2.0f * (x * y + w * z) * vy + 2.0f * (x * z - w * y) * vz;
    out.y = 2.0f * (x * y - w * z) * vx + (1.0f - 2.0f * (x * x + z * z)) * vy + 2.0f * (y * z + w * x) * vz;
    out.z = 2.0f * (x * z + w * y) * vx + 2.0f * (y * z - w * x) * vy + (1.0f - 2.0f * (x * x + y * y)) * vz;
    return out;
}

void Quaternion::ToMatrix4(Matrix4& out, bool keepTranslation) const
{
    float* m = out.m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    if (!keepTranslation) {
        m[3] = m[7] = m[11] = 0.0f;
        m[12] = m[13] = m[14] = 0.0f;
        m[15] = 1.0f;
    }
}

} // namespace Zel
