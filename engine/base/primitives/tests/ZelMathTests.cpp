/*
 * Checks the math types against hand-worked numbers and against each other: a fast inverse square
 * root, 3x3, 2x3 and 4x4 matrices, a symmetric eigen solver and quaternions. The helpers at the
 * top compare results element by element, or bring a quaternion or 4x4 matrix down to a Matrix3 so
 * that two routes to one rotation can be compared. Matrices are stored row by row, a 4x4 keeps its
 * translation in elements 12 to 14, and a positive turn about z puts its sine at row 0, column 1.
 * The tests share no mutable state, so their order does not matter.
 */
#include "math/ZelEigenSymmetric3.h"
#include "math/ZelFastInvSqrt.h"
#include "math/ZelMatrix2x3.h"
#include "math/ZelMatrix3.h"
#include "math/ZelMatrix4.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Zel::Matrix3;
using Zel::Matrix4;
using Zel::Quaternion;
using Zel::Vector3;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The index in the message is 3 * row + column, so element 5 is row 1, column 2.
void ExpectMatrix3(const Matrix3& m, const float (&expected)[9], float tolerance = 1e-6f)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m[i], expected[i], tolerance) << "element " << i;
}

// Signs count: q and -q are one rotation but do not pass as equal here, so callers need inputs
// whose sign is settled.
void ExpectQuaternion(const Quaternion& q, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

// The axis must have unit length for the result to have it. For (0, 0, 1) and a quarter turn the
// result is (0, 0, 0.7071, 0.7071).
Quaternion AxisAngle(Vector3 a, float angle)
{
    const float s = std::sin(angle / 2);
    return Quaternion{a.x * s, a.y * s, a.z * s, std::cos(angle / 2)};
}

// The rotation rows of a Matrix4 as a Matrix3.
Matrix3 Rotation(const Matrix4& m)
{
    Matrix3 r;
    // Row i starts at 4 * i in the source and at 3 * i in the result, so the fourth row and column
    // drop out.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = m.m[4 * i + j];
    return r;
}

Matrix3 ToMatrix3(const Quaternion& q)
{
    Matrix4 m;
    q.ToMatrix4(m, false);
    return Rotation(m);
}

} // namespace

TEST(ZelFastInvSqrt, SeedsAndAccuracy)
{
    // Entry 0 stands for m = 2: 256 * (2 / sqrt(2) - 1) + 0.25 is 106.29, so the level is 106.
    // Entry 256 stands for m = 1, where the same sum is 256.25 and is held to 255, the largest
    // eight-bit value.
    EXPECT_EQ(Zel::FastInvSqrtTable.entries[0], 106u << 15);
    EXPECT_EQ(Zel::FastInvSqrtTable.entries[256], 255u << 15);
    for (int i = 0; i < 512; ++i) {
        // The low eight bits of the index are a fraction k / 256 and the ninth picks the range:
        // entries 0 to 255 cover m from 2 up to 4, entries 256 to 511 cover 1 up to 2. Two ranges
        // are needed because an odd exponent does not halve evenly.
        const int k = i & 255;
        const double m = (i >> 8) ? 1.0 + k / 256.0 : 2.0 * (1.0 + k / 256.0);
        const double level = std::floor(256.0 * (2.0 / std::sqrt(m) - 1.0) + 0.25);
        ASSERT_EQ(Zel::FastInvSqrtTable.entries[i], uint32_t(std::min(255.0, level)) << 15) << i;
    }

    EXPECT_NEAR(Zel::FastInvSqrt(4.0f), 0.5, 1e-9);
    EXPECT_NEAR(Zel::FastInvSqrt(1.0f), 1.0, 1e-9);
    EXPECT_NEAR(Zel::FastInvSqrt(0.25f), 2.0, 1e-9);
    // Multiplying by the true root makes this a check of relative error, so one tolerance serves
    // from 1e-6 to 1e7. The factor 1.37 gives about 95 values with varied mantissas and both odd
    // and even exponents.
    for (float v = 1e-6f; v < 1e7f; v *= 1.37f)
        EXPECT_NEAR(Zel::FastInvSqrt(v) * std::sqrt(double(v)), 1.0, 2e-7) << v;

    const Vector3 n = Vector3{3, 0, 4}.Normalised();
    EXPECT_NEAR(n.x, 0.6f, 1e-7f);
    EXPECT_NEAR(n.y, 0.0f, 1e-7f);
    EXPECT_NEAR(n.z, 0.8f, 1e-7f);
}

