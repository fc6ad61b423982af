#pragma once

#include "graph/TrackGroundShaper.h"
#include "ground/GroundEditing.h"

class Ground;

// Draws ground vertices beside the track towards a target height: applied
// through GroundEffector::ApplyBrush centred on a point of the track, it
// ignores the brush weight and, for a vertex within 20 m to the side and
// within the half length along the track, blends the height towards the
// target by f = clamp(1.5 - 1.5 |side| / (k spacing), 0, 1), k = 3 below
// 10 m spacing, else 2. Only changed vertices are recorded for undo.
class GETrackHeight final : public GroundEffector
{
public:
    static constexpr float kSideReach = 20.0f;

    GETrackHeight(const WorldCoordinate& point, const Zel::Vector3& forward, float halfLength, float targetHeight);
    // The ground and undo history, and the frame of the track: side =
    // forward x down, up = side x forward.
    void Init(Ground& ground, GroundUndoHistory* undo);
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;

protected:
    bool RecordsOwnChanges() const override { return true; }

private:
    WorldCoordinate m_point;
    Zel::Vector3 m_forward;
    Zel::Vector3 m_side;
    Zel::Vector3 m_up;
    float m_halfLength;
    float m_target;
};

// The flatten tool's ground as the track asks for it, over the world's
// ground: each sample is a GETrackHeight brush.
//
// World thread only; the ground takes its own locks.
class TrackGroundFlatten final : public TrackGroundShaper
{
public:
    explicit TrackGroundFlatten(Ground& ground) : m_ground(ground) {}
    bool ShapeTrackSample(const WorldCoordinate& sample, float targetHeight, const Zel::Vector3& direction, float width,
                          float radius, GroundUndoHistory* undo, WorldBox& changed) override;

private:
    Ground& m_ground;
};
