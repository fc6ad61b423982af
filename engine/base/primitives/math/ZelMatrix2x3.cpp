#include "math/ZelMatrix2x3.h"

#include <cmath>

namespace Zel {

void Matrix2x3::RotateZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int k = 0; k < 3; ++k) {
        const float a = m[k];
        const float b = m[3 + k];
        m[k] = c * a + s * b;
        m[3 + k] = c * b - s * a;
    }
}

} // namespace Zel