TEST(ZelMatrix3, Rotations)
{
    Matrix3 z;
    z.m[0] = 5; // overwritten
    z.SetRotationZ(0.0f);
    ExpectMatrix3(z, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    Matrix3 x;
    // A new Matrix3 is the identity, so pre-multiplying it leaves the bare rotation to compare.
    x.RotateX(kPi / 2);
    ExpectMatrix3(x, {1, 0, 0, 0, 0, 1, 0, -1, 0});

    Matrix3 y;
    y.RotateY(kPi / 2);
    ExpectMatrix3(y, {0, 0, -1, 0, 1, 0, 1, 0, 0});

    Matrix3 rz;
    rz.SetRotationZ(kPi / 2);
    ExpectMatrix3(rz, {0, 1, 0, -1, 0, 0, 0, 0, 1});

    // Rotations pre-multiply: RotateX on a non-identity matrix is Rx x M.
    Matrix3 m;
    const float values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i)
        m.m[i] = values[i];
    // Multiply puts x, the quarter turn from above, on the left. Row 1 becomes old row 2, (7, 8,
    // 9), and row 2 becomes minus old row 1, (-4, -5, -6). With the factors swapped, columns would
    // change instead.
    Matrix3 expected = m;
    expected.Multiply(x);
    m.RotateX(kPi / 2);
    ExpectMatrix3(m, expected.m);

    // Euler: Rz(z) x Ry(y) x Rx(x).
    Matrix3 euler;
    euler.RotateEuler(0.3f, -0.7f, 1.1f);
    // Each Multiply adds its factor on the left, so the x turn has to come first and the z turn
    // last.
    Matrix3 product;
    product.RotateX(0.3f);
    Matrix3 ry;
    ry.RotateY(-0.7f);
    product.Multiply(ry);
    Matrix3 rz2;
    rz2.SetRotationZ(1.1f);
    product.Multiply(rz2);
    ExpectMatrix3(euler, product.m);
}

