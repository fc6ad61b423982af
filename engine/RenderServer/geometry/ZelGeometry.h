#pragma once

#include "math/ZelVector3.h"

// The engine's small geometry classes, all in 32-bit floats: finite line
// segments, infinite lines, rays and spheres, as picking and collision checks
// use them. A plane is a unit normal and a distance or w, as each test says.
namespace Zel {

inline float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 operator-(const Vector3& a, const Vector3& b)
{
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator+(const Vector3& a, const Vector3& b)
{
    return Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator*(const Vector3& a, float k)
{
    return Vector3{a.x * k, a.y * k, a.z * k};
}
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

class Sphere
{
public:
    Sphere() = default;
    Sphere(const Vector3& centre, float radius) : centre(centre), radius(radius) {}
    virtual ~Sphere() = default;

    // Grows to the smallest sphere holding both.
    virtual void Enclose(const Sphere& other);

    Vector3 centre;
    float radius = 0.0f;
};

// A plane given by a unit normal n and a distance d: the point n * d lies on it.
struct NormalPlane
{
    Vector3 normal;
    float distance = 0.0f;
};

// A plane given by a normal and w: its positive side is where normal . p > w.
struct Plane
{
    Vector3 normal;
    float w = 0.0f;
};

class LineSegment
{
public:
    // The direction is the normalised difference end - start.
    LineSegment(const Vector3& start, const Vector3& end);
    LineSegment(const LineSegment&) = default;
    virtual ~LineSegment() = default;

    // Within the sphere, with a margin of 0.0001 on the squared distance.
    virtual bool IntersectsSphere(const Sphere& sphere) const;
    // The end points lie on different sides of the plane, or one lies on it.
    virtual bool CrossesPlane(const NormalPlane& plane) const;
    float DistanceSquaredTo(const Vector3& point) const;

    Vector3 direction;
    Vector3 start;
    Vector3 end;
};

class Line
{
public:
    Line(const Vector3& direction, const Vector3& point) : direction(direction), point(point) {}
    virtual ~Line() = default;

    virtual void Translate(const Vector3& v);
    // Direction and point times a 3 x 3 matrix (three rows), as row vectors.
    virtual void Transform(const float m[9]);
    // Not parallel to a plane of that normal.
    virtual bool CrossesPlane(const Vector3& normal) const;
    // The direction is taken to be of unit length.
    virtual bool TouchesSphere(const Sphere& sphere) const;
    float DistanceToPoint(const Vector3& p) const;

    Vector3 direction;
    Vector3 point;
};

class Ray
{
public:
    // The direction is normalised.
    Ray(const Vector3& direction, const Vector3& origin);
    Ray(const Ray&) = default;
    virtual ~Ray() = default;

    virtual bool HitsPlane(const Plane& plane) const;
    virtual bool HitsSphere(const Sphere& sphere) const;
    void Normalise() { direction = direction.Normalised(); }
    // Points behind the origin measure to the origin.
    float DistanceToPoint(const Vector3& p) const;

    Vector3 direction;
    Vector3 origin;
};

} // namespace Zel
