#pragma once

#include "interface/RenderInterfaceValues.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

// A proxy with a place in the scene: its position and orientation are kept
// so that a setter sends only when a value changed (a world that writes every
// node every frame sends commands only for nodes that moved). A component
// that is NaN never compares equal, so such a value is always sent.
class ClientPositionable : public E2::RefClientObject
{
public:
    explicit ClientPositionable(int32_t kind, const Zel::String& name = Zel::String()) : E2::RefClientObject(kind, name) {}

    virtual void SetPosition(const Zel::Vector3& position);
    virtual void SetOrientation(const Zel::Quaternion& orientation);
    // Sends one transform when either part changed, and stores both.
    virtual void SetTransform(const Zel::Vector3& position, const Zel::Quaternion& orientation);

    const Zel::Vector3& GetPosition() const { return m_position; }
    const Zel::Quaternion& GetOrientation() const { return m_orientation; }

    static bool SameVector(const Zel::Vector3& a, const Zel::Vector3& b);
    static bool SameQuaternion(const Zel::Quaternion& a, const Zel::Quaternion& b);

private:
    Zel::Vector3 m_position{0.0f, 0.0f, 0.0f};
    Zel::Quaternion m_orientation{0.0f, 0.0f, 0.0f, 1.0f};
};
