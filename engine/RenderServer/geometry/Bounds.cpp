/*
 * Fits, converts and tests two kinds of bounds: axis-aligned boxes and oriented boxes with a
 * centre, three axes and half extents. Oriented fitting takes its axes from the spread of the
 * points, and merging reuses it on the corners of both inputs. Ray tests on oriented bounds turn
 * the ray into the box's own axes and then run the axis-aligned test. The functions keep no state
 * and write results only through their output references.
 */
#include "geometry/Bounds.h"

#include "math/ZelEigenSymmetric3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Zel::Vector3;

namespace {

constexpr float kFloatMax = 3.4028235e38f;

float Component(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The corners from a centre and three half-extent vectors.
void Corners(const Vector3& c, const Vector3& x, const Vector3& y, const Vector3& z, Vector3 out[8])
{
    // Goes round the low z face, then the high z face in the same order. BoxBoundsCorners lists
    // its corners in this order too, so indices mean the same corner for both kinds.
    out[0] = c - x - y - z;
    out[1] = c + x - y - z;
    out[2] = c + x + y - z;
    out[3] = c - x + y - z;
    out[4] = c - x - y + z;
    out[5] = c + x - y + z;
    out[6] = c + x + y + z;
    out[7] = c - x + y + z;
}

} // namespace

Vector3 PointList::At(uint32_t i) const
{
    float xyz[3];
    // The stride is in bytes and may exceed 12 when points sit inside larger vertices. Widening to
    // size_t before multiplying avoids 32-bit overflow, and memcpy needs no alignment.
    std::memcpy(xyz, static_cast<const uint8_t*>(first) + size_t(i) * stride, sizeof xyz);
    return Vector3{xyz[0], xyz[1], xyz[2]};
}

void E2::InitBoundsFromBox(ObjectBounds& out, const BoxBounds& box)
{
    out = ObjectBounds{};
    out.centre = (box.min + box.max) * 0.5f;
    out.halfExtents = (box.max - box.min) * 0.5f;
}

// Starts from the first point, so no sentinel values are needed. With no points the result is a
// default BoxBounds.
void FitBoxBounds(BoxBounds& out, uint32_t count, const PointList& points)
{
    out = BoxBounds{};
    if (count == 0)
        return;
    out.min = out.max = points.At(0);
    for (uint32_t i = 1; i < count; ++i) {
        const Vector3 p = points.At(i);
        out.min = Vector3{std::min(out.min.x, p.x), std::min(out.min.y, p.y), std::min(out.min.z, p.z)};
        out.max = Vector3{std::max(out.max.x, p.x), std::max(out.max.y, p.y), std::max(out.max.z, p.z)};
    }
}

// Takes the mean, builds the covariance of the points around it, uses its eigenvectors as axes,
// then measures the points along them. The box follows the points' main directions but is not
// necessarily the smallest one. With no points the result is a default ObjectBounds.
void FitObjectBounds(ObjectBounds& out, uint32_t count, const PointList& points)
{
    out = ObjectBounds{};
    if (count == 0)
        return;
    Vector3 mean = points.At(0);
    for (uint32_t i = 1; i < count; ++i)
        mean = mean + points.At(i);
    mean = mean * (1.0f / float(count));

    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 d = points.At(i) - mean;
        xx += d.x * d.x;
        xy += d.x * d.y;
        xz += d.x * d.z;
        yy += d.y * d.y;
        yz += d.y * d.z;
        zz += d.z * d.z;
    }
    const float n = float(count);
    // The first nine floats are the symmetric matrix row by row, so the mixed terms appear twice.
    // The solver works in place and overwrites them with the eigenvectors.
    float record[15] = {xx / n, xy / n, xz / n, xy / n, yy / n, yz / n, xz / n, yz / n, zz / n};
    Zel::EigenSymmetric3(record);
    // Eigenvector k is column k, in order of increasing eigenvalue.
    out.axes[0] = Vector3{record[0], record[3], record[6]};
    out.axes[1] = Vector3{record[1], record[4], record[7]};
    // The cross product keeps the axes right-handed whatever signs the solver gave the first two;
    // the third column could point the other way.
    out.axes[2] = Zel::Cross(out.axes[0], out.axes[1]).Normalised();

    float low[3] = {kFloatMax, kFloatMax, kFloatMax};
    float high[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 w = points.At(i) - mean;
        for (int a = 0; a < 3; ++a) {
            const float along = Zel::Dot(w, out.axes[a]);
            low[a] = std::min(low[a], along);
            high[a] = std::max(high[a], along);
        }
    }
    // The mean need not lie midway between the extremes. If the points span -1 to 3 along an axis,
    // the half extent is 2 and the centre moves 1 along that axis.
    out.halfExtents = Vector3{(high[0] - low[0]) / 2, (high[1] - low[1]) / 2, (high[2] - low[2]) / 2};
    out.centre = mean;
    for (int a = 0; a < 3; ++a)
        out.centre = out.centre + out.axes[a] * ((high[a] + low[a]) / 2);
}

void ObjectBoundsCorners(const ObjectBounds& b, Vector3 out[8])
{
    Corners(b.centre, b.axes[0] * b.halfExtents.x, b.axes[1] * b.halfExtents.y, b.axes[2] * b.halfExtents.z, out);
}

