#include "math/ZelEigenSymmetric3.h"

#include <cmath>
#include <utility>

namespace Zel {

namespace {

constexpr int kMaxIterations = 32;

float Hypot(float a, float b)
{
    return std::sqrt(a * a + b * b);
}

// QL with implicit shifts on the tridiagonal form d (diagonal) and e (e[i]
// couples d[i] and d[i + 1]), rotating the columns of q along.
void TridiagonalQL(float* d, float* e, float* q)
{
    for (int l = 0; l < 3; ++l) {
        int iterations = 0;
        int m;
        do {
            // An off-diagonal element that does not change the sum of its
            // neighbours' magnitudes counts as zero.
            for (m = l; m < 2; ++m) {
                const float dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd)
                    break;
            }
            if (m == l)
                break;
            if (iterations++ == kMaxIterations)
                return;
            float g = (d[l + 1] - d[l]) / (2.0f * e[l]);
            float r = Hypot(g, 1.0f);
            g = d[m] - d[l] + e[l] / (g + (g >= 0.0f ? std::fabs(r) : -std::fabs(r)));
            float s = 1.0f;
            float c = 1.0f;
            float p = 0.0f;
            int i;
            for (i = m - 1; i >= l; --i) {
                float f = s * e[i];
                const float b = c * e[i];
                r = Hypot(f, g);
                e[i + 1] = r;
                if (r == 0.0f) {
                    d[i + 1] -= p;
                    e[m] = 0.0f;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0f * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (int k = 0; k < 3; ++k) {
                    f = q[3 * k + i + 1];
                    q[3 * k + i + 1] = s * q[3 * k + i] + c * f;
                    q[3 * k + i] = c * q[3 * k + i] - s * f;
                }
            }
            if (r == 0.0f && i >= l)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0f;
        } while (m != l);
    }
}

} // namespace

void EigenSymmetric3(float* record)
{
    float* q = record;
    float* d = record + 9;
    float* e = record + 12;
    const float m00 = q[0], m01 = q[1], m02 = q[2], m11 = q[4], m12 = q[5], m22 = q[8];

    if (m02 != 0.0f) {
        // One reflection in the y-z plane zeroes element (0, 2).
        const float l = std::sqrt(m02 * m02 + m01 * m01);
        const float u = m01 / l;
        const float w = m02 / l;
        const float g = (m22 - m11) * w + 2.0f * u * m12;
        d[0] = m00;
        d[1] = m11 + g * w;
        d[2] = m22 - g * w;
        e[0] = l;
        e[1] = m12 - g * u;
        e[2] = 0.0f;
        const float reflection[9] = {1, 0, 0, 0, u, w, 0, w, -u};
        for (int i = 0; i < 9; ++i)
            q[i] = reflection[i];
    } else {
        d[0] = m00;
        d[1] = m11;
        d[2] = m22;
        e[0] = m01;
        e[1] = m12;
        e[2] = 0.0f;
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i)
            q[i] = identity[i];
    }

    TridiagonalQL(d, e, q);

    for (int i = 0; i < 2; ++i) {
        int smallest = i;
        for (int j = i + 1; j < 3; ++j)
            if (d[j] < d[smallest])
                smallest = j;
        if (smallest == i)
            continue;
        std::swap(d[i], d[smallest]);
        for (int k = 0; k < 3; ++k)
            std::swap(q[3 * k + i], q[3 * k + smallest]);
    }
}

} // namespace Zel
