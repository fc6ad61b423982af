#pragma once

#include "geometry/ZelGeometry.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "origin/W2RenderCell.h"

class W2AttachmentPoint;
class W2RenderWorld;

// The transform of anything placed in a world: a local transform relative
// to a parent attachment point (render space at the root) and the world
// transform derived from it, in render space.
class W2Positionable
{
public:
    // The parent's world transform composed with the local one (the parent's
    // rotation first); with a world, also notes the world's origin cell.
    void UpdateWorldTransform(const W2RenderWorld* world);

    Zel::Vector3 LocalToWorldPoint(const Zel::Vector3& p) const;
    Zel::Vector3 LocalToWorldDirection(const Zel::Vector3& d) const;
    Zel::Quaternion LocalToWorldOrientation(const Zel::Quaternion& q) const;
    Zel::Vector3 WorldToLocalPoint(const Zel::Vector3& p) const;
    Zel::Quaternion WorldToLocalOrientation(const Zel::Quaternion& q) const;
    Zel::Vector3 LocalToParentPoint(const Zel::Vector3& p) const;
    // Through the local transform (for picking against a parent's ray).
    Zel::Ray ParentToLocalRay(const Zel::Ray& ray) const;

    // Stores the pointer only; attachment points adopt and release.
    void SetParent(W2AttachmentPoint* parent) { m_parent = parent; }
    W2AttachmentPoint* GetParent() const { return m_parent; }
    const Zel::Vector3& GetLocalPosition() const { return m_localPosition; }
    const Zel::Quaternion& GetLocalOrientation() const { return m_localOrientation; }
    const Zel::Vector3& GetWorldPosition() const { return m_worldPosition; }
    const Zel::Quaternion& GetWorldOrientation() const { return m_worldOrientation; }
    W2RenderCell GetOriginCell() const { return m_originCell; }

    // Exact comparisons: a NaN component never equals.
    static bool SameVector(const Zel::Vector3& a, const Zel::Vector3& b);
    static bool SameQuaternion(const Zel::Quaternion& a, const Zel::Quaternion& b);
    // The inverse rotation: the conjugate over the squared length.
    static Zel::Quaternion Inverse(const Zel::Quaternion& q);
    static Zel::Quaternion Conjugate(const Zel::Quaternion& q) { return Zel::Quaternion{-q.x, -q.y, -q.z, q.w}; }

protected:
    W2AttachmentPoint* m_parent = nullptr;
    Zel::Vector3 m_localPosition;
    Zel::Quaternion m_localOrientation;
    W2RenderCell m_originCell;
    Zel::Vector3 m_worldPosition;
    Zel::Quaternion m_worldOrientation;
};
