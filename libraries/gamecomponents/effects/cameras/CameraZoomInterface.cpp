/*
 * Turns the view distance into limits and fades: one for pitch, the rest for the hand-over to the
 * map. Everything is recomputed from GetViewDistance on each call, with no state kept here.
 */
#include "cameras/CameraZoomInterface.h"

#include "cameras/CameraMaths.h"

#include <algorithm>

void CameraZoomInterface::ClampDistance(float& distance)
{
    distance = cameramath::Clamp(distance, kMinDistance, kMaxDistance);
}

float CameraZoomInterface::PitchLimitForDistance(float nearLimit, float farLimit) const
{
    const float v = GetViewDistance();
    if (v > 500.0f)
        return farLimit;
    if (v <= 300.0f)
        return nearLimit;
    // With limits 1.5 and -1.5, 400 m gives 1.5 - 3 / 200 * 100 = 0.
    const float limit = nearLimit - (nearLimit - farLimit) / 200.0f * (v - 300.0f);
    return cameramath::Clamp(limit, std::min(farLimit, nearLimit), std::max(farLimit, nearLimit));
}

void CameraZoomInterface::UpdateMapView(CameraMapView& map, CameraWorld& world, float fieldOfView) const
{
    const float v = GetViewDistance();
    const float t = (v - 500.0f) / 250.0f;
    const float quarter = cameramath::kPi / 4.0f;
    const float fov = t > 0.0f ? fieldOfView + (quarter - fieldOfView) * std::min(t, 1.0f) : fieldOfView;
    world.SetFieldOfView(fov, 0.0f);
    bool scene = true;
    if (v > 750.0f) {
        map.SetVisible(true);
        map.SetMouseInput(true);
        const float background = (v - 2000.0f) / 500.0f;
        map.SetOpacities(cameramath::Clamp((v - 750.0f) / 250.0f, 0.0f, 1.0f),
                         cameramath::Clamp(background, 0.0f, 1.0f));
        // The scene stays on until the map's background is opaque: at 2250 m the background is 0.5
        // and the scene still shows beneath it.
        scene = background < 1.0f;
    } else {
        map.SetVisible(false);
        map.SetMouseInput(false);
    }
    world.ShowScene(scene);
}
