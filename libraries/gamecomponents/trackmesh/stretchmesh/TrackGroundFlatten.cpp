/*
 * Levels the ground beside a track one sample at a time: ShapeTrackSample makes an effector for
 * the sample, and GroundEffector::ApplyBrush runs it over the vertices in the radius. Init has to
 * come before the brush, because ApplyToVertex measures with the unit forward and the side axis
 * worked out there. When the brush returns 0, the caller's changed box stays as it was.
 */
#include "stretchmesh/TrackGroundFlatten.h"

#include "ground/Ground.h"
#include "vertices/GroundVertexAccessor.h"

#include <algorithm>
#include <cmath>

GETrackHeight::GETrackHeight(const WorldCoordinate& point, const Zel::Vector3& forward, float halfLength,
                             float targetHeight)
    : m_point(point), m_forward(forward), m_halfLength(halfLength), m_target(targetHeight)
{
}

void GETrackHeight::Init(Ground& ground, GroundUndoHistory* undo)
{
    GroundEffector::Init(ground, undo);
    const float length = std::sqrt(m_forward.x * m_forward.x + m_forward.y * m_forward.y + m_forward.z * m_forward.z);
    if (length > 0.0f)
        m_forward = Zel::Vector3{m_forward.x / length, m_forward.y / length, m_forward.z / length};
    // For a forward of (1, 0, 0) the side is (0, 1, 0). On a slope the side is shorter than one,
    // by the horizontal share of the forward vector.
    const Zel::Vector3 down{0.0f, 0.0f, -1.0f};
    // forward x down, not renormalised; up = side x forward.
    m_side = Zel::Vector3{m_forward.y * down.z - m_forward.z * down.y, m_forward.z * down.x - m_forward.x * down.z,
                          m_forward.x * down.y - m_forward.y * down.x};
    m_up = Zel::Vector3{m_side.y * m_forward.z - m_side.z * m_forward.y, m_side.z * m_forward.x - m_side.x * m_forward.z,
                        m_side.x * m_forward.y - m_side.y * m_forward.x};
    m_point.NormaliseIfNeeded();
}

void GETrackHeight::ApplyToVertex(GroundVertexAccessor& vertex, float)
{
    const WorldCoordinate::Vector d = vertex.GetPosition().Difference(m_point);
    const float lateral = d.x * m_side.x + d.y * m_side.y;
    const float along = d.x * m_forward.x + d.y * m_forward.y;
    // The negated form also turns away a vertex whose distances are NaN.
    if (!(lateral > -kSideReach && lateral < kSideReach && along > -m_halfLength && along < m_halfLength))
        return;
    const float spacing = vertex.GetSpacing();
    const float k = spacing < 10.0f ? 3.0f : 2.0f;
    // At 10 m spacing k * spacing is 20: the target is taken in full up to 6.67 m aside, by 0.75
    // at 10 m and not at all at 20 m.
    const float f = std::clamp(1.5f - 1.5f * std::fabs(lateral) / (k * spacing), 0.0f, 1.0f);
    RecordVisitedVertex();
    vertex.SetHeight(vertex.GetHeight() * (1.0f - f) + f * m_target);
}

bool TrackGroundFlatten::ShapeTrackSample(const WorldCoordinate& sample, float targetHeight,
                                          const Zel::Vector3& direction, float width, float radius,
                                          GroundUndoHistory* undo, WorldBox& changed)
{
    // The width goes in as the half length along the track; the reach to the side is the fixed
    // kSideReach.
    GETrackHeight effector(sample, direction, width, targetHeight);
    effector.Init(m_ground, undo);
    if (GroundEffector::ApplyBrush(effector, sample, radius) == 0)
        return false;
    WorldCoordinate centre = sample;
    WorldBox box;
    box.InitAround(centre, radius);
    changed.Merge(box);
    return true;
}
