#pragma once

#include "math/ZelFastInvSqrt.h"

namespace Zel {

struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Scaled by the table-driven reciprocal length; the zero vector is not
    // treated specially.
    Vector3 Normalised() const
    {
        const float k = FastInvSqrt(x * x + y * y + z * z);
        return Vector3{x * k, y * k, z * k};
    }

    // The length as s times the table-seeded reciprocal root of s; the zero
    // vector has length 0 and normalises to itself (the seed is finite).
    float Length() const
    {
        const float s = x * x + y * y + z * z;
        return float(double(s) * InvSqrtSeeded(s));
    }
    void Normalise()
    {
        const double k = InvSqrtSeeded(x * x + y * y + z * z);
        x = float(x * k);
        y = float(y * k);
        z = float(z * k);
    }
    void GetNormalised(Vector3& out) const
    {
        out = *this;
        out.Normalise();
    }

    // 1 / sqrt(s) from the seed table and two Newton steps in double.
    static double InvSqrtSeeded(float s)
    {
        uint32_t b;
        std::memcpy(&b, &s, 4);
        const uint32_t e = (b >> 23) & 255u;
        const uint32_t seedBits = (((380u - e) << 22) & 0xFF800000u) | FastInvSqrtTable.entries[(b >> 15) & 511u];
        float seed;
        std::memcpy(&seed, &seedBits, 4);
        double y0 = seed;
        y0 = y0 * (1.5 - 0.5 * double(s) * y0 * y0);
        y0 = y0 * (1.5 - 0.5 * double(s) * y0 * y0);
        return y0;
    }
};

} // namespace Zel
