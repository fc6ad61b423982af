#pragma once

#include "geometry/ZelGeometry.h"

#include <cstddef>
#include <cstdint>

// The extent of meshes, nodes and lights: an axis-aligned box and an oriented
// box, with fitting, conversions and hit tests. Corners, for both, are
// numbered 0 = c - X - Y - Z, 1 = c + X - Y - Z, 2 = c + X + Y - Z,
// 3 = c - X + Y - Z, then 4 to 7 the same with + Z, where X, Y, Z are the
// half-extent vectors along the box's axes.

// Minimum then maximum.
struct BoxBounds
{
    Zel::Vector3 min;
    Zel::Vector3 max;
};

// Centre, the three axes as the rows of a rotation, half extents along them.
struct ObjectBounds
{
    Zel::Vector3 centre;
    Zel::Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Zel::Vector3 halfExtents;
};

// Points given as a stride in bytes and the first point; each starts with
// three floats.
struct PointList
{
    size_t stride = 12;
    const void* first = nullptr;

    Zel::Vector3 At(uint32_t i) const;
};

namespace E2 {
// Identity axes, centre and half extents from the box.
void InitBoundsFromBox(ObjectBounds& out, const BoxBounds& box);
} // namespace E2

// All six values 0 for no points.
void FitBoxBounds(BoxBounds& out, uint32_t count, const PointList& points);
// Principal axes of the points; the empty bounds for no points.
void FitObjectBounds(ObjectBounds& out, uint32_t count, const PointList& points);
// a becomes the bounds fitted to the corners of a and b.
void MergeObjectBounds(ObjectBounds& a, const ObjectBounds& b);
void ObjectBoundsCorners(const ObjectBounds& bounds, Zel::Vector3 out[8]);
void BoxBoundsCorners(const BoxBounds& box, Zel::Vector3 out[8]);
void BoxBoundsFromObjectBounds(BoxBounds& out, const ObjectBounds& bounds);

// Slab test; near and far are distances along the direction in units of its
// length. A zero direction inside the box hits with both 0.
bool RayHitsBox(const BoxBounds& box, const Zel::Vector3& origin, const Zel::Vector3& direction, float& near,
                float& far);
bool RayHitsObjectBounds(const ObjectBounds& bounds, const Zel::Vector3& origin, const Zel::Vector3& direction,
                         float& near, float& far);
// As RayHitsObjectBounds, and false for a box wholly behind the origin.
bool RayFrontHitsObjectBounds(const ObjectBounds& bounds, const Zel::Ray& ray);
// False when any plane (normals pointing inwards) has the box wholly outside.
bool BoxInsidePlanes(const BoxBounds& box, const Zel::Plane planes[6]);
bool BoxTouchesSphere(const BoxBounds& box, const Zel::Sphere& sphere);
