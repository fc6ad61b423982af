/*
 * Answers distance, crossing and touching questions for spheres, segments, lines and rays. Most
 * tests project the offset to a point onto the direction and take the rest by Pythagoras, working
 * on squared distances to spare a square root. That step needs a unit direction: the segment and
 * ray constructors normalise theirs, while a line keeps what it is given.
 */
#include "geometry/ZelGeometry.h"

#include <cmath>

namespace Zel {

void Sphere::Enclose(const Sphere& other)
{
    const Vector3 between = other.centre - centre;
    const float d2 = Dot(between, between);
    const float delta = other.radius - radius;
    // One sphere holds the other when the radii differ by at least the centre distance. Coinciding
    // centres always end here, so the division by d below never meets zero.
    if (delta * delta >= d2) {
        // One holds the other.
        if (delta > 0.0f)
            *this = other;
        return;
    }
    const float d = std::sqrt(d2);
    // t is the share of the way to the other centre and needs the old radius, so it comes before
    // the radius changes. Radii 1 and 2 with centres 5 apart give t = 0.6, radius 4 and a centre
    // moved by 3.
    const float t = (d + other.radius - radius) / (2.0f * d);
    radius = (d + radius + other.radius) / 2.0f;
    centre = centre + between * t;
}

LineSegment::LineSegment(const Vector3& start, const Vector3& end)
    : direction((end - start).Normalised()), start(start), end(end)
{
}

float LineSegment::DistanceSquaredTo(const Vector3& point) const
{
    // For a segment from 0 to 10 on x, the point (3, 4, 0) gives t = 3 and 25 - 9 = 16; (12, 0, 0)
    // lies past the end and gives 4.
    const Vector3 v = point - start;
    const float t = Dot(v, direction);
    if (!(t > 0.0f))
        return Dot(v, v);
    if (t > Dot(end - start, direction)) {
        const Vector3 w = point - end;
        return Dot(w, w);
    }
    return Dot(v, v) - t * t;
}

bool LineSegment::IntersectsSphere(const Sphere& sphere) const
{
    return DistanceSquaredTo(sphere.centre) - sphere.radius * sphere.radius < 0.0001f;
}

bool LineSegment::CrossesPlane(const NormalPlane& plane) const
{
    const Vector3 onPlane = plane.normal * plane.distance;
    const float a = Dot(plane.normal, onPlane - start);
    const float b = Dot(plane.normal, onPlane - end);
    // Signed distances of opposite sign, or a zero, give a product of at most 0; a segment lying
    // in the plane therefore counts as crossing.
    return a * b <= 0.0f;
}

void Line::Translate(const Vector3& v)
{
    point = point + v;
}

namespace {
Vector3 TimesRows(const Vector3& v, const float m[9])
{
    return Vector3{v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                   v.x * m[2] + v.y * m[5] + v.z * m[8]};
}
} // namespace

// The direction is not normalised again, so after a scaling matrix TouchesSphere no longer has its
// unit length; DistanceToPoint divides by the squared length and still holds.
void Line::Transform(const float m[9])
{
    direction = TimesRows(direction, m);
    point = TimesRows(point, m);
}

bool Line::CrossesPlane(const Vector3& normal) const
{
    return std::fabs(Dot(direction, normal)) >= 1e-6f;
}

bool Line::TouchesSphere(const Sphere& sphere) const
{
    const Vector3 w = sphere.centre - point;
    const float t = Dot(w, direction);
    return Dot(w, w) - t * t - sphere.radius * sphere.radius < 1e-4f;
}

float Line::DistanceToPoint(const Vector3& p) const
{
    const Vector3 w = p - point;
    const float along = Dot(w, direction);
    return std::sqrt(Dot(w, w) - along * along / Dot(direction, direction));
}

Ray::Ray(const Vector3& direction, const Vector3& origin) : direction(direction.Normalised()), origin(origin) {}

bool Ray::HitsPlane(const Plane& plane) const
{
    const float d = Dot(plane.normal, direction);
    const float s = Dot(plane.normal, origin) - plane.w;
    // Heading to the positive side, the ray meets the plane only from on or behind it; the next
    // case mirrors this. A parallel ray misses, even within the plane.
    if (d >= 1e-6f)
        return s <= 1e-4f;
    if (d <= -1e-6f)
        return s >= -1e-4f;
    return false;
}

bool Ray::HitsSphere(const Sphere& sphere) const
{
    const Vector3 w = sphere.centre - origin;
    const float t = Dot(w, direction);
    // With the centre behind the origin the nearest point is the origin itself, so a ray starting
    // inside the sphere still hits.
    const float d2 = t > 0.0f ? Dot(w, w) - t * t : Dot(w, w);
    return d2 - sphere.radius * sphere.radius < 1e-4f;
}

float Ray::DistanceToPoint(const Vector3& p) const
{
    const Vector3 w = p - origin;
    const float t = Dot(w, direction);
    return t > 0.0f ? std::sqrt(Dot(w, w) - t * t) : std::sqrt(Dot(w, w));
}

} // namespace Zel
