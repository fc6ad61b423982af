/*
 * Derives a world transform from the local one and converts points, directions, orientations and
 * rays between the spaces. The world conversions read the stored result of UpdateWorldTransform,
 * so that has to run after a change of the local or the parent's transform. The parent conversions
 * use the local transform alone.
 */
#include "renderables/W2Positionable.h"

#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2RenderWorld.h"
#include "scene/SceneMath.h"

bool W2Positionable::SameVector(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool W2Positionable::SameQuaternion(const Zel::Quaternion& a, const Zel::Quaternion& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

Zel::Quaternion W2Positionable::Inverse(const Zel::Quaternion& q)
{
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The negated test also catches a NaN length, so such a quaternion comes back unchanged, like
    // a zero one, instead of being divided.
    if (!(n > 0.0f))
        return q;
    return Zel::Quaternion{-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

void W2Positionable::UpdateWorldTransform(const W2RenderWorld* world)
{
    if (m_parent) {
        const W2Positionable& parent = *m_parent;
        // The parent's stored world transform is read, not refreshed, so parents must be updated
        // before their children. With the parent at (10,0,0) turned 180 degrees about z, a local
        // (1,0,0) lands at (9,0,0).
        m_worldPosition = parent.m_worldPosition + E2::RotateVector(parent.m_worldOrientation, m_localPosition);
        m_worldOrientation = E2::Multiply(parent.m_worldOrientation, m_localOrientation);
    } else {
        m_worldPosition = m_localPosition;
        m_worldOrientation = m_localOrientation;
    }
    if (world)
        if (const W2RenderOriginObserver* observer = world->GetWorldObserver())
            m_originCell = observer->GetOriginCell();
}

Zel::Vector3 W2Positionable::LocalToWorldPoint(const Zel::Vector3& p) const
{
    return m_worldPosition + E2::RotateVector(m_worldOrientation, p);
}

Zel::Vector3 W2Positionable::LocalToWorldDirection(const Zel::Vector3& d) const
{
    return E2::RotateVector(m_worldOrientation, d);
}

Zel::Quaternion W2Positionable::LocalToWorldOrientation(const Zel::Quaternion& q) const
{
    return E2::Multiply(m_worldOrientation, q);
}

Zel::Vector3 W2Positionable::WorldToLocalPoint(const Zel::Vector3& p) const
{
    // Undoes the translation before the rotation, the reverse order of LocalToWorldPoint. The
    // conjugate equals the inverse only for a unit quaternion.
    return E2::RotateVector(Conjugate(m_worldOrientation), p - m_worldPosition);
}

Zel::Quaternion W2Positionable::WorldToLocalOrientation(const Zel::Quaternion& q) const
{
    return E2::Multiply(Inverse(m_worldOrientation), q);
}

Zel::Vector3 W2Positionable::LocalToParentPoint(const Zel::Vector3& p) const
{
    return m_localPosition + E2::RotateVector(m_localOrientation, p);
}

Zel::Ray W2Positionable::ParentToLocalRay(const Zel::Ray& ray) const
{
    const Zel::Quaternion back = Conjugate(m_localOrientation);
    // The direction is only turned, never shifted; the constructor takes it ahead of the origin.
    return Zel::Ray(E2::RotateVector(back, ray.direction), E2::RotateVector(back, ray.origin - m_localPosition));
}
