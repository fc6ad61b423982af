#include "state/W2WorldView.h"

#include <cmath>

float W2Vec3::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

W2Vec3 W2Vec3::Normalised() const
{
    const float length = Length();
    if (!(length > 0.0f))
        return {};
    return *this * (1.0f / length);
}

W2Vec3 W2Quaternion::Rotate(const W2Vec3& v) const
{
    // v + 2w (q x v) + 2 q x (q x v), q the vector part.
    const W2Vec3 q{x, y, z};
    const W2Vec3 t = q.Cross(v) * 2.0f;
    return v + t * w + q.Cross(t);
}

void W2Quaternion::Axes(W2Vec3& first, W2Vec3& second, W2Vec3& third) const
{
    first = Rotate({1.0f, 0.0f, 0.0f});
    second = Rotate({0.0f, 1.0f, 0.0f});
    third = Rotate({0.0f, 0.0f, 1.0f});
}

W2Quaternion W2Quaternion::FromAxes(const W2Vec3& a, const W2Vec3& b, const W2Vec3& c)
{
    // Columns a, b, c: m00 = a.x, m10 = a.y, m20 = a.z and so on.
    const float m00 = a.x, m10 = a.y, m20 = a.z;
    const float m01 = b.x, m11 = b.y, m21 = b.z;
    const float m02 = c.x, m12 = c.y, m22 = c.z;
    W2Quaternion q;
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
    return q;
}

W2Quaternion W2Quaternion::AboutAxis(const W2Vec3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}