TEST(ZelMatrix3, MultiplyPutsTheArgumentOnTheLeft)
{
    Matrix3 a;
    Matrix3 b;
    const float av[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
    const float bv[9] = {1, 0, 0, 3, 1, 0, 0, 0, 2};
    for (int i = 0; i < 9; ++i) {
        a.m[i] = av[i];
        b.m[i] = bv[i];
    }
    // Row 1 of b x a is 3 * (1, 2, 0) + (0, 1, 0) = (3, 7, 0). The other order would put (7, 2, 0)
    // in row 0, so the result tells the two apart.
    a.Multiply(b); // b x a
    ExpectMatrix3(a, {1, 2, 0, 3, 7, 0, 0, 0, 2});
}

TEST(ZelMatrix2x3, RotateZCarriesTranslation)
{
    // The third column, elements 2 and 5, is the translation, and it turns with the rest: row 0
    // (1, 0, 5) moves to row 1 as (-1, 0, -5), and row 1 (0, 1, 7) becomes row 0.
    Zel::Matrix2x3 m;
    m.m[2] = 5;
    m.m[5] = 7;
    m.RotateZ(kPi / 2);
    const float expected[6] = {0, 1, 7, -1, 0, -5};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;
}

TEST(ZelEigenSymmetric3, DiagonalIsSorted)
{
    // The first nine elements go in as the matrix and come back as eigenvectors, one per column.
    // Elements 9 to 11 receive the eigenvalues in ascending order, each matching the column of the
    // same number.
    float r[15] = {3, 0, 0, 0, 1, 0, 0, 0, 2};
    Zel::EigenSymmetric3(r);
    EXPECT_FLOAT_EQ(r[9], 1);
    EXPECT_FLOAT_EQ(r[10], 2);
    EXPECT_FLOAT_EQ(r[11], 3);
    // Columns (0, 1, 0), (0, 0, 1), (1, 0, 0).
    const float vectors[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(r[i], vectors[i]) << i;
}

TEST(ZelEigenSymmetric3, WorkedExamples)
{
    struct Case
    {
        float m[9];
        // A zero in the last place means that the values are not compared, so a case whose largest
        // eigenvalue is 0 cannot state its values here.
        float values[3];
    };
    const float r2 = std::sqrt(2.0f);
    const Case cases[] = {
        {{2, 1, 0, 1, 2, 1, 0, 1, 2}, {2 - r2, 2, 2 + r2}},
        {{2, 0, 1, 0, 3, 0, 1, 0, 2}, {1, 3, 3}}, // m01 = 0, m02 != 0
        {{4, 1, 2, 1, 3, 0, 2, 0, 5}, {0, 0, 0}}, // values checked as A v = l v only
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 3}},
        {{-2, 1e-3f, 5, 1e-3f, 7, -1, 5, -1, 0.5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The solver overwrites its input, so it works on a copy and c.m stays whole for the A v
        // check below.
        float r[15];
        for (int i = 0; i < 9; ++i)
            r[i] = c.m[i];
        Zel::EigenSymmetric3(r);
        if (c.values[2] != 0) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(r[9 + k], c.values[k], 1e-5f) << k;
        }
        EXPECT_LE(r[9], r[10]);
        EXPECT_LE(r[10], r[11]);
        for (int k = 0; k < 3; ++k) {
            // Column k is a unit eigenvector of the input for value k ...
            for (int row = 0; row < 3; ++row) {
                // Row of A times column k. Checking the product rather than fixed vectors allows
                // either sign, and any basis where a value repeats, as with 3 and 3 in the second
                // case.
                float av = 0;
                for (int j = 0; j < 3; ++j)
                    av += c.m[3 * row + j] * r[3 * j + k];
                EXPECT_NEAR(av, r[9 + k] * r[3 * row + k], 2e-5f) << "column " << k << " row " << row;
            }
            // ... orthogonal to the others.
            for (int l = 0; l < 3; ++l) {
                float dot = 0;
                for (int j = 0; j < 3; ++j)
                    dot += r[3 * j + k] * r[3 * j + l];
                EXPECT_NEAR(dot, k == l ? 1.0f : 0.0f, 1e-5f);
            }
        }
    }
}

TEST(ZelQuaternion, FromMatrixBranches)
{
    struct Case
    {
        float m[9];
        Quaternion q;
    };
    // The cases make each of w, x, y and z the largest component in turn. The half turns have w =
    // 0, so w cannot serve as a divisor there.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},   {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}}, // 180 about x
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},                                                // 180 about y
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},                                                // 180 about z
        {{0, 1, 0, 1, 0, 0, 0, 0, -1}, {h, h, 0, 0}}, // 180 about (1, 1, 0): m00 wins the tie
        {{0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, h, h}}, // 90 about z
    };
    for (const Case& c : cases) {
        Matrix3 m;
        for (int i = 0; i < 9; ++i)
            m.m[i] = c.m[i];
        Quaternion q;
        // For a pure rotation the returned length is 1.
        EXPECT_NEAR(q.FromMatrix(m), 1.0f, 1e-6f);
        ExpectQuaternion(q, c.q.x, c.q.y, c.q.z, c.q.w);
    }
    // A scaled matrix reports the length before normalising.
    Matrix3 scaled;
    for (float& v : scaled.m)
        v *= 4;
    Quaternion q;
    // Four times the identity has a trace of 12, so w before normalising is sqrt(12 + 1) / 2,
    // about 1.803, and x, y and z are 0.
    EXPECT_NEAR(q.FromMatrix(scaled), std::sqrt(13.0f) / 2, 1e-6f);
    ExpectQuaternion(q, 0, 0, 0, 1);
}

