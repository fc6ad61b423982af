/*
 * Checks the geometry helpers on shapes small enough to work out by hand: segments, spheres, rays,
 * lines, axis-aligned boxes and oriented bounds. The tests share no state and need no render
 * server, so they can run in any order. Results pass through ExpectNear or a gtest float check
 * where rounding may creep in, while hit tests are probed close to their limits, often with a
 * touching case beside a near miss. The bounds tests also chain helpers, feeding the corners of
 * one box into the fit and converting between the two bounds types.
 */
#include "geometry/Bounds.h"
#include "geometry/ZelGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Zel::Vector3;

// The checks are non-fatal, so a wrong x still lets y and z be reported. The tolerance is absolute
// and applies to each component, not to the distance between the points.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(LineSegment, DistancesClampToTheEndsAndTouchingCounts)
{
    const Zel::LineSegment s({0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(s.DistanceSquaredTo({15, 3, 0}), 25.0f + 9.0f); // beyond the end: to the end
    EXPECT_FLOAT_EQ(s.DistanceSquaredTo({-2, 0, 0}), 4.0f);         // behind the start: to the start
    EXPECT_FLOAT_EQ(s.DistanceSquaredTo({5, 2, 0}), 4.0f);
    EXPECT_TRUE(s.IntersectsSphere(Zel::Sphere({5, 2, 0}, 2.0f))); // touching exactly, within the margin
    // The squared distance is 2.1 * 2.1 = 4.41, above the squared radius of 4.
    EXPECT_FALSE(s.IntersectsSphere(Zel::Sphere({5, 2.1f, 0}, 2.0f)));
    // A segment in the plane crosses it; one wholly above does not.
    EXPECT_TRUE(s.CrossesPlane(Zel::NormalPlane{{0, 1, 0}, 0.0f}));
    EXPECT_FALSE(Zel::LineSegment({0, 1, 0}, {1, 2, 0}).CrossesPlane(Zel::NormalPlane{{0, 1, 0}, 0.5f}));
    // Fixes the sign of the offset: the plane is y = 1, inside the segment's 0 to 2. Read the
    // other way it would be y = -1 and missed.
    EXPECT_TRUE(Zel::LineSegment({0, 0, 0}, {0, 2, 0}).CrossesPlane(Zel::NormalPlane{{0, 1, 0}, 1.0f}));
}

TEST(Sphere, EncloseTakesTheSmallestSphereHoldingBoth)
{
    struct Case
    {
        Zel::Sphere other;
        Vector3 centre;
        float radius;
    };
    // The sphere being grown spans -1 to 1 on x. In the first case the other spans 2 to 4, so the
    // union runs from -1 to 4: centre 1.5, radius 2.5.
    const Case cases[] = {
        {Zel::Sphere({3, 0, 0}, 1), {1.5f, 0, 0}, 2.5f},    // apart
        {Zel::Sphere({0.5f, 0, 0}, 3), {0.5f, 0, 0}, 3.0f}, // holds this one
        {Zel::Sphere({0.5f, 0, 0}, 0.25f), {0, 0, 0}, 1.0f} // held by this one
    };
    for (const Case& c : cases) {
        Zel::Sphere s({0, 0, 0}, 1);
        s.Enclose(c.other);
        ExpectNear(s.centre, c.centre);
        EXPECT_NEAR(s.radius, c.radius, 1e-5f);
    }
}

TEST(Ray, PlaneAndSphereTests)
{
    const Zel::Plane floor{{0, 0, 1}, 0.0f};
    // Ray takes the direction first, then the origin. This one points away from the floor but
    // starts within the tolerance of it, so it counts as a hit; the next starts a full unit up and
    // does not.
    EXPECT_TRUE(Zel::Ray({0, 0, 1}, {0, 0, 1e-5f}).HitsPlane(floor));
    EXPECT_FALSE(Zel::Ray({0, 0, 1}, {0, 0, 1}).HitsPlane(floor));
    EXPECT_TRUE(Zel::Ray({0, 0, -1}, {0, 0, 1}).HitsPlane(floor));
    EXPECT_FALSE(Zel::Ray({1, 0, 0}, {0, 0, 1}).HitsPlane(floor)); // parallel
    const Zel::Ray ray({2, 0, 0}, {0, 0, 0});                      // normalised
    EXPECT_NEAR(ray.direction.x, 1.0f, 1e-3f);
    EXPECT_TRUE(ray.HitsSphere(Zel::Sphere({5, 1, 0}, 1.0f)));
    EXPECT_FALSE(ray.HitsSphere(Zel::Sphere({-5, 0.5f, 0}, 1.0f))); // behind: measured to the origin
    // The point lies behind the origin, so the distance is to the origin, sqrt(9 + 16) = 5; an
    // endless line would give 4.
    EXPECT_NEAR(ray.DistanceToPoint({-3, 4, 0}), 5.0f, 1e-3f);
    Zel::Line line({0, 0, 1}, {1, 0, 0});
    line.Translate({0, 1, 0});
    ExpectNear(line.point, {1, 1, 0});
    // Exchanging x and y maps both the point (1, 1, 0) and the direction (0, 0, 1) to themselves.
    const float swapXY[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    line.Transform(swapXY);
    ExpectNear(line.point, {1, 1, 0});
    ExpectNear(line.direction, {0, 0, 1});
    EXPECT_FALSE(line.CrossesPlane({1, 0, 0}));
    EXPECT_TRUE(line.TouchesSphere(Zel::Sphere({1, 2, 5}, 1.0f)));
    // Only the offset across the z direction counts: (3, 4) gives 5, and the 7 along the line
    // drops out.
    EXPECT_NEAR(line.DistanceToPoint({4, 5, 7}), 5.0f, 1e-4f);
}

TEST(Bounds, FittedObjectBoundsOfABoxFindItsAxesAndExtents)
{
    const BoxBounds box{{0, 0, 0}, {2, 4, 6}};
    Vector3 corners[8];
    BoxBoundsCorners(box, corners);
    ObjectBounds fitted;
    FitObjectBounds(fitted, 8, PointList{sizeof(Vector3), corners});
    ExpectNear(fitted.centre, {1, 2, 3});
    // Increasing eigenvalue: x (half 1), then y (2); axis 2 completes the frame.
    EXPECT_NEAR(std::fabs(fitted.axes[0].x), 1.0f, 1e-4f);
    // An eigenvector may point either way along its axis, hence the absolute values.
    EXPECT_NEAR(std::fabs(fitted.axes[1].y), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(fitted.axes[2].z), 1.0f, 1e-3f);
    ExpectNear(fitted.halfExtents, {1, 2, 3});

    // With no points the fit must give zero extents without reading the null list.
    ObjectBounds empty;
    FitObjectBounds(empty, 0, PointList{});
    ExpectNear(empty.halfExtents, {0, 0, 0});
    BoxBounds none;
    FitBoxBounds(none, 0, PointList{});
    ExpectNear(none.max, {0, 0, 0});

    ObjectBounds fromBox;
    E2::InitBoundsFromBox(fromBox, box);
    BoxBounds back;
    BoxBoundsFromObjectBounds(back, fromBox);
    ExpectNear(back.min, box.min);
    ExpectNear(back.max, box.max);

    ObjectBounds other;
    E2::InitBoundsFromBox(other, BoxBounds{{10, 0, 0}, {12, 4, 6}});
    // Merging grows the first argument in place: x spans 0 to 2 and 10 to 12 become 0 to 12.
    MergeObjectBounds(fromBox, other);
    BoxBounds merged;
    BoxBoundsFromObjectBounds(merged, fromBox);
    ExpectNear(merged.min, {0, 0, 0}, 1e-3f);
    ExpectNear(merged.max, {12, 4, 6}, 1e-3f);
}

TEST(Bounds, CornersFollowTheNumbering)
{
    Vector3 corners[8];
    BoxBoundsCorners(BoxBounds{{0, 0, 0}, {1, 2, 3}}, corners);
    // The numbering is not one bit per axis: corner 3 has only y at its maximum, and the
    // all-maximum corner is 6, not 7.
    ExpectNear(corners[5], {1, 0, 3});
    ExpectNear(corners[3], {0, 2, 0});
    ObjectBounds b;
    b.centre = {0, 0, 0};
    b.halfExtents = {1, 1, 1};
    ObjectBoundsCorners(b, corners);
    ExpectNear(corners[0], {-1, -1, -1});
    ExpectNear(corners[6], {1, 1, 1});
}

TEST(Bounds, RaysAgainstBoxes)
{
    const BoxBounds unit{{0, 0, 0}, {1, 1, 1}};
    float nearT = -1, farT = -1;
    EXPECT_FALSE(RayHitsBox(unit, {5, 0, 0}, {0, 1, 0}, nearT, farT));
    ASSERT_TRUE(RayHitsBox(unit, {0.5f, -5, 0.5f}, {0, 1, 0}, nearT, farT));
    EXPECT_FLOAT_EQ(nearT, 5.0f);
    EXPECT_FLOAT_EQ(farT, 6.0f);
    // A zero direction makes this a point test: a start inside the box hits, with both distances
    // 0.
    ASSERT_TRUE(RayHitsBox(unit, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, nearT, farT));
    EXPECT_EQ(nearT, 0.0f);
    EXPECT_EQ(farT, 0.0f);

    ObjectBounds b;
    E2::InitBoundsFromBox(b, unit);
    const Zel::Ray away({1, 0, 0}, {5, 0.5f, 0.5f});
    // RayHitsObjectBounds takes the origin before the direction, the reverse of Ray's constructor.
    EXPECT_TRUE(RayHitsObjectBounds(b, away.origin, away.direction, nearT, farT)); // the line hits
    EXPECT_FALSE(RayFrontHitsObjectBounds(b, away));                               // the box is behind
    EXPECT_TRUE(RayFrontHitsObjectBounds(b, Zel::Ray({-1, 0, 0}, {5, 0.5f, 0.5f})));

    // A point is inside a plane when dot(normal, point) is at least the offset, so these six
    // enclose -10 to 10 on every axis.
    const Zel::Plane inside[6] = {{{1, 0, 0}, -10},  {{-1, 0, 0}, -10}, {{0, 1, 0}, -10},
                                  {{0, -1, 0}, -10}, {{0, 0, 1}, -10},  {{0, 0, -1}, -10}};
    EXPECT_TRUE(BoxInsidePlanes(unit, inside));
    Zel::Plane outside[6];
    std::copy(inside, inside + 6, outside);
    outside[0] = {{1, 0, 0}, 2}; // everything with x < 2 is outside
    EXPECT_FALSE(BoxInsidePlanes(unit, outside));
    EXPECT_TRUE(BoxTouchesSphere(unit, Zel::Sphere({2, 0.5f, 0.5f}, 1.0f)));
    EXPECT_FALSE(BoxTouchesSphere(unit, Zel::Sphere({2.1f, 0.5f, 0.5f}, 1.0f)));
    EXPECT_TRUE(BoxTouchesSphere(unit, Zel::Sphere({0.5f, 0.5f, 0.5f}, 0.0f)));
}

} // namespace
