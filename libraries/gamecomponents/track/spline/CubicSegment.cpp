/*
 * Holds the polynomial arithmetic behind every curve query: end points and tangents become four
 * coefficients per axis, from which points, directions and a chord-sum length are evaluated.
 * Changing the coefficients by hand leaves the stored length stale until ComputeLength runs again.
 */
#include "spline/CubicSegment.h"

#include <cmath>

namespace {

void HermiteAxis(float (&k)[4], float p0, float t0, float p1, float t1)
{
    k[0] = 2.0f * p0 - 2.0f * p1 + t0 + t1;
    k[1] = 3.0f * p1 - 3.0f * p0 - 2.0f * t0 - t1;
    k[2] = t0;
    k[3] = p0;
}

float CubicAxisValue(const float (&k)[4], float t)
{
    return ((k[0] * t + k[1]) * t + k[2]) * t + k[3];
}

float CubicAxisSlope(const float (&k)[4], float t)
{
    return (3.0f * k[0] * t + 2.0f * k[1]) * t + k[2];
}

} // namespace

void CubicSegment::InitHermite(const Zel::Vector3& p0, const Zel::Vector3& t0, const Zel::Vector3& p1,
                               const Zel::Vector3& t1)
{
    HermiteAxis(x, p0.x, t0.x, p1.x, t1.x);
    HermiteAxis(y, p0.y, t0.y, p1.y, t1.y);
    HermiteAxis(z, p0.z, t0.z, p1.z, t1.z);
    length = kLengthUnknown;
}

void CubicSegment::InitPoint(const Zel::Vector3& p)
{
    for (int i = 0; i < 3; ++i)
        x[i] = y[i] = z[i] = 0.0f;
    x[3] = p.x;
    y[3] = p.y;
    z[3] = p.z;
    length = 0.0f;
}

Zel::Vector3 CubicSegment::Evaluate(float t) const
{
    return Zel::Vector3{CubicAxisValue(x, t), CubicAxisValue(y, t), CubicAxisValue(z, t)};
}

float CubicSegment::Tangent(float t, Zel::Vector3& out) const
{
    out = Zel::Vector3{CubicAxisSlope(x, t), CubicAxisSlope(y, t), CubicAxisSlope(z, t)};
    const float len = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    // A zero derivative is left as the zero vector, which avoids dividing by zero.
    if (len > 0.0f) {
        out.x /= len;
        out.y /= len;
        out.z /= len;
    }
    return len;
}

float CubicSegment::Tangent2D(float t, Zel::Vector3& out) const
{
    out = Zel::Vector3{CubicAxisSlope(x, t), CubicAxisSlope(y, t), 0.0f};
    const float len = std::sqrt(out.x * out.x + out.y * out.y);
    if (len > 0.0f) {
        out.x /= len;
        out.y /= len;
    }
    return len;
}

float CubicSegment::ComputeLength()
{
    float sum = 0.0f;
    // The constant terms are the point at t = 0.
    Zel::Vector3 previous{x[3], y[3], z[3]};
    for (int k = 1; k <= 128; ++k) {
        // The factor is exactly 1/128 in binary, so the last sample lands on t = 1 without
        // rounding.
        const Zel::Vector3 p = Evaluate(float(k) * 0.0078125f);
        const float dx = p.x - previous.x, dy = p.y - previous.y, dz = p.z - previous.z;
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        previous = p;
    }
    length = sum;
    return sum;
}

bool CubicSegment::IsPoint() const
{
    for (int i = 0; i < 3; ++i)
        if (!(x[i] == 0.0f && y[i] == 0.0f && z[i] == 0.0f))
            return false;
    return true;
}

// The incoming up is needed for right before it is overwritten. If it is parallel to direction,
// both right and the new up come out zero.
void MakeFrame(const Zel::Vector3& direction, Zel::Vector3& up, Zel::Vector3 (&frame)[3])
{
    const auto cross = [](const Zel::Vector3& a, const Zel::Vector3& b) {
        return Zel::Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const Zel::Vector3 right = cross(direction, up);
    up = cross(right, direction);
    frame[0] = right;
    frame[1] = direction;
    frame[2] = up;
}
