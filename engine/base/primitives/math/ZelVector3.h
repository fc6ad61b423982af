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
};

} // namespace Zel
