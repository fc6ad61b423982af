#pragma once

#include "ground/GroundEditing.h"

#include <cstdint>

class Ground;
class GSECTION;

// The route editor's ground effectors beyond the ground's own height and
// texture brushes: pulling heights towards a (sloped) plane, laying the ground
// along a track, painting and clearing water, and flooding a body of water to
// a new level. Heights go through the ground's brush, which records each
// vertex in the open undo step; the water tools record each water cell before
// they change it. World thread only.

// Pulls heights towards a plane through the reference point.
class GESetHeight : public GroundEffector
{
public:
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;

    float strength = 0.0f;      // not above 0: the brush weight is used
    float strengthScale = 1.0f;
    float targetHeight = 0.0f;  // at the reference point
    WorldCoordinate reference;
    float slopeX = 0.0f, slopeY = 0.0f; // metres per metre from the reference
};

// Lays the ground along a piece of track: a band 20 m to each side of the
// brush centre, blended towards the target height, fully within two thirds of
// the band's width on classic sections (10 m spacing), a third on finer ones.
class GETrackHeight : public GroundEffector
{
public:
    void Setup(const float forward[3], float halfLength, float targetHeight);
    // Brushes the track point (the centre) with the given radius.
    int Apply(const WorldCoordinate& centre, float radius);
    void ApplyToVertex(GroundVertexAccessor& vertex, float weight) override;

private:
    float m_side[3] = {0, 0, 0};
    float m_forward[3] = {0, 1, 0};
    float m_halfLength = 1.0f;
    float m_target = 0.0f;
    WorldCoordinate m_centre;
};

// Water in the 20 m cells under the brush's vertices.
class GEWaterBrush
{
public:
    void Init(Ground& ground, GroundUndoHistory* undo)
    {
        m_ground = &ground;
        m_undo = undo;
    }
    // The number of vertices strictly within the radius that were visited.
    int Paint(const WorldCoordinate& centre, float radius, float level);
    int Clear(const WorldCoordinate& centre, float radius);
    // Sets the whole 4-connected body of water under the start point (across
    // section borders) to the level; false when nothing changed.
    bool FloodFill(const WorldCoordinate& start, float level);
    // The sections whose water the last flood fill changed.
    int32_t GetFloodedSections() const { return m_flooded; }

private:
    template <typename Visit>
    int ForEachVertex(const WorldCoordinate& centre, float radius, Visit visit);
    void Record(GSECTION& section, int ix, int iy);

    Ground* m_ground = nullptr;
    GroundUndoHistory* m_undo = nullptr;
    int32_t m_flooded = 0;
};
