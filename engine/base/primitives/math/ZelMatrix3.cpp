#include "math/ZelMatrix3.h"

#include <cmath>

namespace Zel {

namespace {

// Rows a and b become c·a + s·b and c·b - s·a.
void RotateRows(float* a, float* b, float c, float s)
{
    for (int k = 0; k < 3; ++k) {
        const float ra = a[k];
        const float rb = b[k];
        a[k] = c * ra + s * rb;
        b[k] = c * rb - s * ra;
    }
}

} // namespace

void Matrix3::RotateX(float angle)
{
    RotateRows(m + 3, m + 6, std::cos(angle), std::sin(angle));
}

void Matrix3::RotateY(float angle)
{
    // Row 0 becomes c·row0 - s·row2 and row 2 becomes s·row0 + c·row2.
    RotateRows(m + 6, m, std::cos(angle), std::sin(angle));
}

void Matrix3::RotateZ(float angle)
{
    RotateRows(m, m + 3, std::cos(angle), std::sin(angle));
}

void Matrix3::RotateEuler(float x, float y, float z)
{
    RotateX(x);
    RotateY(y);
    RotateZ(z);
}

void Matrix3::SetRotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

void Matrix3::Multiply(const Matrix3& other)
{
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = other.m[3 * i] * m[j] + other.m[3 * i + 1] * m[3 + j] + other.m[3 * i + 2] * m[6 + j];
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

} // namespace Zel
