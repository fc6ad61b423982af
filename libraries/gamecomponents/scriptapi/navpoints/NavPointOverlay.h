#pragma once

#include "coordinates/WorldCoordinate.h"
#include "navpoints/NavPoints.h"

#include <array>
#include <string>

// The frame's view of the 3-D scene that navigation markers are placed in:
// the camera (its position, its unit axes in camera space: x toward screen
// x' growth, y toward screen y' growth, z the viewing direction), its near
// distance and vertical field of view, the screen, and the driver HUD's
// state that changes the markers.
struct NavOverlayFrame
{
    WorldCoordinate cameraPosition;
    std::array<float, 3> axisX{1, 0, 0}, axisY{0, 0, -1}, forward{0, 1, 0};
    float nearDistance = 1.0f;
    float fieldOfView = 1.0f; // radians, vertical
    float width = 1024.0f, height = 768.0f;
    // The current camera's distance to what it looks at (the map's zoom in map view).
    float viewingDistance = 0.0f;
    bool mapView = false;
    std::array<float, 16> mapMatrix{}; // row-major 4 x 4, row vectors
    int32_t interfaceScaleMode = 1;
    float menuBarReservedHeight = 0.0f;
};

// What the overlay needs beyond the frame: the distance along the track from
// the driver's current vehicle, in its direction of travel (negative behind),
// following junctions as set and at most 2000 m; without a vehicle or a
// track route, the overlay falls back to the camera's or the straight-line distance.
class NavOverlayTrack
{
public:
    virtual ~NavOverlayTrack() = default;
    virtual float TrackDistanceTo(const NavTarget& target, float cameraDistance) = 0;
};

// Chooses the markers of this frame, computes their distances and places
// them (screen position and half size, in pixels); the navigation points'
// display fields and displayed-marker list are written. A marker is on
// screen only when its projection falls inside the screen on both axes;
// otherwise it is pinned to the screen edge in the target's direction.
void UpdateNavMarkers(NavPoints& points, const NavTrain* train, const NavOverlayFrame& frame, NavOverlayTrack& track);

// The screen position (0 to 1 on screen) of a point offset from the camera
// by (dx, dy, dz) metres; on screen only when both axes fall inside [0, 1).
struct NavProjection
{
    double x = 0, y = 0;
    bool onScreen = false;
};
NavProjection ProjectNavOffset(double dx, double dy, double dz, const NavOverlayFrame& frame);

// Places one marker at a world anchor (exposed for tests and the HUD's map).
void PlaceNavMarker(NavigationPoint& point, bool vehicleTarget, const WorldCoordinate& anchor,
                    const NavOverlayFrame& frame);

// The caption shows while the target is within 500 m along the track, ahead
// or behind, and not in map view.
bool NavMarkerShowsCaption(const NavigationPoint& point, bool mapView);

// Distance text in three figures: kilometres when metric, else miles
// ("123", "45.6", "1.23", "1.00").
std::string FormatNavDistance(float metres, bool metric);
// The distance line under a marker: "$drvr_dist_km" (metric) or
// "$drvr_dist_miles" with every "$(DIST)" replaced by the distance to go.
std::string NavDistanceLine(NavPointsHost& host, float trackDistance, bool metric);
// What marker drawing needs of the 2-D display: its state stack, the icon
// textures, one textured polygon and the text of the marker font
// ("swiss_shadow"). Colours are white with the given alpha; text is drawn
// from its left end at (x, y) at the given scale in both directions.
class NavMarkerCanvas
{
public:
    virtual ~NavMarkerCanvas() = default;
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    // Texture slot 0 takes icon entry n of the icon texture group.
    virtual void SetIcon(int32_t icon) = 0;
    // Corners in order with their texture coordinates, flushed as one polygon.
    virtual void Polygon(const float corners[4][2], const float uv[4][2], float alpha) = 0;
    virtual float LineHeight() = 0;
    // Unscaled.
    virtual float TextWidth(const std::string& text) = 0;
    virtual void Text(const std::string& text, float x, float y, float scale, float alpha) = 0;
};

// Draws the displayed markers in list order (nearer last, on top), each in
// a state of its own: the icon quad, the caption (within 500 m, not in map
// view) and the distance line, centred under the marker and kept on screen.
// fadeAlpha: the alpha of the driver HUD's screen fade (0 unfaded). Nothing
// without markers, without the driver module or with its display off.
void DrawNavMarkers(NavPoints& points, NavMarkerCanvas& canvas, const NavOverlayFrame& frame, float fadeAlpha,
                    bool metric);

// The interface's distance-unit mode counts as metric at 0 and 3.
inline bool IsMetricDistanceMode(int32_t mode)
{
    return mode == 0 || mode == 3;
}