TEST(ZelQuaternion, MatrixAxisAngleAndRotateAgree)
{
    const Vector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Vector3{1, 2, -2}.Normalised()};
    for (const Vector3& a : axes)
        for (float angle : {0.4f, -1.3f, 2.9f}) {
            // The angles stay below half a turn, so w is positive and the way back can be compared
            // with its sign. At 2.9 the trace is about -0.94 and w only about 0.12, which leaves
            // the largest part in x, y or z.
            const Quaternion q = AxisAngle(a, angle);
            Matrix4 fromQ;
            q.ToMatrix4(fromQ, false);
            Matrix4 fromAxis;
            fromAxis.SetRotationAxisAngle(a, angle);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(fromQ.m[i], fromAxis.m[i], 1e-6f) << i;

            // And back.
            Quaternion back;
            back.FromMatrix(Rotation(fromQ));
            ExpectQuaternion(back, q.x, q.y, q.z, q.w, 1e-6f);

            // Rotate is the rotation block applied to a column.
            const Vector3 v{0.3f, -1.2f, 2.0f};
            Vector3 out;
            // Rotate returns the vector it was given to fill, so calls can be chained.
            EXPECT_EQ(&q.Rotate(out, v), &out);
            for (int r = 0; r < 3; ++r) {
                const float expected = fromQ.m[4 * r] * v.x + fromQ.m[4 * r + 1] * v.y + fromQ.m[4 * r + 2] * v.z;
                EXPECT_NEAR((&out.x)[r], expected, 1e-6f);
            }
        }

    // A worked example: a quarter turn about z takes (1, 0, 0) to (0, -1, 0).
    Vector3 out;
    AxisAngle(Vector3{0, 0, 1}, kPi / 2).Rotate(out, Vector3{1, 0, 0});
    EXPECT_NEAR(out.x, 0, 1e-6f);
    EXPECT_NEAR(out.y, -1, 1e-6f);
    EXPECT_NEAR(out.z, 0, 1e-6f);
}

TEST(ZelQuaternion, ToMatrix4KeepsOrClearsTranslation)
{
    Matrix4 m;
    // Distinct values show which elements a call left alone.
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i + 100);
    const Quaternion q = AxisAngle(Vector3{0, 1, 0}, 0.5f);
    q.ToMatrix4(m, true);
    EXPECT_EQ(m.m[3], 103);
    EXPECT_EQ(m.m[12], 112);
    EXPECT_EQ(m.m[15], 115);
    // The matrix still holds 103, 112 and the rest from the fill, so the zeros below must come
    // from this call.
    q.ToMatrix4(m, false);
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(m.m[i], 0);
    EXPECT_EQ(m.m[15], 1);

    Matrix4 t;
    // No 9 may survive in the elements checked below: the builder has to set the fourth column as
    // well as the rotation and translation.
    for (float& v : t.m)
        v = 9;
    Matrix4::FromQuaternionTranslation(t, Vector3{1, 2, 3}, q);
    EXPECT_EQ(t.m[12], 1);
    EXPECT_EQ(t.m[13], 2);
    EXPECT_EQ(t.m[14], 3);
    EXPECT_EQ(t.m[3], 0);
    EXPECT_EQ(t.m[15], 1);
    EXPECT_NEAR(t.m[0], std::cos(0.5f), 1e-6f);
}