void BoxBoundsCorners(const BoxBounds& box, Vector3 out[8])
{
    // The corner values themselves rather than centre +- half, which may round.
    const Vector3 lo = box.min, hi = box.max;
    const Vector3 exact[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                              {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    std::copy(exact, exact + 8, out);
}

// Encloses both boxes rather than the points they were made from, so repeated merging can grow
// looser than one fit. The corners are copied out before a is overwritten, so a and b may be the
// same object.
void MergeObjectBounds(ObjectBounds& a, const ObjectBounds& b)
{
    Vector3 corners[16];
    ObjectBoundsCorners(a, corners);
    ObjectBoundsCorners(b, corners + 8);
    FitObjectBounds(a, 16, PointList{sizeof(Vector3), corners});
}

void BoxBoundsFromObjectBounds(BoxBounds& out, const ObjectBounds& b)
{
    Vector3 half;
    for (int axis = 0; axis < 3; ++axis) {
        // Each world axis sums the absolute reach of the three box axes. Turned 45 degrees about z
        // with half extents of 1, the box reaches 0.707 + 0.707 = 1.414 along x.
        const float h = std::fabs(Component(b.axes[0], axis)) * b.halfExtents.x +
                        std::fabs(Component(b.axes[1], axis)) * b.halfExtents.y +
                        std::fabs(Component(b.axes[2], axis)) * b.halfExtents.z;
        (axis == 0 ? half.x : axis == 1 ? half.y : half.z) = h;
    }
    out.min = b.centre - half;
    out.max = b.centre + half;
}

// Clips the line against the three pairs of faces and keeps the overlap of the intervals. Results
// are multiples of v: from x 0 towards a box at x 2 to 4, v.x = 1 gives 2 and 4, while v.x = 2
// gives 1 and 2. They may be negative, as nothing here cuts off what lies behind the origin. On a
// miss the outputs are not written.
bool RayHitsBox(const BoxBounds& box, const Vector3& o, const Vector3& v, float& nearOut, float& farOut)
{
    float nearT = -kFloatMax;
    float farT = kFloatMax;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = Component(box.min, axis) - Component(o, axis);
        const float hi = Component(box.max, axis) - Component(o, axis);
        const float d = Component(v, axis);
        if (d != 0.0f || std::isnan(d)) {
            const float t1 = hi / d;
            const float t2 = lo / d;
            // With the running value as first argument, std::max and std::min keep it when the
            // other is NaN, so a NaN direction component does not narrow the interval.
            nearT = std::max(nearT, std::min(t1, t2));
            farT = std::min(farT, std::max(t1, t2));
        } else if ((lo > 0.0f) == (hi > 0.0f)) {
            return false; // parallel and outside the slab
        }
    }
    // Equal values still count as a hit, so a line that just touches an edge or corner passes.
    if (farT < nearT)
        return false;
    // No axis narrowed the interval, as with a zero direction starting inside the box; the hit is
    // then reported at the origin itself.
    if (nearT == -kFloatMax && farT == kFloatMax)
        nearT = farT = 0.0f;
    nearOut = nearT;
    farOut = farT;
    return true;
}

bool RayHitsObjectBounds(const ObjectBounds& b, const Vector3& origin, const Vector3& direction, float& nearOut,
                         float& farOut)
{
    const Vector3 rel = origin - b.centre;
    // Dot products with the axes rotate the ray into the box's frame, which needs unit,
    // perpendicular axes. Lengths are kept, so the distances found there also hold for the
    // world-space ray.
    const Vector3 localOrigin{Zel::Dot(b.axes[0], rel), Zel::Dot(b.axes[1], rel), Zel::Dot(b.axes[2], rel)};
    const Vector3 localDirection{Zel::Dot(b.axes[0], direction), Zel::Dot(b.axes[1], direction),
                                 Zel::Dot(b.axes[2], direction)};
    const BoxBounds local{b.halfExtents * -1.0f, b.halfExtents};
    return RayHitsBox(local, localOrigin, localDirection, nearOut, farOut);
}

bool RayFrontHitsObjectBounds(const ObjectBounds& b, const Zel::Ray& ray)
{
    float nearT = 0, farT = 0;
    // A far value of at least 0 also accepts a ray that starts inside, where the near value is
    // negative; only boxes wholly behind the origin drop out.
    return RayHitsObjectBounds(b, ray.origin, ray.direction, nearT, farT) && farT >= 0.0f;
}

bool BoxInsidePlanes(const BoxBounds& box, const Zel::Plane planes[6])
{
    for (int i = 0; i < 6; ++i) {
        const Zel::Plane& p = planes[i];
        // Picks the corner furthest along the normal. If even that one is behind the plane, the
        // whole box is; for normal (1, 0, 0) and w 5, a box ending at x 4 fails and one ending at
        // x 5 passes. Boxes that merely cross a plane are kept.
        const Vector3 farthest{p.normal.x >= 0 ? box.max.x : box.min.x, p.normal.y >= 0 ? box.max.y : box.min.y,
                               p.normal.z >= 0 ? box.max.z : box.min.z};
        if (p.w > Zel::Dot(p.normal, farthest))
            return false;
    }
    return true;
}

bool BoxTouchesSphere(const BoxBounds& box, const Zel::Sphere& sphere)
{
    float d2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float c = Component(sphere.centre, axis);
        const float lo = Component(box.min, axis), hi = Component(box.max, axis);
        // Distance from the centre to the box along this axis, 0 when between the faces. For a box
        // from 0 to 1 and a centre at (4, 5, 0.5) the sum is 9 + 16 + 0 = 25, so a radius of 5
        // just touches.
        const float d = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
        d2 += d * d;
    }
    return d2 <= sphere.radius * sphere.radius;
}
