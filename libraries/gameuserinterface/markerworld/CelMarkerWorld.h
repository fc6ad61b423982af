#pragma once

#include "markers/MarkerRenderClient.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Ground;
class TrackVertex;
class WorldCel;

// What the spline-point markers read of a world: its focus point (given by
// the world's camera each frame), the points of its track cell's vertex index
// around it, the height of its ground, and the route editor's display
// switches and marker angle (set by the editor each frame). Each point is
// judged from its vertex: a track asset on its first stretch, the vertex's
// own flags, its spline class (0 track, 1 any other spline), more than two
// links, whether every linked stretch has plain ends, the or of the linked
// stretches' state flags; no vertex is marked. The index answers by whole
// cells, so only the vertices inside the box are taken. The setting
// "spline_point_rotation" of "interface" (default on, also while the
// settings are not loaded) is read each time.
//
// The world's render-command thread makes every call, like the markers'.
class CelMarkerWorld final : public MarkerWorld
{
public:
    // ground may be null (height 0 everywhere).
    CelMarkerWorld(WorldCel& cel, Ground* ground);

    void SetFocus(const WorldCoordinate& focus) { m_focus = focus; }
    void SetDisplaySwitches(uint32_t switches) { m_switches = switches; }
    void SetMarkerAngle(float radians) { m_angle = radians; }

    // The point of one vertex as the markers judge it.
    static MarkerTrackPoint PointOf(TrackVertex& vertex);

    WorldCoordinate GetFocus() override { return m_focus; }
    std::vector<MarkerTrackPoint> QueryPoints(const WorldCoordinate& centre, float halfSize) override;
    float GetGroundHeight(const WorldCoordinate& at) override;
    uint32_t GetDisplaySwitches() override { return m_switches; }
    float GetMarkerAngle() override { return m_angle; }
    bool RotateMarkers() override;

private:
    WorldCel& m_cel;
    Ground* m_ground;
    WorldCoordinate m_focus;
    uint32_t m_switches = 3;
    float m_angle = 0.0f;
};
