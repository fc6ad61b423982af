/*
 * Forwards position and orientation changes to the render server, dropping those that change
 * nothing. Each setter compares with the stored value, stores the new one, then sends the stored
 * copy if a server is available. The store happens even without a server, so the getters stay
 * current.
 */
#include "nodes/ClientPositionable.h"

bool ClientPositionable::SameVector(const Zel::Vector3& a, const Zel::Vector3& b)
{
    // Exact comparison without tolerance: 0.0f and -0.0f count as equal.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool ClientPositionable::SameQuaternion(const Zel::Quaternion& a, const Zel::Quaternion& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void ClientPositionable::SetPosition(const Zel::Vector3& position)
{
    if (SameVector(position, m_position))
        return;
    m_position = position;
    if (const E2::ServerUse server = Server())
        server->SetNodePosition(m_handle, m_position);
}

void ClientPositionable::SetOrientation(const Zel::Quaternion& orientation)
{
    if (SameQuaternion(orientation, m_orientation))
        return;
    m_orientation = orientation;
    if (const E2::ServerUse server = Server())
        server->SetNodeOrientation(m_handle, m_orientation);
}

void ClientPositionable::SetTransform(const Zel::Vector3& position, const Zel::Quaternion& orientation)
{
    if (SameVector(position, m_position) && SameQuaternion(orientation, m_orientation))
        return;
    m_position = position;
    m_orientation = orientation;
    if (const E2::ServerUse server = Server())
        server->SetNodeTransform(m_handle, m_position, m_orientation);
}
