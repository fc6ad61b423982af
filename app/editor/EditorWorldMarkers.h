#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>
#include <memory>

class CameraCompass;
class CelMarkerWorld;
class ClientScene;
class Clickables;
class Compass;
class Ground;
class RenderClientMarkers;
class WorldCel;

// The route editor's world markers in its frame: the compass the free camera
// keeps at its focus and the spline-point markers of the track's points
// round the focus, made on the render client of the server the frame is
// drawn on, with their textures from the installed texture group
// <kuid:-1:6258> (the markers keep their materials' colours without it),
// in a render world and scene of their own that the frame joins
// (drive::DriveView::scene). Their render origin is cell (0, 0) and never
// moves, as the frame's positions are metres of that cell's frame.
//
// The camera's compass (MakeCameraCompass) forwards to the compass here and
// is kept apart from it, so the render objects can be dropped before the
// server they were made on stops (Drop) and made again on the next one
// (Remake) with the compass's size, colour and place as the camera last set
// them.
//
// Made, used and dropped on the edited world's thread (the session's jobs);
// the compass the camera holds must go before this does.
class EditorWorldMarkers
{
public:
    // cel null: no spline-point markers; ground null: heights of 0.
    EditorWorldMarkers(WorldCel* cel, Ground* ground);
    ~EditorWorldMarkers();
    EditorWorldMarkers(const EditorWorldMarkers&) = delete;
    EditorWorldMarkers& operator=(const EditorWorldMarkers&) = delete;

    // The compass the free camera makes and drives.
    std::unique_ptr<CameraCompass> MakeCameraCompass();

    // One frame: the markers round the focus under the switches (bit 0 track
    // points, bit 1 other splines) turned by the angle (radians), and the
    // compass shown exactly when the markers are.
    void Update(const WorldCoordinate& focus, uint32_t switches, float angle, bool shown);

    // The scene the frame joins (0 while the render objects are dropped).
    uint64_t GetSceneHandle() const;
    ClientScene* GetScene() const;
    // Null while dropped.
    Compass* GetCompass() const;
    Clickables* GetClickables() const;

    // Every render object released (on the server still published).
    void Drop();
    // Made again on the server now published, as the camera left the compass.
    void Remake();

private:
    class RenderWorld;
    class CameraPart;
    struct Parts;
    friend class CameraPart;

    WorldCel* m_cel;
    Ground* m_ground;
    std::unique_ptr<CelMarkerWorld> m_markerWorld;
    std::unique_ptr<Parts> m_parts;
    // The compass as the camera last set it.
    float m_compassSize = 2.0f;
    float m_compassColour[4] = {1, 1, 1, 1};
    bool m_compassPlaced = false;
    WorldCoordinate m_compassPosition;
};
