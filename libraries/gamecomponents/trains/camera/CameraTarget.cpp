/*
 * Keeps a list of following cameras and a cached view in each target. Views are read through the
 * root of the parent chain, with every target on the way copying the result into its own fields,
 * and written from a target up through its ancestors. The camera list holds no nulls or
 * duplicates, so a single erase removes a camera completely.
 */
#include "camera/CameraTarget.h"

#include <algorithm>

CameraTarget::~CameraTarget()
{
    while (!m_cameras.empty()) {
        TargetCamera* camera = m_cameras.front();
        m_cameras.erase(m_cameras.begin());
        camera->OnTargetDestroyed(*this);
    }
    ClearSafePointers();
}

void CameraTarget::AddCamera(TargetCamera* camera)
{
    if (camera && std::find(m_cameras.begin(), m_cameras.end(), camera) == m_cameras.end())
        m_cameras.push_back(camera);
}

void CameraTarget::RemoveCamera(TargetCamera* camera)
{
    const auto it = std::find(m_cameras.begin(), m_cameras.end(), camera);
    if (it != m_cameras.end())
        m_cameras.erase(it);
}

void CameraTarget::GetView(float& heading, float& pitch, float& distance)
{
    if (CameraTarget* parent = m_parent.Get())
        parent->GetView(m_heading, m_pitch, m_distance);
    heading = m_heading;
    pitch = m_pitch;
    distance = m_distance;
}

void CameraTarget::SetView(float heading, float pitch, float distance)
{
    int guard = 0;
    // The 64-step bound ends the walk even if parents form a loop.
    for (CameraTarget* t = this; t && guard < 64; t = t->m_parent.Get(), ++guard) {
        t->m_heading = heading;
        t->m_pitch = pitch;
        t->m_distance = distance;
    }
}

void CameraTarget::SetParentTarget(CameraTarget* parent)
{
    // Copies the old parent's view before letting go, so the target carries on from the last
    // shared view.
    if (CameraTarget* old = m_parent.Get()) {
        float h, p, d;
        old->GetView(h, p, d);
        m_heading = h;
        m_pitch = p;
        m_distance = d;
    }
    m_parent = parent == this ? nullptr : parent;
}
