#pragma once

#include "graph/GroundVertexRect.h"
#include "graph/TrackGroundShaper.h"

#include <functional>

class Ground;

// The flatten tool's side of a world's ground, as the track asks for it: each
// sample of a stretch is brushed, centred on the ground under it, by the
// route editor's track-height effector, which lives with the editor's other
// ground tools and comes in as the brush; the area of each sample that
// changed something is collected. After a flatten the map objects in the
// changed box are told, so they stand on the new ground.
//
// World thread only (the ground and the brush belong to it).
class GroundTrackShaper final : public TrackGroundShaper
{
public:
    // What one brush stroke is given: its centre on the ground, the track's
    // unit direction there, the half length along the track (the stretch's
    // width value), the target height and the brush radius.
    struct Stroke
    {
        WorldCoordinate centre;
        Zel::Vector3 forward;
        float halfLength = 0.0f;
        float targetHeight = 0.0f;
        float radius = 0.0f;
    };
    // Strokes the ground, recording each vertex in undo first (may be null);
    // the number of vertices changed.
    using Brush = std::function<int(Ground& ground, GroundUndoHistory* undo, const Stroke& stroke)>;
    // The map objects in the box update to the ground under them.
    using ObjectsUpdate = std::function<void(const WorldBox& changed)>;

    // Without a brush nothing is shaped; without an update no object is told.
    GroundTrackShaper(Ground& ground, Brush brush, ObjectsUpdate objects = {});

    bool ShapeTrackSample(const WorldCoordinate& sample, float targetHeight, const Zel::Vector3& direction, float width,
                          float radius, GroundUndoHistory* undo, WorldBox& changed) override;
    void GroundShaped(const WorldBox& changed) override;

private:
    Ground& m_ground;
    Brush m_brush;
    ObjectsUpdate m_objects;
};

// The world's ground as the track cell reads its heights (the vertices that
// follow the ground): the terrain height at a position, none where the
// ground has no section or its section does not load.
class GroundTrackHeights final : public TrackGround
{
public:
    explicit GroundTrackHeights(Ground& ground) : m_ground(ground) {}
    bool GetHeightAt(const WorldCoordinate& position, float& height) const override;

private:
    Ground& m_ground;
};
