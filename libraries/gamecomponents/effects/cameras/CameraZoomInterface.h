#pragma once

#include "cameras/CameraWorld.h"

// The far zoom shared by the external camera and the editor's free camera:
// distances from 10 m to 50 km, a pitch limit that lowers the view toward
// top-down as it goes out, and the hand-over from the 3-D view to the mini
// map (from 750 m the map fades in, from 2500 m the scene is off).
class CameraZoomInterface
{
public:
    virtual ~CameraZoomInterface() = default;
    virtual float GetViewDistance() const = 0;
    virtual CameraWorld* GetOwningWorld() const = 0;

    static constexpr float kMinDistance = 10.0f;
    static constexpr float kMaxDistance = 50000.0f;

    static void ClampDistance(float& distance);
    // far beyond 500 m, near up to 300 m, linear between.
    float PitchLimitForDistance(float nearLimit, float farLimit) const;
    // Every frame while the zoomable view shows: the field of view blends to
    // pi/4 from 500 m, the map shows from 750 m, the scene goes at 2500 m.
    void UpdateMapView(CameraMapView& map, CameraWorld& world, float fieldOfView) const;
};
