#pragma once

namespace Zel {

// Nine floats, row-major: m[3r + c]. Vectors are rows multiplied on the left.
// The rotations pre-multiply: the matrix becomes R x M.
struct Matrix3
{
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Matrix3 Identity() { return Matrix3{}; }
    float& At(int r, int c) { return m[3 * r + c]; }
    float At(int r, int c) const { return m[3 * r + c]; }

    // R = [[1, 0, 0], [0, c, s], [0, -s, c]].
    void RotateX(float angle);
    // R = [[c, 0, -s], [0, 1, 0], [s, 0, c]].
    void RotateY(float angle);
    // R = Rz(z) x Ry(y) x Rx(x), Rz = [[c, s, 0], [-s, c, 0], [0, 0, 1]].
    void RotateEuler(float x, float y, float z);
    // The matrix becomes Rz(angle).
    void SetRotationZ(float angle);
    // this = other x this.
    void Multiply(const Matrix3& other);

private:
    void RotateZ(float angle);
};

} // namespace Zel