TEST(ZelQuaternion, EulerRoundTrip)
{
    // Single axes are the plain half-angle quaternions.
    Quaternion q;
    EXPECT_NEAR(q.FromEuler(0.7f, 0, 0), 1.0f, 1e-5f);
    ExpectQuaternion(q, std::sin(0.35f), 0, 0, std::cos(0.35f));
    q.FromEuler(0, 0.7f, 0);
    ExpectQuaternion(q, 0, std::sin(0.35f), 0, std::cos(0.35f));
    q.FromEuler(0, 0, -0.7f);
    ExpectQuaternion(q, 0, 0, std::sin(-0.35f), std::cos(-0.35f));

    // The product is Rx x Ry x Rz.
    Matrix3 rx, ry, rz;
    rx.RotateX(0.3f);
    ry.RotateY(-0.5f);
    rz.SetRotationZ(1.2f);
    // Multiplying on the left by ry and then rx gives Rx x Ry x Rz. This is the reverse of
    // Matrix3::RotateEuler, so the same three angles generally give different rotations in the two
    // types.
    Matrix3 product = rz;
    product.Multiply(ry);
    product.Multiply(rx);
    q.FromEuler(0.3f, -0.5f, 1.2f);
    ExpectMatrix3(ToMatrix3(q), product.m, 1e-5f);

    // The middle angles stay within a quarter turn either way and the outer ones within half a
    // turn. Inside those ranges a rotation has one set of angles, so the way back can be compared
    // directly.
    for (const Vector3& e : {Vector3{0.3f, -0.5f, 1.2f}, Vector3{-1.0f, 0.2f, -2.5f}, Vector3{2.0f, 1.0f, 0.1f}}) {
        q.FromEuler(e.x, e.y, e.z);
        const Vector3 back = q.ToEuler();
        EXPECT_NEAR(back.x, e.x, 1e-5f);
        EXPECT_NEAR(back.y, e.y, 1e-5f);
        EXPECT_NEAR(back.z, e.z, 1e-5f);
    }
}

TEST(ZelQuaternion, Slerp)
{
    const Quaternion a = AxisAngle(Vector3{0, 0, 1}, 0.0f);
    const Quaternion b = AxisAngle(Vector3{0, 0, 1}, kPi / 2);
    Quaternion out;
    Quaternion::Slerp(out, a, b, 0.5f);
    const Quaternion mid = AxisAngle(Vector3{0, 0, 1}, kPi / 4);
    ExpectQuaternion(out, mid.x, mid.y, mid.z, mid.w);
    Quaternion::Slerp(out, a, b, 0.0f);
    ExpectQuaternion(out, a.x, a.y, a.z, a.w);
    Quaternion::Slerp(out, a, b, 1.0f);
    ExpectQuaternion(out, b.x, b.y, b.z, b.w);

    // q and -q are the same rotation: every t gives q.
    const Quaternion q = AxisAngle(Vector3{1, 2, 2}.Normalised(), 1.0f);
    // The dot product of q and this is -1, so Slerp has to flip one of them. The sign of the first
    // argument is the one kept.
    const Quaternion minus{-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.25f, 0.8f, 1.0f}) {
        Quaternion::Slerp(out, q, minus, t);
        ExpectQuaternion(out, q.x, q.y, q.z, q.w);
    }

    // Close quaternions blend linearly.
    const Quaternion c = AxisAngle(Vector3{0, 0, 1}, 0.01f);
    // The expected w is the plain average, about 0.99999375, with no normalising afterwards. The
    // true arc would give cos(0.0025), about 0.99999688, which is outside the tolerance.
    Quaternion::Slerp(out, a, c, 0.5f);
    ExpectQuaternion(out, 0.5f * c.x, 0.5f * c.y, 0.5f * c.z, 0.5f * (1 + c.w));
}

