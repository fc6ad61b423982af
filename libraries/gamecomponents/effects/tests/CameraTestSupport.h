#pragma once

// A world for the cameras' tests: terrain of a given slope (loaded where x
// lies below a limit), a clock of its own, and a record of what the cameras
// push into it; and camera targets that stand where they are put.

#include "cameras/CameraWorld.h"
#include "camera/CameraTarget.h"

#include <cmath>
#include <string>
#include <vector>

namespace cameratest {

class SlopeWorld : public CameraWorld, public CameraGround
{
public:
    // Height = slopeX * x + slopeY * y (metres from cell (0, 0)) + base.
    float slopeX = 0.0f;
    float slopeY = 0.0f;
    float base = 0.0f;
    bool terrain = true;
    float loadedBelowX = 1e9f; // sections load where x lies below this
    double clock = 10.0;
    bool interfaceTakesPointer = false;

    float fieldOfView = 0.0f;
    WorldCoordinate focus;
    Zel::Quaternion direction;
    bool scene = true;
    float zoomFade = -1.0f;
    int listenerCalls = 0;
    WorldCoordinate listener;
    WorldCoordinate listenerReference;

    static float WorldX(const WorldCoordinate& c) { return float(c.cellX) * 720.0f + c.x; }
    static float WorldY(const WorldCoordinate& c) { return float(c.cellY) * 720.0f + c.y; }
    float HeightAt(const WorldCoordinate& c) const { return base + slopeX * WorldX(c) + slopeY * WorldY(c); }

    double GetGlobalClock() const override { return clock; }
    void SetFieldOfView(float fov, float) override { fieldOfView = fov; }
    void SetFocusCoordinate(const WorldCoordinate& c) override { focus = c; }
    void SetFocusDirection(const Zel::Quaternion& q) override { direction = q; }
    void ShowScene(bool show) override { scene = show; }
    void SetStitchedZoomFade(float fade) override { zoomFade = fade; }
    const CameraGround* GetGround() const override { return terrain ? this : nullptr; }
    float GetHeight(const WorldCoordinate& at) const override { return HeightAt(at); }
    bool GetVertexHeight(const WorldCoordinate&, float&) const override { return false; }
    float GetMaxHeight(const WorldCoordinate& centre, float halfSize, float) const override
    {
        float best = -1e30f;
        for (float dx = -halfSize; dx <= halfSize; dx += 5.0f)
            for (float dy = -halfSize; dy <= halfSize; dy += 5.0f) {
                WorldCoordinate p = centre;
                p.TranslateXYZ(dx, dy, 0.0f);
                best = std::max(best, HeightAt(p));
            }
        return best;
    }
    bool IsLoaded(const WorldCoordinate& at) const override { return WorldX(at) < loadedBelowX; }
    void SetListener(const WorldCoordinate::CellPair&, const WorldCoordinate& position,
                     const WorldCoordinate& reference, const Zel::Quaternion&) override
    {
        ++listenerCalls;
        listener = position;
        listenerReference = reference;
    }
    bool InterfaceTakesPointer() const override { return interfaceTakesPointer; }
};

// A target standing at a position, with a heading.
class PointTarget : public CameraTarget
{
public:
    explicit PointTarget(WorldCoordinate at = WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true)) : position(at) {}
    WorldCoordinate GetPosition() override { return position; }
    Zel::Quaternion GetOrientation() override { return orientation; }
    void SetActiveCamera(TargetCamera* camera) override { events.push_back(camera ? "active" : "inactive"); }
    void OnCameraAttached(TargetCamera*) override { events.push_back("attached"); }
    void OnCameraDetached(TargetCamera*) override { events.push_back("detached"); }

    WorldCoordinate position;
    Zel::Quaternion orientation;
    std::vector<std::string> events;
};

} // namespace cameratest
