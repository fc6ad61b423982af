#include "state/W2WorldView.h"

#include "math/ZelMatrix3.h"
#include "math/ZelQuaternion.h"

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
    // The axes are the rows of the rotation in the kernel's row-vector form.
    Zel::Matrix3 m;
    const W2Vec3* rows[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        m.At(i, 0) = rows[i]->x;
        m.At(i, 1) = rows[i]->y;
        m.At(i, 2) = rows[i]->z;
    }
    Zel::Quaternion q;
    q.FromMatrix(m);
    return {q.x, q.y, q.z, q.w};
}

W2Quaternion W2Quaternion::AboutAxis(const W2Vec3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}
