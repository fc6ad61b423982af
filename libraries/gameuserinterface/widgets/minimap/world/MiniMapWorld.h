#pragma once

#include "spline/CubicSegment.h"

#include "containers/TagContainer.h"

#include <cstdint>
#include <string>
#include <vector>

class DisplayInterface;

// A point in metres relative to the world's render origin cell (a cell is
// 720 m): the frame every mini map layer projects from.
struct MiniMapPoint
{
    double x = 0.0, y = 0.0, z = 0.0;
};

// An axis-aligned box of such points; empty when min > max on an axis.
struct MiniMapBox
{
    double x0 = 1.0, y0 = 1.0, z0 = 1.0, x1 = 0.0, y1 = 0.0, z1 = 0.0;

    bool IsEmpty() const { return x0 > x1 || y0 > y1; }
    void Extend(double x, double y);
    bool Intersects(const MiniMapBox& o) const
    {
        return !IsEmpty() && !o.IsEmpty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
    // The nearest point of the box; the point itself for an empty box.
    MiniMapPoint Clamp(const MiniMapPoint& p) const;
};

// One ground section: its cell relative to the render origin.
struct MiniMapSection
{
    int32_t cellX = 0, cellY = 0;
};

// One track stretch as the track layer needs it: its curve (relative to its
// own cell's corner), its cell relative to the render origin, its bounds,
// and what its spec and track line say.
struct MiniMapStretch
{
    CubicSegment segment;
    bool valid = true;
    int32_t cellX = 0, cellY = 0;
    MiniMapBox bounds;
    bool isTrack = true;
    bool visibleOnMinimap = true;
    bool hasReferencedSpecs = false;
    int32_t priority = 2;
    float rgb[3] = {1.0f, 1.0f, 1.0f};
};

// A placed object of the world's spatial index, as the mini map sees it.
class MiniMapObject
{
public:
    enum class Kind
    {
        Signal,
        TrackMark,
        SecondMarker,
        Trigger,
        Junction,
        Vehicle,
        Industry,
        Other
    };
    virtual ~MiniMapObject() = default;
    virtual Kind GetKind() const = 0;
    virtual MiniMapPoint GetPosition() const = 0;
    virtual std::string GetDisplayName() const { return std::string(); }
    // The offset of a trackside object from its track (x, y metres).
    virtual MiniMapPoint GetLateralOffset() const { return MiniMapPoint(); }
    // The track tangent at the object (junctions, marks, vehicles), unit length.
    virtual MiniMapPoint GetTangent() const { return MiniMapPoint{1.0, 0.0, 0.0}; }
    virtual int32_t GetSignalState() const { return 0; }
    // Junctions: the direction (0 left, 2 right, else the middle), whether its
    // vertex has three branches on one side, the orientation flag, whether
    // the user may switch it, and the user's toggle request.
    virtual int32_t GetJunctionDirection() const { return 0; }
    virtual bool IsThreeWay() const { return false; }
    virtual bool GetOrientationFlag() const { return true; }
    virtual bool IsUserSwitchable() const { return true; }
    virtual void RequestUserToggle() {}
    virtual float GetYaw() const { return 0.0f; }
    // Its spec's "rgb" colour; false without a spec.
    virtual bool GetColour(float (&/*rgb*/)[3]) const { return false; }
    virtual uint64_t GetFlags() const { return 0; }
    // A script message ("Interface-Event", minor) to the object's node.
    virtual void PostMessage(const char* /*major*/, const char* /*minor*/) {}
    virtual void OpenContextMenu(float /*nx*/, float /*ny*/) {}
};

// One rail vehicle of the world's trains.
class MiniMapVehicle
{
public:
    virtual ~MiniMapVehicle() = default;
    virtual MiniMapPoint GetPosition() const = 0;
    // Unit facing direction and the spec's front and back extents.
    virtual MiniMapPoint GetFacing() const = 0;
    virtual float GetFrontExtent() const { return 10.0f; }
    virtual float GetBackExtent() const { return 10.0f; }
    virtual bool IsEngine() const { return false; }
    virtual bool IsDerailed() const { return false; }
    // The train it belongs to (compared by identity) and that train's flags.
    virtual const void* GetTrain() const = 0;
    virtual bool IsTrainShownInConsistMenu() const { return true; }
    virtual void MakeActiveVehicle() {}
};

// One train for its label: its display name and its ends' midpoint.
struct MiniMapTrain
{
    std::string name;
    MiniMapPoint middle;
};

// What the mini map reads of its world: the ground's bounds, start and
// heights and its sections with their map images; the track's stretches;
// the spatial index's objects; the vehicles and trains; the camera; the
// editor and the driver interface it may tell; its key bindings and texts.
// The world's parts adapt to it; tests use a recording fake.
//
// Interface thread only; no lock.
class MiniMapWorld
{
public:
    virtual ~MiniMapWorld() = default;

    // The world clock (seconds) and the route spec's identity (a new one
    // re-arms the initial centring).
    virtual double GetClock() const = 0;
    virtual const void* GetRouteSpec() const { return this; }

    virtual MiniMapBox GetGroundBounds() const = 0;
    virtual MiniMapPoint GetStartPosition() const { return MiniMapPoint(); }
    virtual float GetGroundHeight(double /*x*/, double /*y*/) const { return 0.0f; }
    virtual std::vector<MiniMapSection> GetSections() const { return {}; }
    // Reads or builds the section's map image when missing; true when it has one.
    virtual bool EnsureMapImage(size_t /*section*/) { return false; }
    // Binds the section's map material's "texMain" to slot 0; false without one.
    virtual bool BindMapMaterial(DisplayInterface& /*display*/, size_t /*section*/) { return false; }
    virtual void UnbindMapMaterial(DisplayInterface& /*display*/) {}

    virtual std::vector<MiniMapStretch> GetStretches() const { return {}; }
    virtual std::vector<MiniMapObject*> QueryObjects(const MiniMapBox& /*area*/) { return {}; }
    virtual bool HasObjects() const { return true; }
    virtual MiniMapObject* FindObjectByName(const std::string& /*name*/) { return nullptr; }
    virtual std::vector<MiniMapVehicle*> GetVehicles() { return {}; }
    virtual std::vector<MiniMapTrain> GetTrains() { return {}; }

    virtual MiniMapPoint GetCameraPosition() const { return MiniMapPoint(); }
    virtual float GetCameraRoll() const { return 0.0f; }
    // The route editor looks at a point (no editor: nothing).
    virtual void EditorLookAt(const MiniMapPoint& /*target*/) {}
    // The driving module selects a vehicle's train, turns to its external
    // camera and updates its driver bar; false without a driver interface.
    virtual bool HasDriverInterface() const { return false; }
    virtual void SelectTrainOf(MiniMapVehicle& /*vehicle*/) {}
    virtual void GetDriverViewRect(float& x0, float& y0, float& x1, float& y1) const
    {
        x0 = y0 = 0.0f;
        x1 = y1 = 1.0f;
    }
    // Another element consumed a click at this clock time.
    virtual bool WasClickConsumed() const { return false; }

    // The control set of the layer keys (unassigned: none) and the input
    // context the window system is in.
    virtual TagContainer GetControlSet() const { return TagContainer(); }
    virtual uint32_t GetInputContext() const { return 0x1FFE; }
    // The text of a string-table key (the key itself when missing).
    virtual std::string GetText(const char* key) const;
    // The height of the window system's menu bar, 0 without one.
    virtual int32_t GetMenuBarHeight() const { return 0; }
};