TEST(ZelQuaternion, LookAlong)
{
    const Vector3 up{0, 0, 1};
    // Not of unit length, so the builders have to normalise it themselves; d is what the rows are
    // compared with.
    const Vector3 dir{1, 2, 0.5f};
    const Vector3 d = dir.Normalised();
    // Each builder puts the direction into its axis's row.
    struct Case
    {
        float (Quaternion::*look)(const Vector3&, const Vector3&);
        int row;
        float sign;
    };
    const Case cases[] = {
        {&Quaternion::LookAlongNegZ, 2, -1},
        {&Quaternion::LookAlongX, 0, 1},
        {&Quaternion::LookAlongY, 1, 1},
        {&Quaternion::LookAlongZ, 2, 1},
    };
    for (const Case& c : cases)
        for (bool fallback : {false, true}) {
            // Up along the direction leaves no side vector.
            if (fallback && c.look == &Quaternion::LookAlongNegZ)
                continue; // its fixed fallback frame is checked below
            Quaternion q;
            (q.*c.look)(dir, fallback ? d : up);
            const Matrix3 m = ToMatrix3(q);
            // Only the aimed row is compared. The other two depend on the side vector, which the
            // fallback is free to choose.
            EXPECT_NEAR(m.m[3 * c.row], c.sign * d.x, 1e-5f);
            EXPECT_NEAR(m.m[3 * c.row + 1], c.sign * d.y, 1e-5f);
            EXPECT_NEAR(m.m[3 * c.row + 2], c.sign * d.z, 1e-5f);
        }

    // Looking along -z with z up: side (1, 0, 0) x ... gives the frame
    // rows (1, 0, 0), (0, 0, 1), (0, -1, 0) for the direction (0, 1, 0).
    Quaternion q;
    q.LookAlongNegZ(Vector3{0, 1, 0}, up);
    ExpectMatrix3(ToMatrix3(q), {1, 0, 0, 0, 0, 1, 0, -1, 0}, 1e-6f);
    // Straight down along up: the fallback rows (1, 0, 0), (0, 1, 0), -d.
    q.LookAlongNegZ(Vector3{0, 0, -1}, up);
    // Minus d is (0, 0, 1), so the three fallback rows form the identity.
    ExpectQuaternion(q, 0, 0, 0, 1);
}

TEST(ZelMatrix4, InvertWorkedExamples)
{
    // An affine transform times its inverse is the identity.
    Matrix4 m;
    m.SetRotationAxisAngle(Vector3{1, 2, 2}.Normalised(), 0.8f);
    m.m[12] = 5;
    m.m[13] = -3;
    m.m[14] = 2;
    // Invert works in place, so the original is kept for the product.
    Matrix4 inv = m;
    inv.Invert();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m.m[4 * r + k] * inv.m[4 * k + c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
        }

    // A general matrix with a known inverse.
    Matrix4 g;
    // Row 0 is (2, 0, 0, 1), so element 3 is not 0 and a shortcut for affine matrices would fail.
    // Solving 2x + w = a gives x = 0.5a - 0.5w, which is row 0 of the inverse.
    const float values[16] = {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        g.m[i] = values[i];
    g.Invert();
    const float expected[16] = {0.5f, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(g.m[i], expected[i]) << i;

    Matrix4 singular;
    // A zero on the diagonal of the identity makes the determinant 0. The result shows this by
    // holding at least one infinite or NaN element.
    singular.m[10] = 0;
    singular.Invert();
    bool anyNonFinite = false;
    for (float v : singular.m)
        anyNonFinite = anyNonFinite || !std::isfinite(v);
    EXPECT_TRUE(anyNonFinite);
}

TEST(ZelMatrix4, RotationZ)
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i);
    // With true, the fourth row and column keep their old values; the second call, with false,
    // resets them to those of the identity.
    m.SetRotationZ(kPi / 2, true);
    const float kept[16] = {0, 1, 0, 3, -1, 0, 0, 7, 0, 0, 1, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], kept[i], 1e-6f) << i;
    m.SetRotationZ(kPi / 2, false);
    const float cleared[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], cleared[i], 1e-6f) << i;

    Matrix4 p;
    for (int i = 0; i < 16; ++i)
        p.m[i] = float(i + 1);
    // The fourth column stays out of the turn: 4 and 8 keep their rows, where a full 4x4 product
    // would have moved them too.
    p.PreRotateZ(kPi / 2);
    // Row 0 becomes old row 1, row 1 becomes minus old row 0 (three columns).
    const float rotated[16] = {5, 6, 7, 4, -1, -2, -3, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p.m[i], rotated[i], 1e-5f) << i;
}
