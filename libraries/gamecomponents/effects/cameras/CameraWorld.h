#pragma once

#include "coordinates/WorldCoordinate.h"
#include "actors/ActorWorld.h"
#include "math/ZelQuaternion.h"

#include <cstdint>
#include <memory>

// The ground marker of the editor and roaming views.
class CameraCompass
{
public:
    virtual ~CameraCompass() = default;
    virtual void SetSize(float /*size*/) {}
    virtual void SetPosition(const WorldCoordinate& /*position*/) {}
    virtual void SetColour(float /*r*/, float /*g*/, float /*b*/, float /*a*/) {}
    virtual void SetVisible(bool /*visible*/) {}
};

// The mini map the far zoom hands the picture over to.
class CameraMapView
{
public:
    virtual ~CameraMapView() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetMouseInput(bool enabled) = 0;
    virtual void SetOpacities(float detail, float background) = 0;
};

// The terrain the cameras keep clear of.
class CameraGround
{
public:
    virtual ~CameraGround() = default;
    // The height at the point (the one-sample maximum of an empty box).
    virtual float GetHeight(const WorldCoordinate& at) const = 0;
    // The height of the grid vertex at the point; false without one.
    virtual bool GetVertexHeight(const WorldCoordinate& at, float& height) const = 0;
    // The highest of the samples every 5 m across the box of half-size
    // halfSize around the point; fallback when none is on terrain.
    virtual float GetMaxHeight(const WorldCoordinate& centre, float halfSize, float fallback) const = 0;
    // Whether the point's section is loaded.
    virtual bool IsLoaded(const WorldCoordinate& at) const = 0;
};

// What the cameras need of their world beyond the actor list's part: the
// view they push (field of view, focus, orientation, whether the 3-D scene
// shows, the stitched meshes' zoom fade), the terrain they keep clear of,
// the sound listener they place, the window size and the interface module
// that may take the mouse, and the compass they make. The world installs its
// own; the defaults keep nothing, know no terrain and make a compass that
// draws nothing, so a camera runs in a world that renders nothing.
class CameraWorld : public ActorWorld
{
public:
    virtual void SetFieldOfView(float /*fieldOfView*/, float /*aspect*/) {}
    virtual void SetFocusCoordinate(const WorldCoordinate& /*focus*/) {}
    virtual void SetFocusDirection(const Zel::Quaternion& /*orientation*/) {}
    virtual void ShowScene(bool /*show*/) {}
    virtual void SetStitchedZoomFade(float /*fade*/) {}

    // The world's terrain; null in a world without one.
    virtual const CameraGround* GetGround() const { return nullptr; }

    // The sound manager's listener.
    virtual void SetListener(const WorldCoordinate::CellPair& /*originCell*/, const WorldCoordinate& /*position*/,
                             const WorldCoordinate& /*velocityReference*/, const Zel::Quaternion& /*orientation*/)
    {
    }
    // The window system's screen, in pixels.
    virtual void GetScreenSize(int32_t& width, int32_t& height) const
    {
        width = 1024;
        height = 768;
    }
    // True when there is no interface module or it wants the pointer itself.
    virtual bool InterfaceTakesPointer() const { return true; }
    virtual std::unique_ptr<CameraCompass> CreateCompass() { return std::make_unique<CameraCompass>(); }
};

// The user settings the free camera reads (section "interface"); the program
// sets them at start-up.
struct CameraSettings
{
    int32_t compassMovementStyle = 0; // "compass_movement_style"
    int32_t compassSpeed = 50;        // "compass_speed"
    int32_t roamingBehaviour = 0;     // "roaming_camera_behaviour"

    static CameraSettings Get();
    static void Set(const CameraSettings& settings);
};
